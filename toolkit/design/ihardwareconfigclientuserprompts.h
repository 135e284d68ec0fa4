#pragma once

#include <string>

namespace velden::config_hw::client {

/// The questions the back-end client may ask while it opens a connection.
class IHardwareConfigClientUserPrompts
{
public:
    /// Whether another host's lock (its host and user as the lock file names
    /// them) may be deleted.
    virtual bool confirmDeleteLock(const std::string &hostName, const std::string &userName) = 0;
    virtual ~IHardwareConfigClientUserPrompts() = default;
};

} // namespace velden::config_hw::client
