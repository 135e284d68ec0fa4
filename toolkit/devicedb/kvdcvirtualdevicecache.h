#pragma once

#include <QString>

#include <map>
#include <memory>

namespace velden::config_toolkit::devicedb {

class KvDcDevice;
class KvDcDeviceWithVirtualData;

/// One device with (empty) virtual data per part id, made on first request and owned
/// by the cache.
class KvDcVirtualDeviceCache
{
public:
    KvDcVirtualDeviceCache();
    KvDcVirtualDeviceCache(const KvDcVirtualDeviceCache &) = delete;
    KvDcVirtualDeviceCache &operator=(const KvDcVirtualDeviceCache &) = delete;
    ~KvDcVirtualDeviceCache();

    /// The cached device of the part id; a later device with the same id gets the
    /// first one's copy.
    KvDcDeviceWithVirtualData *deviceWithVirtualData(const KvDcDevice &device);

private:
    std::map<QString, std::unique_ptr<KvDcDeviceWithVirtualData>> devices;
};

} // namespace velden::config_toolkit::devicedb
