#pragma once

#include <QString>

#include <set>
#include <string>
#include <utility>

namespace velden::config_toolkit {

/// The changes reported for one device: changed location ids, changed parameters
/// (location id, parameter id) and the device id in UTF-8.
struct KvDeviceChanges
{
    std::set<QString> changedLocations;
    std::set<std::pair<QString, QString>> changedParameters;
    std::string deviceId;
};

} // namespace velden::config_toolkit
