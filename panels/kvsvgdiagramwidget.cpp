/*
 * Connects the SVG diagram widget to a design file manager. loadDiagram stores the manager, device
 * id and diagram type, fetches the device's SVG documents and builds the scene from them.
 * applyPendingUpdate fetches again only when an update is pending, and hands the fetched list to
 * the diagram's update, which may keep the current diagram. After every build or update the stored
 * visibility of unconnected items is applied again, because the scene's items may have been
 * replaced.
 */
#include "panels/kvsvgdiagramwidget.h"

#include "panels/kvpanelmanagercall.h"
#include "toolkit/design/izeldesignfilemanager.h"

#include <QGraphicsItem>

namespace velden::base_configurator {

using config_toolkit::IZelDesignFileManager;

KvSvgDiagramWidget::KvSvgDiagramWidget(QWidget *parent)
    : KvDiagramWidget(parent)
    , svgDiagram(std::vector<std::string>())
{
}

KvSvgDiagramWidget::~KvSvgDiagramWidget() = default;

bool KvSvgDiagramWidget::selectLocation(const QString &locationId)
{
    return KvSvgDiagram::selectLocation(this, locationId);
}

std::vector<std::string> KvSvgDiagramWidget::fetch(IZelDesignFileManager *from) const
{
    return askManager(from, std::vector<std::string>(), [&](IZelDesignFileManager &m) {
        // m_svgRequestFlag goes with every request, so a change made through setSvgRequestFlag
        // alters what the next fetch returns.
        return m.getDiagramSvg(deviceId, true, m_svgRequestFlag, std::string());
    });
}

QString KvSvgDiagramWidget::loadDiagram(const QString &, const QString &newDiagramType,
                                        IZelDesignFileManager *newManager, const QString &newDeviceId)
{
    manager = newManager;
    deviceId = newDeviceId;
    diagramType = newDiagramType;
    // A fresh load clears any pending update, because the documents just fetched are already
    // current.
    updatePending = false;
    // A new KvSvgDiagram replaces the old one as a whole, and rebuildScene frees the renderers of
    // the previous build.
    svgDiagram = KvSvgDiagram(fetch(newManager));
    svgDiagram.rebuildScene(scene());
    KvSvgDiagram::setUnconnectedItemsVisible(scene(), m_unconnectedItemsVisible);
    return svgDiagram.message();
}

QString KvSvgDiagramWidget::applyPendingUpdate(KvLocationInfoModel *, const QString &)
{
    if (updatePending) {
        updatePending = false;
        // A manager that has gone answers nothing new: the diagram stays as it is.
        if (manager)
            svgDiagram.update(scene(), fetch(manager.data()));
        KvSvgDiagram::setUnconnectedItemsVisible(scene(), m_unconnectedItemsVisible);
    }
    return svgDiagram.message();
}

QStringList KvSvgDiagramWidget::itemTexts(QGraphicsItem *item)
{
    return KvSvgDiagram::itemTexts(item);
}

QStringList KvSvgDiagramWidget::itemLocations(QGraphicsItem *item)
{
    // Reads the Locations role directly. Nodes that link to no location, and other items, give an
    // empty list.
    return item ? item->data(KvSvgDiagramRole::Locations).toStringList() : QStringList();
}

void KvSvgDiagramWidget::setUnconnectedItemsVisible(bool visible)
{
    m_unconnectedItemsVisible = visible;
    KvSvgDiagram::setUnconnectedItemsVisible(scene(), visible);
}

QString KvSvgDiagramWidget::setSvgRequestFlag(bool flag)
{
    m_svgRequestFlag = flag;
    // Marks the diagram stale so that the call below fetches with the new flag at once; the call
    // passes no model and no resource id.
    updatePending = true;
    return applyPendingUpdate(nullptr, QString());
}

} // namespace velden::base_configurator
