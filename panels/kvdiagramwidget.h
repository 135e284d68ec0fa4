#pragma once

#include "panels/kvgraphicsview.h"

#include <QString>
#include <QStringList>

class QGraphicsItem;

namespace velden::config_toolkit {
class IZelDesignFileManager;
} // namespace velden::config_toolkit

namespace velden::base_configurator {

class KvLocationInfoModel;

/// A view that fetches one diagram of one resource through the design-file manager, draws
/// it, refreshes its state after changes of the design without rebuilding it, and maps
/// between its items and locations.
class KvDiagramWidget : public KvGraphicsView
{
public:
    explicit KvDiagramWidget(QWidget *parent = nullptr);
    ~KvDiagramWidget() override;

    /// Makes sure one item of the location is selected and in view; false when none is.
    virtual bool selectLocation(const QString &locationId) = 0;
    /// Fetches and draws the diagram; empty on success, otherwise a message for the user.
    virtual QString loadDiagram(const QString &resourceId, const QString &diagramType,
                                config_toolkit::IZelDesignFileManager *manager, const QString &deviceId) = 0;
    /// Refreshes the drawn diagram's state; the model decides which shapes wear their error look.
    virtual void updateHiddenShapes(KvLocationInfoModel *model, const QString &resourceId);
    /// Refreshes only while an update is pending; a message for the user, or empty.
    virtual QString applyPendingUpdate(KvLocationInfoModel *model, const QString &resourceId) = 0;
    /// The item's search texts.
    virtual QStringList itemTexts(QGraphicsItem *item) = 0;
    /// The item's location ids.
    virtual QStringList itemLocations(QGraphicsItem *item) = 0;

    void setUpdatePending(bool pending) { updatePending = pending; }
    bool isUpdatePending() const { return updatePending; }

protected:
    bool updatePending = true;
};

} // namespace velden::base_configurator
