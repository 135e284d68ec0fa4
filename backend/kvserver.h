#pragma once

#include "backend/kvserveroptions.h"

#include "rpc/kvprotocollimits.h"

namespace velden::config_hw::server {

/// One run of the server for one design.
///
/// Claims the design's lock file, loads (or creates) the design, listens on a
/// socket in the per-user runtime folder, publishes the lock, and serves one
/// session per connection until no client has been connected for the idle
/// time, or until SIGTERM, SIGINT or SIGHUP. On the way out it removes its
/// socket and its lock file (when the lock is still its own).
///
/// Exit codes: 0 normal end, 1 other failure, 2 bad command line or design,
/// 3 the design is already served (or a server for it is starting), 4 the lock
/// file names another host.
class KvServer
{
public:
    explicit KvServer(KvServerOptions options);

    int run();

    /// What one client may send in one call; every connection reads through the
    /// limited protocol with these limits.
    static velden::config_hw::rpcapi::KvProtocolLimits requestLimits();

private:
    KvServerOptions m_options;
};

} // namespace velden::config_hw::server
