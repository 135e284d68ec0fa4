#include "panels/zelmemoryuseddelegate.h"

#include "panels/zelmemoryusedtree.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/memory/zelregionrules.h"

#include <QPainter>
#include <QTextOption>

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

} // namespace

ZelMemoryUsedDelegate::ZelMemoryUsedDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

ZelMemoryUsedDelegate::~ZelMemoryUsedDelegate() = default;

QRectF ZelMemoryUsedDelegate::usageBar(const QRect &rowRect)
{
    return QRectF(rowRect.x() + 1, rowRect.y() + 1, rowRect.width() - 2, rowRect.height() - 2);
}

std::optional<QRect> ZelMemoryUsedDelegate::usageBox(const QRectF &bar, std::uint64_t total, std::uint64_t offset,
                                                     std::uint64_t size)
{
    if (total == 0)
        return std::nullopt;
    const double whole = double(total);
    const double right = bar.x() + bar.width();
    // In floating point, so that no sum wraps; the box stays on the bar.
    const double leftEdge = std::min(bar.x() + bar.width() * (double(offset) / whole), right);
    const long left = std::lround(leftEdge);
    const double widthEdge = std::min(double(size) / whole * bar.width(), bar.width() + 1.0);
    const long room = std::max(0L, std::lround(right) - left);
    const long width = std::min(std::lround(widthEdge), room);
    return QRect(int(left), int(bar.y()), int(width), int(bar.height()));
}

void ZelMemoryUsedDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem row(option);
    row.rect.setHeight(row.rect.height() - 4);
    QStyledItemDelegate::paint(painter, row, index);
    if (index.parent().isValid())
        return;

    const QRectF bar = usageBar(row.rect);
    painter->save();
    painter->fillRect(bar, barBackground());
    const QString key = index.data(ZelMemoryUsedTree::MemoryIdRole).toString();
    const std::uint64_t total = index.data(ZelMemoryUsedTree::MemorySizeRole).toULongLong();
    const QString label = index.data(ZelMemoryUsedTree::MemoryLabelRole).toString();

    RegionBoxes &regions = regionBoxes[key];
    regions.clear();
    const QPen regionPen(boxOutline(), 0);
    for (const ZelMemoryRegion &region : memoryRegionList) {
        if (region.memoryId != key)
            continue;
        const std::optional<QRect> box = usageBox(bar, total, region.address, region.size);
        if (!box)
            continue;
        regions.emplace_back(*box, region);
        painter->setPen(regionPen);
        painter->setBrush(QBrush(domainColors.value(region.protection, QColor(Qt::black)), Qt::SolidPattern));
        painter->drawRects(&*box, 1);
    }

    RangeBoxes &ranges = rangeBoxes[key];
    ranges.clear();
    static constexpr std::array<Qt::BrushStyle, 3> hatches{Qt::Dense7Pattern, Qt::FDiagPattern, Qt::BDiagPattern};
    std::size_t hatch = 2;
    const QColor shade(0, 0, 0, 127);
    QPen rangePen(shade, 1);
    rangePen.setCosmetic(true);
    if (const auto it = memoryRangeMap.constFind(key); it != memoryRangeMap.cend()) {
        for (const ZelMemoryRange &range : *it) {
            if (range.memoryId != key)
                continue;
            const std::optional<QRect> box = usageBox(bar, total, range.offset, range.size);
            if (!box)
                continue;
            ranges.emplace_back(*box, range);
            painter->setPen(rangePen);
            painter->setBrush(QBrush(shade, hatches.at(hatch)));
            painter->drawRects(&*box, 1);
            hatch = hatch == 0 ? 2 : hatch - 1;
        }
    }

    painter->setPen(QColor(Qt::black));
    const QRectF textRect = bar.marginsRemoved(QMarginsF(2, 0, 2, 0));
    painter->drawText(textRect, label, QTextOption(Qt::AlignLeft | Qt::AlignVCenter));
    painter->drawText(textRect, config_toolkit::formatByteSize(total), QTextOption(Qt::AlignRight | Qt::AlignVCenter));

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
    return QSize(option.fontMetrics.horizontalAdvance(text) + base.width() + 8, 2 * base.height());
}

QList<config_toolkit::ZelMemoryRegion> ZelMemoryUsedDelegate::regionsInRange(const ZelMemoryRange &range) const
{
    return regionsMeetingRange(memoryRegionList, range);
}

} // namespace velden::base_configurator
