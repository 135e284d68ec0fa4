/*
 * Keeps each row's height matched to its word-wrapped second column. After every resize, the tree
 * asks its KvItemDelegate for the wrapped size of each non-empty column-1 cell at the current
 * column width. It stores that size as the cell's size hint.
 */
#include "app/kvtreewidget.h"

#include "app/kvitemdelegate.h"

#include <QStyleOptionViewItem>
#include <QTreeWidgetItemIterator>

#include <climits>

namespace velden::base_configurator {

KvTreeWidget::KvTreeWidget(QWidget *parent) : QTreeWidget(parent) {}

KvTreeWidget::~KvTreeWidget() = default;

void KvTreeWidget::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    updateWrappedRowHeights();
}

void KvTreeWidget::updateWrappedRowHeights()
{
    auto *delegate = dynamic_cast<KvItemDelegate *>(itemDelegate());
    if (!delegate)
        return;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        QTreeWidgetItem *item = *it;
        if (item->text(1).isEmpty())
            continue;
        int width = columnWidth(1);
        if (!item->data(1, Qt::DecorationRole).isNull())
            width = width + 2 - iconSize().width();
        // The old hint is cleared first so that a stored size hint cannot stand in for the fresh
        // measurement.
        item->setData(1, Qt::SizeHintRole, QVariant());
        const QModelIndex index = indexFromItem(item, 1);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        delegate->initOption(&option, index);
        option.features |= QStyleOptionViewItem::WrapText;
        // An unbounded height lets the delegate wrap at the given width alone.
        option.rect = QRect(0, 0, width, INT_MAX);
        const QSize size = delegate->sizeHint(option, index);
        // Writing only on change avoids layout updates for rows whose height stays the same.
        if (size != item->sizeHint(1))
            item->setSizeHint(1, size);
    }
}

} // namespace velden::base_configurator
