#pragma once

#include "panels/kvdiagramscenebuilder.h"
#include "panels/kvjsondiagram.h"

#include <QHash> // std::hash of QString
#include <QString>
#include <QWidget>

#include <set>
#include <unordered_map>
#include <vector>

class QAction;
class QToolBar;

namespace velden::config_toolkit {
class IZelDesignFileManager;
class KvErrorInfo;
class KvLocationInfo;
} // namespace velden::config_toolkit

namespace velden::base_configurator {

class KvGraphicsView;

/// The analog routing diagram of a device: a zoom tool bar with the "Edit Routes" action,
/// a warning bar for a routing status that is not success, and the diagram, whose locked
/// locations carry a lock annotation in their tooltips. Its owner supplies the diagram and
/// reacts to editRoutes.
class KvAnalogView : public QWidget
{
    Q_OBJECT
public:
    explicit KvAnalogView(QWidget *parent = nullptr);
    ~KvAnalogView() override;

    /// Installs the diagram and builds its scene with the lock annotations of the device's
    /// locations; painting stays off until the next updateDiagram. A null manager gives no
    /// annotations.
    void setDiagram(config_toolkit::IZelDesignFileManager *manager, const QString &deviceId, KvJsonDiagram diagram,
                    const config_toolkit::KvErrorInfo &status);
    /// Applies hidden shapes, texts, tooltips and styles to the drawn diagram and paints again.
    void updateDiagram(const std::unordered_map<QString, QString> &texts,
                       const std::unordered_map<QString, QString> &tooltips,
                       const std::unordered_map<QString, QString> &shapeStyles, std::set<QString> hiddenShapes,
                       const config_toolkit::KvErrorInfo &status);

    /// The "Edit Routes" action with the edit icon; the caller connects it.
    static QAction *createEditRoutesAction(QObject *parent);
    /// A hidden tool bar without a parent: the warning icon and the elided routing warning.
    static QToolBar *createRoutingWarningBar();

    QAction *routesAction() const { return editRoutesAction; }
    QToolBar *zoomBar() const { return zoomToolBar; }
    QToolBar *routingWarningBar() const { return warningBar; }
    KvGraphicsView *graphicsView() const { return view; }
    const KvJsonDiagram &currentDiagram() const { return diagram; }

signals:
    void editRoutes();

private:
    QAction *editRoutesAction = nullptr;
    QToolBar *zoomToolBar = nullptr;
    QToolBar *warningBar = nullptr;
    KvJsonDiagram diagram;
    KvGraphicsView *view = nullptr;
};

/// Adds the lock fragment of every locked location of the list and of all its descendants
/// (depth first) under its id; an id already in the map keeps its fragment. A location is
/// locked enabled with reasons of kind 1, else locked disabled with reasons of kind 2; the
/// reasons are escaped, so only our own pictures reach the tooltips.
void collectLockAnnotations(KvLocationAnnotations &annotations,
                            const std::vector<config_toolkit::KvLocationInfo> &locations,
                            config_toolkit::IZelDesignFileManager *manager, const QString &deviceId);

/// The device's locations with their lock annotations, asked of the manager (none when it is
/// null or a query throws).
KvLocationAnnotations deviceLockAnnotations(config_toolkit::IZelDesignFileManager *manager,
                                            const QString &deviceId);

/// The status of the device's route data, the routes dropped; a failure when there is no
/// manager or the query throws.
config_toolkit::KvErrorInfo askRouteDataStatus(config_toolkit::IZelDesignFileManager *manager,
                                               const QString &deviceId);

} // namespace velden::base_configurator
