#pragma once

#include "panels/kveditorelementmap.h"
#include "panels/kveditornet.h"
#include "panels/kvjsondiagram.h"
#include "toolkit/design/kvroutedata.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QGraphicsItem;
class QGridLayout;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace velden::config_toolkit {
struct KvDiagramShapeData;
class IZelDesignFileManager;
class KvErrorInfo;
class KvFilterBox;
} // namespace velden::config_toolkit

namespace velden::base_configurator {

class KvEditorGraphicsView;
class KvEditorJsonDiagram;
class KvLocationInfoModel;

/// The "Analog Route Editor": a device's analog routing diagram beside its nets, with
/// zoom and net tool bars, the switch legend, a warning bar for incomplete routing data
/// and the modes in which a route is taken up for editing. Window geometry and splitter
/// position live in the native settings store, group "KvEditorDialog".
class KvEditorDialog : public QDialog
{
    Q_OBJECT
public:
    enum EditorMode { NoRoute = 0, RouteSelected = 1, EditingRoute = 2 };

    /// Throws std::invalid_argument("null backend ") for a null manager, before any widget
    /// is made; openers test first (openRouteEditorDialog).
    KvEditorDialog(config_toolkit::IZelDesignFileManager *manager, const QString &deviceId,
                   const config_toolkit::KvErrorInfo &routingStatus, const QString &diagramName,
                   QWidget *parent = nullptr);
    ~KvEditorDialog() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    /// A new grid: the underlined title "Switch Legend" and one row per switch look.
    static QGridLayout *createSwitchLegend();
    /// Appends a row of the image (16x16) and the text.
    static void addLegendRow(QGridLayout *layout, const QString &imagePath, const QString &text);

    /// Stores the mode and shows its actions; EditingRoute puts the scene in edit mode with
    /// only the first current net shown, any other mode leaves edit mode.
    void changeMode(int newMode);
    /// 1: Edit Route shown; 2: Finish edit shown; otherwise neither and no edit tool bar.
    void changeEditActions(int state);
    /// Edit Route: the one current net, a net chosen among several, or the net holding the
    /// member picked in the tree; nothing when no net can be found.
    void editSelectedRoute();
    /// Fits the whole scene into the view.
    void fitDiagramToView();

    int editorMode() const { return mode; }
    KvEditorGraphicsView *view() const { return editorView; }
    KvEditorJsonDiagram *diagram() const { return editorDiagram.get(); }
    KvEditorElementMap *elements() const { return switchMap.get(); }
    KvEditorNetMap *nets() const { return netMap.get(); }
    QTreeWidget *tree() const { return netTree; }
    QSplitter *viewSplitter() const { return splitter; }
    QWidget *routingWarningBar() const { return warningBar; }
    QToolBar *editBar() const { return editToolBar; }
    QAction *zoomIn() const { return zoomInAction; }
    QAction *zoomOut() const { return zoomOutAction; }
    QAction *zoomToFit() const { return zoomToFitAction; }
    QAction *editRoute() const { return editRouteAction; }
    QAction *finishEdit() const { return finishEditAction; }
    QString currentNet() const { return currentNetName; }
    /// The routes as last taken over, sorted by id and filtered.
    const std::vector<config_toolkit::KvRouteInfo> &loadedRoutes() const { return routes; }
    KvLocationInfoModel *locations() const { return locationModel; }
    /// Tree items taken out by a rebuild and not yet deleted.
    qsizetype pendingTreeItems() const { return removedTreeItems.size(); }

    /// Fetches the routes, rebuilds the nets and the tree and draws the diagram's state.
    void reloadRoutes(bool keepCurrent);
    /// Sends the net's locked switches as the route's update, then reloads.
    void commitRoute(const QString &netName);
    /// The label of a terminal: its location's display name and the terminal's last name
    /// piece, else the terminal itself.
    QString terminalDisplayName(const QString &terminal);

signals:
    void analogDataChanged();

private slots:
    void handleDiagramSelectionChanged();
    void handleTreeSelectionChanged();
    void itemCollapsed(QTreeWidgetItem *item);
    void itemExpanded(QTreeWidgetItem *item);
    void treeWidgetItemChanged(QTreeWidgetItem *item, int column);

private:
    void createDiagram();
    void createNetTree();
    void rebuildNetMap(bool keepCurrent);
    void markRouteElement(const QString &name, bool locked);
    /// Puts the net items back in key order with fresh member items.
    void rebuildNetTree();
    void selectNetsAtDiagramItem(const QList<QGraphicsItem *> &selected);
    /// In edit mode: a clicked switch joins the current net locked, or leaves it.
    void toggleEditedSwitch(const QList<QGraphicsItem *> &selected);
    /// After a refused update: no locks, then the route's locks as last loaded.
    void restoreRouteLocks(const config_toolkit::KvRouteUpdate &update);
    /// The manager's updateRoute; false without a manager or when it throws.
    bool sendRouteUpdate(const config_toolkit::KvRouteUpdate &update, bool reportErrors);
    void deleteRemovedTreeItems();
    void initActions();
    void initLayout(const config_toolkit::KvErrorInfo &routingStatus);
    void restoreSettings();
    void saveSettings();
    /// Hides the members and nets the filter text does not match.
    void applyNetFilter();
    /// Shows the nets' and members' flags in the tree; freshItems: every item was just put
    /// into the tree, shown, unselected and collapsed.
    void syncNetTree(bool freshItems = false);
    /// Takes the diagram's state over from the back end and draws it.
    void refreshDiagramState();
    /// Whether Edit Route can find a net to edit.
    bool hasRouteToEdit() const;
    void setNetExpanded(QTreeWidgetItem *item, bool expanded);

    /// The tree's items as rebuildNetTree put them in, grouped as syncNetTree finds them:
    /// member items by their text, net items by their name, letter case aside.
    struct NetTreeIndex
    {
        QHash<QString, int> memberGroups;
        QHash<QString, int> netGroups;
        int groupCount = 0;
        /// Each item with its group.
        std::vector<std::pair<int, QTreeWidgetItem *>> items;

        void clear();
        void addMember(const QString &text, QTreeWidgetItem *item);
        void addNet(const QString &name, QTreeWidgetItem *item);
    };

    QTreeWidget *netTree = nullptr;
    NetTreeIndex netTreeIndex;
    QList<QTreeWidgetItem *> removedTreeItems;
    QPointer<config_toolkit::IZelDesignFileManager> manager;
    QString deviceId;
    KvEditorGraphicsView *editorView = nullptr;
    std::unique_ptr<KvEditorElementMap> switchMap;
    std::unique_ptr<KvEditorNetMap> netMap;
    QString currentNetName;
    std::unique_ptr<KvEditorJsonDiagram> editorDiagram;
    QAction *zoomInAction = nullptr;
    QAction *zoomOutAction = nullptr;
    QAction *zoomToFitAction = nullptr;
    config_toolkit::KvFilterBox *filterBox = nullptr;
    QSplitter *splitter = nullptr;
    QWidget *netPanel = nullptr;
    QAction *collapseAllAction = nullptr;
    QAction *expandAllAction = nullptr;
    QToolBar *editToolBar = nullptr;
    QWidget *warningBar = nullptr;
    QAction *editRouteAction = nullptr;
    QAction *finishEditAction = nullptr;
    bool selectionSyncGuard = false;
    bool lastRouteUpdateOk = true;
    std::vector<config_toolkit::KvRouteInfo> routes;
    /// The diagram state whose shape styles are drawn (held, as it never changes).
    std::shared_ptr<const config_toolkit::KvDiagramShapeData> shapeMap;
    QString diagramName;
    KvLocationInfoModel *locationModel = nullptr;
    int mode = NoRoute;
};

/// Opens the route editor modally over the parent as the panels do: title "Analog Route
/// Editor", maximise and close buttons only, dataChanged called on each of its
/// analogDataChanged. Without a manager, or when the editor cannot be made, nothing opens
/// and false is returned.
bool openRouteEditorDialog(config_toolkit::IZelDesignFileManager *manager, const QString &deviceId,
                           const config_toolkit::KvErrorInfo &routingStatus, const QString &diagramName,
                           QWidget *parent, const std::function<void()> &dataChanged);

} // namespace velden::base_configurator
