#pragma once

#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/memory/zelmemoryeditorrecords.h"

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QLine>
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
/// the left and its size at the right. Each row keeps the boxes it was drawn with, also for
/// the tree's tooltips, and makes them again only when its bar, its size or an input changed.
/// The regions widget sets the inputs. GUI thread only.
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
    const QHash<QString, QColor> &domainColors() const { return m_domainColors; }
    void setDomainColors(const QHash<QString, QColor> &colors);
    /// Every user region of the device, in the model's order.
    const QList<ZelMemoryRegion> &memoryRegionList() const { return m_memoryRegionList; }
    void setMemoryRegionList(const QList<ZelMemoryRegion> &regions);
    /// The memory ranges by memory id.
    const QMap<QString, QList<ZelMemoryRange>> &memoryRangeMap() const { return m_memoryRangeMap; }
    void setMemoryRangeMap(const QMap<QString, QList<ZelMemoryRange>> &ranges);

    /// By memory id, the region boxes of the memory row as last painted, in drawing order.
    const QHash<QString, RegionBoxes> &regionBoxes() const { return m_regionBoxes; }
    /// By memory id, the range boxes of the memory row as last painted, in drawing order.
    const QHash<QString, RangeBoxes> &rangeBoxes() const { return m_rangeBoxes; }

private:
    /// A region box ready to draw. An opaque box in whole pixels is its outline's rectangle
    /// filled, then its inside; a translucent one is filled, then outlined by lines; any
    /// other is drawn as an outlined rectangle.
    struct RegionLook
    {
        enum class Form { Filled, Lined, Rectangle };
        QRect box;
        QColor fill;
        Form form = Form::Rectangle;
    };
    /// A range box ready to draw: its hatch and how many of the drawing's outline lines are
    /// its own; a box without lines is drawn as an outlined rectangle.
    struct RangeLook
    {
        QRect box;
        QBrush fill;
        int lines = 0;
    };

    /// A row's boxes ready to draw, with the inputs they were made from.
    struct BarDrawing
    {
        QRectF bar;
        std::uint64_t total = 0;
        std::uint64_t generation = 0;
        std::vector<RegionLook> regions;
        std::vector<RangeLook> ranges;
        /// The outlines of the range boxes, in drawing order.
        std::vector<QLine> lines;
        QString sizeText;
    };

    const BarDrawing &drawing(const QString &memoryId, const QRectF &bar, std::uint64_t total) const;
    /// The colour that shows under most of the pixel columns from from to to: the topmost
    /// region box there (a translucent one over what lies below it), else the bar.
    static QColor backgroundUnder(const BarDrawing &made, double from, double to);
    static RegionLook::Form regionForm(const QRect &box, const QColor &fill);
    static void drawBoxes(QPainter *painter, const BarDrawing &made);

    QHash<QString, QColor> m_domainColors;
    QList<ZelMemoryRegion> m_memoryRegionList;
    QMap<QString, QList<ZelMemoryRange>> m_memoryRangeMap;
    /// Counts the changes of the inputs; a drawing of another count is made again.
    std::uint64_t m_generation = 1;
    mutable QHash<QString, BarDrawing> m_drawings;
    mutable QHash<QString, RegionBoxes> m_regionBoxes;
    mutable QHash<QString, RangeBoxes> m_rangeBoxes;
};

} // namespace velden::base_configurator
