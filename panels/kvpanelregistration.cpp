/*
 * Puts one maker for each panel kind into the panel registry: memory, diagram, analog route and
 * routing. Each maker builds its widget from the fields of the request it is given. Registering
 * only stores the lambdas; the widgets are created later, when the registry calls a maker.
 */
#include "panels/kvpanelregistration.h"

#include "panels/kvanaloginfowidget.h"
#include "panels/kvhwresourceswidget.h"
#include "panels/zellocationinfowidgetwithdiagram.h"
#include "panels/zelmemorycontroller.h"
#include "panels/zelroutinglocationinfowidget.h"

namespace velden::base_configurator {

void registerPanelMakers()
{
    // The memory, diagram and routing makers pass a trailing false. The analog-route maker uses
    // only the request's diagrams, manager and device id.
    KvPanelRegistry::setMaker(KvPanelKind::Memory, [](const KvPanelRequest &request) -> IKvLocationInfoWidget * {
        return new ZelMemoryController(request.categories, request.manager, request.deviceId, false);
    });
    KvPanelRegistry::setMaker(KvPanelKind::Diagram, [](const KvPanelRequest &request) -> IKvLocationInfoWidget * {
        return new ZelLocationInfoWidgetWithDiagram(request.categories, request.diagrams, request.manager,
                                                    request.deviceId, false);
    });
    KvPanelRegistry::setMaker(KvPanelKind::AnalogRoute, [](const KvPanelRequest &request) -> IKvLocationInfoWidget * {
        return new KvAnalogInfoWidget(request.diagrams, request.manager, request.deviceId);
    });
    KvPanelRegistry::setMaker(KvPanelKind::Routing, [](const KvPanelRequest &request) -> IKvLocationInfoWidget * {
        return new ZelRoutingLocationInfoWidget(request.categories, request.diagrams, request.manager,
                                                request.deviceId, false);
    });
}

} // namespace velden::base_configurator
