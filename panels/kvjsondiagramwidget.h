#pragma once

#include "panels/kvdiagramwidget.h"
#include "panels/kvjsondiagram.h"

#include <QPointer>

namespace velden::base_configurator {

/// The diagram widget of the back end's JSON shape diagrams.
class KvJsonDiagramWidget : public KvDiagramWidget
{
public:
    /// The message of a load without shape data (also when the manager has gone).
    static const char *const kNoShapeData;

    explicit KvJsonDiagramWidget(QWidget *parent = nullptr);
    ~KvJsonDiagramWidget() override;

    bool selectLocation(const QString &locationId) override;
    /// Builds the scene with the lock annotations of every location of the device. Painting
    /// stays off until the next updateHiddenShapes, except when the load fails: the message
    /// is returned, the previous picture stays and painting is on again.
    QString loadDiagram(const QString &resourceId, const QString &diagramType,
                        config_toolkit::IZelDesignFileManager *manager, const QString &deviceId) override;
    /// Applies hidden shapes, texts, tooltips and styles; without shape data every shape is
    /// shown and texts and styles stay. Painting is on again afterwards.
    void updateHiddenShapes(KvLocationInfoModel *model, const QString &resourceId) override;
    QString applyPendingUpdate(KvLocationInfoModel *model, const QString &resourceId) override;
    QStringList itemTexts(QGraphicsItem *item) override;
    QStringList itemLocations(QGraphicsItem *item) override;

    const KvJsonDiagram &currentDiagram() const { return diagram; }

private:
    KvJsonDiagram diagram;
    QPointer<config_toolkit::IZelDesignFileManager> manager;
    QString deviceId;
    QString diagramType;
    /// The last load found no shape data: its refresh does not ask again (one error box).
    bool m_loadFailed = false;
};

} // namespace velden::base_configurator
