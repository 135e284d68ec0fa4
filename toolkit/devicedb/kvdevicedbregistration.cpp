/*
 * Gives the design layer a catalog factory that builds a KvDcCatalog over the given libraries, and
 * a cores function that asks the device for its cores.
 */
#include "toolkit/devicedb/kvdevicedbregistration.h"

#include "toolkit/design/kvdevicecores.h"
#include "toolkit/devicedb/kvdccatalog.h"
#include "toolkit/devicedb/kvdcdevice.h"

#include <memory>

namespace velden::config_toolkit::devicedb {

void registerDeviceDatabase()
{
    setDeviceCatalogFactory([](const KvDeviceLibraries &libraries) -> std::unique_ptr<IKvDcCatalog> {
        return std::make_unique<KvDcCatalog>(libraries);
    });
    setDeviceCoresFunction([](KvDcDevice &device) { return device.getCores(); });
}

} // namespace velden::config_toolkit::devicedb
