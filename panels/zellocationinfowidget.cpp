/*
 * Shows a device's hardware resources as a tree of group rows and location rows. Each location row
 * has an enable check box in column 0, an alias line edit in column 1 and a personality choice box
 * in column 2, and the widget turns edits to them into design changes. setModel rebuilds every row
 * from a KvLocationInfoModel and the design file manager; locationsChanged later refreshes only
 * the listed rows; applyFilter decides which rows are hidden from the filter text and the
 * hide-disabled action. User edits reach dataModelChanged, personalityWidgetValueChanged and
 * aliasWidgetValueChanged, which ask for confirmation when the location belongs to a larger
 * solution, run the change through runChange and emit dataChanged through finishChange. Tree
 * writes go through setRowData or prepareForChange, so that a ZelLocationInfoTreeBulkUpdate can
 * hold painting and layout until a batch ends, and connectDataModel is dropped around writes made
 * by the code so they are not read back as clicks.
 */
#include "panels/zellocationinfowidget.h"

#include "panels/kvpanelmanagercall.h"
#include "panels/zellocationinfotree.h"
#include "toolkit/core/kvfilterbox.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/core/zelparamchoiceentryview.h"
#include "toolkit/design/ikvdesignenvironment.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/paramview/kvcombobox.h"
#include "toolkit/paramview/kvparamchoicewidget.h"
#include "toolkit/paramview/zelverticalcontainerwidget.h"
#include "toolkit/core/kvplainmessagebox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyleHints>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

#include <deque>
#include <set>

namespace velden::base_configurator {

using config_toolkit::IZelDesignFileManager;
using config_toolkit::KvFilterBox;
using config_toolkit::showPlainMessage;
using config_toolkit::ZelParamChoiceEntryView;
using config_toolkit::paramview::KvParamChoiceWidget;

namespace {

// The icons are built on the first call and then shared by every caller. The argument must be an
// IconId, because it indexes the array directly.
const QIcon &sharedIcon(int which)
{
    using config_toolkit::fixedThemeIcon;
    // The order of the entries must match IconId below: a new icon needs an entry in both places,
    // at the same position.
    static const QIcon icons[] = {
        QIcon(QStringLiteral(":/images/filter")),
        fixedThemeIcon(QStringLiteral("vrk-collapse-all"), QStringLiteral("collapseall")),
        fixedThemeIcon(QStringLiteral("vrk-expand-all"), QStringLiteral("expandall")),
        fixedThemeIcon(QStringLiteral("vrk-cut"), QStringLiteral("cut")),
        fixedThemeIcon(QStringLiteral("vrk-copy"), QStringLiteral("copy")),
        fixedThemeIcon(QStringLiteral("vrk-paste"), QStringLiteral("paste")),
    };
    return icons[which];
}

// Indices into the array in sharedIcon. The enum is declared after that function, which is why
// sharedIcon takes a plain int.
enum IconId { FilterIcon, CollapseAllIcon, ExpandAllIcon, CutIcon, CopyIcon, PasteIcon };

// Writes the value unless the row holds it already: every write announces a change of the row.
void setRowData(QTreeWidgetItem *row, int column, int role, const QVariant &value)
{
    // Skipping an equal value means no prepareForChange call and no dataChanged from the model. A
    // refresh that changes nothing therefore neither engages the bulk update nor reaches
    // dataModelChanged.
    if (row->data(column, role) == value)
        return;
    // Only a ZelLocationInfoTree is told about the change; on any other tree the value is just
    // written.
    if (auto *tree = dynamic_cast<ZelLocationInfoTree *>(row->treeWidget()))
        tree->prepareForChange();
    row->setData(column, role, value);
}

// The key of what a personality editor lists: equal keys, equal lists.
QString choicesKey(const QString &current, const QList<ZelParamChoiceEntryView> &choices)
{
    // The key starts with the current choice, so picking another entry of the same list also gives
    // a different key.
    QString key = current;
    for (const ZelParamChoiceEntryView &choice : choices) {
        // Each choice adds its id, display name, enabled flag and guidance, with separator
        // characters between the fields and between the choices. For example, a choice that is
        // renamed or disabled changes the key, and the editor is filled again.
        key += QLatin1Char('\x1f') + choice.id() + QLatin1Char('\x1e') + choice.displayName() + QLatin1Char('\x1e')
               + QString::number(int(choice.isEnabled())) + QString::number(choice.guidance());
    }
    return key;
}

} // namespace

ZelLocationInfoWidget::ZelLocationInfoWidget(std::vector<KvHwResourceCategory> categories,
                                             IZelDesignFileManager *manager, const QString &deviceId, bool readOnly,
                                             QWidget *parent)
    : QWidget(parent)
    , m_designFileManager(manager)
    , m_deviceId(deviceId)
    , m_categories(std::move(categories))
    , m_readOnly(readOnly)
{
    // The toolkit's resources are made available first, before sharedIcon and errorIcon load
    // images from them.
    config_toolkit::ensureToolkitResources();

    m_hideDisabledAction = new QAction(tr("&Hide Disabled Resources"), this);
    m_hideDisabledAction->setCheckable(true);
    m_hideDisabledAction->setChecked(false);
    m_hideDisabledAction->setIcon(sharedIcon(FilterIcon));
    m_hideDisabledAction->setStatusTip(tr("Toggles between displaying all resources and only the enabled resources."));
    // A read-only panel shows only enabled resources and hides the switch: isRowShown reads
    // isChecked, so the forced check takes effect without any trigger.
    if (readOnly) {
        m_hideDisabledAction->setChecked(true);
        m_hideDisabledAction->setEnabled(false);
        m_hideDisabledAction->setVisible(false);
    }
    connect(m_hideDisabledAction, &QAction::triggered, this, &ZelLocationInfoWidget::toggleHideDisabledResources);

    m_collapseAllAction = new QAction(tr("&Collapse All"), this);
    m_collapseAllAction->setIcon(sharedIcon(CollapseAllIcon));
    m_collapseAllAction->setStatusTip(tr("Collapse all nodes."));
    connect(m_collapseAllAction, &QAction::triggered, this, &ZelLocationInfoWidget::collapseAll);

    m_expandAllAction = new QAction(tr("&Expand All"), this);
    m_expandAllAction->setIcon(sharedIcon(ExpandAllIcon));
    m_expandAllAction->setStatusTip(tr("Expand all nodes."));
    connect(m_expandAllAction, &QAction::triggered, this, &ZelLocationInfoWidget::expandAll);

    // These actions are created even when the panel is read-only, so that the update*EnabledState
    // methods and cut/copy/paste can always use them. They are only put on the toolbar and the
    // tree when the panel is editable.
    m_cutAction = new QAction(tr("Cut"), this);
    m_copyAction = new QAction(tr("Copy"), this);
    m_pasteAction = new QAction(tr("Paste"), this);

    m_filterBox = new KvFilterBox(this);
    connect(m_filterBox, &KvFilterBox::filterTextChanged, this, &ZelLocationInfoWidget::setFilter);

    m_toolBar = new QToolBar;
    m_toolBar->setFocusPolicy(Qt::StrongFocus);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->addWidget(m_filterBox);
    m_toolBar->addAction(m_hideDisabledAction);
    m_toolBar->addAction(m_collapseAllAction);
    m_toolBar->addAction(m_expandAllAction);

    if (!readOnly) {
        const struct
        {
            QAction *action;
            QKeySequence::StandardKey key;
            IconId icon;
            const char *tip;
            void (ZelLocationInfoWidget::*slot)();
        } clipboardActions[] = {
            {m_cutAction, QKeySequence::Cut, CutIcon,
             "Copy the settings of the selected resource to the clipboard and disable the resource.",
             &ZelLocationInfoWidget::cut},
            {m_copyAction, QKeySequence::Copy, CopyIcon, "Copy the settings of the selected resource to the clipboard.",
             &ZelLocationInfoWidget::copy},
            {m_pasteAction, QKeySequence::Paste, PasteIcon,
             "Paste the settings (that apply) from the clipboard to the selected resource.",
             &ZelLocationInfoWidget::paste},
        };
        // WidgetWithChildrenShortcut limits the Cut/Copy/Paste keys to when focus is inside this
        // panel, so other widgets keep those keys for themselves.
        for (const auto &entry : clipboardActions) {
            entry.action->setShortcut(entry.key);
            entry.action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            entry.action->setIcon(sharedIcon(entry.icon));
            entry.action->setStatusTip(tr(entry.tip));
            connect(entry.action, &QAction::triggered, this, entry.slot);
        }
        // Whether Paste is possible depends on what the clipboard holds, so the state is worked
        // out again whenever the clipboard changes.
        connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
                &ZelLocationInfoWidget::updatePasteEnabledState);
        m_toolBar->addSeparator();
        m_toolBar->addAction(m_cutAction);
        m_toolBar->addAction(m_copyAction);
        m_toolBar->addAction(m_pasteAction);
    }

    auto *messageLabel = new QLabel;
    // The object name is how setErrorMessage finds this label again later.
    messageLabel->setObjectName(QStringLiteral("ERROR_MSG_LABEL"));
    messageLabel->setTextFormat(Qt::PlainText);
    auto *iconLabel = new QLabel;
    iconLabel->setPixmap(config_toolkit::errorIcon().pixmap(16, 16));
    m_errorBar = new QToolBar;
    m_errorBar->setAutoFillBackground(true);
    m_errorBar->addWidget(iconLabel);
    m_errorBar->addWidget(messageLabel);
    // The error bar stays hidden until setErrorMessage gets text that is not empty.
    m_errorBar->hide();

    m_tree = new ZelLocationInfoTree;
    setUpLocationInfoTree(m_tree);
    if (!readOnly) {
        m_tree->addAction(m_cutAction);
        m_tree->addAction(m_copyAction);
        m_tree->addAction(m_pasteAction);
        // With ActionsContextMenu, the right-click menu of the tree is exactly the three clipboard
        // actions added above.
        m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    // Through the virtual slots, so that a subclass's override runs; announced, then handled.
    m_currentChangedConnection = connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                                         [this] { raiseSelectionChanged(); });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { handleTreeSelectionChanged(); });
    // The column argument is dropped; only the row reaches the virtual handler.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { handleTreeItemDoubleClicked(item); });

    auto *outer = new QVBoxLayout;
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_errorBar);
    m_splitter = new QSplitter(this);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(m_toolBar);
    inner->addWidget(m_tree);
    auto *treeSide = new QWidget;
    treeSide->setLayout(inner);
    m_splitter->addWidget(treeSide);
    // The tab side stays hidden until addInfoTab or setInfoTabVisible shows it, and its tab bar
    // hides itself while there is only one tab.
    m_infoTabs = new QTabWidget;
    m_infoTabs->setDocumentMode(true);
    m_infoTabs->hide();
    m_infoTabs->setTabBarAutoHide(true);
    auto *tabsLayout = new QHBoxLayout(m_infoTabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
    m_splitter->addWidget(m_infoTabs);
    // Neither side can be collapsed. The stretch factors give all extra width to the tab side, so
    // the tree side keeps its width when the panel grows.
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 100);
    outer->addWidget(m_splitter);
    setLayout(outer);
}

ZelLocationInfoWidget::~ZelLocationInfoWidget()
{
    // The page is emptied first so that it no longer refers to the member widgets that are deleted
    // next.
    if (m_visualizationsPage)
        m_visualizationsPage->setMembers({});
    // Members that are not QWidgets cast to null here, so this loop does not delete them.
    for (auto &[key, member] : m_visualizationWidgets)
        delete dynamic_cast<QWidget *>(member);
    m_visualizationWidgets.clear();
    m_visualizationMembers.clear();
}

void ZelLocationInfoWidget::changeEvent(QEvent *event)
{
    // Qt 6.4 has no colorSchemeChanged: a palette change is the scheme change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refreshDevButtonIcons();
    QWidget::changeEvent(event);
}

void ZelLocationInfoWidget::refreshDevButtonIcons()
{
    // Only the buttons named DevButton are refreshed; updatePersonalityEditor creates them when
    // development debug logging is on.
    for (QPushButton *button : findChildren<QPushButton *>(QStringLiteral("DevButton")))
        button->setIcon(config_toolkit::exportIcon());
}

bool ZelLocationInfoWidget::locationEnabled(const QString &id)
{
    // The false passed to askManager is the answer used when the manager gives none, so the
    // location then counts as not enabled.
    return askManager(manager(), false, [&](IZelDesignFileManager &m) { return m.isLocationEnabled(m_deviceId, id); });
}

std::map<int, QStringList> ZelLocationInfoWidget::askLockReason(const QString &id)
{
    return askManager(manager(), std::map<int, QStringList>(),
                      [&](IZelDesignFileManager &m) { return m.getLockReason(m_deviceId, id); });
}

void ZelLocationInfoWidget::connectDataModel(bool connected)
{
    // Any earlier connection is removed first, so calling this with true twice still leaves a
    // single connection.
    if (m_dataModelConnection) {
        disconnect(m_dataModelConnection);
        m_dataModelConnection = {};
    }
    if (connected) {
        // Only the top-left index of a change is passed on; dataModelChanged treats it as a click
        // on the check box of that row.
        m_dataModelConnection = connect(m_tree->model(), &QAbstractItemModel::dataChanged, this,
                                        [this](const QModelIndex &topLeft) { dataModelChanged(topLeft); });
    }
}

// --- interface ---------------------------------------------------------------------------

bool ZelLocationInfoWidget::isReadOnly()
{
    if (m_readOnly)
        return true;
    // The current location also counts as read-only when its CONTENTS lock reasons list holds any
    // text. With no current row, or a group row, the id is empty.
    const std::map<int, QStringList> reasons = lockReasons(currentLocationId());
    const auto it = reasons.find(CONTENTS);
    return it != reasons.end() && !it->second.isEmpty();
}

void ZelLocationInfoWidget::refreshIfStale(KvLocationInfoModel *)
{
}

void ZelLocationInfoWidget::markStale()
{
}

QString ZelLocationInfoWidget::currentLocationId()
{
    const QTreeWidgetItem *current = m_tree->currentItem();
    // Group rows store an empty id, so a group row as the current item gives the same result as
    // having no current item.
    return current ? current->data(0, LocationIdRole).toString() : QString();
}

QWidget *ZelLocationInfoWidget::widget()
{
    return this;
}

bool ZelLocationInfoWidget::isEmpty(KvLocationInfoModel *model)
{
    // A null model counts as empty.
    return !model || model->hasNoLocations(m_categories);
}

void ZelLocationInfoWidget::connectTo(QObject *receiver)
{
    // These string-based connections are only checked at run time. The receiver must have a
    // handleEditorSelectionChanged slot and a gotoLocationRequested signal with exactly this
    // parameter type.
    connect(this, SIGNAL(selectionChanged()), receiver, SLOT(handleEditorSelectionChanged()));
    connect(this, SIGNAL(gotoLocationRequested(velden::config_toolkit::KvLocationInfoLocation)), receiver,
            SIGNAL(gotoLocationRequested(velden::config_toolkit::KvLocationInfoLocation)));
}

void ZelLocationInfoWidget::setModel(KvLocationInfoModel *model)
{
    // Paused only when nobody paused the panel explicitly, and only that pause is undone: a
    // parent that paints nothing makes updatesEnabled() false too, and setting that back would
    // keep the panel off after the parent paints again.
    const bool pausePainting = !testAttribute(Qt::WA_ForceUpdatesDisabled);
    if (pausePainting)
        setUpdatesEnabled(false);
    // Disconnected so that the check states written while the rows are built do not reach
    // dataModelChanged as user clicks.
    connectDataModel(false);
    const ZelLocationInfoTreeBulkUpdate bulk(m_tree);
    // Called before anything changes, so painting stops and the columns are fixed before clear()
    // empties the tree.
    m_tree->prepareForChange();

    // All caches are emptied together with the tree: the pointers in m_itemsById would point to
    // deleted rows after clear().
    m_itemsById.clear();
    m_tree->clear();
    m_lockReasons.clear();
    m_iconKeys.clear();
    m_model = model;
    // Changes reported from now on are the ones the next refresh has to show.
    askManager(manager(), std::optional<std::set<QString>>(),
               [&](IZelDesignFileManager &m) { return m.locationsChangedSince(m_deviceId, m_changeMark); });

    // Categories are merged by display name: only the first category with a given name is kept,
    // and later categories with the same name add no rows.
    std::vector<const KvHwResourceCategory *> distinct;
    std::set<QString> seen;
    for (const KvHwResourceCategory &category : m_categories) {
        if (seen.insert(category.displayName).second)
            distinct.push_back(&category);
    }
    // Rows are built apart from the tree and added at once; their editors follow, in row
    // order, once the rows are in the tree (a tree lays itself out on every insertion).
    QList<QTreeWidgetItem *> topLevel;
    std::vector<QTreeWidgetItem *> locationRows;
    if (model) {
        for (const KvHwResourceCategory *category : distinct) {
            // The path prefix that all locations of the category share is dropped. For example,
            // with depth 2, the path parts a/b/c/d give the path c/d; std::min keeps mid within
            // the list when a path is shorter than the depth.
            const qint32 depth = model->commonPathDepth(*category);
            for (const QString &id : model->locationIds(*category)) {
                std::map<int, QStringList> reasons = askLockReason(id);
                m_lockReasons.try_emplace(id, std::move(reasons));
                const KvLocationInfoModel::Location &record = model->location(id);
                QStringList path = record.pathParts.mid(std::min<qsizetype>(depth, record.pathParts.size()));
                // The category name becomes the top group only when more than one distinct
                // category is shown.
                if (distinct.size() > 1)
                    path.prepend(category->displayName);
                QTreeWidgetItem *parent = nullptr;
                // Each part of the path finds a child of the current parent (or a pending
                // top-level row) whose ItemNameRole equals that part, location rows included, or
                // creates a group row for it. The search is linear at each level.
                for (const QString &component : path) {
                    QTreeWidgetItem *next = nullptr;
                    const int count = parent ? parent->childCount() : int(topLevel.size());
                    for (int i = 0; i < count && !next; ++i) {
                        QTreeWidgetItem *child = parent ? parent->child(i) : topLevel.at(i);
                        if (child->data(0, ItemNameRole).toString() == component)
                            next = child;
                    }
                    if (!next) {
                        next = addGroupRow(component, parent);
                        if (!parent)
                            topLevel.append(next);
                    }
                    parent = next;
                }
                // The location row goes under the deepest group, or to the top level when its path
                // is empty.
                QTreeWidgetItem *row = addLocationRow(id, rowText(record), record.displayName, record.displayMode, parent);
                if (!parent)
                    topLevel.append(row);
                locationRows.push_back(row);
            }
        }
    }
    // All top-level rows are inserted in one call, so the tree is laid out once rather than once
    // per row.
    m_tree->addTopLevelItems(topLevel);
    // Every editor placed posts a layout request to the viewport, which Qt looks for in the
    // event queue from the front: posted now, it is found at once.
    QCoreApplication::postEvent(m_tree->viewport(), new QEvent(QEvent::LayoutRequest));
    for (QTreeWidgetItem *row : locationRows) {
        updatePersonalityEditor(row);
        updateAliasEditor(row);
    }
    updateLockAndNoticeIcons(model);

    // Connected again only after all check states have been written; then the paste state and the
    // filter are applied to the new rows.
    connectDataModel(true);
    updatePasteEnabledState();
    applyFilter();
    if (pausePainting)
        setUpdatesEnabled(true);
}

QTreeWidgetItem *ZelLocationInfoWidget::addLocationRow(const QString &id, const QString &text, const QString &name,
                                                       KvLocationInfoDisplayMode mode, QTreeWidgetItem *parent)
{
    // All data is set before the row joins a tree, so these writes do not need setRowData or
    // prepareForChange.
    auto *row = new QTreeWidgetItem;
    // If the same id is added twice, the later row replaces the earlier one in the map, and only
    // that later row can be found by id.
    m_itemsById[id] = row;
    row->setData(0, LocationIdRole, id);
    row->setData(0, Qt::DisplayRole, text);
    row->setData(0, FilterTextRole, text);
    row->setData(0, ItemPathRole, id);
    row->setData(0, DisplayModeRole, QVariant::fromValue(mode));
    row->setData(0, ItemNameRole, name);
    const QList<ZelParamChoiceEntryView> choices =
        askManager(manager(), QList<ZelParamChoiceEntryView>(),
                   [&](IZelDesignFileManager &m) { return m.getPersonalityChoices(m_deviceId, id); });
    // The choices are cached on the row: isRowShown searches their names, and
    // updatePersonalityEditor uses them when the manager gives no answer.
    row->setData(0, PersonalityChoicesRole, QVariant::fromValue(choices));
    // A row without a parent is returned loose; setModel then adds it to the top-level list
    // itself.
    if (parent)
        parent->addChild(row);
    return row;
}

QTreeWidgetItem *ZelLocationInfoWidget::addGroupRow(const QString &name, QTreeWidgetItem *parent)
{
    auto *row = new QTreeWidgetItem;
    // The empty id marks a group row: applyFilter, currentLocationId and dataModelChanged all rely
    // on this. There is no DisplayModeRole, so hasInstance counts the row as existing.
    row->setData(0, LocationIdRole, QString());
    row->setData(0, Qt::DisplayRole, name);
    row->setData(0, ItemNameRole, name);
    row->setData(0, ItemPathRole, name);
    if (parent)
        parent->addChild(row);
    return row;
}

void ZelLocationInfoWidget::locationsChanged(const std::set<QString> &ids)
{
    // Refresh requests are ignored while the panel is disabled.
    if (!isEnabled())
        return;
    updateCopyCutEnabledState();
    {
        // The tree stops painting at its first change (see prepareForChange), not before: a
        // refresh that changes nothing repaints nothing.
        const ZelLocationInfoTreeBulkUpdate bulk(m_tree);
        for (const QString &id : ids) {
            QTreeWidgetItem *row = itemForLocation(id);
            // Ids without a row, such as locations this panel does not list, are skipped.
            if (!row)
                continue;
            // Disconnected for each row so that the check-state writes of updatePersonalityEditor
            // are not taken as clicks.
            connectDataModel(false);
            updatePersonalityEditor(row);
            updateAliasEditor(row);
            const QString text = rowText(row);
            setRowData(row, 0, Qt::DisplayRole, text);
            setRowData(row, 0, FilterTextRole, text);
            connectDataModel(true);
        }
        // The enabled states and texts may have changed, so which rows are hidden is worked out
        // again, still inside the bulk update.
        applyFilter();
    }
}

// --- rows ----------------------------------------------------------------------------------

QTreeWidgetItem *ZelLocationInfoWidget::itemForLocation(const QString &id) const
{
    const auto it = m_itemsById.find(id);
    return it == m_itemsById.end() ? nullptr : it->second;
}

QString ZelLocationInfoWidget::rowText(const KvLocationInfoModel::Location &record)
{
    if (hasInstance(record))
        return record.displayName;
    // A dynamic location that is not yet enabled is shown as an offer to add it. For example,
    // index 2 with maxIndex 4 gives "Add: name (2 of 4)".
    return tr("Add: %1 (%2 of %3)").arg(record.displayName).arg(record.index).arg(record.maxIndex);
}

QString ZelLocationInfoWidget::rowText(QTreeWidgetItem *row)
{
    // Without a model, a default Location is used, and the row gets text from its empty fields.
    static const KvLocationInfoModel::Location none;
    const QString id = row->data(0, LocationIdRole).toString();
    return rowText(m_model ? m_model->location(id) : none);
}

bool ZelLocationInfoWidget::hasInstance(const KvLocationInfoModel::Location &record)
{
    // Locations that are not dynamic always have an instance; dynamic ones have one only while
    // they are enabled.
    return record.displayMode != KvLocationInfoDisplayMode::Dynamic || locationEnabled(record.id);
}

bool ZelLocationInfoWidget::hasInstance(QTreeWidgetItem *row)
{
    // Group rows have no display mode, so they count as having an instance.
    const QVariant mode = row->data(0, DisplayModeRole);
    return !(mode.isValid() && mode.value<KvLocationInfoDisplayMode>() == KvLocationInfoDisplayMode::Dynamic)
        || locationEnabled(row->data(0, LocationIdRole).toString());
}

// --- filter --------------------------------------------------------------------------------

void ZelLocationInfoWidget::applyFilter()
{
    // The rows' states are worked out first and written afterwards, each only where it
    // differs: a row hidden and shown again would have the tree laid out for nothing.
    struct RowState
    {
        QTreeWidgetItem *row;
        bool location;
        bool hidden;
    };
    // rows follows the iterator's depth-first order, with parents before children. positions maps
    // a row to its index in rows, and branches holds the indices of rows that have children.
    std::vector<RowState> rows;
    std::unordered_map<QTreeWidgetItem *, std::size_t> positions;
    std::vector<std::size_t> branches;
    // Whether a location row's instance exists, asked once per row and pass.
    std::unordered_map<QTreeWidgetItem *, bool> instanceOf;
    // Each ancestor may be asked for many descendants, so hasInstance (a manager call) is asked at
    // most once per row in one pass.
    const auto rowHasInstance = [&](QTreeWidgetItem *row) {
        const auto [it, inserted] = instanceOf.try_emplace(row, false);
        if (inserted)
            it->second = hasInstance(row);
        return it->second;
    };
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QTreeWidgetItem *row = *it;
        if (row->childCount() > 0)
            branches.push_back(rows.size());
        // A row is not allowed when any location row above it has no instance. For example, the
        // children of a dynamic location that has not been added stay hidden. Group ancestors are
        // skipped.
        bool allowed = true;
        for (QTreeWidgetItem *up = row->parent(); up && allowed; up = up->parent()) {
            if (!up->data(0, LocationIdRole).toString().isEmpty())
                allowed = rowHasInstance(up);
        }
        const bool group = row->data(0, LocationIdRole).toString().isEmpty();
        positions.emplace(row, rows.size());
        // Group rows start out hidden; the pass below shows them only if they lead to a shown
        // location row.
        rows.push_back({row, !group, !allowed || group || !isRowShown(row)});
    }
    // A branch stays hidden only without a shown location row below it (group rows are
    // walked through), the branches in walk order.
    for (const std::size_t branch : branches) {
        if (!rows[branch].hidden)
            continue;
        // A breadth-first search below the branch, which stops at the first shown location row it
        // meets. Only location rows decide the result, so the order in which branches are handled
        // does not change it.
        std::deque<QTreeWidgetItem *> queue;
        for (int i = 0; i < rows[branch].row->childCount(); ++i)
            queue.push_back(rows[branch].row->child(i));
        while (!queue.empty() && rows[branch].hidden) {
            const RowState &next = rows[positions.at(queue.front())];
            queue.pop_front();
            if (next.location && !next.hidden)
                rows[branch].hidden = false;
            for (int i = 0; i < next.row->childCount(); ++i)
                queue.push_back(next.row->child(i));
        }
    }
    // Only rows whose hidden state differs are written, and each write first tells the tree to
    // defer its layout.
    for (const RowState &state : rows) {
        if (state.row->isHidden() != state.hidden) {
            m_tree->prepareForChange();
            state.row->setHidden(state.hidden);
        }
    }
    // Only while filter text is set: shown branches are expanded and hidden ones collapsed, so
    // every match is visible. Clearing the filter leaves the expansion as it is.
    if (!m_filterBox->lineEdit()->text().isEmpty()) {
        // Only rows with children and a state to change: each expansion costs the view a
        // search for the row.
        for (const RowState &state : rows) {
            const bool expand = !state.hidden;
            if (state.row->childCount() > 0 && state.row->isExpanded() != expand) {
                m_tree->prepareForChange();
                state.row->setExpanded(expand);
            }
        }
    }
}

bool ZelLocationInfoWidget::isRowShown(QTreeWidgetItem *row)
{
    // The text filter matches case-insensitively against the FilterTextRole of every column (the
    // row text, the aliases and the current personality), and then against the names of every
    // personality choice.
    const QString filter = m_filterBox->lineEdit()->text();
    if (!filter.isEmpty()) {
        bool passes = false;
        for (int column = 0; column < m_tree->columnCount() && !passes; ++column)
            passes = row->data(column, FilterTextRole).toString().contains(filter, Qt::CaseInsensitive);
        if (!passes) {
            const auto choices = row->data(0, PersonalityChoicesRole).value<QList<ZelParamChoiceEntryView>>();
            for (const ZelParamChoiceEntryView &choice : choices) {
                if (choice.displayName().contains(filter, Qt::CaseInsensitive)) {
                    passes = true;
                    break;
                }
            }
        }
        if (!passes)
            return false;
    }
    const QString id = row->data(0, LocationIdRole).toString();
    // With hide-disabled checked, only enabled locations pass; otherwise the filter text alone
    // decides, unless the location is dynamic.
    bool shown = m_hideDisabledAction->isChecked() ? locationEnabled(id) : true;
    const QVariant mode = row->data(0, DisplayModeRole);
    // A dynamic location must be enabled, or else be offered as the next one to add. For example,
    // with instances 1 to 4 where 1 and 2 are enabled, instance 3 is shown as an "Add" row and
    // instance 4 is hidden.
    if (shown && mode.isValid() && mode.value<KvLocationInfoDisplayMode>() == KvLocationInfoDisplayMode::Dynamic) {
        shown = locationEnabled(id);
        bool locked = false;
        const auto reasons = m_lockReasons.find(id);
        if (reasons != m_lockReasons.end()) {
            // Any lock reason of any kind with text counts as a lock; a locked location that is
            // not enabled is never offered.
            for (const auto &[kind, texts] : reasons->second)
                locked = locked || !texts.isEmpty();
        }
        if (!shown && !locked && m_model) {
            const KvLocationInfoModel::Location &record = m_model->location(id);
            const KvLocationInfoModel::Location &previous = m_model->previousLocation(id);
            // Offered when it is the first instance, or when the instance before it exists and is
            // enabled.
            shown = record.index == 1 || (!previous.id.isEmpty() && locationEnabled(previous.id));
        }
    }
    return shown;
}

// The text in the signal is not used; isRowShown reads the line edit itself.
void ZelLocationInfoWidget::setFilter(QString)
{
    if (isEnabled())
        applyFilter();
}

void ZelLocationInfoWidget::toggleHideDisabledResources()
{
    if (isEnabled())
        applyFilter();
}

void ZelLocationInfoWidget::collapseAll()
{
    if (isEnabled())
        m_tree->collapseAll();
}

void ZelLocationInfoWidget::expandAll()
{
    if (isEnabled())
        m_tree->expandAll();
}

// --- selection -----------------------------------------------------------------------------

void ZelLocationInfoWidget::handleTreeItemDoubleClicked(QTreeWidgetItem *)
{
}

void ZelLocationInfoWidget::handleTreeSelectionChanged()
{
}

// The action states follow the new current row before listeners hear about the change.
void ZelLocationInfoWidget::raiseSelectionChanged()
{
    if (!isEnabled())
        return;
    updateCopyCutEnabledState();
    updatePasteEnabledState();
    emit selectionChanged();
}

void ZelLocationInfoWidget::scrollToCurrentItem()
{
    if (QTreeWidgetItem *current = m_tree->currentItem())
        m_tree->scrollToItem(current, QAbstractItemView::EnsureVisible);
}

void ZelLocationInfoWidget::updateSelection(QTreeWidgetItem *item)
{
    // Nothing happens when the item is already selected, so listeners are not told again.
    if (!isEnabled() || !item || m_tree->selectedItems().contains(item))
        return;
    m_tree->clearSelection();
    m_tree->setCurrentItem(item);
    raiseSelectionChanged();
    // While the tree is hidden, the scroll is queued to the event loop instead of being done now.
    if (!m_tree->isVisible())
        QTimer::singleShot(0, this, &ZelLocationInfoWidget::scrollToCurrentItem);
}

void ZelLocationInfoWidget::updateSelectionFromItemWidget()
{
    if (!isEnabled() || !sender())
        return;
    // The "id" property is set on each personality editor when updatePersonalityEditor creates it.
    if (QTreeWidgetItem *row = itemForLocation(sender()->property("id").toString()))
        updateSelection(row);
}

void ZelLocationInfoWidget::clearTreeSelection()
{
    // Disconnected so that clearing the current item does not raise the change too; it is raised
    // once at the end instead.
    disconnect(m_currentChangedConnection);
    m_tree->clearSelection();
    m_tree->setCurrentItem(nullptr);
    m_currentChangedConnection = connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                                         [this] { raiseSelectionChanged(); });
    raiseSelectionChanged();
}

bool ZelLocationInfoWidget::gotoLocation(const QString &locationId, const QString &paramId)
{
    QTreeWidgetItem *row = itemForLocation(locationId);
    if (!row)
        return false;
    updateSelection(row);
    if (paramId.isEmpty() || !m_visualizationsPage)
        return true;
    // m_visualizationParams and m_visualizationMembers are matched by index; the loop stops at the
    // shorter of the two.
    for (size_t i = 0; i < m_visualizationParams.size() && i < m_visualizationMembers.size(); ++i) {
        if (m_visualizationParams[i].id() != paramId)
            continue;
        if (auto *member = dynamic_cast<QWidget *>(m_visualizationMembers[i])) {
            m_infoTabs->setCurrentWidget(m_visualizationsPage);
            m_visualizationsPage->ensureMemberVisible(member);
        }
        break;
    }
    return true;
}

// --- information pages and message bar -------------------------------------------------------

int ZelLocationInfoWidget::addInfoTab(QWidget *page, const QString &title)
{
    // Adding a tab shows the tab side, which the constructor hides.
    m_infoTabs->setVisible(true);
    return m_infoTabs->addTab(page, title);
}

void ZelLocationInfoWidget::setInfoTabVisible(int index, bool visible)
{
    m_infoTabs->setTabVisible(index, visible);
    // The whole tab side is hidden when no tab is left visible.
    bool any = false;
    for (int i = 0; i < m_infoTabs->count(); ++i)
        any = any || m_infoTabs->isTabVisible(i);
    m_infoTabs->setVisible(any);
}

void ZelLocationInfoWidget::setCurrentInfoTab(int index)
{
    m_infoTabs->setCurrentIndex(index);
}

void ZelLocationInfoWidget::setErrorMessage(const QString &text)
{
    if (auto *label = m_errorBar->findChild<QLabel *>(QStringLiteral("ERROR_MSG_LABEL")))
        label->setText(QLatin1Char(' ') + text);
    m_errorBar->setVisible(!text.isEmpty());
}

// --- editors -------------------------------------------------------------------------------

void ZelLocationInfoWidget::updatePersonalityEditor(QTreeWidgetItem *row)
{
    const QString id = row->data(0, LocationIdRole).toString();
    const bool enabled = locationEnabled(id);
    // A locked location loses its check box altogether. Otherwise the check box shows the design's
    // state, and it is written when it has none yet or when it differs.
    if (isLocationLocked(id))
        setRowData(row, 0, Qt::CheckStateRole, QVariant());
    else if (const Qt::CheckState state = enabled ? Qt::Checked : Qt::Unchecked;
             !row->data(0, Qt::CheckStateRole).isValid() || row->checkState(0) != state) {
        m_tree->prepareForChange();
        // Writing the check state makes the model emit dataChanged, which is why callers
        // disconnect the data model around this method.
        row->setCheckState(0, state);
    }

    // A location that is not enabled has no personality editor, and the text of column 2 is
    // cleared so the filter no longer matches an old choice.
    if (!enabled) {
        if (m_tree->itemWidget(row, 2)) {
            m_tree->prepareForChange();
            m_tree->removeItemWidget(row, 2);
        }
        setRowData(row, 2, FilterTextRole, QString());
        setRowData(row, 2, Qt::DisplayRole, QString());
        return;
    }
    auto *editor = qobject_cast<KvParamChoiceWidget *>(m_tree->itemWidget(row, 2));
    if (!editor) {
        // The editor is created once, parented to the tree; its "id" property lets the slots find
        // the row again.
        editor = new KvParamChoiceWidget(QString(), m_tree);
        editor->setProperty("id", id);
        connect(editor, &KvParamChoiceWidget::userInteractionDetected, this,
                &ZelLocationInfoWidget::updateSelectionFromItemWidget);
        // Only in development debug logging, a button inside the editor opens the personality's
        // source file.
        if (lcDevelopment().isDebugEnabled()) {
            auto *button = new QPushButton(this);
            button->setObjectName(QStringLiteral("DevButton"));
            button->setIconSize(QSize(16, 16));
            button->setIcon(config_toolkit::exportIcon());
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
            button->setFixedWidth(button->sizeHint().width());
            button->setToolTip(tr("Open source"));
            connect(button, &QPushButton::clicked, this, &ZelLocationInfoWidget::devOpenTemplateSrc);
            if (editor->layout())
                editor->layout()->addWidget(button);
        }
        m_tree->prepareForChange();
        m_tree->setItemWidget(row, 2, editor);
    }
    if (lcDevelopment().isDebugEnabled()) {
        if (auto *button = editor->findChild<QPushButton *>(QStringLiteral("DevButton"))) {
            const QString file = askManager(manager(), QString(), [&](IZelDesignFileManager &m) {
                return m.getPersonalityFile(m_deviceId, id);
            });
            button->setStatusTip(file);
            // devOpenTemplateSrc reads the file from this property.
            button->setProperty("file", file);
        }
    }
    const QString current = askManager(manager(), QString(), [&](IZelDesignFileManager &m) {
        return m.getPersonalityTemplateId(m_deviceId, id);
    });
    const auto stored = row->data(0, PersonalityChoicesRole).value<QList<ZelParamChoiceEntryView>>();
    // The choices cached on the row are the fallback when the manager gives no answer.
    const QList<ZelParamChoiceEntryView> choices = askManager(
        manager(), stored, [&](IZelDesignFileManager &m) { return m.getPersonalityChoices(m_deviceId, id); });
    // Filled again only when the list or the choice differs, so that a refresh leaves an
    // unchanged combo box (and its open list) alone.
    const QString key = choicesKey(current, choices);
    if (editor->property("choicesKey").toString() != key || editor->value() != current) {
        // Disconnected while filling, so that setChoices is not taken as the user changing the
        // personality.
        disconnect(editor, &KvParamChoiceWidget::editingFinished, this,
                   &ZelLocationInfoWidget::personalityWidgetValueChanged);
        editor->setChoices(current, choices);
        editor->setProperty("choicesKey", key);
        connect(editor, &KvParamChoiceWidget::editingFinished, this,
                &ZelLocationInfoWidget::personalityWidgetValueChanged);
    }
    const auto reasons = lockReasons(id);
    const auto contents = reasons.find(CONTENTS);
    const bool contentsLocked = contents != reasons.end() && !contents->second.isEmpty();
    // The combo box can only be used with at least two entries and while the contents are not
    // locked.
    const bool choosable = editor->combo()->count() >= 2 && !contentsLocked;
    if (editor->combo()->isEnabled() != choosable)
        editor->combo()->setEnabled(choosable);
    // Column 2 is filtered by the choice currently shown.
    setRowData(row, 2, FilterTextRole, editor->combo()->currentText());
}

void ZelLocationInfoWidget::updateAliasEditor(QTreeWidgetItem *row)
{
    const QString id = row->data(0, LocationIdRole).toString();
    const QVariant mode = row->data(0, DisplayModeRole);
    const bool dynamic =
        mode.isValid() && mode.value<KvLocationInfoDisplayMode>() == KvLocationInfoDisplayMode::Dynamic;
    // A dynamic location that is not enabled gets no alias editor.
    const bool editable = !dynamic || locationEnabled(id);
    const QString joined =
        askManager(manager(), QStringList(), [&](IZelDesignFileManager &m) { return m.getAliases(m_deviceId, id); })
            .join(QStringLiteral(", "));
    const QString defaultName =
        askManager(manager(), QString(), [&](IZelDesignFileManager &m) { return m.getDefaultName(m_deviceId, id); });
    // The column text falls back to the default name when there are no aliases.
    QString text = joined.isEmpty() ? defaultName : joined;

    auto *editor = qobject_cast<QLineEdit *>(m_tree->itemWidget(row, 1));
    if (editor) {
        if (!editable) {
            disconnect(editor, &QLineEdit::editingFinished, this, &ZelLocationInfoWidget::aliasWidgetValueChanged);
            // A location that cannot be edited shows no alias text at all.
            text.clear();
            m_tree->prepareForChange();
            m_tree->removeItemWidget(row, 1);
            editor = nullptr;
        } else {
            // Written only when they differ: a write moves the cursor and forgets the undo steps.
            if (editor->placeholderText() != defaultName)
                editor->setPlaceholderText(defaultName);
            if (editor->text() != joined)
                editor->setText(joined);
            // currentValue is the value aliasWidgetValueChanged compares against, to tell a real
            // edit from focus simply leaving the field.
            editor->setProperty("currentValue", joined);
        }
    } else if (editable) {
        editor = new QLineEdit(m_tree);
        const auto reasons = lockReasons(id);
        const auto contents = reasons.find(CONTENTS);
        // A new editor starts disabled while the CONTENTS lock has reasons.
        if (contents != reasons.end() && !contents->second.isEmpty())
            editor->setEnabled(false);
        editor->setProperty("id", id);
        editor->setFrame(false);
        m_tree->prepareForChange();
        m_tree->setItemWidget(row, 1, editor);
        connect(editor, &QLineEdit::editingFinished, this, &ZelLocationInfoWidget::aliasWidgetValueChanged);
        editor->setPlaceholderText(defaultName);
        editor->setText(joined);
        editor->setProperty("currentValue", joined);
    }
    // The item text under the editor is not seen, but isRowShown searches its FilterTextRole.
    setRowData(row, 1, FilterTextRole, text);
    setRowData(row, 1, Qt::DisplayRole, text);
}

// --- enabling ------------------------------------------------------------------------------

std::unique_ptr<config_toolkit::KvLocation> ZelLocationInfoWidget::ownerLocation(const QString &id)
{
    // The device id is taken from the manager's device info; a default KvDeviceInfo is used when
    // the manager gives no answer.
    const QString device =
        askManager(manager(), config_toolkit::KvDeviceInfo(), [&](IZelDesignFileManager &m) {
            return m.device(m_deviceId);
        }).id();
    // Only the device and the location id are filled in; the other three fields stay empty.
    return std::make_unique<config_toolkit::KvLocationInfoLocation>(device, id, QString(), QString(), QString());
}

config_toolkit::KvErrorInfo ZelLocationInfoWidget::runChange(
    const std::function<config_toolkit::KvErrorInfo(IZelDesignFileManager &)> &change)
{
    // Without an answer from the manager, the change counts as failed, with error code 1 and this
    // message.
    return askManager(manager(), config_toolkit::KvErrorInfo(1, tr("The design is no longer open.")), change);
}

bool ZelLocationInfoWidget::finishChange(const config_toolkit::KvErrorInfo &result, const QString &failureText)
{
    // The message box runs its own event loop, which may delete this widget; the QPointer notices
    // that. dataChanged is emitted after failures too, and false means only that the widget is
    // gone.
    QPointer<ZelLocationInfoWidget> self(this);
    if (!result.isSuccess())
        showCriticalMessage(failureText);
    if (!self)
        return false;
    emit dataChanged();
    return true;
}

void ZelLocationInfoWidget::showCriticalMessage(const QString &text)
{
    showPlainMessage(this, QMessageBox::Critical, text);
}

void ZelLocationInfoWidget::openTemplateSource(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void ZelLocationInfoWidget::dataModelChanged(QModelIndex topLeft)
{
    // Only changes that carry a model are handled, and only while the panel is enabled.
    if (!isEnabled() || !topLeft.model())
        return;
    const QModelIndex first = topLeft.siblingAtColumn(0);
    const QString id = first.data(LocationIdRole).toString();
    const QString text = first.data(Qt::DisplayRole).toString();
    const QVariant state = first.data(Qt::CheckStateRole);
    // Only location rows with a check box count. Other roles and columns read as a change of the
    // row's column 0 too, and stop at the comparison with the design below.
    if (!state.isValid() || id.isEmpty())
        return;
    const bool checked = state.value<Qt::CheckState>() == Qt::Checked;
    QPointer<ZelLocationInfoWidget> self(this);
    // When disabling is refused at the prompt, the check box is set back to the design's state.
    if (!checked && confirmSolutionChange(id, tr("Disabling"))) {
        if (self)
            if (QTreeWidgetItem *row = itemForLocation(id))
                updatePersonalityEditor(row);
        return;
    }
    // Acts only when the click differs from the design, so writing a check box back to the
    // design's state causes no change.
    if (self && checked != locationEnabled(id))
        setLocationEnabled(id, text, checked);
}

void ZelLocationInfoWidget::setLocationEnabled(const QString &id, const QString &text, bool enable)
{
    QPointer<ZelLocationInfoWidget> self(this);
    const config_toolkit::KvErrorInfo result = runChange([&](IZelDesignFileManager &m) {
        // ownerLocation is only called when the manager answers, inside the change.
        return enable ? m.enablePersonality(m_deviceId, ownerLocation(id), id, text)
                      : m.disablePersonality(m_deviceId, ownerLocation(id), id, text);
    });
    if (!self)
        return;
    // On failure, the row is synced with the design again while the data model is disconnected.
    if (!result.isSuccess()) {
        // The check box shows the design's state again at once, not the refused click.
        if (QTreeWidgetItem *row = itemForLocation(id)) {
            connectDataModel(false);
            updatePersonalityEditor(row);
            updateAliasEditor(row);
            connectDataModel(true);
        }
    }
    finishChange(result, enable ? tr("Failed to enable location: %1").arg(result.message())
                                : tr("Failed to disable location: %1").arg(result.message()));
}

bool ZelLocationInfoWidget::confirmSolutionChange(const QString &id, const QString &action)
{
    // A location with no parent is not part of a larger solution, so no question is needed and the
    // change may go ahead.
    const QString parent =
        askManager(manager(), QString(), [&](IZelDesignFileManager &m) { return m.getParentLocationId(m_deviceId, id); });
    // true means the change must not go ahead. Callers call this before acting and use the answer
    // to stop.
    if (parent.isEmpty())
        return false;
    const QString root =
        askManager(manager(), QString(), [&](IZelDesignFileManager &m) { return m.getRootLocationId(m_deviceId, id); });
    const QString name = m_model ? m_model->location(id).displayName : id;
    const QString rootName = m_model ? m_model->location(root).displayName : root;
    // The names come from the device data: escaped, since the question is rich text.
    const QString question =
        tr("%1 is part of a larger solution,<br>%2. %3 %1<br>will disable the entire solution.<br>Are you sure you "
           "want to continue?")
            .arg(name.toHtmlEscaped(), rootName.toHtmlEscaped(), action.toHtmlEscaped());
    config_toolkit::KvDesignFileUserPrompts *prompts =
        askManager(manager(), static_cast<config_toolkit::KvDesignFileUserPrompts *>(nullptr),
                   [](IZelDesignFileManager &m) { return m.userPrompts(); });
    // Without a way to ask, the change is refused.
    if (!prompts)
        return true;
    return !prompts->askWarningQuestion(question, QString(), QString());
}

QStringList ZelLocationInfoWidget::trimmedNonEmpty(const QStringList &list)
{
    // For example, "a", " " and "b " give "a" and "b".
    QStringList result;
    for (const QString &entry : list) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

void ZelLocationInfoWidget::personalityWidgetValueChanged()
{
    auto *editor = qobject_cast<KvParamChoiceWidget *>(sender());
    if (!isEnabled() || !editor)
        return;
    const QString id = editor->property("id").toString();
    if (!itemForLocation(id))
        return;
    QPointer<ZelLocationInfoWidget> self(this);
    const QString value = editor->value();
    // Only when not refused. When it is refused, the code below sets the editor back to the
    // design, which drops the user's pick.
    if (!confirmSolutionChange(id, tr("Changing")) && self) {
        const QString name = itemForLocation(id) ? itemForLocation(id)->text(0) : id;
        const config_toolkit::KvErrorInfo result = runChange([&](IZelDesignFileManager &m) {
            return m.changePersonality(m_deviceId, ownerLocation(id), id, name, value);
        });
        // A failed change returns here without syncing the editor again.
        if (!self || !finishChange(result, result.message()))
            return;
    }
    if (!self)
        return;
    if (QTreeWidgetItem *row = itemForLocation(id)) {
        connectDataModel(false);
        updatePersonalityEditor(row);
        updateAliasEditor(row);
        connectDataModel(true);
    }
}

void ZelLocationInfoWidget::aliasWidgetValueChanged()
{
    auto *editor = qobject_cast<QLineEdit *>(sender());
    if (!isEnabled() || !editor)
        return;
    const QString id = editor->property("id").toString();
    const QString newText = editor->text();
    // Leaving the field without changing it does nothing.
    if (newText == editor->property("currentValue").toString())
        return;
    QTreeWidgetItem *row = itemForLocation(id);
    const QString name = row ? row->text(0) : id;
    // For example, "x, y,,z " gives the aliases x, y and z.
    const QStringList aliases = trimmedNonEmpty(newText.split(QLatin1Char(','), Qt::SkipEmptyParts));
    // Showing a message box moves the focus, which finishes the edit once more.
    editor->setProperty("currentValue", newText);
    QPointer<ZelLocationInfoWidget> self(this);
    const config_toolkit::KvErrorInfo result = runChange([&](IZelDesignFileManager &m) {
        return m.setAliases(m_deviceId, ownerLocation(id), id, name, aliases);
    });
    if (!self || !finishChange(result, tr("Failed to set aliases: %1").arg(result.message())))
        return;
    // The editor is then synced with the aliases the design now holds.
    if (QTreeWidgetItem *current = itemForLocation(id)) {
        connectDataModel(false);
        updateAliasEditor(current);
        connectDataModel(true);
    }
}

bool ZelLocationInfoWidget::isInsideLibraryFolders(const QString &path) const
{
    const QFileInfo file(path);
    // Only an existing regular file can pass.
    if (path.isEmpty() || !file.exists() || !file.isFile())
        return false;
    const QString canonical = file.canonicalFilePath();
    const IZelDesignFileManager *m = m_designFileManager.data();
    if (!m || m->fileName().isEmpty())
        return false;
    const config_toolkit::KvResultOrError<QStringList> libraries =
        config_toolkit::designEnvironment().loadLibraryInfo(m->fileName());
    if (libraries.isError())
        return false;
    for (const QString &library : libraries.value()) {
        const QFileInfo info(library);
        // A library entry that is a file stands for its directory; both paths are canonical, so
        // links and ".." parts compare correctly.
        const QString folder = (info.isDir() ? QDir(library) : info.absoluteDir()).canonicalPath();
        // The trailing '/' keeps a folder "/lib/a" from matching a file under "/lib/ab".
        if (!folder.isEmpty() && canonical.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

void ZelLocationInfoWidget::devOpenTemplateSrc()
{
    if (!sender())
        return;
    // The path comes from the property that updatePersonalityEditor sets on the button.
    const QString file = sender()->property("file").toString();
    if (!isInsideLibraryFolders(file)) {
        showCriticalMessage(tr("Not a file of the device-support libraries: %1").arg(file));
        return;
    }
    openTemplateSource(file);
}

// --- clipboard -----------------------------------------------------------------------------

QIcon ZelLocationInfoWidget::pasteIcon()
{
    return sharedIcon(PasteIcon);
}

QString ZelLocationInfoWidget::currentItemText() const
{
    const QTreeWidgetItem *current = m_tree->currentItem();
    return current ? current->text(0) : QString();
}

void ZelLocationInfoWidget::updateCopyCutEnabledState()
{
    if (!isEnabled())
        return;
    const QString id = currentLocationId();
    // Copy needs an enabled location; Cut also needs the location not to be locked.
    const bool enabled = !id.isEmpty() && locationEnabled(id);
    m_copyAction->setEnabled(enabled);
    m_cutAction->setEnabled(enabled && !isLocationLocked(id));
}

void ZelLocationInfoWidget::updatePasteEnabledState()
{
    if (!isEnabled())
        return;
    const QString id = currentLocationId();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // Paste needs a location that is not locked, clipboard data, and the manager's agreement that
    // this data can be pasted there.
    m_pasteAction->setEnabled(!id.isEmpty() && !isLocationLocked(id) && data
                              && askManager(manager(), false, [&](IZelDesignFileManager &m) {
                                     return m.canPastePersonality(m_deviceId, data, id);
                                 }));
}

void ZelLocationInfoWidget::copy()
{
    if (!isEnabled())
        return;
    const QString id = currentLocationId();
    if (QMimeData *data = askManager(manager(), static_cast<QMimeData *>(nullptr),
                                     [&](IZelDesignFileManager &m) { return m.copyPersonality(m_deviceId, id); }))
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

std::optional<QString> ZelLocationInfoWidget::acceptedCurrentLocation(const QString &action)
{
    if (!isEnabled())
        return std::nullopt;
    const QString id = currentLocationId();
    QPointer<ZelLocationInfoWidget> self(this);
    // Stops when the panel is disabled, when the user refuses at the prompt, or when the widget
    // was deleted while the question was open.
    if (confirmSolutionChange(id, action) || !self)
        return std::nullopt;
    return id;
}

void ZelLocationInfoWidget::cut()
{
    const std::optional<QString> id = acceptedCurrentLocation(tr("Removing"));
    if (!id)
        return;
    // The settings are copied before the location is disabled, so the clipboard holds them first.
    copy();
    setLocationEnabled(*id, currentItemText(), false);
}

void ZelLocationInfoWidget::paste()
{
    const std::optional<QString> accepted = acceptedCurrentLocation(tr("Replacing"));
    if (!accepted)
        return;
    const QString &id = *accepted;
    QPointer<ZelLocationInfoWidget> self(this);
    const QString name = currentItemText();
    // The clipboard is read only after the user has confirmed, so that is the data that gets
    // pasted.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    const QString undoText = tr("'%1' Pasted").arg(name);
    const config_toolkit::KvErrorInfo result = runChange([&](IZelDesignFileManager &m) {
        return m.pastePersonality(m_deviceId, ownerLocation(id), undoText, id, name, data);
    });
    if (self)
        finishChange(result, result.message());
}

} // namespace velden::base_configurator
