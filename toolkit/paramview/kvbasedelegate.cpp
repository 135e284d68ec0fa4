/*
 * Adds grid lines over the standard item painting, and offers a helper that commits and closes any
 * delegate's editor.
 */
#include "toolkit/paramview/kvbasedelegate.h"

#include <QPainter>
#include <QPen>

namespace velden::config_toolkit {

KvBaseDelegate::KvBaseDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

KvBaseDelegate::~KvBaseDelegate() = default;

void KvBaseDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // save and restore keep the grey pen from affecting whatever is painted next with the same
    // painter.
    painter->save();
    painter->setPen(QPen(QBrush(Qt::lightGray), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QRect &r = option.rect;
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    // The last column gets no right edge; with 3 columns, only columns 0 and 1 draw one. Without a
    // model, no right edge is drawn.
    if (index.model() && index.column() < index.model()->columnCount(QModelIndex()) - 1)
        painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
}

void commitAndCloseEditor(QAbstractItemDelegate *delegate, QObject *editor)
{
    auto *widget = qobject_cast<QWidget *>(editor);
    if (!widget)
        return;
    emit delegate->commitData(widget);
    emit delegate->closeEditor(widget, QAbstractItemDelegate::NoHint);
}

} // namespace velden::config_toolkit
