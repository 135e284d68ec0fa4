/*
 * Keeps row heights of a KvTreeWidget fitted to its cells. On each resize, updateRowSizeHints
 * walks every cell recursively. It sizes each cell from its index widget, or by measuring its
 * wrapped value text through KvItemDelegate, and stores the size as SizeHintRole when it differs.
 * Column 1 is resized when anything changed. While sizingSuspended is set, the walk is skipped and
 * only sizingPending is raised. refreshLayout applies queued layout work without re-placing the
 * item widgets.
 */
#include "toolkit/paramview/kvtreewidget.h"

#include "toolkit/paramview/kvitemdelegate.h"

#include <QDebug>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <climits>
#include <optional>

namespace velden::config_toolkit::paramview {

KvTreeWidget::KvTreeWidget(QWidget *parent) : QTreeWidget(parent) {}

KvTreeWidget::~KvTreeWidget() = default;

void KvTreeWidget::refreshLayout()
{
    // Runs any queued item layout now, before the geometries are updated.
    executeDelayedItemsLayout();
    // Placing every item widget costs a walk down the rows per widget. Rows and columns
    // that moved since the last placement have queued it again (the delayed layout, the
    // column resize timer), so here it is left out.
    m_widgetsKeepPlace = true;
    updateGeometries();
    m_widgetsKeepPlace = false;
}

void KvTreeWidget::updateEditorGeometries()
{
    // The base placement is skipped only during refreshLayout's updateGeometries call.
    if (!m_widgetsKeepPlace)
        QTreeWidget::updateEditorGeometries();
}

void KvTreeWidget::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    // New widths change the wrapping, so the size hints are recomputed after each resize.
    updateRowSizeHints(this);
}

namespace {

bool isPictureEditor(const QWidget *widget)
{
    // Picture editors are recognized by class name through inherits, and only affect debug output.
    return widget->inherits("velden::config_toolkit::paramview::ZelParamImageWidget")
           || widget->inherits("velden::config_toolkit::paramview::ZelSvgWidget");
}

struct CellSize
{
    QSize size;
    bool wrappedText = false; // a value text measured afresh: always counts as a change
};

// The size a cell needs, or none when the pass leaves the cell alone.
std::optional<CellSize> cellSizeHint(QTreeView *tree, const QModelIndex &index)
{
    const QSize iconSize = tree->iconSize();
    const bool decorated = index.data(Qt::DecorationRole).isValid();
    // The parameter id is read only for debug output.
    const QString paramId = index.siblingAtColumn(0).data(Qt::UserRole).toString();

    if (QWidget *widget = tree->indexWidget(index)) {
        if (widget->hasHeightForWidth()) {
            int width = widget->width();
            // The height follows the widget's current width. With a decoration, for example a
            // 16x16 icon and a 200-wide widget needing height 10, the result is 218 by 18.
            int height = widget->heightForWidth(width);
            const bool picture = isPictureEditor(widget);
            if (picture)
                qDebug() << paramId << "widget (that hasHeightForWidth) size:" << width << "x" << height;
            if (decorated) {
                width += iconSize.width() + 2;
                height = std::max(height, iconSize.height() + 2);
                if (picture)
                    qDebug() << paramId << "widget (that hasHeightForWidth) size after decoration adjustment:"
                             << width << "x" << height;
            }
            return CellSize{QSize(width, height)};
        }
        int width = widget->sizeHint().width();
        if (decorated)
            width += iconSize.width() + 8;
        const QVariant present = index.data(Qt::SizeHintRole);
        // The stored height is kept, or -1 when the cell has no size hint.
        const int height = present.isValid() ? present.toSize().height() : -1;
        qDebug() << paramId << "widget (that does not hasHeightForWidth) size:" << width << "x" << height;
        return CellSize{QSize(width, height)};
    }

    auto *delegate = qobject_cast<KvItemDelegate *>(tree->itemDelegate());
    // Only column 1 cells with text are measured, and only with a KvItemDelegate; all other cells
    // keep their hint.
    if (index.column() != 1 || !delegate || index.data(Qt::DisplayRole).toString().isEmpty())
        return std::nullopt;
    int width = tree->columnWidth(1);
    if (decorated)
        width -= iconSize.width() + 2;
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.font = tree->font();
    option.decorationSize = iconSize;
    option.features |= QStyleOptionViewItem::WrapText;
    // An INT_MAX height leaves the column width as the only limit on wrapping.
    option.rect = QRect(0, 0, width, INT_MAX);
    // Measured as if the cell held no hint, so the present one is replaced only when it differs.
    return CellSize{delegate->contentsSizeHint(option, index), true};
}

bool updateHints(QTreeView *tree, const QModelIndex &parent)
{
    QAbstractItemModel *model = tree->model();
    bool changed = false;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            const std::optional<CellSize> cell = cellSizeHint(tree, index);
            if (!cell)
                continue;
            // A missing hint reads as an invalid QSize, so the first pass always stores one.
            if (index.data(Qt::SizeHintRole).toSize() != cell->size) {
                model->setData(index, cell->size, Qt::SizeHintRole);
                changed = true;
            }
            // Wrapped text counts as a change even when its size equals the stored one.
            changed = changed || cell->wrappedText;
        }
        // The recursive call comes first, so short-circuiting never skips the children of column
        // 0.
        changed = updateHints(tree, model->index(row, 0, parent)) || changed;
    }
    return changed;
}

} // namespace

void updateRowSizeHints(QAbstractItemView *view)
{
    // Views other than KvTreeWidget are ignored.
    auto *tree = dynamic_cast<KvTreeWidget *>(view);
    if (!tree)
        return;
    if (tree->sizingSuspended) {
        tree->sizingPending = true;
        return;
    }
    // Column 1 is resized to its contents only when some hint changed.
    if (updateHints(tree, QModelIndex()))
        tree->resizeColumnToContents(1);
}

} // namespace velden::config_toolkit::paramview
