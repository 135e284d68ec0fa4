/*
 * Sends one device's stored KvRouteUpdate to the back end as an undoable command. applyChange and
 * routeUpdate issue the same call, and routeUpdate returns the result that callBackEnd recorded.
 * The device id and the Thrift request are converted before the call, so the lambda only captures
 * finished values by reference.
 */
#include "toolkit/design/kvrouteundocommand.h"

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/notices/kvlocation.h"

#include <QCoreApplication>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

KvRouteUndoCommand::KvRouteUndoCommand(KvDesignFileManager *manager, const QString &deviceId,
                                       std::unique_ptr<KvLocation> location, const KvRouteUpdate &update)
    : KvDesignFileUndoCommand(manager, std::move(location))
    , m_deviceId(deviceId)
    , m_update(update)
{
    setText(QCoreApplication::translate("KvRouteUndoCommand", "Routing Changed"));
}

KvRouteUndoCommand::~KvRouteUndoCommand() = default;

void KvRouteUndoCommand::applyChange()
{
    routeUpdate();
}

KvErrorInfo KvRouteUndoCommand::routeUpdate()
{
    const std::string deviceId = m_deviceId.toStdString();
    const rpc::RouteUpdate request = toThriftRouteUpdate(m_update);
    callBackEnd("routeUpdate", [&](rpc::ConfiguratorServerThriftIf &server, rpc::Response &response) {
        server.performRouteUpdate(response, deviceId, request);
    });
    // Returns whatever callBackEnd recorded through setResult for this call.
    return result();
}

} // namespace velden::config_toolkit
