/*
 * Tests the custom text boxes through ZelMemoryTextBox and ZelMemoryRangeTextBox. The checks cover
 * size measurement from font metrics, centring and squeezing at fixed heights, wrapping, text
 * colour from fill luminance, case-insensitive search and how matches are painted. Expected
 * numbers are computed from system fonts at 11, 13 and 10 points, which the tests take to be the
 * detail, title and fixed fonts. Painting is observed in two ways. render() rasterises into a
 * transparent ARGB image, and darkShare() measures dark pixels in a rectangle of it. TextRecorder
 * is a paint device whose engine records each drawn text with its line rectangle, without
 * rasterising.
 */
#include "panels/zelcustomtextbox.h"
#include "panels/zelmemorytextbox.h"
#include "toolkit/core/kvtoolkiticons.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace velden::base_configurator;

namespace {

// Takes the platform's system font of the given kind and overrides only the point size, plus
// italic style when asked.
QFont boxFont(QFontDatabase::SystemFont which, int pointSize, bool italic = false)
{
    QFont font = QFontDatabase::systemFont(which);
    font.setPointSize(pointSize);
    if (italic)
        font.setStyle(QFont::StyleItalic);
    return font;
}

QFont detailFont()
{
    return boxFont(QFontDatabase::GeneralFont, 11);
}

QFont titleFont()
{
    return boxFont(QFontDatabase::GeneralFont, 13);
}

QFont fixedFont()
{
    return boxFont(QFontDatabase::FixedFont, 10);
}

// The image size is the bounding rectangle rounded up. It starts transparent, so untouched pixels
// never count as dark in darkShare().
QImage render(ZelCustomTextBox &box)
{
    const QRectF rect = box.boundingRect();
    QImage image(int(std::ceil(rect.width())), int(std::ceil(rect.height())), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Painted with no style option and no widget.
    box.paint(&painter, nullptr, nullptr);
    return image;
}

// The share of the rectangle's pixels that are dark (lightness below 128).
double darkShare(const QImage &image, const QRect &rect)
{
    int hits = 0;
    int all = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            ++all;
            const QColor pixel(image.pixel(x, y));
            // A pixel counts as dark only if it is painted (alpha above 0) and its lightness is
            // below 128; transparent pixels still count toward the total.
            if (pixel.alpha() > 0 && pixel.lightness() < 128)
                ++hits;
        }
    }
    // An empty rectangle gives 0 instead of dividing by zero.
    return all ? double(hits) / all : 0.0;
}

/// Where a painter draws its texts: each text with its line's rectangle, from the baseline it
/// was drawn at and the ascent and descent of its font.
class TextRecorder : public QPaintDevice
{
public:
    struct Line
    {
        QString text;
        QRectF rect;
    };

    // m_engine is mutable because paintEngine() is const but must hand out a non-const engine.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<Line> &lines() const { return m_engine.lines; }

protected:
    int metric(PaintDeviceMetric which) const override
    {
        // The metrics of the image the other tests paint into, so fonts resolve alike.
        switch (which) {
        case PdmWidth:
        case PdmHeight:
            // A fixed 1000×1000 pixel area, large enough for any box painted here.
            return 1000;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_image.logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_image.logicalDpiY();
        case PdmWidthMM:
        case PdmHeightMM:
            // Physical size in millimetres from the pixel count: 1000 px / dpi × 25.4. At 96 dpi,
            // 254000/960 truncates to 264.
            return 1000 * 254 / (10 * m_image.logicalDpiX());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        default:
            return QPaintDevice::metric(which);
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Claims every feature, so QPainter hands text to drawTextItem instead of emulating it.
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawRects(const QRect *, int) override {}
        // Line rectangle: top = baseline − ascent, height = ascent + descent, width = the item's
        // width. A baseline at y 20 with ascent 12 and descent 3 gives a rectangle from 8 to 23.
        void drawTextItem(const QPointF &baseline, const QTextItem &item) override
        {
            const QFontMetrics metrics(item.font());
            lines.append({item.text(), QRectF(baseline.x(), baseline.y() - metrics.ascent(), item.width(),
                                              metrics.ascent() + metrics.descent())});
        }
        Type type() const override { return QPaintEngine::User; }

        QList<Line> lines;
    };

    // Used only for its logical DPI.
    QImage m_image{1, 1, QImage::Format_ARGB32};
    mutable Engine m_engine;
};

} // namespace

TEST(ZelCustomTextBox, MeasuresItsTexts)
{
    ZelMemoryTextBox fresh(Qt::white, Qt::black, 0, 0xFF);
    // An empty box is 20 wide and 0 high in its bounding rectangle, though height() already
    // reports 14. Setting even an empty top text makes the bounding rectangle 14 high.
    EXPECT_EQ(fresh.boundingRect(), QRectF(0, 0, 20.0, 0.0));
    EXPECT_DOUBLE_EQ(fresh.height(), 14.0);
    fresh.setTopText(QString());
    EXPECT_EQ(fresh.boundingRect(), QRectF(0, 0, 20.0, 14.0));

    ZelMemoryTextBox detail(Qt::white, Qt::black, 0, 0xFF);
    detail.addDetailLine(QStringLiteral("Flash"));
    const int h = QFontMetrics(detailFont()).height();
    // Top padding 4, spacing 3, one detail line, spacing 3, with 14 as the floor. A 14-pixel line
    // gives 24.
    EXPECT_DOUBLE_EQ(detail.height(), std::max(4.0 + 3.0 + h + 3.0, 14.0));
    EXPECT_DOUBLE_EQ(detail.boundingRect().height(), detail.height());
    // Width is the text advance plus 20.
    EXPECT_DOUBLE_EQ(detail.width(), QFontMetricsF(detailFont()).horizontalAdvance(QStringLiteral("Flash")) + 20.0);

    ZelMemoryTextBox addresses(Qt::white, Qt::black, 0, 0xFF);
    addresses.setTopText(QStringLiteral("0x00000000"));
    addresses.setBottomText(QStringLiteral("0x000000FF"));
    const int fixedLine = QFontMetrics(fixedFont()).height();
    // Two fixed-font address lines, with 4 of padding and 3 between them.
    EXPECT_DOUBLE_EQ(addresses.height(), 4.0 + fixedLine + 3.0 + fixedLine);
}

TEST(ZelCustomTextBox, AFixedHeightCentresTheLines)
{
    ZelMemoryTextBox box(Qt::white, Qt::black, 0, 0xFF);
    box.addDetailLine(QStringLiteral("one"));
    const double natural = box.height();
    box.setFixedHeight(natural + 40.0);
    EXPECT_DOUBLE_EQ(box.boundingRect().height(), natural + 40.0);
    EXPECT_DOUBLE_EQ(box.contentHeight(23.0), natural + 40.0); // spacing 3 + 20 on each side

    // A fixed height below the natural one is honoured as given.
    ZelMemoryTextBox squeezed(Qt::white, Qt::black, 0, 0xFF);
    squeezed.addDetailLine(QStringLiteral("one"));
    squeezed.addDetailLine(QStringLiteral("two"));
    squeezed.setFixedHeight(10.0);
    EXPECT_DOUBLE_EQ(squeezed.height(), 10.0);
    EXPECT_DOUBLE_EQ(squeezed.boundingRect().height(), 10.0);
}

TEST(ZelCustomTextBox, ItsTextsStandApartAtTheDefaultZoom)
{
    struct Case
    {
        const char *name;
        const char *top;
        QStringList titles;
        QStringList subtitles;
        QStringList notes;
        const char *bottom;
    };
    const Case cases[] = {
        {"security range", "0x00000000", {"S"}, {"16 KB"}, {}, "0x00003FFF"},
        {"memory view", "0x20000000", {"sram0_data"}, {"4 KB"}, {"Executable", "Writable", "Readable"}, "0x20000FFF"},
        {"addresses only", "0x00007000", {}, {}, {}, "0x000070FF"},
        {"no addresses", "", {"NSC"}, {"256 Bytes"}, {}, ""},
    };
    constexpr double kRoom = 3.0; // the spacing of every memory box
    for (const Case &c : cases) {
        // At the box's own height and stretched by the column layout.
        for (const double stretch : {0.0, 1.0, 40.0}) {
            SCOPED_TRACE(QStringLiteral("%1, stretched by %2").arg(QLatin1String(c.name)).arg(stretch).toStdString());
            ZelMemoryTextBox box(Qt::white, Qt::black, 0, 0xFF);
            box.setTopText(QString::fromLatin1(c.top));
            for (const QString &line : c.titles)
                box.addTitleLine(line);
            for (const QString &line : c.subtitles)
                box.addSubtitleLine(line);
            for (const QString &line : c.notes)
                box.addNoteLine(line);
            box.setBottomText(QString::fromLatin1(c.bottom));
            if (stretch > 0.0)
                box.setFixedHeight(box.height() + stretch);

            TextRecorder recorder;
            {
                QPainter painter(&recorder);
                box.paint(&painter, nullptr, nullptr);
            }
            QList<TextRecorder::Line> lines = recorder.lines();
            // One recorded line per non-empty address text plus one per block line.
            ASSERT_EQ(lines.size(), (*c.top ? 1 : 0) + c.titles.size() + c.subtitles.size() + c.notes.size()
                                        + (*c.bottom ? 1 : 0));
            // A stable sort puts the lines in vertical order and keeps equal tops in paint order.
            std::stable_sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) {
                return a.rect.top() < b.rect.top();
            });
            EXPECT_GE(lines.first().rect.top(), 0.0);
            EXPECT_LE(lines.last().rect.bottom(), box.boundingRect().bottom());
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const TextRecorder::Line &above = lines.at(i - 1);
                const TextRecorder::Line &below = lines.at(i);
                SCOPED_TRACE(above.text.toStdString() + " / " + below.text.toStdString());
                // The lines of the block follow one another; the addresses keep the box's
                // spacing from them and from each other.
                const bool address = above.text == box.topText() || below.text == box.bottomText();
                EXPECT_GE(below.rect.top() - above.rect.bottom(), address ? kRoom : 0.0);
            }
        }
    }
}

TEST(ZelCustomTextBox, WrapsAtTheTruncatedWidthAndKeepsUnderscores)
{
    const QString text = QStringLiteral("PERIPHERAL_GROUP_ONE_SECURE_ACCESS_CONTROL_REGISTER_BLOCK_WITH_A_VERY_LONG_NAME");
    ZelMemoryTextBox box(Qt::white, Qt::black, 0, 0xFF);
    // A wrap width of 300.5 must wrap exactly as layoutTextLines does at 300. Joining the wrapped
    // lines back gives the whole text, so no character, underscores included, is lost.
    box.addDetailLine(text, 300.5);
    const QStringList expected = velden::config_toolkit::layoutTextLines(text, detailFont(), 300);
    EXPECT_EQ(box.detailLines(), expected);
    EXPECT_GT(expected.size(), 1);
    EXPECT_EQ(expected.join(QString()), text);

    // An empty note with a wrap width adds nothing. The same note without a width adds one empty
    // line.
    box.addNoteLine(QString(), 300.0);
    EXPECT_TRUE(box.noteLines().isEmpty());
    box.addNoteLine(QString());
    EXPECT_EQ(box.noteLines(), QStringList{QString()});
}

TEST(ZelCustomTextBox, TextColourFollowsTheFillsLuminance)
{
    struct Case
    {
        QColor fill;
        QColor text;
    };
    const Case cases[] = {
        {QColor(173, 216, 230), Qt::black}, // light blue
        {QColor(0, 0, 139), Qt::white},     // dark blue
        {QColor(255, 255, 255), Qt::black},
        {QColor(0, 0, 0), Qt::white},
        {QColor(187, 187, 187), Qt::white}, // luminance 0.4969
        {QColor(188, 188, 188), Qt::black}, // luminance 0.5029
        {QColor(84, 130, 53), Qt::white},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textColorForBackground(c.fill), c.text) << c.fill.name().toStdString();

    // Each channel is linear up to 0.03928 and a power of 2.4 above it.
    EXPECT_NEAR(relativeLuminance(QColor(10, 10, 10)), 10.0 / 255.0 / 12.92, 1e-12);
    EXPECT_NEAR(relativeLuminance(QColor(11, 11, 11)), std::pow((11.0 / 255.0 + 0.055) / 1.055, 2.4), 1e-12);
    // Pure primaries yield their channel weights.
    EXPECT_NEAR(relativeLuminance(QColor(255, 0, 0)), 0.2126, 1e-12);
    EXPECT_NEAR(relativeLuminance(QColor(0, 255, 0)), 0.7152, 1e-12);
    EXPECT_NEAR(relativeLuminance(QColor(0, 0, 255)), 0.0722, 1e-12);
}

TEST(ZelCustomTextBox, SearchMatchesAnyTextIgnoringCase)
{
    ZelMemoryTextBox box(Qt::white, Qt::black, 0, 0xFF);
    box.setTopText(QStringLiteral("0x00001000"));
    box.addTitleLine(QStringLiteral("Flash"));
    box.addNoteLine(QStringLiteral("read only"));
    box.setBottomText(QStringLiteral("0x00001FFF"));
    // An empty search never matches. The address texts are searched too, ignoring case. A trailing
    // space makes "flash " miss.
    EXPECT_FALSE(box.setSearchText(QString()));
    EXPECT_TRUE(box.setSearchText(QStringLiteral("FLA")));
    EXPECT_TRUE(box.setSearchText(QStringLiteral("ONLY")));
    EXPECT_TRUE(box.setSearchText(QStringLiteral("1fff")));
    EXPECT_TRUE(box.setSearchText(QStringLiteral("0x00001")));
    EXPECT_FALSE(box.setSearchText(QStringLiteral("flash ")));
    EXPECT_FALSE(box.setSearchText(QStringLiteral("sram")));
}

TEST(ZelCustomTextBox, MarksTheTextsThatHoldTheMatch)
{
    ZelMemoryTextBox box(Qt::white, Qt::black, 0, 0xFF);
    box.setTopText(QStringLiteral("0x00001000"));
    box.addTitleLine(QStringLiteral("Flash"));
    box.addDetailLine(QStringLiteral("boot code"));
    box.setBottomText(QStringLiteral("0x00001FFF"));
    const QFontMetricsF fixed(fixedFont());
    const double fixedLine = QFontMetrics(fixedFont()).height();
    const double width = box.width();

    // "0X00001" hits only the two address texts, not the title.
    box.markMatches(QStringLiteral("0X00001"));
    ASSERT_EQ(box.matchRectangles().size(), 2);
    const double topAdvance = fixed.horizontalAdvance(QStringLiteral("0x00001000"));
    // Centred horizontally: x = (width − advance)/2, width advance + 2, y = 2 from the top. The
    // bottom rectangle sits 2 + one fixed line above the bottom edge.
    EXPECT_EQ(box.matchRectangles().at(0), QRectF((width - topAdvance) * 0.5, 2.0, topAdvance + 2.0, fixedLine));
    const double bottomAdvance = fixed.horizontalAdvance(QStringLiteral("0x00001FFF"));
    EXPECT_EQ(box.matchRectangles().at(1), QRectF((width - bottomAdvance) * 0.5, box.height() - 2.0 - fixedLine,
                                                   bottomAdvance + 2.0, fixedLine));

    box.markMatches(QStringLiteral("code"));
    ASSERT_EQ(box.matchRectangles().size(), 1);
    const double codeAdvance = QFontMetricsF(detailFont()).horizontalAdvance(QStringLiteral("boot code"));
    // The detail line's top: padding 2, the top address line, spacing 3, then the title line.
    const double top = 2.0 + fixedLine + 3.0 + QFontMetrics(titleFont()).height();
    EXPECT_EQ(box.matchRectangles().at(0),
              QRectF((width - codeAdvance) * 0.5, top, codeAdvance + 2.0, QFontMetrics(detailFont()).height()));

    box.clearMatches();
    EXPECT_TRUE(box.matchRectangles().isEmpty());
    // Marking with an empty string leaves no rectangles.
    box.markMatches(QString());
    EXPECT_TRUE(box.matchRectangles().isEmpty());
}

TEST(ZelCustomTextBox, PaintsSearchHitsInvertedKeepingTheirCase)
{
    const QColor fill(255, 255, 255);
    const QColor ink(0, 0, 0);
    const QString line = QStringLiteral("xxBxxbxx");
    ZelMemoryTextBox box(fill, ink, 0, 0xFF);
    box.addTitleLine(line);
    ASSERT_TRUE(box.setSearchText(QStringLiteral("b")));
    const QImage image = render(box);

    const QFontMetricsF metrics(titleFont());
    const double left = (box.width() - metrics.horizontalAdvance(line)) * 0.5;
    // Without a top text, the title starts after the top margin and one spacing.
    const double top = 2.0 + 3.0; // top margin and spacing: no top text
    // Each character's rectangle is shrunk by 1 pixel on every side, so antialiased edges of
    // neighbours stay out.
    const auto hitRect = [&](int from) {
        const double x = left + metrics.horizontalAdvance(line.left(from));
        return QRectF(x, top, metrics.horizontalAdvance(line.mid(from, 1)), metrics.height()).toAlignedRect()
            .adjusted(1, 1, -1, -1);
    };
    // Both occurrences, "B" and "b", stand on a block of the text colour; plain letters do not.
    const double plainLetter = darkShare(image, hitRect(0));
    EXPECT_GT(darkShare(image, hitRect(2)), 2.0 * plainLetter) << plainLetter;
    EXPECT_GT(darkShare(image, hitRect(5)), 2.0 * plainLetter) << plainLetter;
    EXPECT_GT(darkShare(image, hitRect(2)), 0.4);

    box.setSearchText(QString());
    const QImage plain = render(box);
    // Once the search is cleared, the hit characters no longer stand on a dark block.
    EXPECT_LT(darkShare(plain, hitRect(2)), 0.4);
}

TEST(ZelCustomTextBox, TheCurrentMatchIsFramed)
{
    const QColor fill(255, 255, 255);
    const QColor ink(0, 0, 0);
    ZelMemoryTextBox box(fill, ink, 0, 0xFF);
    box.addTitleLine(QStringLiteral("Flash"));
    box.setFixedWidth(200.0);
    box.markMatches(QStringLiteral("flash"));
    ASSERT_EQ(box.matchRectangles().size(), 1);
    const QImage image = render(box);
    const QRect frame = box.matchRectangles().first().toRect();
    // The top edge of the frame: one dark row of the three around it.
    const QRect edge(frame.left() + 2, frame.top() - 1, frame.width() - 4, 3);
    EXPECT_GT(darkShare(image, edge), 0.3);
    // The frame must not fill the rest of the box: a pixel away from the text keeps the fill
    // colour.
    EXPECT_EQ(QColor(image.pixel(5, 5)), fill);
    box.clearMatches();
    EXPECT_LT(darkShare(render(box), edge), 0.1);
}

TEST(ZelMemoryRangeTextBox, RunsDownTheBoxWithABracketOnTheLeft)
{
    const QColor fill(255, 255, 255);
    const QColor ink(0, 0, 0);
    ZelMemoryRangeTextBox range(fill, ink, 0x100, 0x1FF);
    range.addTitleLine(QStringLiteral("range"));
    // The range box is laid out on its side: the text advance plus 20 sets the height, and
    // padding, spacing, the title line and 10 for the bracket set the width.
    const double along = QFontMetricsF(titleFont()).horizontalAdvance(QStringLiteral("range")) + 20.0;
    const double across = 4.0 + 3.0 + QFontMetrics(titleFont()).height() + 3.0 + 10.0;
    EXPECT_DOUBLE_EQ(range.height(), along);
    EXPECT_DOUBLE_EQ(range.width(), across);

    range.setFixedHeight(120.0);
    range.setFixedWidth(across + 10.0);
    EXPECT_EQ(range.boundingRect(), QRectF(0, 0, across + 10.0, 120.0));
    const QImage image = render(range);
    // The bracket: a line 10 from the left edge over the whole height, ticks to x 2 at both ends.
    EXPECT_GT(darkShare(image, QRect(9, 20, 2, 80)), 0.45);
    EXPECT_GT(darkShare(image, QRect(3, 0, 6, 2)), 0.4);
    EXPECT_EQ(QColor(image.pixel(5, 60)), fill);
}
