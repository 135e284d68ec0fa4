/*
 * Makes one left click open the editor of an editable cell, after the base view has handled the
 * press as usual.
 */
#include "toolkit/core/kvtableview.h"

#include <QMouseEvent>

namespace velden::config_toolkit {

KvTableView::KvTableView(QWidget *parent) : QTableView(parent) {}

KvTableView::~KvTableView() = default;

void KvTableView::mousePressEvent(QMouseEvent *event)
{
    QAbstractItemView::mousePressEvent(event);
    // Right and middle clicks, and a view without a model, get only the base handling.
    if (event->button() != Qt::LeftButton || !model())
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (model()->flags(index).testFlag(Qt::ItemIsEditable))
        edit(index);
}

} // namespace velden::config_toolkit
