/*
 * Runs a dialog that shows an analog editor diagram beside a filterable tree of nets, and switches
 * between modes in which one route can be picked and then edited. The constructor builds its parts
 * in a fixed order: diagram and maps, net tree, actions, layout, stored settings. Only then does
 * it join the tree's and scene's selection signals to the dialog's handlers, build the scene and
 * load routes. The mode value drives which edit actions show, whether the scene is in edit mode
 * and which nets are hidden. Window geometry and splitter sizes persist in the settings group
 * "KvEditorDialog" and are checked before restoring.
 */
#include "panels/kveditordialog.h"

#include "panels/kvanalogview.h"
#include "panels/kveditorgraphicsview.h"
#include "panels/kveditorjsondiagram.h"
#include "panels/kvlocationinfomodel.h"
#include "panels/kvpanelmanagercall.h"
#include "panels/zeldisabledcheckboxitemdelegate.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvfilterbox.h"
#include "toolkit/core/kvplainmessagebox.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/kvzoomutils.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvdiagramdata.h"

#include <QAction>
#include <QDataStream>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QSettings>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace velden::base_configurator {

using config_toolkit::fixedThemeIcon;
using config_toolkit::IZelDesignFileManager;
using config_toolkit::KvErrorInfo;

namespace {

// Each icon is built once, on the first call, and the same object is returned on every later call;
// fixedThemeIcon gets a theme name and a second name.
const QIcon &zoomInIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-zoom-in"), QStringLiteral("zoomin"));
    return icon;
}

const QIcon &zoomOutIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-zoom-out"), QStringLiteral("zoomout"));
    return icon;
}

const QIcon &zoomToFitIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-zoom-to-fit"), QStringLiteral("zoomtofit"));
    return icon;
}

const QIcon &collapseAllIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-collapse-all"), QStringLiteral("collapseall"));
    return icon;
}

const QIcon &expandAllIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-expand-all"), QStringLiteral("expandall"));
    return icon;
}

const QIcon &acceptIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-accept"), QStringLiteral("accept"));
    return icon;
}

// Callers pass no parent; adding the bar to a layout reparents it to the layout's widget.
QToolBar *smallToolBar(QWidget *parent)
{
    auto *bar = new QToolBar(parent);
    bar->setIconSize(QSize(16, 16));
    return bar;
}

// A stored splitter state that names exactly as many sizes as the splitter has widgets.
bool fitsSplitter(const QByteArray &state, const QSplitter &splitter)
{
    // Reads the head of a QSplitter::saveState array: a marker, a version, then the list of sizes.
    // The editor splitter holds two widgets, so a stored state listing three sizes fails and the
    // default split stays.
    QDataStream stream(state);
    stream.setVersion(QDataStream::Qt_5_0);
    qint32 marker = 0;
    qint32 version = 0;
    QList<int> sizes;
    stream >> marker >> version >> sizes;
    return stream.status() == QDataStream::Ok && sizes.size() == splitter.count();
}

// A stored window geometry that can be read whole: Qt applies a cut one as a window of
// almost no size.
bool isWholeGeometry(const QByteArray &geometry)
{
    // Reads the fields in the order QWidget::saveGeometry writes them; most are read only to reach
    // the later ones. An empty or short array, as on a first run, leaves the stream in
    // ReadPastEnd, so the check fails and the window keeps its default size.
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    qint32 screenWidth = 0;
    QRect restored;
    stream >> magic >> major >> minor >> frame >> normal >> screen >> maximized >> fullScreen >> screenWidth
        >> restored;
    // A QRect is valid only with positive width and height, so a zero-sized saved frame is also
    // refused.
    return stream.status() == QDataStream::Ok && magic == 0x1D9D0CB && normal.isValid() && restored.isValid();
}

} // namespace

// Throws on a null manager; openRouteEditorDialog catches this and reports failure. The order
// matters: initLayout needs the actions, view and tree, and it calls changeMode, which reads the
// maps built in createDiagram. restoreSettings needs the splitter from initLayout.
KvEditorDialog::KvEditorDialog(IZelDesignFileManager *fileManager, const QString &device,
                               const KvErrorInfo &routingStatus, const QString &diagram, QWidget *parent)
    : QDialog(parent)
    , diagramName(diagram)
{
    if (!fileManager)
        throw std::invalid_argument("null backend ");
    manager = fileManager;
    deviceId = device;
    createDiagram();
    createNetTree();
    initActions();
    initLayout(routingStatus);
    restoreSettings();
    connect(netTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KvEditorDialog::handleTreeSelectionChanged);
    connect(editorView->editorScene(), &QGraphicsScene::selectionChanged, this,
            &KvEditorDialog::handleDiagramSelectionChanged);
    connect(netTree, &QTreeWidget::itemChanged, this, &KvEditorDialog::treeWidgetItemChanged);
    connect(netTree, &QTreeWidget::itemExpanded, this, &KvEditorDialog::itemExpanded);
    connect(netTree, &QTreeWidget::itemCollapsed, this, &KvEditorDialog::itemCollapsed);
    // Removes itself after the first paint of the view; see eventFilter.
    editorView->installEventFilter(this);
    editorDiagram->buildScene();
    reloadRoutes(false);
}

// Settings are saved first, while the splitter still exists. Disconnecting keeps signals raised
// while child widgets are torn down from reaching this object's slots.
KvEditorDialog::~KvEditorDialog()
{
    saveSettings();
    // The scene goes with the view, after this object's own members.
    if (editorView)
        editorView->editorScene()->disconnect(this);
    if (netTree) {
        netTree->disconnect(this);
        netTree->selectionModel()->disconnect(this);
    }
    deleteRemovedTreeItems();
}

// The view comes first because the diagram draws into its scene. Both maps are owned here, and the
// diagram keeps a raw pointer to the element map, so the map must outlive it. A diagram that fails
// to load only shows an error; the dialog still opens, with an empty scene.
void KvEditorDialog::createDiagram()
{
    editorView = new KvEditorGraphicsView(this);
    switchMap = std::make_unique<KvEditorElementMap>();
    netMap = std::make_unique<KvEditorNetMap>();
    // A device the catalog does not know leaves every location without a category.
    const KvLocationInfoModel::LocationsByCategory grouped = askManager(
        manager.data(), KvLocationInfoModel::LocationsByCategory(), [this](IZelDesignFileManager &m) {
            return groupLocationsByCategory(&m, m.deviceCatalog(), m.device(deviceId));
        });
    locationModel = new KvLocationInfoModel(manager.data(), deviceId, grouped, this);
    const config_toolkit::KvDiagramJson json =
        askManager(manager.data(), config_toolkit::KvDiagramJson(), [this](IZelDesignFileManager &m) {
            return m.getDiagramJSON(deviceId, QString(), diagramName, true);
        });
    editorDiagram = std::make_unique<KvEditorJsonDiagram>(switchMap.get(), editorView->editorScene(), json.jsonShapes,
                                                          json.jsonMotifs);
    if (editorDiagram->isNull()) {
        config_toolkit::showPlainMessage(this, QMessageBox::Critical,
                                         tr("Failed to load analog editor diagram. %1").arg(editorDiagram->errorString()));
    }
}

// Two columns: net names and a lock state. Selection is a single whole row. Every change of the
// filter text rebuilds the tree through syncNetTree.
void KvEditorDialog::createNetTree()
{
    netTree = new QTreeWidget(this);
    netTree->setItemDelegate(new ZelDisabledCheckboxItemDelegate(netTree));
    netTree->setColumnCount(2);
    netTree->setHeaderLabels({tr("Nets"), tr("Locked")});
    netTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    netTree->setSelectionMode(QAbstractItemView::SingleSelection);
    netTree->header()->setDefaultAlignment(Qt::AlignLeft);
    netTree->header()->setStretchLastSection(true);
    netTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    filterBox = new config_toolkit::KvFilterBox(this);
    connect(filterBox, &config_toolkit::KvFilterBox::filterTextChanged, this, [this](const QString &) {
        syncNetTree();
    });
}

// Every action is owned by the dialog. The zoom actions act on the editor view. Finish edit
// returns to the RouteSelected mode rather than to NoRoute.
void KvEditorDialog::initActions()
{
    const auto make = [this](const QString &text, const QIcon &icon, const QString &toolTip) {
        auto *action = new QAction(icon, text, this);
        action->setToolTip(toolTip);
        return action;
    };
    zoomInAction = make(QString(), zoomInIcon(), tr("Zoom in to make the diagram bigger."));
    connect(zoomInAction, &QAction::triggered, this, [this] { config_toolkit::zoomutils::zoomViewIn(editorView); });
    zoomOutAction = make(QString(), zoomOutIcon(), tr("Zoom out to make the diagram smaller."));
    connect(zoomOutAction, &QAction::triggered, this, [this] { config_toolkit::zoomutils::zoomViewOut(editorView); });
    zoomToFitAction = make(QString(), zoomToFitIcon(), tr("Zoom to fit the diagram into the current view."));
    connect(zoomToFitAction, &QAction::triggered, this, [this] { fitDiagramToView(); });
    collapseAllAction = make(QString(), collapseAllIcon(), tr("Collapse all nodes"));
    connect(collapseAllAction, &QAction::triggered, this, [this] { netTree->collapseAll(); });
    expandAllAction = make(QString(), expandAllIcon(), tr("Expand all nodes"));
    connect(expandAllAction, &QAction::triggered, this, [this] { netTree->expandAll(); });
    editRouteAction = make(tr("Edit Route"), config_toolkit::editIcon(), tr("Edit the selected route"));
    connect(editRouteAction, &QAction::triggered, this, [this] { editSelectedRoute(); });
    finishEditAction = make(tr("Finish edit"), acceptIcon(), tr("Stop editing the route."));
    connect(finishEditAction, &QAction::triggered, this, [this] { changeMode(RouteSelected); });
}

// Bars are built with no parent and are reparented when added to a layout. The splitter gets
// exactly two widgets, view then net panel, which is the count fitsSplitter checks stored states
// against.
void KvEditorDialog::initLayout(const KvErrorInfo &routingStatus)
{
    QToolBar *netBar = smallToolBar(nullptr);
    netBar->addWidget(filterBox);
    netBar->addAction(collapseAllAction);
    netBar->addAction(expandAllAction);
    netBar->addSeparator();

    netPanel = new QWidget(this);
    auto *netLayout = new QVBoxLayout(netPanel);
    netLayout->setSpacing(0);
    netLayout->setContentsMargins(0, 0, 0, 0);
    netLayout->addWidget(netBar);
    netLayout->addWidget(netTree);
    netLayout->addLayout(createSwitchLegend());

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(editorView);
    splitter->addWidget(netPanel);

    QToolBar *viewBar = smallToolBar(nullptr);
    viewBar->addAction(zoomInAction);
    viewBar->addAction(zoomOutAction);
    viewBar->addAction(zoomToFitAction);

    editToolBar = smallToolBar(nullptr);
    editToolBar->addSeparator();
    editToolBar->addAction(editRouteAction);
    editToolBar->addAction(finishEditAction);
    editToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Must follow the creation of editToolBar, since changeEditActions shows or hides it.
    changeMode(NoRoute);

    auto *topRow = new QWidget(this);
    auto *topLayout = new QHBoxLayout(topRow);
    topLayout->setSpacing(0);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(viewBar);
    topLayout->addWidget(editToolBar);
    topLayout->addStretch();
    topRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    warningBar = KvAnalogView::createRoutingWarningBar();
    // The bar shows only when the routing status has a nonzero code.
    warningBar->setVisible(routingStatus.code() != 0);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(topRow);
    layout->addWidget(warningBar);
    layout->addWidget(splitter);
}

// The title spans both columns of row 0. Column 1 stretches, so icons stay packed to the left and
// the texts take the rest of the width.
QGridLayout *KvEditorDialog::createSwitchLegend()
{
    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 100);
    grid->setHorizontalSpacing(6);
    grid->setContentsMargins(6, 6, 6, 6);
    auto *title = new QLabel(tr("Switch Legend"));
    QFont font = title->font();
    font.setUnderline(true);
    title->setFont(font);
    grid->addWidget(title, 0, 0, 1, 2);
    addLegendRow(grid, QStringLiteral(":/images/switch_open"), tr("Open"));
    addLegendRow(grid, QStringLiteral(":/images/switch_open_edit"), tr("Open (edit mode)"));
    addLegendRow(grid, QStringLiteral(":/images/switch_unlocked"), tr("Closed and unlocked"));
    addLegendRow(grid, QStringLiteral(":/images/switch_unlocked_selected"), tr("Closed and unlocked (selected)"));
    addLegendRow(grid, QStringLiteral(":/images/switch_locked"), tr("Closed and locked"));
    addLegendRow(grid, QStringLiteral(":/images/switch_locked_selected"), tr("Closed and locked (selected)"));
    addLegendRow(grid, QStringLiteral(":/images/switch_locked_uneditable"),
                 tr("Closed and locked (by a different net)"));
    return grid;
}

// Resources are loaded before a label refers to them by path in rich text. rowCount gives the next
// free row: after the title it is 1, so the first legend row goes to row 1, the next to row 2.
void KvEditorDialog::addLegendRow(QGridLayout *layout, const QString &imagePath, const QString &text)
{
    config_toolkit::ensureToolkitResources();
    const int row = layout->rowCount();
    layout->addWidget(new QLabel(QStringLiteral("<img src=\"%1\">").arg(imagePath)), row, 0);
    layout->addWidget(new QLabel(text), row, 1);
}

// Mode value 1 shows only Edit Route and value 2 shows only Finish edit. Any other value, such as
// the start mode, hides the whole edit bar. Edit Route is enabled only while hasRouteToEdit finds
// something.
void KvEditorDialog::changeEditActions(int state)
{
    editRouteAction->setVisible(state == 1);
    finishEditAction->setVisible(state == 2);
    editToolBar->setVisible(state == 1 || state == 2);
    editRouteAction->setEnabled(hasRouteToEdit());
}

// Editing with a current net puts the scene in edit mode, hides every net whose name differs from
// the first current net, and marks the elements that net's members name. In any other case,
// including editing with no current net, the scene leaves edit mode and every net is shown again.
// The tree and diagram are then resynced to the new flags.
void KvEditorDialog::changeMode(int newMode)
{
    mode = newMode;
    changeEditActions(mode);
    KvEditorGraphicsScene *scene = editorView->editorScene();
    const QList<KvEditorNetPtr> current = netMap->currentNets();
    if (mode == EditingRoute && !current.isEmpty()) {
        scene->editMode = 1;
        const KvEditorNetPtr edited = current.first();
        for (const KvEditorNetPtr &net : std::as_const(*netMap)) {
            if (net->name != edited->name)
                net->hidden = true;
        }
        for (const auto &member : edited->members)
            switchMap->element(member.first)->inSelectedNet = true;
    } else {
        scene->editMode = 0;
        for (const KvEditorNetPtr &net : std::as_const(*netMap))
            net->hidden = false;
    }
    syncNetTree();
    refreshDiagramState();
}

// True when any net is current or any member of any net is selected. The null check covers calls
// made before createDiagram has built the map.
bool KvEditorDialog::hasRouteToEdit() const
{
    if (!netMap)
        return false;
    for (const KvEditorNetPtr &net : std::as_const(*netMap)) {
        if (net->current)
            return true;
        for (const auto &member : net->members) {
            if (member.second->selected)
                return true;
        }
    }
    return false;
}

// One current net is edited at once. Several current nets make the user pick one by display name.
// With none, the net of a member selected in the tree is used, and nothing happens if no member is
// selected.
void KvEditorDialog::editSelectedRoute()
{
    const QList<KvEditorNetPtr> current = netMap->currentNets();
    if (current.size() == 1) {
        changeMode(EditingRoute);
        return;
    }
    QString chosen;
    if (current.size() > 1) {
        // Keys are sorted and unique, so the list is alphabetical, and two nets sharing a display
        // name collapse to the one inserted last.
        QMap<QString, QString> byDisplayName;
        for (const KvEditorNetPtr &net : current)
            byDisplayName.insert(net->displayName, net->name);
        bool ok = false;
        const QPointer<KvEditorDialog> self(this);
        const QString item = QInputDialog::getItem(this, tr("Choose route to edit"), tr("Route:"),
                                                   byDisplayName.keys(), 0, false, &ok);
        // The modal input dialog runs an event loop in which this dialog may be deleted, so the
        // pointer is checked before any member is touched.
        if (!self || !ok || item.isEmpty())
            return;
        chosen = byDisplayName.value(item);
    } else {
        // The net of the member picked in the tree; the last such net in key order.
        for (const KvEditorNetPtr &net : std::as_const(*netMap)) {
            for (const auto &member : net->members) {
                if (member.second->selected) {
                    chosen = net->name;
                    break;
                }
            }
        }
        if (chosen.isEmpty())
            return;
    }
    // The flag stays raised across the clears, which can emit the selection-changed signals
    // connected in the constructor.
    selectionSyncGuard = true;
    editorDiagram->clearSelection();
    netTree->clearSelection();
    netMap->clearNetFlags();
    selectionSyncGuard = false;
    // Clearing every net flag and then setting only the chosen one makes it the sole current net,
    // so changeMode edits it.
    currentNetName = chosen;
    netMap->setCurrentNetFlag(currentNetName);
    changeMode(EditingRoute);
}

void KvEditorDialog::fitDiagramToView()
{
    editorView->fitInView(editorView->editorScene()->sceneRect(), Qt::KeepAspectRatio);
}

// One-shot: the first paint of the view fits the diagram once the view has its real size, and the
// filter is then removed. Returning false lets every event, the paint included, proceed as usual.
bool KvEditorDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editorView && event->type() == QEvent::Paint) {
        fitDiagramToView();
        watched->removeEventFilter(this);
    }
    return false;
}

// Each stored value is restored only if it passes its check, so a cut or foreign value leaves the
// defaults in place.
void KvEditorDialog::restoreSettings()
{
    const auto store = config_toolkit::KvAppSettings::nativeStore();
    store->beginGroup(QStringLiteral("KvEditorDialog"));
    const QByteArray geometry = store->value(QStringLiteral("geometry")).toByteArray();
    if (isWholeGeometry(geometry))
        restoreGeometry(geometry);
    const QByteArray state = store->value(QStringLiteral("splitter")).toByteArray();
    if (!state.isEmpty() && fitsSplitter(state, *splitter))
        splitter->restoreState(state);
    store->endGroup();
}

void KvEditorDialog::saveSettings()
{
    const auto store = config_toolkit::KvAppSettings::nativeStore();
    store->beginGroup(QStringLiteral("KvEditorDialog"));
    store->setValue(QStringLiteral("geometry"), saveGeometry());
    store->setValue(QStringLiteral("splitter"), splitter->saveState());
    store->endGroup();
}

// Returns false only for a null manager or a constructor that throws, with a log line in the
// second case; any finished run returns true, whatever the dialog's result. CustomizeWindowHint
// keeps only the listed title bar hints.
bool openRouteEditorDialog(IZelDesignFileManager *manager, const QString &deviceId, const KvErrorInfo &routingStatus,
                           const QString &diagramName, QWidget *parent, const std::function<void()> &dataChanged)
{
    if (!manager)
        return false;
    std::unique_ptr<KvEditorDialog> dialog;
    try {
        dialog = std::make_unique<KvEditorDialog>(manager, deviceId, routingStatus, diagramName, parent);
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "The Analog Route Editor could not be opened:" << e.what();
        return false;
    }
    dialog->setWindowTitle(KvEditorDialog::tr("Analog Route Editor"));
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint
                           | Qt::WindowCloseButtonHint);
    // The dialog is the connection's context, so the callback is dropped with the dialog.
    if (dataChanged)
        QObject::connect(dialog.get(), &KvEditorDialog::analogDataChanged, dialog.get(), dataChanged);
    const QPointer<KvEditorDialog> alive(dialog.get());
    dialog->exec();
    // A parent that went during the run took the dialog with it.
    if (!alive)
        (void)dialog.release();
    return true;
}

} // namespace velden::base_configurator
