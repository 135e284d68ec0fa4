#include "platform/kvpeercredentials.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using namespace velden::platform;

TEST(KvPeerCredentials, IdentifiesPeerAndChecksIt)
{
    int fds[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);

    const auto peer = peerCredentials(fds[0]);
    ASSERT_TRUE(peer.ok()) << peer.errorMessage();
    EXPECT_EQ(peer.value().pid, ::getpid());
    EXPECT_EQ(peer.value().uid, ::geteuid());

    struct Case { long long expectedPid; bool ok; const char *why; };
    const Case cases[] = {
        {::getpid(), true, ""},
        {0, true, ""}, // no process named: the user alone is checked
        {::getpid() + 1, false, "not by process"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expectedPid);
        const auto result = checkPeer(fds[0], c.expectedPid);
        EXPECT_EQ(result.ok(), c.ok);
        if (!c.ok) {
            EXPECT_NE(result.errorMessage().find(c.why), std::string::npos) << result.errorMessage();
        }
    }
    ::close(fds[0]);
    ::close(fds[1]);

    EXPECT_FALSE(checkPeer(-1, 0).ok());
    int notSocket[2];
    ASSERT_EQ(::pipe(notSocket), 0);
    EXPECT_FALSE(peerCredentials(notSocket[0]).ok());
    ::close(notSocket[0]);
    ::close(notSocket[1]);
}
