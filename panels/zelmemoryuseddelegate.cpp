/*
 * Paints each top-level memory row as a usage bar of region and range boxes with its label and
 * size. drawing() keeps one BarDrawing per memory id and rebuilds it only when the bar rectangle,
 * the total or m_generation differs; every setter bumps m_generation. The rebuild also refills
 * regionBoxes and rangeBoxes, which the tree reads for tooltips. paint then draws the background
 * and the boxes through drawBoxes. Next it picks each text colour through backgroundUnder, and it
 * draws the bar outline last.
 */
#include "panels/zelmemoryuseddelegate.h"

#include "panels/zelcustomtextbox.h"
#include "panels/zelmemoryusedtree.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/memory/zelregionrules.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace velden::base_configurator {

namespace {

const QColor &barBackground()
{
    static const QColor color(0xF1F1F1);
    return color;
}

const QColor &boxOutline()
{
    static const QColor color(0x575352);
    return color;
}

// Half-transparent black, used both as the hatch colour and as the outline of range boxes.
const QColor &rangeShade()
{
    static const QColor color(0, 0, 0, 127);
    return color;
}

} // namespace

ZelMemoryUsedDelegate::ZelMemoryUsedDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

ZelMemoryUsedDelegate::~ZelMemoryUsedDelegate() = default;

QRectF ZelMemoryUsedDelegate::usageBar(const QRect &rowRect)
{
    // Insets 1 pixel on each side; paint has already cut 4 pixels from the row, which gives the 5
    // at the bottom.
    return QRectF(rowRect.x() + 1, rowRect.y() + 1, rowRect.width() - 2, rowRect.height() - 2);
}

std::optional<QRect> ZelMemoryUsedDelegate::usageBox(const QRectF &bar, std::uint64_t total, std::uint64_t offset,
                                                     std::uint64_t size)
{
    // A memory of 0 bytes gets no box, which also keeps the divisions below from dividing by zero.
    if (total == 0)
        return std::nullopt;
    const double whole = double(total);
    const double right = bar.x() + bar.width();
    // In floating point, so that no sum wraps; the box stays on the bar.
    const double leftEdge = std::min(bar.x() + bar.width() * (double(offset) / whole), right);
    const long left = std::lround(leftEdge);
    // The width is capped near the bar width before rounding, so a huge size cannot overflow
    // lround.
    const double widthEdge = std::min(double(size) / whole * bar.width(), bar.width() + 1.0);
    const long room = std::max(0L, std::lround(right) - left);
    // The width never exceeds the room left to the rounded right edge, so the box cannot spill
    // past the bar.
    const long width = std::min(std::lround(widthEdge), room);
    return QRect(int(left), int(bar.y()), int(width), int(bar.height()));
}

void ZelMemoryUsedDelegate::setDomainColors(const QHash<QString, QColor> &colors)
{
    m_domainColors = colors;
    // Bumping the count makes every cached drawing stale at its next paint.
    ++m_generation;
}

void ZelMemoryUsedDelegate::setMemoryRegionList(const QList<ZelMemoryRegion> &regions)
{
    m_memoryRegionList = regions;
    ++m_generation;
}

void ZelMemoryUsedDelegate::setMemoryRangeMap(const QMap<QString, QList<ZelMemoryRange>> &ranges)
{
    m_memoryRangeMap = ranges;
    ++m_generation;
}

namespace {

/// The outline of a box in translucent colour, each pixel drawn once as an outlined rectangle
/// draws it; none for the boxes too narrow or flat for that.
int addTranslucentOutline(const QRect &box, std::vector<QLine> &lines)
{
    // Draws the pixels an outlined rectangle covers, x to x + width and y to y + height. The top
    // and bottom lines run the full width, and the sides skip their corner pixels, so no
    // translucent pixel is drawn twice. The return value is how many lines were appended.
    const int width = box.width();
    const int height = box.height();
    // Boxes this thin get no lines (0), and drawBoxes then draws them as outlined rectangles.
    if (width < 2 || height < 1)
        return 0;
    const int left = box.x();
    const int top = box.y();
    lines.emplace_back(left, top, left + width, top);
    lines.emplace_back(left, top + height, left + width, top + height);
    // At height 1 the top and bottom lines are adjacent and already cover every outline pixel.
    if (height < 2)
        return 2;
    lines.emplace_back(left, top + 1, left, top + height - 1);
    lines.emplace_back(left + width, top + 1, left + width, top + height - 1);
    return 4;
}

} // namespace

// How a region box is drawn like an outlined rectangle with the opaque outline colour.
ZelMemoryUsedDelegate::RegionLook::Form ZelMemoryUsedDelegate::regionForm(const QRect &box, const QColor &fill)
{
    // An outlined rectangle of width or height below 0, or both 0, is not its outline's lines.
    if (box.width() < 0 || box.height() < 0 || (box.width() == 0 && box.height() == 0))
        return RegionLook::Form::Rectangle;
    // Opaque fills can be painted as filled rectangles; translucent ones need the fill and the
    // lines kept apart.
    return fill.alpha() == 255 ? RegionLook::Form::Filled : RegionLook::Form::Lined;
}

const ZelMemoryUsedDelegate::BarDrawing &ZelMemoryUsedDelegate::drawing(const QString &memoryId, const QRectF &bar,
                                                                        std::uint64_t total) const
{
    // A new entry has generation 0 while m_generation starts at 1, so a fresh entry is always
    // built.
    BarDrawing &made = m_drawings[memoryId];
    if (made.generation == m_generation && made.bar == bar && made.total == total)
        return made;
    made = BarDrawing();
    made.bar = bar;
    made.total = total;
    made.generation = m_generation;
    made.sizeText = config_toolkit::formatByteSize(total);

    // The tooltip boxes are cleared and refilled together with the drawing, so they always match
    // the last built drawing.
    RegionBoxes &regions = m_regionBoxes[memoryId];
    regions.clear();
    for (const ZelMemoryRegion &region : m_memoryRegionList) {
        if (region.memoryId != memoryId)
            continue;
        const std::optional<QRect> box = usageBox(bar, total, region.address, region.size);
        if (!box)
            continue;
        regions.emplace_back(*box, region);
        // A protection without a colour falls back to black.
        const QColor fill = m_domainColors.value(region.protection, QColor(Qt::black));
        made.regions.push_back({*box, fill, regionForm(*box, fill)});
    }

    RangeBoxes &ranges = m_rangeBoxes[memoryId];
    ranges.clear();
    static constexpr std::array<Qt::BrushStyle, 3> hatches{Qt::Dense7Pattern, Qt::FDiagPattern, Qt::BDiagPattern};
    // The hatch cycles from index 2 down to 0 and back to 2, so ranges alternate back diagonal,
    // forward diagonal, dense, back diagonal, and so on.
    std::size_t hatch = 2;
    if (const auto it = m_memoryRangeMap.constFind(memoryId); it != m_memoryRangeMap.cend()) {
        for (const ZelMemoryRange &range : *it) {
            // Entries filed under this id whose own memoryId differs are skipped.
            if (range.memoryId != memoryId)
                continue;
            const std::optional<QRect> box = usageBox(bar, total, range.offset, range.size);
            if (!box)
                continue;
            ranges.emplace_back(*box, range);
            // The outline lines go into the shared made.lines, and their count is kept so
            // drawBoxes can walk that vector in step.
            made.ranges.push_back({*box, QBrush(rangeShade(), hatches.at(hatch)),
                                   addTranslucentOutline(*box, made.lines)});
            hatch = hatch == 0 ? 2 : hatch - 1;
        }
    }
    return made;
}

void ZelMemoryUsedDelegate::drawBoxes(QPainter *painter, const BarDrawing &made)
{
    // Box by box in order: a later box covers the outline of an earlier one.
    const QPen regionPen(boxOutline(), 0);
    painter->setPen(regionPen);
    const QTransform toDevice = painter->deviceTransform();
    // Pixel-exact forms are used only when the device transform is at most a translation by whole
    // pixels; otherwise every box falls back to drawRects.
    const bool wholePixels = toDevice.type() <= QTransform::TxTranslate && toDevice.dx() == std::floor(toDevice.dx())
                             && toDevice.dy() == std::floor(toDevice.dy());
    for (const RegionLook &look : made.regions) {
        const QRect &box = look.box;
        const RegionLook::Form form = wholePixels ? look.form : RegionLook::Form::Rectangle;
        if (form == RegionLook::Form::Filled) {
            // A 1-pixel outlined rectangle covers width + 1 by height + 1 pixels, so that whole
            // area is filled with the outline colour. The inside, inset by 1, then gets the fill:
            // a box of 10 by 6 at (0,0) gets 11 by 7 of outline and 9 by 5 of fill from (1,1).
            painter->fillRect(QRect(box.x(), box.y(), box.width() + 1, box.height() + 1), boxOutline());
            if (box.width() >= 2 && box.height() >= 2)
                painter->fillRect(QRect(box.x() + 1, box.y() + 1, box.width() - 1, box.height() - 1), look.fill);
        } else if (form == RegionLook::Form::Lined) {
            // fillRect covers x to x + width - 1, and the lines then sit on the right and bottom
            // edges at x + width and y + height, as the outlined rectangle would.
            painter->fillRect(box, look.fill);
            const int right = box.x() + box.width();
            const int bottom = box.y() + box.height();
            const QLine outline[] = {QLine(box.x(), box.y(), right, box.y()), QLine(box.x(), bottom, right, bottom),
                                     QLine(box.x(), box.y(), box.x(), bottom), QLine(right, box.y(), right, bottom)};
            painter->drawLines(outline, 4);
        } else {
            painter->setBrush(QBrush(look.fill, Qt::SolidPattern));
            painter->drawRects(&box, 1);
        }
    }

    QPen rangePen(rangeShade(), 1);
    rangePen.setCosmetic(true);
    painter->setPen(rangePen);
    // The pointer advances by each look's line count even when that box is drawn as a rectangle,
    // so later boxes still find their own lines.
    const QLine *line = made.lines.data();
    for (const RangeLook &look : made.ranges) {
        if (look.lines == 0 || !wholePixels) {
            painter->setBrush(look.fill);
            painter->drawRects(&look.box, 1);
        } else {
            painter->fillRect(look.box, look.fill);
            painter->drawLines(line, look.lines);
        }
        line += look.lines;
    }
}

QColor ZelMemoryUsedDelegate::backgroundUnder(const BarDrawing &made, double from, double to)
{
    // Covers whole pixel columns, for example from 3.4 to 10.2 gives columns 3 to 10, a width of
    // 8.
    const int left = int(std::floor(from));
    const int width = std::max(0, int(std::ceil(to)) - left);
    if (width == 0)
        return barBackground();
    std::vector<QRgb> shown(std::size_t(width), barBackground().rgb());
    for (const RegionLook &look : made.regions) {
        const int begin = std::max(look.box.x(), left) - left;
        // A box outside the window gives begin >= end and adds nothing.
        const int end = std::min(look.box.x() + look.box.width(), left + width) - left;
        const int alpha = look.fill.alpha();
        for (int x = begin; x < end; ++x) {
            const QRgb below = shown[std::size_t(x)];
            const auto mix = [alpha](int over, int under) {
                // This is alpha blending with rounding; for example, black at alpha 127 over 241
                // gives (241 * 128 + 127) / 255 = 121. Later regions blend over earlier ones, as
                // they are drawn. Range hatches are not counted.
                return (over * alpha + under * (255 - alpha) + 127) / 255;
            };
            shown[std::size_t(x)] = qRgb(mix(look.fill.red(), qRed(below)), mix(look.fill.green(), qGreen(below)),
                                         mix(look.fill.blue(), qBlue(below)));
        }
    }
    QHash<QRgb, int> columns;
    QRgb most = shown.front();
    for (const QRgb color : shown) {
        const int count = ++columns[color];
        // The leader changes only on a strictly higher count, so on a tie the colour that reached
        // the count first stays.
        if (count > columns.value(most))
            most = color;
    }
    return QColor(most);
}

void ZelMemoryUsedDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem row(option);
    // The 4 pixels taken from the bottom leave a gap between the bars of adjacent rows.
    row.rect.setHeight(row.rect.height() - 4);
    QStyledItemDelegate::paint(painter, row, index);
    // Child rows, which hold a regions page, get only the standard painting.
    if (index.parent().isValid())
        return;

    const QRectF bar = usageBar(row.rect);
    const BarDrawing &made = drawing(index.data(ZelMemoryUsedTree::MemoryIdRole).toString(), bar,
                                     index.data(ZelMemoryUsedTree::MemorySizeRole).toULongLong());
    painter->save();
    // The order matters: background, boxes, texts, and the outline last so it lies on top of the
    // boxes.
    painter->fillRect(bar, barBackground());

    drawBoxes(painter, made);

    // Each text in the colour that reads on what lies under it, as the address maps pick it.
    const QRectF textRect = bar.marginsRemoved(QMarginsF(2, 0, 2, 0));
    const QString label = index.data(ZelMemoryUsedTree::MemoryLabelRole).toString();
    const QFontMetricsF metrics(painter->font());
    // The label's colour is judged over the columns it covers from the left margin; the size text
    // is judged over the columns at the right end.
    painter->setPen(textColorForBackground(
        backgroundUnder(made, textRect.left(), textRect.left() + metrics.horizontalAdvance(label))));
    painter->drawText(textRect, label, QTextOption(Qt::AlignLeft | Qt::AlignVCenter));
    painter->setPen(textColorForBackground(
        backgroundUnder(made, textRect.right() - metrics.horizontalAdvance(made.sizeText), textRect.right())));
    painter->drawText(textRect, made.sizeText, QTextOption(Qt::AlignRight | Qt::AlignVCenter));

    QPen outline(boxOutline(), 0, Qt::SolidLine);
    outline.setCosmetic(true);
    painter->setPen(outline);
    painter->drawLine(bar.bottomLeft(), bar.topLeft());
    painter->drawLine(bar.topLeft(), bar.topRight());
    painter->drawLine(bar.topRight(), bar.bottomRight());
    painter->drawLine(bar.bottomRight(), bar.bottomLeft());
    painter->restore();
}

QSize ZelMemoryUsedDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    const QString text =
        QStringLiteral("%1 %2").arg(index.data(ZelMemoryUsedTree::MemoryLabelRole).toString(),
                                    config_toolkit::formatByteSize(
                                        index.data(ZelMemoryUsedTree::MemorySizeRole).toULongLong()));
    // The width fits the label, a space and the size text, plus the base width and 8; the height
    // is twice the base height.
    return QSize(option.fontMetrics.horizontalAdvance(text) + base.width() + 8, 2 * base.height());
}

QList<config_toolkit::ZelMemoryRegion> ZelMemoryUsedDelegate::regionsInRange(const ZelMemoryRange &range) const
{
    // Works on the whole region list, not on the painted boxes.
    return regionsMeetingRange(m_memoryRegionList, range);
}

} // namespace velden::base_configurator
