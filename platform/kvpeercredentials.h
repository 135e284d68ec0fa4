#pragma once

#include "platform/kvplatformresult.h"

#include <sys/types.h>

namespace velden::platform {

/// Who is at the other end of a connected Unix domain socket (SO_PEERCRED).
struct KvPeerCredentials
{
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

/// The credentials of the peer of the connected socket descriptor.
KvPlatformResult<KvPeerCredentials> peerCredentials(int socketFd);

/// Accepts the peer only when it runs as the effective user of this process
/// and, when expectedPid > 0, is that process.
KvPlatformStatus checkPeer(int socketFd, long long expectedPid);

} // namespace velden::platform
