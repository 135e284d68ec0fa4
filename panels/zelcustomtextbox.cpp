/*
 * Draws one centred text box as a graphics item and keeps its size in step with its texts: a top
 * and a bottom text in the fixed font, and four groups of lines in their own fonts. Every text is
 * measured once when added. Each setter ends in updateGeometry, which turns the stored widths and
 * the shared font heights into the current size unless a fixed width or height overrides it. paint
 * walks the same vertical order as the height sum, setSearchText highlights hits inside texts and
 * markMatches frames whole matching lines. The luminance helpers pick black or white text for a
 * fill colour.
 */
#include "panels/zelcustomtextbox.h"

#include "toolkit/core/kvtoolkiticons.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace velden::base_configurator {

namespace {

constexpr double kMinimumHeight = 14.0;
constexpr double kMinimumSpacing = 3.0;
// Added to the widest text, leaving 10 units on each side of it once centred.
constexpr double kHorizontalPadding = 20.0;
// Drawing starts this far below the top, and the bottom text sits this far above the bottom edge.
constexpr double kTopMargin = 2.0;

QFont systemFont(QFontDatabase::SystemFont which, int pointSize, bool italic = false)
{
    QFont font = QFontDatabase::systemFont(which);
    font.setPointSize(pointSize);
    if (italic)
        font.setStyle(QFont::StyleItalic);
    return font;
}

double textAdvance(const QFont &font, const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

int lineHeight(const QFont &font)
{
    return QFontMetrics(font).height();
}

/// The box fonts and their metrics, made once: every box of a map uses the same ones.
struct BoxFonts
{
    QFont title = systemFont(QFontDatabase::GeneralFont, 13);
    QFont subtitle = systemFont(QFontDatabase::GeneralFont, 12);
    QFont detail = systemFont(QFontDatabase::GeneralFont, 11);
    QFont note = systemFont(QFontDatabase::GeneralFont, 10, true);
    QFont fixed = systemFont(QFontDatabase::FixedFont, 10);
    int titleHeight = lineHeight(title);
    int subtitleHeight = lineHeight(subtitle);
    int detailHeight = lineHeight(detail);
    int noteHeight = lineHeight(note);
    int fixedHeight = lineHeight(fixed);
    int fixedAscent = QFontMetrics(fixed).ascent();
    int fixedDescent = QFontMetrics(fixed).descent();
};

const BoxFonts &boxFonts()
{
    static const BoxFonts fonts;
    return fonts;
}

double linearChannel(int value)
{
    // Converts an 8-bit sRGB channel to linear light: 0 gives 0, 255 gives 1, and 128 gives about
    // 0.216 through the power branch.
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linearChannel(rgb.red()) + 0.7152 * linearChannel(rgb.green())
        + 0.0722 * linearChannel(rgb.blue());
}

QColor textColorForBackground(const QColor &fill)
{
    // Dark fills get white text and light ones black: grey 128 at about 0.216 gives white, pure
    // green at 0.7152 gives black.
    return relativeLuminance(fill) < 0.5 ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

ZelCustomTextBox::ZelCustomTextBox(const QColor &fillColor, const QColor &textColor, double spacing)
    : m_spacing(spacing)
    , m_titleFont(boxFonts().title)
    , m_subtitleFont(boxFonts().subtitle)
    , m_detailFont(boxFonts().detail)
    , m_noteFont(boxFonts().note)
    , m_fixedFont(boxFonts().fixed)
    , m_fillColor(fillColor)
    , m_textColor(textColor)
{
    m_currentWidth = boxContentWidth();
}

ZelCustomTextBox::~ZelCustomTextBox() = default;

QRectF ZelCustomTextBox::boundingRect() const
{
    return QRectF(0.0, 0.0, m_currentWidth, m_currentHeight);
}

bool ZelCustomTextBox::hasLines() const
{
    return !m_titleLines.isEmpty() || !m_subtitleLines.isEmpty() || !m_detailLines.isEmpty()
        || !m_noteLines.isEmpty();
}

double ZelCustomTextBox::contentHeight(double spacing) const
{
    return boxContentHeight(spacing);
}

double ZelCustomTextBox::contentWidth() const
{
    return boxContentWidth();
}

// Sums from a base of 4: the top text line, spacing, every line of the four groups, spacing again
// and the bottom text line. With no texts the sum is 4 and the minimum of 14 applies. If a title
// line is 17 high, a box with just one at spacing 3 gives 4 + 3 + 17 + 3 = 27.
double ZelCustomTextBox::boxContentHeight(double spacing) const
{
    const BoxFonts &fonts = boxFonts();
    // The top and bottom texts take the room they are drawn in, the fixed font's line (which
    // may be taller than the default font's), so that the spacing stays between them and the
    // lines; without lines the spacing stands between the two.
    double height = 4.0;
    if (!m_topText.isEmpty())
        height += fonts.fixedHeight;
    const bool lines = hasLines();
    if (lines)
        height += spacing;
    else if (!m_topText.isEmpty() && !m_bottomText.isEmpty())
        height += spacing;
    height += double(m_titleLines.size()) * fonts.titleHeight;
    height += double(m_subtitleLines.size()) * fonts.subtitleHeight;
    height += double(m_detailLines.size()) * fonts.detailHeight;
    height += double(m_noteLines.size()) * fonts.noteHeight;
    if (lines)
        height += spacing;
    if (!m_bottomText.isEmpty())
        height += fonts.fixedHeight;
    return std::max(height, kMinimumHeight);
}

// The widest text plus padding: a top text of 60 and a widest line of 90 give 110.
double ZelCustomTextBox::boxContentWidth() const
{
    // Each text is measured once, when it is set; the lines' widths are kept beside them.
    return std::max({m_topWidth, m_bottomWidth, m_widestLine}) + kHorizontalPadding;
}

double ZelCustomTextBox::height() const
{
    return m_fixedHeight ? *m_fixedHeight : contentHeight(m_spacing);
}

void ZelCustomTextBox::setCurrentSize(double width, double height)
{
    // prepareGeometryChange must come before the bounding rect changes so the scene updates its
    // index; it is skipped for an unchanged size, but the repaint below always runs since the
    // texts may have changed.
    if (width != m_currentWidth || height != m_currentHeight) {
        prepareGeometryChange();
        m_currentWidth = width;
        m_currentHeight = height;
    }
    update();
}

void ZelCustomTextBox::updateGeometry()
{
    const double h = contentHeight(m_spacing);
    const double w = contentWidth();
    // With a fixed height, the spacing takes half the spare room on top of its current value, at
    // least 3. Fixed height 40 and content 27 at spacing 3 give spacing 9.5, which makes the
    // content exactly 40; a later call keeps 9.5. A fixed height below the content leaves spacing
    // 3 and the box at the fixed height.
    if (m_fixedHeight)
        m_spacing = std::max((*m_fixedHeight - h) * 0.5 + m_spacing, kMinimumSpacing);
    setCurrentSize(m_fixedWidth ? *m_fixedWidth : w, m_fixedHeight ? *m_fixedHeight : h);
}

void ZelCustomTextBox::setFixedWidth(double width)
{
    m_fixedWidth = width;
    updateGeometry();
}

void ZelCustomTextBox::setFixedHeight(double height)
{
    m_fixedHeight = height;
    updateGeometry();
}

void ZelCustomTextBox::setTopText(const QString &text)
{
    m_topText = text;
    m_topWidth = text.isEmpty() ? 0.0 : textAdvance(m_fixedFont, text);
    updateGeometry();
}

void ZelCustomTextBox::setBottomText(const QString &text)
{
    m_bottomText = text;
    m_bottomWidth = text.isEmpty() ? 0.0 : textAdvance(m_fixedFont, text);
    updateGeometry();
}

void ZelCustomTextBox::addLine(QStringList &lines, QList<double> &widths, const QFont &font, const QString &text,
                               std::optional<double> wrapWidth)
{
    // With a wrap width, the text is broken by layoutTextLines at that width truncated to an int;
    // otherwise it stays one line. Each resulting line is measured in its group's font.
    const QStringList added =
        wrapWidth ? config_toolkit::layoutTextLines(text, font, int(*wrapWidth)) : QStringList{text};
    const QFontMetricsF metrics(font);
    for (const QString &line : added) {
        const double width = metrics.horizontalAdvance(line);
        // Lines and widths are appended together: drawContents reads widths.at(i) for lines.at(i),
        // so the two lists must keep the same length.
        lines.append(line);
        widths.append(width);
        m_widestLine = std::max(m_widestLine, width);
    }
    updateGeometry();
}

void ZelCustomTextBox::addTitleLine(const QString &text, std::optional<double> wrapWidth)
{
    addLine(m_titleLines, m_titleWidths, m_titleFont, text, wrapWidth);
}

void ZelCustomTextBox::addSubtitleLine(const QString &text, std::optional<double> wrapWidth)
{
    addLine(m_subtitleLines, m_subtitleWidths, m_subtitleFont, text, wrapWidth);
}

void ZelCustomTextBox::addDetailLine(const QString &text, std::optional<double> wrapWidth)
{
    addLine(m_detailLines, m_detailWidths, m_detailFont, text, wrapWidth);
}

void ZelCustomTextBox::addNoteLine(const QString &text, std::optional<double> wrapWidth)
{
    addLine(m_noteLines, m_noteWidths, m_noteFont, text, wrapWidth);
}

void ZelCustomTextBox::fillBackground(QPainter *painter)
{
    painter->setBrush(QBrush(m_fillColor, Qt::SolidPattern));
    painter->setPen(Qt::NoPen);
    painter->drawRect(boundingRect());
}

void ZelCustomTextBox::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    fillBackground(painter);
    painter->setPen(m_textColor);
    // The texts are laid out in the current size, which differs from the content size when a fixed
    // size is set.
    drawContents(painter, kTopMargin, m_currentWidth, m_currentHeight);
}

void ZelCustomTextBox::drawContents(QPainter *painter, double top, double width, double height)
{
    const BoxFonts &fonts = boxFonts();
    double y = top;
    // Centres each text in the given width: a text of 60 in a box of 110 starts at x 25.
    const auto drawCentred = [&](const QFont &font, const QString &text, double textWidth, double baseline) {
        painter->setFont(font);
        drawHighlightedText(painter, text, (width - textWidth) * 0.5, baseline);
    };
    if (!m_topText.isEmpty()) {
        drawCentred(m_fixedFont, m_topText, m_topWidth, y + fonts.fixedAscent);
        y += fonts.fixedHeight;
    }
    // The spacing is added only before lines. The height sum also counts it between top and bottom
    // texts without lines, but the bottom text is drawn from the box's bottom edge, so that room
    // simply stays empty.
    if (hasLines())
        y += m_spacing;
    const auto drawLines = [&](const QStringList &lines, const QList<double> &widths, const QFont &font) {
        const QFontMetrics metrics(font);
        const int ascent = metrics.ascent();
        const int lineHeight = metrics.height();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            drawCentred(font, lines.at(i), widths.at(i), y + ascent);
            y += lineHeight;
        }
    };
    drawLines(m_titleLines, m_titleWidths, m_titleFont);
    drawLines(m_subtitleLines, m_subtitleWidths, m_subtitleFont);
    drawLines(m_detailLines, m_detailWidths, m_detailFont);
    drawLines(m_noteLines, m_noteWidths, m_noteFont);
    // The bottom text follows the box's bottom edge, not the last line, so any height beyond the
    // content ends up above it.
    if (!m_bottomText.isEmpty())
        drawCentred(m_fixedFont, m_bottomText, m_bottomWidth, height - kTopMargin - fonts.fixedDescent);
    if (!m_matchRectangles.isEmpty()) {
        painter->setPen(QPen(QBrush(m_textColor, Qt::SolidPattern), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        for (const QRectF &rectangle : std::as_const(m_matchRectangles))
            painter->drawRect(rectangle);
    }
}

void ZelCustomTextBox::drawHighlightedText(QPainter *painter, const QString &text, double x, double baseline)
{
    const auto drawPlain = [&](const QString &piece, const QColor &color) {
        painter->setPen(color);
        painter->drawText(QPoint(int(x), int(baseline)), piece);
    };
    if (m_searchText.isEmpty()) {
        drawPlain(text, m_textColor);
        return;
    }
    const QFontMetricsF metrics(painter->font());
    // Matching ignores case: text "Stack" with search "TA" draws "S" plain, then "ta" in the fill
    // colour on a block of the text colour, then "ck" plain.
    const QString lowerText = text.toLower();
    const QString lowerSearch = m_searchText.toLower();
    qsizetype from = 0;
    for (qsizetype found = lowerText.indexOf(lowerSearch, from); found >= 0 && !lowerSearch.isEmpty();
         found = lowerText.indexOf(lowerSearch, from)) {
        const QString before = text.mid(from, found - from);
        if (!before.isEmpty()) {
            drawPlain(before, m_textColor);
            x += metrics.horizontalAdvance(before);
        }
        // The hit is cut from the original text, so it keeps its own case, and x moves on by the
        // width of each piece drawn.
        const QString hit = text.mid(found, lowerSearch.size());
        const double hitWidth = metrics.horizontalAdvance(hit);
        painter->fillRect(QRectF(x, baseline - metrics.ascent(), hitWidth, metrics.height()), m_textColor);
        drawPlain(hit, m_fillColor);
        x += hitWidth;
        from = found + lowerSearch.size();
    }
    const QString rest = text.mid(from);
    if (!rest.isEmpty())
        drawPlain(rest, m_textColor);
}

bool ZelCustomTextBox::setSearchText(const QString &text)
{
    m_searchText = text;
    // The repaint runs even for an empty text, which clears the highlighting; the result only
    // reports whether the box holds the text.
    update();
    if (text.isEmpty())
        return false;
    const QString needle = text.toLower();
    const auto holds = [&needle](const QString &haystack) { return haystack.toLower().contains(needle); };
    if (holds(m_topText))
        return true;
    // Checked in drawing order (top text, the four line groups, then the bottom text), stopping at
    // the first hit.
    for (const QStringList *lines : {&m_titleLines, &m_subtitleLines, &m_detailLines, &m_noteLines}) {
        if (std::any_of(lines->begin(), lines->end(), holds))
            return true;
    }
    return holds(m_bottomText);
}

// Frames each whole line containing the text, case-insensitively, where drawContents draws it; an
// empty text only clears the frames.
void ZelCustomTextBox::markMatches(const QString &text)
{
    m_matchRectangles.clear();
    if (!text.isEmpty()) {
        const QString needle = text.toLower();
        const auto frame = [&](const QFont &font, const QString &line, double top) {
            if (!line.toLower().contains(needle))
                return;
            const double width = textAdvance(font, line);
            m_matchRectangles.append(
                QRectF((m_currentWidth - width) * 0.5, top, width + 2.0, lineHeight(font)));
        };
        double y = kTopMargin;
        if (!m_topText.isEmpty()) {
            frame(m_fixedFont, m_topText, y);
            y += lineHeight(m_fixedFont);
        }
        if (hasLines())
            y += m_spacing;
        const auto frameLines = [&](const QStringList &lines, const QFont &font) {
            for (const QString &line : lines) {
                frame(font, line, y);
                y += lineHeight(font);
            }
        };
        frameLines(m_titleLines, m_titleFont);
        frameLines(m_subtitleLines, m_subtitleFont);
        frameLines(m_detailLines, m_detailFont);
        frameLines(m_noteLines, m_noteFont);
        if (!m_bottomText.isEmpty())
            frame(m_fixedFont, m_bottomText, m_currentHeight - kTopMargin - lineHeight(m_fixedFont));
    }
    update();
}

void ZelCustomTextBox::clearMatches()
{
    // Repaints only when there were frames to remove.
    if (m_matchRectangles.isEmpty())
        return;
    m_matchRectangles.clear();
    update();
}

} // namespace velden::base_configurator
