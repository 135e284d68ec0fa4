/*
 * Provides a tree widget with a proxy style that draws an "add" image in place of the check box of
 * unchecked dynamic items. It also offers a bulk-update bracket: beginBulkUpdate, then
 * prepareForChange before each change, then one endBulkUpdate per begin. While engaged, the
 * bracket pauses painting, fixes columns that size to their contents, and defers placing item
 * widgets. updateEditorGeometries walks every row to show, hide and place those widgets.
 * setUpLocationInfoTree gives any tree the four standard columns.
 */
#include "panels/zellocationinfotree.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QAbstractItemDelegate>
#include <QStyleOptionViewItem>

#include <utility>

namespace velden::base_configurator {

namespace {
// Registers KvLocationInfoDisplayMode as a meta type once, during static initialization.
struct DisplayModeRegistration
{
    DisplayModeRegistration() { qRegisterMetaType<KvLocationInfoDisplayMode>(); }
} displayModeRegistration;
} // namespace

ZelLocationInfoTree::KvCheckboxStyle::~KvCheckboxStyle() = default;

void ZelLocationInfoTree::KvCheckboxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                                         QPainter *painter, const QWidget *widget) const
{
    // The check indicator is replaced only when the item's column-0 mode is Dynamic and its
    // column-0 check state is Unchecked; every other case uses the base style.
    if (element == PE_IndicatorItemViewItemCheck) {
        const auto *tree = qobject_cast<const QTreeWidget *>(widget);
        const auto *viewOption = qstyleoption_cast<const QStyleOptionViewItem *>(option);
        const QTreeWidgetItem *item =
            tree && viewOption ? tree->itemFromIndex(viewOption->index) : nullptr;
        if (item) {
            const QVariant mode = item->data(0, DisplayModeRole);
            if (mode.isValid() && mode.value<KvLocationInfoDisplayMode>() == KvLocationInfoDisplayMode::Dynamic
                && item->checkState(0) == Qt::Unchecked) {
                // Scaled to fit the indicator, keeping its aspect, then left-aligned and
                // vertically centred for the layout direction; a 32x16 image in a 16x16 rectangle
                // becomes 16x8, placed 4 pixels down.
                const QPixmap image = QPixmap(QStringLiteral(":/images/add"))
                                          .scaled(option->rect.size(), Qt::KeepAspectRatio, Qt::FastTransformation);
                const QRect target = QStyle::alignedRect(option->direction, Qt::AlignLeft | Qt::AlignVCenter,
                                                         image.size(), option->rect);
                painter->drawPixmap(target, image);
                return;
            }
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

ZelLocationInfoTree::ZelLocationInfoTree()
{
    auto *style = new KvCheckboxStyle;
    // Parented to the tree so it is deleted with it, as setStyle does not take ownership.
    style->setParent(this);
    setStyle(style);
}

ZelLocationInfoTree::~ZelLocationInfoTree() = default;

void ZelLocationInfoTree::beginBulkUpdate()
{
    // Only the nesting is counted; nothing changes until prepareForChange engages the bulk state.
    ++m_bulkDepth;
}

void ZelLocationInfoTree::prepareForChange()
{
    // Does nothing outside a bulk update or once engaged, so repeated calls within one bulk update
    // save the header modes only once.
    if (m_bulkDepth == 0 || m_bulkEngaged)
        return;
    m_bulkEngaged = true;
    // Only a tree nobody turned off explicitly is turned off here, and only that is undone at the
    // end: updatesEnabled() is false also while a parent paints nothing, and restoring that
    // value would leave the tree off for good once the parent paints again.
    m_bulkPausedPainting = !testAttribute(Qt::WA_ForceUpdatesDisabled);
    if (m_bulkPausedPainting)
        setUpdatesEnabled(false);
    // A column sized to its contents measures its rows at every change of one; fixed for now.
    QHeaderView *bar = header();
    m_bulkModes.clear();
    for (int section = 0; section < bar->count(); ++section) {
        m_bulkModes.append(bar->sectionResizeMode(section));
        if (m_bulkModes.last() == QHeaderView::ResizeToContents)
            bar->setSectionResizeMode(section, QHeaderView::Interactive);
    }
    // With a layout due, a changed row does not look its place up and measure itself.
    scheduleDelayedItemsLayout();
}

void ZelLocationInfoTree::endBulkUpdate()
{
    // Only the outermost end undoes an engaged update, and an end at depth 0 is ignored. With
    // begin, begin, prepare and end, depth is 1 and the update is still engaged; the second end
    // restores.
    if (m_bulkDepth == 0 || --m_bulkDepth > 0 || !m_bulkEngaged)
        return;
    m_bulkEngaged = false;
    QHeaderView *bar = header();
    // Sections added since are left alone, and the count check skips sections removed since.
    for (int section = 0; section < m_bulkModes.size() && section < bar->count(); ++section) {
        if (m_bulkModes.at(section) == QHeaderView::ResizeToContents)
            bar->setSectionResizeMode(section, QHeaderView::ResizeToContents);
    }
    m_bulkModes.clear();
    // A new layout is requested so rows are measured again under their restored modes.
    scheduleDelayedItemsLayout();
    // Painting is turned on again only if prepareForChange turned it off; exchange also clears the
    // flag for the next bulk update.
    if (std::exchange(m_bulkPausedPainting, false))
        setUpdatesEnabled(true);
}

void ZelLocationInfoTree::updateEditorGeometries()
{
    // In a bulk update the layout at its end places them.
    if (m_placing || m_bulkEngaged)
        return;
    // Set before the layout runs, so the nested call from executeDelayedItemsLayout returns at
    // once.
    m_placing = true;
    // A layout still due places the widgets itself, through this function.
    executeDelayedItemsLayout();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The walk starts at the invisible root, with the top-level rows counted as shown.
    placeEditors(invisibleRootItem(), true, option);
    m_placing = false;
}

void ZelLocationInfoTree::placeEditors(QTreeWidgetItem *parent, bool shown, const QStyleOptionViewItem &option)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem *row = parent->child(i);
        // A row counts as shown only when it is not hidden and all its ancestors are shown and
        // expanded.
        const bool rowShown = shown && !row->isHidden();
        for (int column = 0; column < columnCount(); ++column) {
            QWidget *editor = itemWidget(row, column);
            if (!editor)
                continue;
            const QModelIndex index = indexFromItem(row, column);
            QStyleOptionViewItem cell = option;
            // A widget of a row not shown, or of a cell without a valid visual rectangle, is
            // hidden instead of placed.
            cell.rect = rowShown ? visualRect(index) : QRect();
            if (!cell.rect.isValid()) {
                editor->hide();
                continue;
            }
            editor->show();
            // The delegate sets the widget's geometry from the cell rectangle.
            if (QAbstractItemDelegate *delegate = itemDelegateForIndex(index))
                delegate->updateEditorGeometry(editor, cell, index);
        }
        if (row->childCount() > 0)
            placeEditors(row, rowShown && row->isExpanded(), option);
    }
}

// The icon area is two small icons wide plus 2 pixels and one icon tall, so 16 gives 34x16. All
// sections size to their contents and the last one stretches; the fourth column has no title and
// starts 0 wide.
void setUpLocationInfoTree(QTreeWidget *tree)
{
    const int s = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    tree->setIconSize(QSize(2 * s + 2, s));
    tree->setAlternatingRowColors(true);
    tree->setColumnCount(4);
    tree->setHeaderLabels({QCoreApplication::translate("ZelLocationInfoWidget", "Resource"),
                           QCoreApplication::translate("ZelLocationInfoWidget", "Name(s)"),
                           QCoreApplication::translate("ZelLocationInfoWidget", "Personality"), QString()});
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->header()->setDefaultAlignment(Qt::AlignLeft);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(true);
    tree->header()->setMinimumSectionSize(0);
    tree->setColumnWidth(3, 0);
}

} // namespace velden::base_configurator
