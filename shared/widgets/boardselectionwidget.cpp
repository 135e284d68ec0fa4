/*
 * Lets the user pick a board support package from a tree built out of the manifest database's BSP
 * groups, shown as kit rows under one top-level row per category, each row tagged with an ItemType
 * and a lookup value in ValueRole. A selection change goes through selectionOf into
 * treeWidgetItemChanged, which renders the description, sets which destination fields can be
 * edited, fills them through fillDestination and the option proposers, and then emits
 * okButtonStateChanged and treeItemChanged. Imported directories, BSPs created by an external
 * program in a temporary directory, and detected devices become extra rows under their own groups,
 * and m_groupItems ensures there is one row per group text. The tree stays empty until setOptions
 * or configure runs populate, and the filter, sort tracking and spanning delegate act on whatever
 * rows exist.
 */
#include "shared/widgets/boardselectionwidget.h"

#include "query/api/bspinstance.h"
#include "query/api/itooldb.h"
#include "query/api/manifestdb.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/manifestdb/bspgroup.h"
#include "query/core/manifestdb/bspitem.h"
#include "query/core/manifestdb/versionkey.h"
#include "shared/logginglevels.h"
#include "shared/temporarystoragebsps.h"
#include "shared/texthelpers.h"
#include "shared/toollaunch.h"
#include "shared/widgets/assetstoolbar.h"
#include "shared/widgets/weblinks.h"
#include "shared/widgets/zelimportbspapp.h"

#include "ui_boardform.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <cstdlib>

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::BspGroup;
using zelqueryapi::BspItem;
using zelqueryapi::ManifestItem;
using zelqueryapi::VersionKey;

namespace {

// Number of tree columns visited by resizeAllColumns and by the per-column text match in
// filterTextChanged; a column past this count is neither resized nor searched.
constexpr int kColumnCount = 4;
// How long createPressed waits for the external program to start before it reports a launch
// failure.
constexpr int kStartTimeoutMs = 30000;
// Poll period of the timer that closes the waiting dialog once the process has stopped, so the
// dialog can stay open up to about this long after the process ends.
constexpr int kPollIntervalMs = 1000;

// A row with no stored type yields a default-constructed ItemType from QVariant::value, which
// selectionOf treats like a group row.
BoardSelectionWidget::ItemType itemTypeOf(const QTreeWidgetItem *row)
{
    return row->data(BoardSelectionWidget::KitColumn, BoardSelectionWidget::ItemTypeRole)
        .value<BoardSelectionWidget::ItemType>();
}

// Every row created in this file gets a type through here; selectionOf, filterTextChanged and
// directorySelected branch on it.
void setItemType(QTreeWidgetItem *row, BoardSelectionWidget::ItemType type)
{
    row->setData(BoardSelectionWidget::KitColumn, BoardSelectionWidget::ItemTypeRole, QVariant::fromValue(type));
}

/// The kind code of a board version: its default location kind (2 a copy of its own).
int itemKind(const ManifestItem &item)
{
    // Callers use 0 when no item is found, so a 0 from selectedItemKind or fillDestination can
    // also mean that nothing is selected.
    return item.defaultLocation();
}

/// The bulk id without "CMSIS-DAP", as UTF-8 bytes.
QByteArray bulkIdBytes(const QString &bulkId)
{
    // Static, so the pattern is compiled once and reused by every detected-device label and
    // serial.
    static const QRegularExpression probe(QStringLiteral("CMSIS-DAP"));
    // Works on a copy because remove changes the string in place, and every occurrence of the
    // pattern is removed before the bytes are split at the first dash.
    return QString(bulkId).remove(probe).toUtf8();
}

} // namespace

// A default Options starts with tools version 3.0.0 and validates it at once, so the version
// filters in makeVersionComboBox get a ready version even if configure is never called.
BoardSelectionWidget::Options::Options() : toolsVersion(3, 0, 0)
{
    toolsVersion.validate();
}

// The tool database given here is handed to launchSetupTool when the warning label's link is
// clicked.
BoardSelectionWidget::BoardSelectionWidget(QWidget *parent, std::shared_ptr<zelqueryapi::IToolDb> toolDb,
                                           bool showVersions, bool showDestination, const QString &parentDirectory,
                                           TemporaryStorageBSPs *storage)
    : QWidget(parent), m_form(new Ui::BoardForm), m_toolDb(std::move(toolDb))
{
    construct(showVersions, showDestination, parentDirectory, storage);
}

// Without a tool database m_toolDb stays empty, and the warning link passes that empty pointer to
// launchSetupTool.
BoardSelectionWidget::BoardSelectionWidget(QWidget *parent, bool showVersions, bool showDestination,
                                           const QString &parentDirectory, TemporaryStorageBSPs *storage)
    : QWidget(parent), m_form(new Ui::BoardForm)
{
    construct(showVersions, showDestination, parentDirectory, storage);
}

// m_form is allocated with new in both constructors and owned here; the widgets that setupUi
// creates are children of this widget and go with it.
BoardSelectionWidget::~BoardSelectionWidget()
{
    delete m_form;
}

// Shared body of both constructors; it only stores the options and wires signals, and the tree is
// filled later by setOptions.
void BoardSelectionWidget::construct(bool showVersions, bool showDestination, const QString &parentDirectory,
                                     TemporaryStorageBSPs *storage)
{
    // The chooser reports a picked folder through directorySelected, which adds it as an imported
    // row.
    m_importChooser = std::make_shared<ZelImportBspApp>(ZelImportBspApp::ImportBsp, this);
    // Stands in for an empty MCU or connectivity text, so two empty chips compare equal for
    // spanning.
    m_noneText = QStringLiteral("<%1>").arg(tr("none"));
    m_detectedDevicesGroupName = tr("** Detected Devices **");
    m_options.showVersions = showVersions;
    m_options.showDestination = showDestination;
    m_options.parentDirectory = parentDirectory;
    // A preset parent directory locks the directory field and hides the browse button in
    // updateDestinationBox; only an empty one leaves it editable.
    m_options.parentDirectoryEditable = parentDirectory.isEmpty();

    // Must run before anything below touches m_form's widgets.
    m_form->setupUi(this);
    m_form->textBrowserDescription->setCurrentFont(QApplication::font("MS Shell Dlg 2"));
    // Manifest texts reach the browser escaped; only the documentation link is live.
    openOnlyWebLinks(m_form->textBrowserDescription);
    // Only collapse and expand are offered, and the toolbar adds itself to the filter's layout.
    auto *toolbar = new AssetsToolbar(this, m_form->boardFilter, CollapseExpandFeature);

    QTreeWidget *tree = m_form->treeBoards;
    connect(m_form->importButton, &QPushButton::clicked, this, &BoardSelectionWidget::importPressed);
    connect(m_form->directoryBrowseButton, &QPushButton::clicked, this, &BoardSelectionWidget::browsePressed);
    connect(m_form->createButton, &QPushButton::clicked, this, &BoardSelectionWidget::createPressed);
    connect(tree, &QTreeWidget::currentItemChanged, this, &BoardSelectionWidget::treeWidgetItemChanged);
    connect(tree, &QTreeWidget::itemExpanded, this, &BoardSelectionWidget::itemExpanded);
    connect(m_form->filterLineEdit, &FilterBox::filterTextChanged, this, &BoardSelectionWidget::filterTextChanged);
    connect(m_form->directoryLineEdit, &QLineEdit::textEdited, this, &BoardSelectionWidget::directoryEdited);
    connect(m_form->bspNameLineEdit, &QLineEdit::textEdited, this, &BoardSelectionWidget::bspNameEdited);
    connect(toolbar, &AssetsToolbar::collapseTree, tree, &QTreeWidget::collapseAll);
    connect(toolbar, &AssetsToolbar::expandTree, tree, &QTreeWidget::expandAll);
    connect(m_importChooser.get(), &ZelImportBspApp::directorySelected, this, &BoardSelectionWidget::directorySelected);
    // The header signals keep m_sortColumn and m_sortOrder, which onHeaderClick uses to reapply
    // the indicator.
    connect(tree->header(), &QHeaderView::sectionClicked, this, &BoardSelectionWidget::onHeaderClick);
    connect(tree->header(), &QHeaderView::sortIndicatorChanged, this, &BoardSelectionWidget::sortIndicatorChanged);
    // Down arrow in the filter and up arrow in the tree hand focus back and forth.
    connect(m_form->filterLineEdit, &KeySwitchableFilterBox::downArrowKeyPressed, this,
            &BoardSelectionWidget::switchToBoardsTree);
    connect(m_form->treeBoards, &KeySwitchableTreeWidget::upArrowKeyPressed, this, &BoardSelectionWidget::switchToFilter);
    QLabel *warning = m_form->warningLabel;
    // The activated link text is passed through as the program id, and m_toolDb decides between
    // starting the program and opening its web page.
    connect(warning, &QLabel::linkActivated, warning,
            [this](const QString &link) { launchSetupTool(link, m_toolDb); });
    // Row 1 of the form holds the SDK selector; it stays hidden until updateSdkRow shows it for
    // showSdkSelection.
    m_form->formLayout->setRowVisible(1, false);
    connect(m_form->sdkWidget, &SdkSelectionWidget::sdkSelectionChanged, this,
            &BoardSelectionWidget::sdkSelectionChanged);

    // Applies the constructor's flags now, because without a setOptions call no later update
    // would.
    updateVersionColumn();
    updateDestinationBox();
    m_form->textBrowserDescription->setFocusPolicy(Qt::NoFocus);
    // Both buttons stay disabled until populate has finished filling the tree.
    m_form->importButton->setEnabled(false);
    m_form->createButton->setEnabled(false);
    // Mode 0 lets bspNameEditable decide whether the name field can be edited.
    setDestinationMode(0);
    // A non-null storage makes the create button visible; createPressed does nothing without one.
    setTemporaryStorage(storage);
}

QTreeWidget *BoardSelectionWidget::tree() const
{
    return m_form->treeBoards;
}

// Replaces every option at once, reapplies the visible parts and rebuilds the tree, so rows added
// earlier by import or device detection are dropped.
void BoardSelectionWidget::setOptions(const Options &options)
{
    m_options = options;
    updateVersionColumn();
    updateDestinationBox();
    if (m_options.spanChipColumns) {
        // Parented to this widget so it is deleted with it; it needs the tree to read the header's
        // visual order and column widths.
        auto *delegate = new spanColumnsStyledDelegate(this);
        delegate->tree = m_form->treeBoards;
        m_form->treeBoards->setItemDelegateForColumn(McuColumn, delegate);
        m_form->treeBoards->setItemDelegateForColumn(ConnectivityColumn, delegate);
        QWidget *viewport = m_form->treeBoards->viewport();
        // A spanned cell is drawn as wide as two columns, so the viewport must repaint whenever a
        // section is resized or the view scrolls sideways.
        connect(m_form->treeBoards->header(), &QHeaderView::sectionResized, viewport, qOverload<>(&QWidget::update));
        connect(m_form->treeBoards->horizontalScrollBar(), &QScrollBar::sliderMoved, viewport,
                qOverload<>(&QWidget::update));
    }
    // SDK groups are set before populate so they are in place when manifestDoneLoading is emitted.
    updateSdkRow();
    populate();
}

// Builds a fresh Options, so anything set only through setOptions, such as proposers or
// spanChipColumns, goes back to its default.
void BoardSelectionWidget::configure(std::shared_ptr<zelqueryapi::ManifestDb> db, bool showVersions,
                                     bool showDestination, const zelqueryapi::Version &toolsVersion, int flowVersion,
                                     bool acceptGenerations1To3, bool acceptGeneration4Up,
                                     const QString &parentDirectory)
{
    Options options;
    options.manifestDb = std::move(db);
    options.showVersions = showVersions;
    options.showDestination = showDestination;
    options.toolsVersion = toolsVersion;
    options.flowVersion = flowVersion;
    options.acceptGenerations1To3 = acceptGenerations1To3;
    options.acceptGeneration4Up = acceptGeneration4Up;
    options.parentDirectory = parentDirectory;
    // Same rule as in construct: only an empty parent directory can be edited.
    options.parentDirectoryEditable = parentDirectory.isEmpty();
    setOptions(options);
}

void BoardSelectionWidget::updateVersionColumn()
{
    // With the column hidden no combo boxes are made, and selectedVersion returns an empty string.
    m_form->treeBoards->setColumnHidden(VersionColumn, !m_options.showVersions);
}

void BoardSelectionWidget::updateDestinationBox()
{
    QGroupBox *box = m_form->destinationGroupBox;
    // A hidden group box is also disabled, so its fields cannot take focus.
    if (!m_options.showDestination) {
        box->setEnabled(false);
        box->setVisible(false);
        return;
    }
    box->setEnabled(true);
    box->setVisible(true);
    m_form->directoryLineEdit->setText(m_options.parentDirectory);
    m_form->directoryLineEdit->setEnabled(m_options.parentDirectoryEditable);
    m_form->directoryBrowseButton->setEnabled(m_options.parentDirectoryEditable);
    // Mode 1 keeps the name field disabled until treeWidgetItemChanged enables it for a suitable
    // selection; any other mode leaves its state as it is.
    if (m_destinationMode == 0)
        m_form->bspNameLineEdit->setEnabled(m_options.bspNameEditable);
    else if (m_destinationMode == 1)
        m_form->bspNameLineEdit->setEnabled(false);
    // With a fixed directory the browse button is hidden and the layout spacing removed, so the
    // line edit fills the gap.
    if (!m_options.parentDirectoryEditable) {
        m_form->directoryBrowseButton->setVisible(false);
        m_form->parentDirLayout->setSpacing(0);
    }
}

void BoardSelectionWidget::updateSdkRow()
{
    // Without a database the SDK selector still gets the preselection and mode, with an empty
    // group list.
    m_form->formLayout->setRowVisible(1, m_options.showSdkSelection);
    if (m_options.showSdkSelection) {
        const auto groups = m_options.manifestDb ? m_options.manifestDb->sdkGroups()
                                                 : QList<std::shared_ptr<const zelqueryapi::SdkGroup>>();
        m_form->sdkWidget->setSdkGroups(m_options.sdkPreselection, groups, m_options.sdkSelectionMode);
    }
}

// The blocker only mutes this widget's signals: clearing the tree still fires currentItemChanged
// and runs treeWidgetItemChanged, but its okButtonStateChanged and treeItemChanged are swallowed.
void BoardSelectionWidget::clearTree()
{
    const QSignalBlocker blocker(this);
    m_form->importButton->setEnabled(false);
    m_form->createButton->setEnabled(false);
    m_form->treeBoards->clear();
    // clear() deleted the group rows this map points to, so it must be emptied or groupItem would
    // return deleted rows.
    m_groupItems.clear();
}

void BoardSelectionWidget::populate()
{
    clearTree();
    QTreeWidget *tree = m_form->treeBoards;
    // Sorting is off while rows are inserted so they are not re-sorted on every insert; it is
    // turned back on after the loop.
    tree->setSortingEnabled(false);
    const QList<std::shared_ptr<BspGroup>> groups =
        m_options.manifestDb ? m_options.manifestDb->bspGroups() : QList<std::shared_ptr<BspGroup>>();
    for (const std::shared_ptr<BspGroup> &group : groups) {
        QComboBox *versions = nullptr;
        if (m_options.showVersions) {
            // When versions are shown, a group with no version passing the flow, tools and
            // generation filters is left out entirely; without versions every group is listed.
            versions = makeVersionComboBox(this, group->bspItems(), m_options.flowVersion, m_options.toolsVersion,
                                           m_options.acceptGenerations1To3, m_options.acceptGeneration4Up);
            if (versions->count() == 0) {
                // The box is not yet attached to the tree, so it must be deleted by hand.
                delete versions;
                continue;
            }
            versions->setObjectName(QStringLiteral("combobox_%1").arg(group->displayName()));
        }
        // An empty category text lands under the "<Unspecified group>" row.
        QTreeWidgetItem *parent = groupItem(group->categoryText());
        auto *row = new QTreeWidgetItem(parent);
        setItemType(row, ItemType::Kit);
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        row->setText(KitColumn, group->displayName());
        // The group id in ValueRole is what selectionOf passes to findBspGroup.
        row->setData(KitColumn, ValueRole, group->id());
        const QPair<QString, QString> chips = group->chips();
        row->setText(McuColumn, chips.first.isEmpty() ? m_noneText : chips.first);
        row->setText(ConnectivityColumn, chips.second.isEmpty() ? m_noneText : chips.second);
        if (m_options.spanChipColumns) {
            // Both cells get the same flag, set only when the texts are equal, for example when
            // both show the none text because the group reports no chips.
            const bool equal = row->text(McuColumn) == row->text(ConnectivityColumn);
            row->setData(McuColumn, SpanRole, equal);
            row->setData(ConnectivityColumn, SpanRole, equal);
        }
        if (versions) {
            // The tree takes ownership of the combo box, and its index changes refresh the
            // destination fields.
            tree->setItemWidget(row, VersionColumn, versions);
            connect(versions, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    &BoardSelectionWidget::versionComboBoxIndexChanged);
        }
    }
    // Columns are fitted only when rows exist; the kit column gets 10 extra pixels on top of its
    // content width.
    if (!groups.isEmpty()) {
        resizeAllColumns();
        tree->setColumnWidth(KitColumn, tree->columnWidth(KitColumn) + 10);
    }
    // Enabling sorting again sorts the top-level group rows as well as the kit rows under them, by
    // kit column ascending.
    tree->setSortingEnabled(true);
    tree->sortByColumn(KitColumn, Qt::AscendingOrder);
    // The buttons are enabled even when the database is missing or empty.
    m_form->importButton->setEnabled(true);
    m_form->createButton->setEnabled(true);
    emit manifestDoneLoading();
    // Reapplies any filter text typed earlier so the new rows are hidden or shown to match it.
    const QString filter = m_form->filterLineEdit->lineEdit()->text();
    if (!filter.isEmpty())
        filterTextChanged(filter);
}

// Group text doubles as the map key, so repeated calls with the same text share one top-level row
// typed Group.
QTreeWidgetItem *BoardSelectionWidget::groupItem(const QString &name)
{
    const QString text = name.isEmpty() ? tr("<Unspecified group>") : name;
    if (QTreeWidgetItem *existing = m_groupItems.value(text))
        return existing;
    auto *row = new QTreeWidgetItem(QStringList(text));
    setItemType(row, ItemType::Group);
    m_groupItems.insert(text, row);
    m_form->treeBoards->addTopLevelItem(row);
    return row;
}

// Lists every item that passes the flow, tools and generation filters, showing its version number
// with its commit as item data. Items of origin kind 2 always win the default over other items:
// with A (kind 0, release 1.0), B (kind 2, release 0.9) and C (kind 0, release 2.0), A takes index
// 0, B takes index 1, and C is skipped because an origin-2 item exists, so the default is index 1.
QComboBox *BoardSelectionWidget::makeVersionComboBox(QWidget *parent, const QList<std::shared_ptr<BspItem>> &items,
                                                     int flowVersion, const zelqueryapi::Version &toolsVersion,
                                                     bool acceptGenerations1To3, bool acceptGeneration4Up) const
{
    auto *box = new QComboBox(parent);
    int defaultIndex = -1;
    std::optional<VersionKey> bestOrigin2;
    std::optional<VersionKey> best;
    for (const std::shared_ptr<BspItem> &item : items) {
        if (!item->supportsFlowVersion(flowVersion) || !item->supportsToolsVersion(toolsVersion)
            || !hasLevelsInRange(item->bspGenerations(), acceptGenerations1To3, acceptGeneration4Up))
            continue;
        box->addItem(QIcon(), item->versionNum(), item->commit());
        const int index = box->count() - 1;
        const VersionKey &key = item->versionKey();
        if (item->origin().kind == 2 && (!bestOrigin2 || isPreferredVersion(key, *bestOrigin2))) {
            bestOrigin2 = key;
            defaultIndex = index;
        }
        // Once any origin-2 item has been seen, the general best no longer changes the default.
        if (!bestOrigin2 && (!best || isPreferredVersion(key, *best))) {
            best = key;
            defaultIndex = index;
        }
    }
    // If nothing passes the filters, defaultIndex is still -1 and the box has no current item;
    // populate then deletes it.
    box->setCurrentIndex(defaultIndex);
    return box;
}

// Within one category the strictly greater key wins, so on a tie the item seen first stays. Across
// categories the code ranks release over latest over named when each key has one category: latest
// versus named gives true, named versus latest false, latest versus release false.
bool isPreferredVersion(const VersionKey &candidate, const VersionKey &best)
{
    if ((candidate.isRelease() && best.isRelease()) || (candidate.latest() && best.latest())
        || (candidate.isNamed() && best.isNamed()))
        return candidate.compare(best) > 0;
    if (candidate.isRelease())
        return true;
    return best.isNamed();
}

// Fits every column to its current contents, including rows under collapsed groups only as far as
// the view measures them.
void BoardSelectionWidget::resizeAllColumns()
{
    for (int column = 0; column < kColumnCount; ++column)
        m_form->treeBoards->resizeColumnToContents(column);
}

BoardSelectionWidget::Selection BoardSelectionWidget::currentSelection() const
{
    return selectionOf(m_form->treeBoards->currentItem());
}

// A null row gives an empty selection. A Kit row whose ValueRole is not a known group id, such as
// an unrecognized detected device, also gets no group, and group rows get neither field.
BoardSelectionWidget::Selection BoardSelectionWidget::selectionOf(const QTreeWidgetItem *row) const
{
    Selection selection;
    if (!row)
        return selection;
    const QString value = row->data(KitColumn, ValueRole).toString();
    switch (itemTypeOf(row)) {
    case ItemType::Kit:
        if (m_options.manifestDb)
            selection.group = m_options.manifestDb->findBspGroup(value);
        break;
    case ItemType::ImportedBsp:
        selection.directory = QDir(value);
        break;
    default:
        break;
    }
    return selection;
}

// Fills all four outputs from the widgets' current state; the version is the combo box's commit
// data, not its shown text.
void BoardSelectionWidget::getSelection(Selection &selection, QString &version, QString &parentDirectory,
                                        QString &bspName) const
{
    selection = currentSelection();
    version = selectedVersion();
    parentDirectory = m_form->directoryLineEdit->text();
    bspName = m_form->bspNameLineEdit->text();
}

// Returns the current row's combo box data, which is the commit; rows without a combo box, such as
// imports or detected devices, give an empty string.
QString BoardSelectionWidget::selectedVersion() const
{
    QTreeWidgetItem *row = m_form->treeBoards->currentItem();
    if (!m_options.showVersions || !row)
        return {};
    const auto *box = qobject_cast<QComboBox *>(m_form->treeBoards->itemWidget(row, VersionColumn));
    return box ? box->currentData().toString() : QString();
}

// For an imported directory the name is its folder name without the TARGET_ prefix and isKindOne
// is 0; with no selection the name is empty.
void BoardSelectionWidget::selectedBspName(QString &name, QString &bspName, int &isKindOne) const
{
    bspName = m_form->bspNameLineEdit->text();
    const Selection selection = currentSelection();
    if (!selection.group) {
        name = selection.directory ? stripTargetPrefix(selection.directory->dirName()) : QString();
        isKindOne = 0;
        return;
    }
    name = selection.group->displayName();
    isKindOne = shared_toolkit::isKindOne(selectedItemKind()) ? 1 : 0;
}

// Finds the group's item by the selected version string, so a group row without a combo box
// usually finds no item and yields 0.
int BoardSelectionWidget::selectedItemKind() const
{
    const Selection selection = currentSelection();
    const auto item = selection.group ? selection.group->findItem(selectedVersion()) : nullptr;
    return item ? itemKind(*item) : 0;
}

// A null storage leaves the create button's visibility as it was.
void BoardSelectionWidget::setTemporaryStorage(TemporaryStorageBSPs *storage)
{
    m_temporaryStorage = storage;
    if (storage)
        m_form->createButton->setVisible(true);
}

// The mode also steers treeWidgetItemChanged, which enables and clears fields differently in mode
// 1.
void BoardSelectionWidget::setDestinationMode(int mode)
{
    m_destinationMode = mode;
    updateDestinationBox();
}

void BoardSelectionWidget::setParentDirectoryText(const QString &text)
{
    m_form->directoryLineEdit->setText(text);
}

// Pairs with restoreSplitterState, which returns false when given data that the splitter cannot
// restore.
QByteArray BoardSelectionWidget::saveSplitterState() const
{
    return m_form->splitter->saveState();
}

bool BoardSelectionWidget::restoreSplitterState(const QByteArray &state)
{
    return m_form->splitter->restoreState(state);
}

// Resets the enabled state of the destination fields first, then narrows it for the selection;
// everything the manifest supplies is HTML-escaped, and the title becomes a link only for a
// web-link documentation URL.
void BoardSelectionWidget::treeWidgetItemChanged(const QTreeWidgetItem *pCurrent, const QTreeWidgetItem *)
{
    m_form->directoryLineEdit->setEnabled(m_options.parentDirectoryEditable);
    m_form->directoryBrowseButton->setEnabled(m_options.parentDirectoryEditable);
    m_form->bspNameLineEdit->setEnabled(m_options.bspNameEditable);

    const Selection selection = selectionOf(pCurrent);
    QString description;
    QString name;
    int availability = 0;
    if (selection.group) {
        const BspGroup &group = *selection.group;
        availability = group.availability();
        const QString displayName = group.displayName().toHtmlEscaped();
        QString title = displayName;
        const QUrl documentation = group.documentationUrl();
        if (!documentation.isEmpty() && isWebLink(documentation))
            title = QStringLiteral("<a href=\"%1\">%2</a>")
                        .arg(documentation.toString(QUrl::FullyEncoded).toHtmlEscaped(), displayName);
        description = QStringLiteral("%1<br /><br />%2<br />%3")
                          .arg(title, group.summary().toHtmlEscaped(), group.description().toHtmlEscaped());
        name = group.displayName();
        // In mode 1 the name can be edited only for an available item of kind 2 under the current
        // version.
        if (availability == 0 && m_destinationMode == 1)
            m_form->bspNameLineEdit->setEnabled(m_options.bspNameEditable && selectedItemKind() == 2);
    } else if (selection.directory) {
        // Escaped after the path is inserted, so characters in the path are shown literally.
        description = tr("This is an imported BSP, located at %1.").arg(selection.directory->path()).toHtmlEscaped();
        name = selection.directory->dirName();
        if (m_destinationMode == 1) {
            m_form->bspNameLineEdit->setEnabled(m_options.bspNameEditable);
            fillDestination(selection, name);
        }
    } else {
        // In mode 1 a group row or an unmatched device clears both fields and locks the name.
        if (m_destinationMode == 1) {
            m_form->bspNameLineEdit->setEnabled(false);
            m_form->bspNameLineEdit->clear();
            m_form->directoryLineEdit->clear();
        }
        // A leaf with neither group nor directory is a row the manifest does not know; group rows
        // with children get no description.
        if (pCurrent && pCurrent->childCount() == 0)
            description = tr("This device cannot be identified. Manually select the kit from the existing list, or "
                             "click \"Browse for BSP...\" and select it on disk.")
                              .toHtmlEscaped();
    }
    if (description.isEmpty())
        m_form->textBrowserDescription->clear();
    else
        m_form->textBrowserDescription->setHtml(description);

    // Also runs with an empty selection, where fillDestination clears the name when autoBspName is
    // set.
    if (!selection.directory && (m_options.autoParentDirectory || m_options.autoBspName) && availability == 0)
        fillDestination(selection, name);

    QString tip;
    // An unavailable group shows the notice, blanks the emitted name, locks every destination
    // field, and in mode 1 also clears the directory.
    if (availability != 0) {
        showFeatureNotice(this, m_form->warningLabel, tr("BSP"), availability);
        name.clear();
        m_form->bspNameLineEdit->clear();
        m_form->bspNameLineEdit->setEnabled(false);
        m_form->directoryLineEdit->setEnabled(false);
        m_form->directoryBrowseButton->setEnabled(false);
        if (m_destinationMode == 1)
            m_form->directoryLineEdit->clear();
        tip = featureUnavailableTip(tr("BSP"), availability);
    } else {
        hideFeatureNotice(m_form->warningLabel);
    }
    // The OK state follows availability alone, with the tip explaining why it is off.
    emit okButtonStateChanged(availability == 0, tip);
    emit treeItemChanged(name);
}

// The directory is proposed before the name because the name proposer reads the directory field's
// new text. An imported folder that exists gets its name without TARGET_ and a directory proposed
// with a null item, or cleared when auto directory is off.
void BoardSelectionWidget::fillDestination(const Selection &selection, const QString &name)
{
    if (!selection.group) {
        if (selection.directory && selection.directory->exists()) {
            m_form->bspNameLineEdit->setText(stripTargetPrefix(name));
            if (m_options.autoParentDirectory && m_options.directoryProposer)
                m_form->directoryLineEdit->setText(m_options.directoryProposer(nullptr));
            else
                m_form->directoryLineEdit->clear();
        } else if (m_options.autoBspName) {
            m_form->bspNameLineEdit->clear();
        }
        return;
    }
    const std::shared_ptr<ManifestItem> item = selection.group->findItem(selectedVersion());
    if (m_options.autoParentDirectory && m_options.directoryProposer)
        m_form->directoryLineEdit->setText(m_options.directoryProposer(item));
    if (m_options.autoBspName && m_options.bspNameProposer)
        m_form->bspNameLineEdit->setText(
            m_options.bspNameProposer(name, m_form->directoryLineEdit->text(), item ? itemKind(*item) : 0));
}

// Uses the tree's current row, not the row whose combo box changed, and selectedVersion reads that
// current row's combo box.
void BoardSelectionWidget::versionComboBoxIndexChanged(int)
{
    if (!m_options.autoParentDirectory && !m_options.autoBspName)
        return;
    const Selection selection = currentSelection();
    fillDestination(selection, selectionName(selection));
}

// The file dialog runs a nested event loop in which this widget could be deleted, so the QPointer
// is checked before any member is touched.
void BoardSelectionWidget::browsePressed()
{
    const QPointer<BoardSelectionWidget> self(this);
    const QString directory = QFileDialog::getExistingDirectory(this, tr("Select Parent Directory"), QString(),
                                                                QFileDialog::ShowDirsOnly);
    if (!self || directory.isEmpty())
        return;
    // Auto directory stops only when the user picked a different folder; choosing the same one
    // keeps proposals coming.
    if (directory != m_form->directoryLineEdit->text())
        m_options.autoParentDirectory = false;
    m_form->directoryLineEdit->setText(directory);
}

// Any typed change ends automatic directory proposals until setOptions replaces the options.
void BoardSelectionWidget::directoryEdited(QString)
{
    m_options.autoParentDirectory = false;
}

// Any typed change ends automatic name proposals in the same way.
void BoardSelectionWidget::bspNameEdited(QString)
{
    m_options.autoBspName = false;
}

void BoardSelectionWidget::switchToBoardsTree()
{
    m_form->treeBoards->setFocus(Qt::OtherFocusReason);
}

void BoardSelectionWidget::switchToFilter()
{
    m_form->filterLineEdit->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// A child matches on any column text, then on its group's description or summary, its imported
// path, or its raw ValueRole. A group is hidden when no child matches, including a group with no
// children.
void BoardSelectionWidget::filterTextChanged(QString filterText)
{
    QTreeWidget *tree = m_form->treeBoards;
    const FilterPattern pattern(filterText);
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = tree->topLevelItem(g);
        bool visible = false;
        for (int c = 0; c < group->childCount(); ++c) {
            QTreeWidgetItem *child = group->child(c);
            bool match = false;
            for (int column = 0; column < kColumnCount && !match; ++column)
                match = pattern.matches(child->text(column));
            if (!match) {
                const Selection selection = selectionOf(child);
                if (selection.group)
                    match = pattern.matches(selection.group->description())
                            || pattern.matches(selection.group->summary());
                else if (selection.directory)
                    match = pattern.matches(selection.directory->path());
                else
                    match = pattern.matches(child->data(KitColumn, ValueRole).toString());
            }
            visible = visible || match;
            child->setHidden(!match);
            // Clearing the current index fires currentItemChanged, so treeWidgetItemChanged runs
            // with no row and resets the destination.
            if (!match && tree->currentItem() == child)
                tree->setCurrentIndex(QModelIndex());
        }
        group->setHidden(!visible);
        if (!visible)
            group->setSelected(false);
    }
    // An empty filter shows every row but leaves each group's expansion as it was.
    if (!filterText.isEmpty())
        expandGroupsWithVisibleChildren(filterText, tree);
}

// Expands each group that has a visible child and collapses all others.
void expandGroupsWithVisibleChildren(const QString &, QTreeWidget *tree)
{
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = tree->topLevelItem(g);
        bool anyVisible = false;
        for (int c = 0; c < group->childCount() && !anyVisible; ++c)
            anyVisible = !group->child(c)->isHidden();
        group->setExpanded(anyVisible);
    }
}

// Expanding may reveal wider texts, so all columns are fitted again.
void BoardSelectionWidget::itemExpanded()
{
    resizeAllColumns();
}

// Only columns 0 to 2 can become the sort column; a click on another column reapplies the
// remembered column and order.
void BoardSelectionWidget::onHeaderClick(int logicalIndex)
{
    if (logicalIndex >= 0 && logicalIndex <= 2)
        m_sortColumn = logicalIndex;
    m_form->treeBoards->header()->setSortIndicator(m_sortColumn, m_sortOrder);
}

// Remembers the order only together with a column in 0 to 2, so onHeaderClick always has a valid
// pair.
void BoardSelectionWidget::sortIndicatorChanged(int logicalIndex, Qt::SortOrder order)
{
    if (logicalIndex >= 0 && logicalIndex <= 2) {
        m_sortOrder = order;
        m_sortColumn = logicalIndex;
    }
}

// Plain text format, so error messages containing markup are shown literally; the box is modal.
void BoardSelectionWidget::criticalBox(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, tr("Error"), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Runs the external program on a fresh temporary directory while a modal dialog waits. The guard
// removes that directory on every return except a successful one, where it is released.
void BoardSelectionWidget::createPressed()
{
    if (!m_temporaryStorage)
        return;
    const QString path = m_temporaryStorage->createTemporaryDirectory();
    if (path.isEmpty()) {
        criticalBox(tr("BSP hasn't been created in the temporary directory."));
        return;
    }
    TemporaryDirectoryGuard guard(m_temporaryStorage, path);
    const QPointer<BoardSelectionWidget> self(this);

    QProcess process;
    // No input is given and error output is discarded, so the process cannot block on a console.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice(), QIODevice::Truncate);
    process.start(m_temporaryStorage->programPath(), {QStringLiteral("--create-from-mpn"), path},
                  QIODevice::ReadWrite);
    if (!process.waitForStarted(kStartTimeoutMs)) {
        criticalBox(tr("Failed to launch Boardsmith."));
        return;
    }

    // A QPointer, because the dialog is a child of this widget and could be deleted while its own
    // event loop runs.
    QPointer<QDialog> dialog = new QDialog(this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
    dialog->setWindowTitle(tr("Waiting for the Boardsmith to be completed."));
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(dialog);
    layout->addWidget(new QLabel(tr("This dialog will close when Boardsmith finishes running."), dialog));
    QTimer timer;
    timer.setInterval(kPollIntervalMs);
    // The lambda holds the process by reference; this is sound because the timer, a local declared
    // after it, is stopped before either goes out of scope.
    connect(&timer, &QTimer::timeout, dialog, [&process, dialog] {
        if (process.state() == QProcess::NotRunning)
            dialog->close();
    });
    timer.start();
    dialog->exec();
    timer.stop();
    delete dialog;
    // If the dialog ended while the process still ran, for example through Escape, the process is
    // killed and reaped before its status is read.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    // This widget may have been deleted during the nested loop.
    if (!self)
        return;

    if (process.exitStatus() == QProcess::CrashExit) {
        criticalBox(tr("Boardsmith crashed."));
        return;
    }
    // On exit code 0 the created target folder is kept and added as an imported BSP; 198 returns
    // without a message, and 199 and any other code each show their own error.
    switch (process.exitCode()) {
    case 0: {
        const QString target = findTargetDirectory(path);
        if (target.isEmpty()) {
            criticalBox(tr("BSP hasn't been created in the temporary directory."));
            return;
        }
        guard.release();
        directorySelected(QDir(target));
        return;
    }
    case 198:
        return;
    case 199:
        criticalBox(tr("Failed to create a BSP."));
        return;
    default:
        criticalBox(tr("Boardsmith returned an error code {%1}.").arg(process.exitCode()));
        return;
    }
}

// In EAP mode a parentless warning box is shown first, then the import chooser opens.
void BoardSelectionWidget::importPressed()
{
    if (m_options.eapMode) {
        QMessageBox box(QMessageBox::Warning, tr("Check your BSP"),
                        tr("You're currently in EAP mode. Before importing the BSP, make sure it's supported by the "
                           "active EAP. Otherwise, you might encounter issues later when working with the project."),
                        QMessageBox::Ok);
        box.exec();
    }
    m_importChooser->openDialog();
}

// A QDir with no entries, such as an empty or missing folder, is ignored, and so is a folder
// already listed as an import by its absolute path.
void BoardSelectionWidget::directorySelected(QDir importDir)
{
    if (importDir.isEmpty())
        return;
    const QString absolute = importDir.absolutePath();
    for (QTreeWidgetItemIterator it(m_form->treeBoards); *it; ++it) {
        if (itemTypeOf(*it) == ItemType::ImportedBsp && (*it)->data(KitColumn, ValueRole).toString() == absolute)
            return;
    }
    zelqueryapi::QueryAPIErrorList errors;
    const std::shared_ptr<zelqueryapi::BspInstance> instance = tryCreateBspInstance(errors, importDir);
    if (!instance) {
        QString text;
        // Each error message goes on its own line of the box.
        for (const zelqueryapi::QueryAPIError &error : errors)
            text += QString::fromUtf8(error.what()) + QLatin1Char('\n');
        criticalBox(text);
        return;
    }
    if (!isBspKindAccepted(instance->kind(), m_options.acceptGenerations1To3, m_options.acceptGeneration4Up)) {
        criticalBox(tr("This directory either does not contain a BSP, or the BSP is in an unsupported format."));
        return;
    }
    // Imports share the translated "Import" group, and the new row becomes current, which fills
    // the description and destination.
    QTreeWidgetItem *group = groupItem(tr("Import"));
    auto *row = new QTreeWidgetItem(group);
    setItemType(row, ItemType::ImportedBsp);
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    row->setText(KitColumn, stripTargetPrefix(importDir.dirName()));
    row->setData(KitColumn, ValueRole, absolute);
    m_form->treeBoards->setCurrentItem(row);
}

void BoardSelectionWidget::addConnectedDevice(QString deviceBulkId, QString deviceName)
{
    QTreeWidget *tree = m_form->treeBoards;
    QTreeWidgetItem *group = groupItem(m_detectedDevicesGroupName);
    QList<QTreeWidgetItem *> matches = tree->findItems(deviceName, Qt::MatchExactly | Qt::MatchRecursive, KitColumn);
    if (matches.isEmpty())
        matches = itemsForKitId(deviceName);
    const QString serial = detectedDeviceSerial(deviceBulkId);
    if (matches.isEmpty()) {
        auto *row = new QTreeWidgetItem(group);
        row->setText(McuColumn, QStringLiteral("???"));
        row->setText(ConnectivityColumn, QStringLiteral("???"));
        row->setData(KitColumn, ValueRole,
                     deviceName == tr("Unknown Device") ? tr("Unknown Device") : tr("Unrecognized Device"));
        setItemType(row, ItemType::Kit);
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        const QString label = detectedDeviceLabel(deviceBulkId, deviceName);
        row->setText(KitColumn, label);
        row->setToolTip(KitColumn, serial);
        m_detectedDevices[deviceBulkId].append(label);
    } else {
        // Each copy becomes current in turn, so the last match ends up selected.
        for (QTreeWidgetItem *match : std::as_const(matches)) {
            auto *row = new QTreeWidgetItem(group);
            row->setText(McuColumn, match->text(McuColumn));
            row->setText(ConnectivityColumn, match->text(ConnectivityColumn));
            const QString kitId = match->data(KitColumn, ValueRole).toString();
            row->setData(KitColumn, ValueRole, kitId);
            setItemType(row, ItemType::Kit);
            row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            const QString label = detectedDeviceLabel(deviceBulkId, kitId);
            row->setText(KitColumn, label);
            row->setToolTip(KitColumn, serial);
            tree->clearSelection();
            row->setSelected(true);
            tree->setCurrentItem(row);
            m_detectedDevices[deviceBulkId].append(label);
        }
    }
    group->setExpanded(true);
    group->setHidden(false);
}

// Looks rows up by item name in the kit column across the whole tree; without a database the
// result is empty.
QList<QTreeWidgetItem *> BoardSelectionWidget::itemsForKitId(const QString &kitId) const
{
    QList<QTreeWidgetItem *> rows;
    if (!m_options.manifestDb)
        return rows;
    for (const std::shared_ptr<BspItem> &item : m_options.manifestDb->bspItemsForKit(kitId))
        rows += m_form->treeBoards->findItems(item->name(), Qt::MatchExactly | Qt::MatchRecursive, KitColumn);
    return rows;
}

// Removes every recorded label row found under the group, creating the group if it does not exist,
// and hides it once it is empty.
void BoardSelectionWidget::removeDisconnectedDevice(QString deviceBulkId)
{
    QTreeWidgetItem *group = groupItem(m_detectedDevicesGroupName);
    for (const QString &label : m_detectedDevices.value(deviceBulkId)) {
        if (QTreeWidgetItem *row = findChildByText(group, KitColumn, label)) {
            if (QTreeWidgetItem *parent = row->parent())
                parent->removeChild(row);
            delete row;
        }
    }
    if (group->childCount() == 0)
        group->setHidden(true);
}

// Depth-first search that checks the row itself before its children and returns the first hit.
QTreeWidgetItem *findChildByText(QTreeWidgetItem *row, int column, const QString &text)
{
    if (!row)
        return nullptr;
    if (row->text(column) == text)
        return row;
    for (int i = 0; i < row->childCount(); ++i) {
        if (QTreeWidgetItem *found = findChildByText(row->child(i), column, text))
            return found;
    }
    return nullptr;
}

// Everything after the first dash, or the whole id when there is none: "ABC-0123456789" gives
// "0123456789".
QString detectedDeviceSerial(const QString &bulkId)
{
    const QByteArray bytes = bulkIdBytes(bulkId);
    const int dash = bytes.indexOf('-');
    return QString::fromUtf8(dash < 0 ? bytes : bytes.mid(dash + 1));
}

// Up to six bytes after the first dash: "ABC-0123456789" with name "K" gives "K (012345)"; with no
// dash the first six bytes are used.
QString detectedDeviceLabel(const QString &bulkId, const QString &name)
{
    const QByteArray bytes = bulkIdBytes(bulkId);
    const int dash = bytes.indexOf('-');
    return QStringLiteral("%1 (%2)").arg(name, QString::fromUtf8(bytes.mid(dash + 1, 6)));
}

// "TARGET_FOO" becomes "FOO"; text without the prefix is returned as it is.
QString stripTargetPrefix(const QString &text)
{
    static const QString prefix = QStringLiteral("TARGET_");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

// Group display name, else folder name, else empty.
QString selectionName(const BoardSelectionWidget::Selection &selection)
{
    if (selection.group)
        return selection.group->displayName();
    if (selection.directory)
        return selection.directory->dirName();
    return {};
}

spanColumnsStyledDelegate::spanColumnsStyledDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// Spanning applies only while columns 1 and 2 are next to each other visually; if the user moves
// another column between them, each cell paints on its own again.
bool spanColumnsStyledDelegate::columnsAdjacent() const
{
    if (!tree)
        return false;
    const QHeaderView *header = tree->header();
    return std::abs(header->visualIndex(1) - header->visualIndex(2)) == 1;
}

// The one of columns 1 and 2 shown first; without a tree it falls back to 2.
int spanColumnsStyledDelegate::leftSpanColumn() const
{
    return tree && tree->header()->visualIndex(1) < tree->header()->visualIndex(2) ? 1 : 2;
}

int spanColumnsStyledDelegate::rightSpanColumn() const
{
    return leftSpanColumn() == 1 ? 2 : 1;
}

// True only for cells in columns 1 or 2 whose row carries the span flag set by populate.
bool spanColumnsStyledDelegate::spans(const QModelIndex &index) const
{
    return columnsAdjacent() && (index.column() == 1 || index.column() == 2) && index.model()
           && index.data(BoardSelectionWidget::SpanRole).toBool();
}

// The left cell paints its text over a rect widened by the right column's width, and the right
// cell paints nothing: widths 80 and 120 give one 200-pixel cell.
void spanColumnsStyledDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    if (!spans(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (index.column() != leftSpanColumn())
        return;
    QStyleOptionViewItem spanned(option);
    spanned.rect.setWidth(spanned.rect.width() + tree->columnWidth(rightSpanColumn()));
    initStyleOption(&spanned, index);
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &spanned, painter, option.widget);
}

// The width is halved because the shared text covers two columns, so resizing to contents gives
// each half: a 200-pixel text asks 100 of each.
QSize spanColumnsStyledDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (spans(index))
        size.setWidth(size.width() / 2);
    return size;
}

} // namespace tessaly::zel::shared_toolkit
