/*
 * Sets a batch of string parameter values on one location in a single setParameters call. The
 * location request is rebuilt from the stored device id, location id and display text each time
 * the change is applied.
 */
#include "toolkit/design/kvsetparametersundocommand.h"

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/notices/kvlocation.h"

#include <QCoreApplication>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

KvSetParametersUndoCommand::KvSetParametersUndoCommand(KvDesignFileManager *manager, const QString &deviceId,
                                                       std::unique_ptr<KvLocation> location,
                                                       const QString &locationId, const QString &displayText,
                                                       std::map<std::string, std::string> values)
    : KvDesignFileUndoCommand(manager, std::move(location))
    , m_deviceId(deviceId)
    , m_locationId(locationId)
    , m_displayText(displayText)
    , m_values(std::move(values))
{
    // The undo text names the location by its display text, so "Clock 0" gives "'Clock 0'
    // Parameters Set".
    setText(QCoreApplication::translate("KvSetParametersUndoCommand", "'%1' Parameters Set").arg(displayText));
}

KvSetParametersUndoCommand::~KvSetParametersUndoCommand() = default;

void KvSetParametersUndoCommand::applyChange()
{
    applySetParameters();
}

void KvSetParametersUndoCommand::applySetParameters()
{
    // The location is requested anew on every apply, and the map goes out with all its entries in
    // sorted key order.
    const rpc::LocationInfo location = requestLocation(m_deviceId, m_locationId, m_displayText);
    callBackEnd("applySetParameters", [&](rpc::ConfiguratorServerThriftIf &server, rpc::Response &response) {
        server.setParameters(response, location, m_values);
    });
}

} // namespace velden::config_toolkit
