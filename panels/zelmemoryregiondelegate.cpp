/*
 * Paints each cell the way QStyledItemDelegate does, then adds a dotted line on each side that the
 * cell's border flags name. The constructor registers the flags type with the meta-type system, so
 * paint can read the flags back from the item data under kBorderTypeRole.
 */
#include "panels/zelmemoryregiondelegate.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRectF>

namespace velden::base_configurator {

void registerBorderTypeMetaType()
{
    qRegisterMetaType<ZelBorderTypes>();
}

ZelMemoryRegionDelegate::ZelMemoryRegionDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    registerBorderTypeMetaType();
}

ZelMemoryRegionDelegate::~ZelMemoryRegionDelegate() = default;

void ZelMemoryRegionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);

    // An index without a model reads as an empty variant, and a value that does not convert to
    // ZelBorderTypes counts as 0. In both cases nothing more is drawn.
    const QVariant data = index.model() ? index.data(kBorderTypeRole) : QVariant();
    const int borders = data.canConvert<ZelBorderTypes>() ? data.value<ZelBorderTypes>().toInt() : 0;
    if (borders == 0)
        return;

    // The pen change stays between save and restore, so it does not spread to the cells painted
    // after this one.
    painter->save();
    QPen pen = painter->pen();
    // A cosmetic pen of width 0 draws one pixel wide whatever the painter's transform, in the
    // colour the pen already had.
    pen.setWidth(0);
    pen.setStyle(Qt::DotLine);
    pen.setCosmetic(true);
    painter->setPen(pen);

    // QRect's width and height count both edges, so this frame lies one pixel inside the cell.
    const QRectF frame(option.rect.x() + 1, option.rect.y() + 1, option.rect.width() - 2,
                       option.rect.height() - 2);
    // For a cell at x 10 with width 20, the frame runs from 11 to 29, so the vertical lines fall
    // at 11 and 29.
    const QPointF topLeft(frame.left(), frame.top());
    const QPointF topRight(frame.left() + frame.width(), frame.top());
    const QPointF bottomRight(frame.left() + frame.width(), frame.top() + frame.height());
    const QPointF bottomLeft(frame.left(), frame.top() + frame.height());
    // Each side is tested on its own, so any mix is drawn: borders 5 (top and bottom) gives just
    // those two lines.
    if (borders & int(ZelBorderType::LeftBorder))
        painter->drawLines(QList<QLineF>{QLineF(bottomLeft, topLeft)});
    if (borders & int(ZelBorderType::TopBorder))
        painter->drawLines(QList<QLineF>{QLineF(topLeft, topRight)});
    if (borders & int(ZelBorderType::RightBorder))
        painter->drawLines(QList<QLineF>{QLineF(topRight, bottomRight)});
    if (borders & int(ZelBorderType::BottomBorder))
        painter->drawLines(QList<QLineF>{QLineF(bottomRight, bottomLeft)});
    painter->restore();
}

} // namespace velden::base_configurator
