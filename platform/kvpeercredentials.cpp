/*
 * Asks the kernel who holds the other end of a connected Unix socket, and accepts the peer only
 * when its user, and optionally its process, match this one.
 */
#include "platform/kvpeercredentials.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

namespace velden::platform {

KvPlatformResult<KvPeerCredentials> peerCredentials(int socketFd)
{
    using R = KvPlatformResult<KvPeerCredentials>;
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    // A negative descriptor is refused before getsockopt is called, because the || short-circuits,
    // and is reported as EBADF.
    if (socketFd < 0 || ::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        const int err = socketFd < 0 ? EBADF : errno;
        return R::failure(std::string("Cannot identify the peer of the local socket: ") + std::strerror(err),
                          errnoCode(err));
    }
    // A short answer or a pid of 0 means the kernel named no real peer, reported as ENOTCONN.
    if (len != sizeof(cred) || cred.pid <= 0)
        return R::failure("Cannot identify the peer of the local socket.", errnoCode(ENOTCONN));
    KvPeerCredentials peer;
    peer.pid = cred.pid;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    return peer;
}

KvPlatformStatus checkPeer(int socketFd, long long expectedPid)
{
    const auto peer = peerCredentials(socketFd);
    if (!peer)
        return KvPlatformStatus::failure(peer.errorMessage(), peer.errorCode());
    // The user is checked before the pid, so a peer of another user is reported by its uid even
    // when its pid also differs.
    if (peer.value().uid != ::geteuid())
        return KvPlatformStatus::failure("The local socket is served by another user (uid "
                                             + std::to_string(peer.value().uid) + ").",
                                         errnoCode(EPERM));
    if (expectedPid > 0 && peer.value().pid != expectedPid)
        return KvPlatformStatus::failure("The local socket is served by process " + std::to_string(peer.value().pid)
                                             + ", not by process " + std::to_string(expectedPid) + ".",
                                         errnoCode(EPERM));
    return platformSuccess();
}

} // namespace velden::platform
