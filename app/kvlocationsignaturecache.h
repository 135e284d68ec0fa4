#pragma once

#include "app/kvdeviceswidget.h"

#include <QString>

#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace velden::config_toolkit {
class KvDesignFileManager;
namespace devicedb {
class KvDcDevice;
}
} // namespace velden::config_toolkit

namespace velden::base_configurator {

/// The location signatures of the open design's devices, kept between the checks that follow
/// location-change messages. A device whose listing holds the same locations as at its last
/// check, with the same device record, and whose changed locations still offer templates as
/// they did, keeps its signature; any other device gets it made anew, as
/// designLocationSignatures makes it.
class KvLocationSignatureCache
{
public:
    /// The signatures of every device of the open design; the ids changed on the device.
    KvLocationSignatures signatures(config_toolkit::KvDesignFileManager *manager, const QString &changedDevice,
                                    const std::set<QString> &changedIds);
    void clear() { m_devices.clear(); }

private:
    struct Device
    {
        const config_toolkit::devicedb::KvDcDevice *record = nullptr;
        /// The listing's ids in walk order, each after its depth.
        std::vector<QString> shape;
        /// Whether each location of a category offers templates.
        std::unordered_map<QString, bool> eligible;
        KvLocationSignature signature;
    };

    std::map<QString, Device> m_devices;
};

} // namespace velden::base_configurator
