/*
 * Shows the library groups of a manifest database as checkable rows under category rows. Each row
 * has a version combo box and, optionally, a shared check box, and checked rows become asset
 * requests. setLibraries rebuilds everything and records rows by group id. markExistingLibraries
 * then locks the rows a project already requests, and applyFilter hides rows by text, description
 * and checked state. Hidden state is tracked in m_filteredOut so only rows that flip are touched,
 * and row and widget edits are forwarded as libraryChanged.
 */
#include "shared/widgets/librarywidget.h"

#include "query/api/assetrequest.h"
#include "query/api/itooldb.h"
#include "query/core/manifestdb/libgroup.h"
#include "query/core/manifestdb/libitem.h"
#include "query/core/projects/zelassetrequest.h"
#include "shared/texthelpers.h"
#include "shared/widgets/assetstoolbar.h"
#include "shared/widgets/sharedwidgetresources.h"
#include "shared/widgets/weblinks.h"
#include "shared/widgets/zelcombobox.h"

#include "ui_libraryform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPalette>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::AssetRequest;
using zelqueryapi::LibGroup;
using zelqueryapi::LibItem;
using zelqueryapi::ManifestDb;

namespace {

// The three columns of a row; the unavailable tool tip and the grey text cover all of them.
constexpr int kColumnCount = 3;

/// The height of a version combo box row, measured once.
int comboRowHeight()
{
    // A throwaway combo box set up like the row ones. Its height is what adjustTreeWidgetHeight
    // adds for each visible library row.
    static const int height = [] {
        ZelComboBox box;
        box.setFocusPolicy(Qt::StrongFocus);
        box.setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
        return box.minimumSizeHint().height();
    }();
    return height;
}

} // namespace

LibraryWidget::LibraryWidget(QWidget *parent, std::shared_ptr<zelqueryapi::IToolDb> toolDb)
    : QWidget(parent), m_form(new Ui::LibraryForm), m_toolDb(std::move(toolDb))
{
    ensureSharedWidgetResources();
    m_form->setupUi(this);
    openOnlyWebLinks(m_form->textBrowserDescription);

    // This action's checked state is the show-only-checked switch that applyFilter and
    // adjustTreeWidgetHeight read.
    m_showOnlyChecked = new QAction(QIcon(QStringLiteral(":/images/filter")), tr("&Show/Hide excluded libraries"), this);
    m_showOnlyChecked->setCheckable(true);
    m_showOnlyChecked->setChecked(false);
    m_showOnlyChecked->setStatusTip(
        tr("Show/Hide - Toggle to show only the items with check boxes selected or show all items."));
    m_collapseAll = new QAction(QIcon(QStringLiteral(":/images/collapseall")), tr("&Collapse All"), this);
    m_collapseAll->setStatusTip(tr("Collapse all nodes on the current tab."));
    m_expandAll = new QAction(QIcon(QStringLiteral(":/images/expandall")), tr("&Expand All"), this);
    m_expandAll->setStatusTip(tr("Expand all nodes on the current tab."));

    m_toolbar = new QToolBar(this);
    m_toolbar->setFocusPolicy(Qt::StrongFocus);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->addAction(m_showOnlyChecked);
    m_toolbar->addAction(m_collapseAll);
    m_toolbar->addAction(m_expandAll);
    m_form->filterGroup->addWidget(m_toolbar);

    connect(m_showOnlyChecked, &QAction::toggled, this, &LibraryWidget::hideExcludedLibsStateChanged);
    connect(m_collapseAll, &QAction::triggered, this, &LibraryWidget::collapseAll);
    connect(m_expandAll, &QAction::triggered, this, &LibraryWidget::expandAll);
    connect(m_form->lineEditFilter, &FilterBox::filterTextChanged, this, &LibraryWidget::filterTextChanged);
    // Down in the filter and Up at the tree's top visible row pass focus between the two.
    connect(m_form->lineEditFilter, &KeySwitchableFilterBox::downArrowKeyPressed, this,
            [this] { m_form->treeWidget->setFocus(Qt::OtherFocusReason); });
    connect(m_form->treeWidget, &KeySwitchableTreeWidget::upArrowKeyPressed, this,
            [this] { m_form->lineEditFilter->lineEdit()->setFocus(Qt::OtherFocusReason); });
    connect(m_form->treeWidget, &QTreeWidget::currentItemChanged, this, &LibraryWidget::treeWidgetItemChanged);
    connect(m_form->treeWidget, &QTreeWidget::itemExpanded, this, &LibraryWidget::resizeColumns);
    QLabel *warning = m_form->warningLabel;
    // Links in the warning label launch the setup tool with this widget's tool database.
    connect(warning, &QLabel::linkActivated, warning,
            [this](const QString &link) { launchSetupTool(link, m_toolDb); }, Qt::DirectConnection);
}

LibraryWidget::~LibraryWidget()
{
    delete m_form;
}

void LibraryWidget::setLibraries(std::shared_ptr<ManifestDb> manifestDb, bool showSharedColumn,
                                 const ManifestDb::ItemFilter &itemFilter)
{
    QTreeWidget *tree = m_form->treeWidget;
    m_manifestDb = std::move(manifestDb);
    m_showSharedColumn = showSharedColumn;
    // The shared column is hidden rather than removed, so the column indexes are the same in both
    // modes.
    tree->setColumnHidden(SharedColumn, !showSharedColumn);

    tree->clear();
    m_categoryItems.clear();
    m_libraryItems.clear();
    m_descriptions.clear();
    m_filteredOut.clear();

    // Sorting is paused while rows are inserted, and the previous setting is restored after the
    // loop.
    const bool sorting = tree->isSortingEnabled();
    tree->setSortingEnabled(false);
    const QList<std::shared_ptr<LibGroup>> groups =
        m_manifestDb ? m_manifestDb->libGroups(itemFilter) : QList<std::shared_ptr<LibGroup>>();
    for (const std::shared_ptr<LibGroup> &group : groups) {
        if (!group || group->isHidden())
            continue;
        QTreeWidgetItem *category = categoryItem(group->categoryText());
        auto *row = new QTreeWidgetItem(category);
        const int availability = group->availability();
        // A nonzero availability marks a group that can't be chosen. The row is greyed, has no
        // check state, and shows the same explanatory tool tip in every column.
        if (availability != 0) {
            markUnavailable(row);
            const QString tip = featureUnavailableTip(tr("library"), availability);
            for (int column = 0; column < kColumnCount; ++column)
                row->setToolTip(column, tip);
        } else {
            // Only available rows become user-checkable and start unchecked.
            row->setFlags(row->flags() | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            row->setCheckState(NameColumn, Qt::Unchecked);
        }
        row->setText(NameColumn, group->displayName());
        row->setData(NameColumn, GroupIdRole, group->id());
        row->setData(NameColumn, GroupUrlRole, group->uri().toString());
        // Descriptions are kept by group id so applyFilter can match them without querying the
        // database.
        m_descriptions.insert(group->id(), group->description());

        if (m_showSharedColumn) {
            auto *shared = new QCheckBox(tree);
            connect(shared, &QCheckBox::stateChanged, this, &LibraryWidget::libraryChanged);
            shared->setEnabled(availability == 0);
            tree->setItemWidget(row, SharedColumn, shared);
        }

        auto *versions = new ZelComboBox(tree);
        versions->setFocusPolicy(Qt::StrongFocus);
        versions->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
        // Each entry stores a const LibItem pointer as its data, which selectedLibraries and
        // markExistingLibraries read back. The first entry added is current, which is the index
        // markExistingLibraries resets to.
        for (const std::shared_ptr<LibItem> &item : group->libItems())
            versions->addItem(item->versionNum(), QVariant::fromValue(std::shared_ptr<const LibItem>(item)));
        versions->setObjectName(QStringLiteral("combobox_%1").arg(group->displayName()));
        connect(versions, qOverload<int>(&QComboBox::currentIndexChanged), this, &LibraryWidget::libraryChanged);
        tree->setItemWidget(row, VersionColumn, versions);

        // Rows are keyed by group id; a repeated id replaces the earlier entry.
        m_libraryItems.insert(group->id(), row);
    }
    tree->setSortingEnabled(sorting);

    resizeColumns();
    adjustTreeWidgetHeight();
    // Rows end sorted by name, ascending.
    tree->sortByColumn(NameColumn, Qt::AscendingOrder);
    // UniqueConnection keeps repeated setLibraries calls from stacking connections, which would
    // emit libraryChanged several times per item change.
    connect(tree, &QTreeWidget::itemChanged, this, &LibraryWidget::libraryChanged, Qt::UniqueConnection);
    // The initial filter and height run on a zero timer, that is after setLibraries returns, so
    // they also reflect any markExistingLibraries call made right after it.
    QTimer::singleShot(0, this, &LibraryWidget::hideExcludedLibsStateChanged);
}

QTreeWidgetItem *LibraryWidget::categoryItem(const QString &categoryText)
{
    // Groups with no category share one placeholder row. Category rows are created only on first
    // use and are enabled but not selectable or checkable.
    const QString text = categoryText.isEmpty() ? tr("<Unspecified group>") : categoryText;
    if (QTreeWidgetItem *existing = m_categoryItems.value(text))
        return existing;
    auto *item = new QTreeWidgetItem(QStringList(text));
    item->setFlags(Qt::ItemIsEnabled);
    m_categoryItems.insert(text, item);
    m_form->treeWidget->addTopLevelItem(item);
    return item;
}

void LibraryWidget::markUnavailable(QTreeWidgetItem *row)
{
    // Dropping ItemIsUserCheckable and clearing the check-state data makes every later pass treat
    // the row as not checkable. The icon from checkBoxIcon(0) is drawn in place of a check box.
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    const QBrush grey(QPalette().color(QPalette::Disabled, QPalette::Text), Qt::SolidPattern);
    for (int column = 0; column < kColumnCount; ++column)
        row->setForeground(column, grey);
    row->setData(NameColumn, Qt::CheckStateRole, QVariant());
    row->setIcon(NameColumn, checkBoxIcon(0));
}

QComboBox *LibraryWidget::versionBox(QTreeWidgetItem *row) const
{
    return qobject_cast<QComboBox *>(m_form->treeWidget->itemWidget(row, VersionColumn));
}

QList<std::shared_ptr<AssetRequest>> LibraryWidget::selectedLibraries() const
{
    QList<std::shared_ptr<AssetRequest>> requests;
    QTreeWidget *tree = m_form->treeWidget;
    for (int c = 0; c < tree->topLevelItemCount(); ++c) {
        QTreeWidgetItem *category = tree->topLevelItem(c);
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem *row = category->child(r);
            // Skips rows with no check state (unavailable ones) and unchecked rows; rows whose
            // combo box has no item data are skipped next.
            if (row->data(NameColumn, Qt::CheckStateRole).isNull() || row->checkState(NameColumn) != Qt::Checked)
                continue;
            QComboBox *versions = versionBox(row);
            const auto item = versions ? versions->currentData().value<std::shared_ptr<const LibItem>>() : nullptr;
            if (!item)
                continue;
            // With the shared column hidden every request is shared. Otherwise the check box
            // decides, and a missing box counts as not shared. Shared maps to location kind 1, not
            // shared to 0.
            bool shared = true;
            if (m_showSharedColumn) {
                const auto *box = qobject_cast<QCheckBox *>(tree->itemWidget(row, SharedColumn));
                shared = box && box->isChecked();
            }
            // The request copies what it needs of the version.
            if (auto request = zelqueryapi::makeAssetRequest(std::const_pointer_cast<LibItem>(item), shared ? 1 : 0, 0))
                requests.append(request);
        }
    }
    return requests;
}

QList<std::shared_ptr<AssetRequest>>
LibraryWidget::markExistingLibraries(const QList<std::shared_ptr<AssetRequest>> &requests)
{
    QTreeWidget *tree = m_form->treeWidget;
    // Blocking the tree and each widget while resetting keeps itemChanged and currentIndexChanged
    // from emitting libraryChanged for every row touched here.
    const QSignalBlocker treeBlocker(tree);
    for (QTreeWidgetItem *row : std::as_const(m_libraryItems)) {
        if (row->data(NameColumn, Qt::CheckStateRole).isNull())
            continue;
        // First pass: every checkable row goes back to unchecked and enabled, with shared off and
        // the first version selected, so locks from an earlier call don't persist.
        row->setCheckState(NameColumn, Qt::Unchecked);
        row->setDisabled(false);
        if (m_showSharedColumn) {
            if (auto *box = qobject_cast<QCheckBox *>(tree->itemWidget(row, SharedColumn))) {
                const QSignalBlocker blocker(box);
                box->setChecked(false);
                box->setEnabled(true);
            }
        }
        if (QComboBox *versions = versionBox(row)) {
            const QSignalBlocker blocker(versions);
            versions->setCurrentIndex(0);
            versions->setEnabled(true);
        }
    }

    QList<std::shared_ptr<AssetRequest>> existing;
    for (const std::shared_ptr<AssetRequest> &request : requests) {
        if (!request)
            continue;
        // A request whose URL resolves to no group shown here is left out of the result. A match
        // on an unavailable row is still returned but not marked.
        const auto group = zelqueryapi::resolveZelSchemeUrl(*request, m_manifestDb);
        QTreeWidgetItem *row = group ? m_libraryItems.value(group->id()) : nullptr;
        if (!row)
            continue;
        existing.append(request);
        if (row->data(NameColumn, Qt::CheckStateRole).isNull())
            continue;
        row->setCheckState(NameColumn, Qt::Checked);
        if (m_showSharedColumn) {
            if (auto *box = qobject_cast<QCheckBox *>(tree->itemWidget(row, SharedColumn))) {
                const QSignalBlocker blocker(box);
                // Location kinds other than 1 and 0 leave the box as the reset set it, unchecked.
                if (request->locationKind() == 1)
                    box->setChecked(true);
                else if (request->locationKind() == 0)
                    box->setChecked(false);
                box->setEnabled(false);
            }
        }
        if (QComboBox *versions = versionBox(row)) {
            const QSignalBlocker blocker(versions);
            // When no version has the request's commit, the first version stays selected.
            for (int i = 0; i < versions->count(); ++i) {
                const auto item = versions->itemData(i).value<std::shared_ptr<const LibItem>>();
                if (item && item->commit() == request->commit()) {
                    versions->setCurrentIndex(i);
                    break;
                }
            }
            versions->setEnabled(false);
        }
        // The matched row, its box and its versions are disabled, so the project's existing choice
        // can't be edited.
        row->setDisabled(true);
    }
    resizeColumns();
    adjustTreeWidgetHeight();
    return existing;
}

void LibraryWidget::setAdjustTreeHeight(bool adjust)
{
    m_adjustTreeHeight = adjust;
    adjustTreeWidgetHeight();
}

void LibraryWidget::setShowOnlyChecked(bool showOnlyChecked)
{
    m_showOnlyChecked->setChecked(showOnlyChecked);
}

void LibraryWidget::setTreeEnabled(bool enabled)
{
    m_form->treeWidget->setEnabled(enabled);
}

void LibraryWidget::collapseAll()
{
    QTreeWidget *tree = m_form->treeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(false);
}

void LibraryWidget::expandAll()
{
    QTreeWidget *tree = m_form->treeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(true);
}

void LibraryWidget::adjustTreeWidgetHeight()
{
    QTreeWidget *tree = m_form->treeWidget;
    // A minimum height is set only when both the adjust option and show-only-checked are on;
    // otherwise the tree may shrink freely.
    if (!m_adjustTreeHeight || !m_showOnlyChecked->isChecked()) {
        tree->setMinimumHeight(0);
        return;
    }
    // Sum of the header, each visible category's row and one combo height per visible child, plus
    // 10. Example: a header of 24, one category of 20 and two visible rows of 26 gives 24 + 20 +
    // 52 + 10 = 106.
    int height = tree->header()->height();
    for (int c = 0; c < tree->topLevelItemCount(); ++c) {
        QTreeWidgetItem *category = tree->topLevelItem(c);
        if (category->isHidden())
            continue;
        height += tree->visualItemRect(category).height();
        for (int r = 0; r < category->childCount(); ++r) {
            if (!category->child(r)->isHidden())
                height += comboRowHeight();
        }
    }
    tree->setMinimumHeight(height + 10);
}

void LibraryWidget::emitLibraryChanged()
{
    emit libraryChanged();
}

void LibraryWidget::filterTextChanged(QString filterText)
{
    m_filterText = std::move(filterText);
    applyFilter();
}

void LibraryWidget::hideExcludedLibsStateChanged()
{
    applyFilter();
    adjustTreeWidgetHeight();
}

void LibraryWidget::applyFilter()
{
    QTreeWidget *tree = m_form->treeWidget;
    const bool showOnlyChecked = m_showOnlyChecked->isChecked();
    const FilterPattern pattern(m_filterText);
    const int columnCount = tree->columnCount();
    QTreeWidgetItem *current = tree->currentItem();
    // Only rows whose state changes are touched; the view lays itself out once at the end.
    for (int c = 0; c < tree->topLevelItemCount(); ++c) {
        QTreeWidgetItem *category = tree->topLevelItem(c);
        bool anyMatch = false;
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem *row = category->child(r);
            bool match = false;
            // With show-only-checked on, unchecked rows never match, whatever the filter text.
            // Otherwise a row matches when any column's text, or its stored description, fits the
            // pattern.
            if (!showOnlyChecked || row->checkState(NameColumn) == Qt::Checked) {
                for (int column = 0; column < columnCount && !match; ++column)
                    match = pattern.matches(row->text(column));
                if (!match) {
                    const auto found = m_descriptions.constFind(row->data(NameColumn, GroupIdRole).toString());
                    match = found != m_descriptions.constEnd() && pattern.matches(*found);
                }
            }
            // A current row about to be hidden is unset first; the description pane then clears
            // through treeWidgetItemChanged.
            if (!match && current == row) {
                tree->setCurrentIndex(QModelIndex());
                current = nullptr;
            }
            setFilteredOut(row, !match);
            anyMatch = anyMatch || match;
        }
        // A category stays visible only while at least one of its rows matches; a hidden one is
        // also deselected.
        setFilteredOut(category, !anyMatch);
        if (!anyMatch)
            category->setSelected(false);
    }
    resizeColumns();
}

void LibraryWidget::setFilteredOut(QTreeWidgetItem *item, bool filteredOut)
{
    // Returns when the state is unchanged, so setHidden runs only for items whose visibility
    // flips.
    if (m_filteredOut.contains(item) == filteredOut)
        return;
    if (filteredOut)
        m_filteredOut.insert(item);
    else
        m_filteredOut.remove(item);
    item->setHidden(filteredOut);
}

void LibraryWidget::resizeColumns()
{
    QTreeWidget *tree = m_form->treeWidget;
    QHeaderView *header = tree->header();
    const QAbstractItemView *view = tree;
    // Each column sized once to its contents, the name column with a margin.
    for (int column = 0; column < tree->columnCount(); ++column) {
        // The header's hint counts only while the header is visible, so section titles aren't cut
        // off. The name column gets 10 extra pixels.
        const int width =
            qMax(view->sizeHintForColumn(column), header->isHidden() ? 0 : header->sectionSizeHint(column));
        header->resizeSection(column, column == NameColumn ? width + 10 : width);
    }
}

void LibraryWidget::treeWidgetItemChanged(const QTreeWidgetItem *pCurrent, const QTreeWidgetItem *)
{
    std::shared_ptr<LibGroup> group;
    // Only library rows have no children, so selecting a category row finds no group and clears
    // the pane.
    if (pCurrent && pCurrent->childCount() == 0 && m_manifestDb)
        group = m_manifestDb->findLibGroup(pCurrent->data(NameColumn, GroupIdRole).toString());
    // Manifest texts are shown as text, never as markup.
    if (group) {
        m_form->textBrowserDescription->setHtml(QStringLiteral("%1<br /><br />%2")
                                                    .arg(group->displayName().toHtmlEscaped(),
                                                         group->description().toHtmlEscaped()));
    } else {
        m_form->textBrowserDescription->clear();
    }
    // The feature notice appears only for a group whose availability is nonzero.
    if (group && group->availability() != 0)
        showFeatureNotice(this, m_form->warningLabel, tr("library"), group->availability());
    else
        hideFeatureNotice(m_form->warningLabel);
}

// Returns the index of the one item whose text contains the text. It returns -1 when no item
// matches, when several match, or when the box is null. Example: with items "1.0", "1.1" and
// "2.0", the text "1." gives -1 (two matches) and "2" gives 2.
int findUniqueComboItem(const QComboBox *comboBox, const QString &text, Qt::CaseSensitivity sensitivity)
{
    int found = -1;
    for (int i = 0; comboBox && i < comboBox->count(); ++i) {
        if (!comboBox->itemText(i).contains(text, sensitivity))
            continue;
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

} // namespace tessaly::zel::shared_toolkit
