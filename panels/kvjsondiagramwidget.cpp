/*
 * Shows one JSON shape diagram from the back end in a graphics view and keeps it up to date.
 * loadDiagram stores the manager, device and diagram type, asks for the shape data and the diagram
 * JSON, and builds the scene with the device's lock annotations while painting is off.
 * updateHiddenShapes asks for the shape data again and passes its hidden shapes, texts, tooltips
 * and shape-to-style map to the diagram's applyState, then turns painting back on. m_loadFailed
 * links the two calls, and askManager turns a missing manager or a thrown query into an empty
 * answer.
 */
#include "panels/kvjsondiagramwidget.h"

#include "panels/kvanalogview.h"
#include "panels/kvdiagramscenebuilder.h"
#include "panels/kvpanelmanagercall.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvdiagramdata.h"

#include <QGraphicsItem>

#include <memory>

namespace velden::base_configurator {

using config_toolkit::IZelDesignFileManager;
using config_toolkit::KvDiagramJson;
using config_toolkit::KvDiagramShapeData;

// Returned by loadDiagram when askManager yields a null pointer, whether the query failed or the
// manager pointer has been cleared.
const char *const KvJsonDiagramWidget::kNoShapeData = "could not retrieve diagram shape data";

// The diagram starts from two empty texts, so it stays null until the first successful load
// replaces it.
KvJsonDiagramWidget::KvJsonDiagramWidget(QWidget *parent)
    : KvDiagramWidget(parent)
    , diagram(true, QByteArray(), QByteArray())
{
}

KvJsonDiagramWidget::~KvJsonDiagramWidget() = default;

bool KvJsonDiagramWidget::selectLocation(const QString &locationId)
{
    return KvJsonDiagram::selectLocation(this, locationId);
}

QString KvJsonDiagramWidget::loadDiagram(const QString &resourceId, const QString &newDiagramType,
                                         IZelDesignFileManager *newManager, const QString &newDeviceId)
{
    manager = newManager;
    deviceId = newDeviceId;
    diagramType = newDiagramType;
    // Painting stays off after a successful load; only updateHiddenShapes, or the failure branch
    // below, turns it back on.
    setUpdatesEnabled(false);
    // The shape data first: when the back end fails, that one query shows its error, and the
    // texts (answered from the same cached reply otherwise) are not asked for again.
    const std::shared_ptr<KvDiagramShapeData> shapeData =
        askManager(manager.data(), std::shared_ptr<KvDiagramShapeData>(), [&](IZelDesignFileManager &m) {
            return m.getDiagramShapeData(deviceId, resourceId, diagramType, false);
        });
    // Remembered so that the next updateHiddenShapes does not repeat the failing query and report
    // its error again.
    m_loadFailed = !shapeData;
    if (!shapeData) {
        setUpdatesEnabled(true);
        return QString::fromLatin1(kNoShapeData);
    }
    // A failed query falls back to an empty KvDiagramJson, which gives a null diagram instead of
    // an exception.
    const KvDiagramJson json = askManager(manager.data(), KvDiagramJson(), [&](IZelDesignFileManager &m) {
        return m.getDiagramJSON(deviceId, resourceId, diagramType, false);
    });
    const KvLocationAnnotations annotations = deviceLockAnnotations(manager.data(), deviceId);
    // Replaces the whole diagram, including its parsed documents and style table, before the scene
    // is rebuilt from it.
    diagram = KvJsonDiagram(true, json.jsonShapes, json.jsonMotifs);
    buildDiagramScene(diagram, scene(), annotations, shapeData->parameterMap);
    return {};
}

void KvJsonDiagramWidget::updateHiddenShapes(KvLocationInfoModel *model, const QString &resourceId)
{
    setUpdatesEnabled(false);
    std::shared_ptr<KvDiagramShapeData> shapeData;
    // std::exchange reads and clears the flag in one step: the refresh right after a failed load
    // skips the query, and later refreshes ask again.
    if (!std::exchange(m_loadFailed, false)) {
        shapeData = askManager(manager.data(), shapeData, [&](IZelDesignFileManager &m) {
            return m.getDiagramShapeData(deviceId, resourceId, diagramType, false);
        });
    }
    if (shapeData) {
        qCDebug(lcLocal).noquote() << QStringLiteral("shape hiding: query for hidden shapes in %1/%2 returned %3")
                                          .arg(diagramType, resourceId)
                                          .arg(shapeData->hiddenShapes.size());
        diagram.applyState(this, shapeData->hiddenShapes, shapeData->textMap, shapeData->tooltipMap, model,
                           shapeData->shapeMap);
    } else {
        qCDebug(lcLocal).noquote()
            << QStringLiteral("shape hiding: query for hidden shapes in %1/%2 failed").arg(diagramType, resourceId);
        // With empty inputs every shape is shown and no text, tooltip or style is replaced,
        // because unknown ids change nothing.
        diagram.applyState(this, {}, {}, {}, model, {});
    }
    setUpdatesEnabled(true);
}

QString KvJsonDiagramWidget::applyPendingUpdate(KvLocationInfoModel *model, const QString &resourceId)
{
    // The flag is cleared before the update, so one pending update runs once; no message is ever
    // returned.
    if (updatePending) {
        updatePending = false;
        updateHiddenShapes(model, resourceId);
    }
    return {};
}

QStringList KvJsonDiagramWidget::itemTexts(QGraphicsItem *item)
{
    return KvJsonDiagram::itemTexts(item);
}

QStringList KvJsonDiagramWidget::itemLocations(QGraphicsItem *item)
{
    // A null item gives an empty list instead of being dereferenced.
    return item ? item->data(KvDiagramRole::Id).toStringList() : QStringList();
}

} // namespace velden::base_configurator
