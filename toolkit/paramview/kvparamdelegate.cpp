/*
 * Paints each cell the standard way, then draws a light grey line along its bottom edge and, for
 * every column except the last, along its right edge, so the view gets grid lines.
 */
#include "toolkit/paramview/kvparamdelegate.h"

#include <QPainter>
#include <QPen>

namespace velden::config_toolkit::paramview {

KvParamDelegate::KvParamDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

KvParamDelegate::~KvParamDelegate() = default;

void KvParamDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // Saving and restoring the painter keeps this pen from leaking into later painting with the
    // same painter.
    painter->save();
    // A pen of width 0 is cosmetic: it is one device pixel wide at any painter scale.
    painter->setPen(QPen(QBrush(Qt::lightGray, Qt::SolidPattern), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QRect &rect = option.rect;
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    const QAbstractItemModel *model = index.model();
    if (model && index.column() < model->columnCount(QModelIndex()) - 1)
        painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->restore();
}

} // namespace velden::config_toolkit::paramview
