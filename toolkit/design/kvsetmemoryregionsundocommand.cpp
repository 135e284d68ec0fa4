/*
 * Stores a device's full list of memory regions and sends it to the back end in one
 * updateMemoryRegions call each time the change is applied. setMemoryRegions does the work and
 * returns the command's result; applyChange drops that result.
 */
#include "toolkit/design/kvsetmemoryregionsundocommand.h"

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/notices/kvlocation.h"

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

KvSetMemoryRegionsUndoCommand::KvSetMemoryRegionsUndoCommand(KvDesignFileManager *manager, const QString &deviceId,
                                                             std::unique_ptr<KvLocation> location,
                                                             QList<ZelMemoryRegion> regions)
    : KvDesignFileUndoCommand(manager, std::move(location))
    , m_deviceId(deviceId)
    , m_regions(std::move(regions))
{
}

KvSetMemoryRegionsUndoCommand::~KvSetMemoryRegionsUndoCommand() = default;

void KvSetMemoryRegionsUndoCommand::applyChange()
{
    setMemoryRegions();
}

KvErrorInfo KvSetMemoryRegionsUndoCommand::setMemoryRegions()
{
    // The device id goes out as UTF-8 and each region goes through toRpc before the back end is
    // called, so the lambda only forwards them.
    const std::string deviceId = m_deviceId.toStdString();
    const std::vector<rpc::MemoryRegion> regions = memoryRegionsToRpc(m_regions);
    callBackEnd("setMemoryRegions", [&](rpc::ConfiguratorServerThriftIf &server, rpc::Response &response) {
        server.updateMemoryRegions(response, deviceId, regions);
    });
    return result();
}

} // namespace velden::config_toolkit
