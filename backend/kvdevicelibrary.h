#pragma once

#include "backend/kvdevicemodel.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velden::config_hw::server {

/// The device-support libraries the server was started with and the device
/// models they hold: "<library folder>/devicemodels/<MPN>.xml", where the
/// library folder is the entry itself or, for a description file such as
/// "devicesupport.xml", the folder that holds it.
class KvDeviceLibrary
{
public:
    explicit KvDeviceLibrary(std::vector<std::string> libraryPaths);

    /// The library entries exactly as given (they are published in the lock file).
    const std::vector<std::string> &paths() const { return m_paths; }

    /// The model of the part number from the first library that has one; loaded once.
    velden::config_toolkit::KvResultOrError<KvDeviceModel::Ptr> modelFor(const std::string &mpn) const;

private:
    std::vector<std::string> m_paths;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, KvDeviceModel::Ptr> m_models;
};

} // namespace velden::config_hw::server
