/*
 * Assembles the analog routing view and gathers what its diagram needs from the design-file
 * manager. The constructor stacks the zoom tool bar (ending in "Edit Routes"), the hidden routing
 * warning bar and the graphics view with no spacing or margins. setDiagram turns painting off,
 * stores the diagram, shows the warning for any non-zero status and rebuilds the scene with lock
 * annotations; updateDiagram applies per-shape state and turns painting back on, so it has to
 * follow setDiagram. The free functions walk the device's location tree and query the manager
 * through askManager, each with a fallback value.
 */
#include "panels/kvanalogview.h"

#include "panels/kvgraphicsview.h"
#include "panels/kvpanelmanagercall.h"
#include "toolkit/core/kvellipsislabel.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/kvzoomutils.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/design/kvroutedata.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace velden::base_configurator {

using config_toolkit::IZelDesignFileManager;
using config_toolkit::KvErrorInfo;
using config_toolkit::KvLocationInfo;

namespace {

// Keys of the lock-reason map: the enabled kind is checked first, so a location with reasons of
// both kinds is shown as locked enabled.
constexpr int kLockedEnabled = 1;
constexpr int kLockedDisabled = 2;

// A kind that is present but has an empty list counts as absent, so it produces no fragment.
bool hasReasons(const std::map<int, QStringList> &reasons, int kind)
{
    const auto it = reasons.find(kind);
    return it != reasons.end() && !it->second.isEmpty();
}

// The reasons come from the back end: escaped, so that they cannot bring markup or
// pictures of their own into the tooltip.
QString lockFragment(const std::map<int, QStringList> &reasons)
{
    // Built once per process; %1 takes the escaped, joined reasons. An empty return tells
    // collectLockAnnotations to leave the location out.
    static const QString lockedEnabled =
        QStringLiteral("<p><img src=':/images/locked_enabled'> Locked Enabled: %1</p>");
    static const QString lockedDisabled =
        QStringLiteral("<p><img src=':/images/locked_disabled'> Locked Disabled: %1</p>");
    if (hasReasons(reasons, kLockedEnabled))
        return lockedEnabled.arg(config_toolkit::joinLockReasons(reasons).toHtmlEscaped());
    if (hasReasons(reasons, kLockedDisabled))
        return lockedDisabled.arg(config_toolkit::joinLockReasons(reasons).toHtmlEscaped());
    return {};
}

} // namespace

// The diagram starts empty and is replaced by setDiagram; the constructor builds no scene.
KvAnalogView::KvAnalogView(QWidget *parent)
    : QWidget(parent)
    , diagram(false, QByteArray(), QByteArray())
{
    // The action is parented to this view; its checked flag is dropped and the click is forwarded
    // as editRoutes for the owner to handle.
    editRoutesAction = createEditRoutesAction(this);
    connect(editRoutesAction, &QAction::triggered, this, [this](bool) { emit editRoutes(); });
    // Created without a parent; adding it to the layout below reparents it to this view.
    view = new KvGraphicsView;
    zoomToolBar = config_toolkit::zoomutils::createZoomToolBar(this, view);
    // The separator and the action come after the zoom controls, so "Edit Routes" is always last
    // on the bar.
    zoomToolBar->addSeparator();
    zoomToolBar->addAction(editRoutesAction);
    warningBar = createRoutingWarningBar();
    auto *layout = new QVBoxLayout(this);
    // Zero spacing and margins keep both bars flush against the diagram.
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(zoomToolBar);
    layout->addWidget(warningBar);
    layout->addWidget(view);
}

KvAnalogView::~KvAnalogView() = default;

void KvAnalogView::setDiagram(IZelDesignFileManager *manager, const QString &deviceId, KvJsonDiagram newDiagram,
                              const KvErrorInfo &status)
{
    // Painting is deliberately left off here; only updateDiagram turns it back on, so a setDiagram
    // with no following updateDiagram leaves the view unpainted.
    setUpdatesEnabled(false);
    diagram = std::move(newDiagram);
    // Code 0 is success; any other code shows the warning bar.
    warningBar->setVisible(status.code() != 0);
    // The member is used because newDiagram has been moved from. The empty selectable set marks no
    // shape by id; component groups with resources can still become selectable in the scene
    // builder.
    buildDiagramScene(diagram, view->scene(), deviceLockAnnotations(manager, deviceId), KvSelectableShapes());
}

void KvAnalogView::updateDiagram(const std::unordered_map<QString, QString> &texts,
                                 const std::unordered_map<QString, QString> &tooltips,
                                 const std::unordered_map<QString, QString> &shapeStyles,
                                 std::set<QString> hiddenShapes, const KvErrorInfo &status)
{
    setUpdatesEnabled(false);
    warningBar->setVisible(status.code() != 0);
    diagram.applyState(view, hiddenShapes, texts, tooltips, nullptr, shapeStyles);
    setUpdatesEnabled(true);
}

QAction *KvAnalogView::createEditRoutesAction(QObject *parent)
{
    auto *action = new QAction(tr("Edit Routes"), parent);
    action->setIcon(config_toolkit::editIcon());
    action->setStatusTip(tr("Open the Analog Route Editor."));
    return action;
}

QToolBar *KvAnalogView::createRoutingWarningBar()
{
    // Parentless: the caller's layout or tool bar takes ownership.
    auto *bar = new QToolBar;
    auto *icon = new QLabel;
    icon->setPixmap(config_toolkit::warningIcon().pixmap(16, 16, QIcon::Normal, QIcon::Off));
    bar->addWidget(icon);
    bar->addWidget(new config_toolkit::KvEllipsisLabel(
        tr("The routing data cannot be properly calculated. Only locked route data is being displayed.")));
    // Hidden until a status with a non-zero code arrives.
    bar->setVisible(false);
    return bar;
}

// Depth first, one manager query per location. Because emplace is used, a duplicate id keeps the
// fragment of the first location seen.
void collectLockAnnotations(KvLocationAnnotations &annotations, const std::vector<KvLocationInfo> &locations,
                            IZelDesignFileManager *manager, const QString &deviceId)
{
    for (const KvLocationInfo &location : locations) {
        const std::map<int, QStringList> reasons =
            askManager(manager, std::map<int, QStringList>(),
                       [&](IZelDesignFileManager &m) { return m.getLockReason(deviceId, location.id()); });
        const QString fragment = lockFragment(reasons);
        if (!fragment.isEmpty())
            annotations.emplace(location.id(), fragment);
        // Children are visited even when their parent is not locked.
        collectLockAnnotations(annotations, location.children(), manager, deviceId);
    }
}

KvLocationAnnotations deviceLockAnnotations(IZelDesignFileManager *manager, const QString &deviceId)
{
    KvLocationAnnotations annotations;
    // An empty fallback list leaves the annotations empty.
    const std::vector<KvLocationInfo> locations =
        askManager(manager, std::vector<KvLocationInfo>(),
                   [&](IZelDesignFileManager &m) { return m.getAvailableLocations(deviceId); });
    collectLockAnnotations(annotations, locations, manager, deviceId);
    return annotations;
}

KvErrorInfo askRouteDataStatus(IZelDesignFileManager *manager, const QString &deviceId)
{
    // The fallback already carries an error, so an unanswered query reads as a failure, never as
    // success; only the error part is returned.
    config_toolkit::KvRouteData unread;
    // The view's translation context is used because a free function has no tr of its own.
    unread.error = config_toolkit::makeErrorInfo(KvAnalogView::tr("The routing data could not be read."));
    return askManager(manager, std::move(unread), [&](IZelDesignFileManager &m) { return m.getRouteData(deviceId); })
        .error;
}

} // namespace velden::base_configurator
