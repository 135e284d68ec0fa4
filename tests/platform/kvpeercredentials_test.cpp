/*
 * Checks peerCredentials and checkPeer on Unix stream sockets. A socketpair inside this process
 * shows the reported pid and user, and how checkPeer matches a named pid. A forked child running
 * as another user shows that even a matching pid is refused when the user differs. A closed
 * descriptor and a pipe are expected to fail rather than yield credentials.
 */
#include "platform/kvpeercredentials.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velden::platform;

TEST(KvPeerCredentials, IdentifiesPeerAndChecksIt)
{
    // Both ends of a socketpair belong to this process, so the credentials read from either end
    // name our own pid and effective uid.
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

    // -1 and a pipe end have no peer credentials, so both calls fail.
    EXPECT_FALSE(checkPeer(-1, 0).ok());
    int notSocket[2];
    ASSERT_EQ(::pipe(notSocket), 0);
    EXPECT_FALSE(peerCredentials(notSocket[0]).ok());
    ::close(notSocket[0]);
    ::close(notSocket[1]);
}

// Only root can switch the child to another user, so the test is skipped for everyone else.
TEST(KvPeerCredentials, RefusesAPeerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can start a peer of another user here";
    const uid_t nobody = 65534;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder and the socket are opened to all users (0777), so the child can still reach and
    // connect after dropping to uid 65534.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QByteArray path = QFile::encodeName(QDir(dir.path()).filePath(QStringLiteral("s")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must keep room for a terminating zero, which the zero-initialised address already
    // holds.
    ASSERT_LT(std::size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here on: the parent may have threads.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            ::_exit(3);
        char byte;
        // Stays connected until the parent has looked at it.
        while (::read(fd, &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    // A child that could not connect must not leave the test waiting.
    pollfd ready{listener, POLLIN, 0};
    // Waits up to 30 seconds for a connection. If none comes, peer stays -1 and the test still
    // reaches waitpid.
    const int peer = ::poll(&ready, 1, 30000) == 1 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    EXPECT_GE(peer, 0);
    if (peer >= 0) {
        const auto credentials = peerCredentials(peer);
        ASSERT_TRUE(credentials.ok()) << credentials.errorMessage();
        EXPECT_EQ(credentials.value().uid, nobody);
        EXPECT_EQ(credentials.value().pid, child);
        // The right process, but not ours.
        for (const long long expectedPid : {0LL, static_cast<long long>(child)}) {
            const auto result = checkPeer(peer, expectedPid);
            EXPECT_FALSE(result.ok());
            EXPECT_NE(result.errorMessage().find("another user"), std::string::npos) << result.errorMessage();
        }
        ::close(peer);
    }
    // Closing the accepted socket ends the child's read loop, so waitpid returns. An exit status
    // of 0 means the child both switched user and connected.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(listener);
}
