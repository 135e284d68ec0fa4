#pragma once

#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/memory/zelmemoryeditorrecords.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velden::base_configurator {

/// Draws each memory row of the memory-used tree as a usage bar: the memory's regions as
/// boxes in their protection domain's colour, its memory ranges as hatched boxes, its label at
/// the left and its size at the right. The boxes of each row's last paint are kept for the
/// tree's tooltips. The regions widget sets the inputs. GUI thread only.
class ZelMemoryUsedDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using ZelMemoryRegion = config_toolkit::ZelMemoryRegion;
    using RegionBoxes = std::vector<std::pair<QRect, ZelMemoryRegion>>;
    using RangeBoxes = std::vector<std::pair<QRect, ZelMemoryRange>>;

    explicit ZelMemoryUsedDelegate(QObject *parent = nullptr);
    ~ZelMemoryUsedDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    /// The regions of the range's memory that share a byte with the range, in list order.
    QList<ZelMemoryRegion> regionsInRange(const ZelMemoryRange &range) const;

    /// The bar inside a row's rectangle: 1 pixel in from the top, left and right, 5 from the bottom.
    static QRectF usageBar(const QRect &rowRect);
    /// The box of [offset, offset + size) of a memory of total bytes on the bar, kept within
    /// the bar; none for a memory of size 0.
    static std::optional<QRect> usageBox(const QRectF &bar, std::uint64_t total, std::uint64_t offset,
                                         std::uint64_t size);

    /// Fill colour by protection-domain id.
    QHash<QString, QColor> domainColors;
    /// Every user region of the device, in the model's order.
    QList<ZelMemoryRegion> memoryRegionList;
    /// The memory ranges by memory id.
    QMap<QString, QList<ZelMemoryRange>> memoryRangeMap;
    /// By memory id, the region boxes of the memory row's last paint, in drawing order.
    mutable QHash<QString, RegionBoxes> regionBoxes;
    /// By memory id, the range boxes of the memory row's last paint, in drawing order.
    mutable QHash<QString, RangeBoxes> rangeBoxes;
};

} // namespace velden::base_configurator
