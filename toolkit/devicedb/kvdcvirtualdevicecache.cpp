/*
 * Keeps one virtual-data device per part id, built from the first device seen with that id.
 */
#include "toolkit/devicedb/kvdcvirtualdevicecache.h"

#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"

namespace velden::config_toolkit::devicedb {

KvDcVirtualDeviceCache::KvDcVirtualDeviceCache() = default;
KvDcVirtualDeviceCache::~KvDcVirtualDeviceCache() = default;

KvDcDeviceWithVirtualData *KvDcVirtualDeviceCache::deviceWithVirtualData(const KvDcDevice &device)
{
    auto found = devices.find(device.getId());
    if (found == devices.end())
        found = devices.emplace(device.getId(), device.withVirtualData({})).first;
    return found->second.get();
}

} // namespace velden::config_toolkit::devicedb
