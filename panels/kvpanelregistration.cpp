#include "panels/kvpanelregistration.h"

#include "panels/kvhwresourceswidget.h"
#include "panels/zellocationinfowidgetwithdiagram.h"

namespace velden::base_configurator {

void registerPanelMakers()
{
    KvPanelRegistry::setMaker(KvPanelKind::Diagram, [](const KvPanelRequest &request) -> IKvLocationInfoWidget * {
        return new ZelLocationInfoWidgetWithDiagram(request.categories, request.diagrams, request.manager,
                                                    request.deviceId, false);
    });
}

} // namespace velden::base_configurator
