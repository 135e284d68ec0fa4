/*
 * Exercises the process helpers against real children started from /bin/sh and /bin/sleep. It
 * covers liveness of special and foreign ids, exit codes and signals through pollChild, zombie
 * detection, refusal of missing programs, and capture of a child's standard output. pollChild
 * collects a finished child, so polling the same id again reports NotOurChild, and the tests
 * depend on that order. The host and user name helpers are checked in the same file.
 */
#include "platform/kvhostinfo.h"
#include "platform/kvprocess.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

using namespace velden::platform;

namespace {

// Waits (bounded) until the condition holds; the bound only stops a broken test.
bool eventually(const std::function<bool()> &condition)
{
    // Polls every 5 ms for up to 20 seconds, then checks once more, so a condition that turns true
    // right at the deadline still counts.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        if (condition())
            return true;
        QThread::msleep(5);
    }
    return condition();
}

} // namespace

TEST(KvProcess, LivenessOfSpecialAndForeignIds)
{
    struct Case { long long pid; bool running; };
    // To kill(), 0, -1 and negative ids mean process groups or all processes rather than one
    // process, so they must count as not running.
    const Case cases[] = {
        {static_cast<long long>(::getpid()), true},
        {1, true}, // exists; may belong to another user (EPERM counts as running)
        {0, false},
        {-1, false},
        {-static_cast<long long>(::getpid()), false},
        {4194305, false}, // above the kernel's pid limit
        {(1LL << 40), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(isProcessRunning(c.pid), c.running);
    }
}

TEST(KvProcess, ReportsExitCodeSignalAndNotOurChild)
{
    const auto exits = spawnChild({"/bin/sh", "-c", "exit 7"});
    ASSERT_TRUE(exits.ok()) << exits.errorMessage();
    KvChildStatus status;
    ASSERT_TRUE(eventually([&] {
        status = pollChild(exits.value());
        return status.state != KvChildStatus::State::Running;
    }));
    EXPECT_EQ(status.state, KvChildStatus::State::Exited);
    EXPECT_EQ(status.exitCode, 7);
    // The poll above has already collected the exit status, so the id no longer names a child of
    // ours.
    EXPECT_EQ(pollChild(exits.value()).state, KvChildStatus::State::NotOurChild);

    const auto sleeper = spawnChild({"/bin/sleep", "30"});
    ASSERT_TRUE(sleeper.ok());
    EXPECT_TRUE(isProcessRunning(sleeper.value()));
    EXPECT_EQ(pollChild(sleeper.value()).state, KvChildStatus::State::Running);
    EXPECT_EQ(::getpgid(sleeper.value()), sleeper.value()); // leads its own group
    // The sleeper is killed directly; pollChild must then report Signaled with the signal number
    // instead of an exit code.
    ASSERT_EQ(::kill(sleeper.value(), SIGKILL), 0);
    ASSERT_TRUE(eventually([&] {
        status = pollChild(sleeper.value());
        return status.state != KvChildStatus::State::Running;
    }));
    EXPECT_EQ(status.state, KvChildStatus::State::Signaled);
    EXPECT_EQ(status.signal, SIGKILL);

    // pid 1 exists but is never a child of this process.
    EXPECT_EQ(pollChild(1).state, KvChildStatus::State::NotOurChild);
}

TEST(KvProcess, ZombieCountsAsDeadAndIsReaped)
{
    const auto child = spawnChild({"/bin/sh", "-c", "exit 0"});
    ASSERT_TRUE(child.ok());
    // Not reaped yet: the kernel keeps it as a zombie, which kill(pid, 0) still accepts.
    ASSERT_TRUE(eventually([&] { return isZombie(child.value()); }));
    EXPECT_EQ(::kill(child.value(), 0), 0);
    // isProcessRunning treats the zombie as dead and, as the next checks expect, collects it: it
    // is no longer a zombie, and pollChild no longer knows it.
    EXPECT_FALSE(isProcessRunning(child.value()));
    EXPECT_FALSE(isZombie(child.value()));
    EXPECT_EQ(pollChild(child.value()).state, KvChildStatus::State::NotOurChild);
}

TEST(KvProcess, SpawnRefusesMissingProgram)
{
    // An empty argument list and an empty program name are refused. A program path that does not
    // exist reports ENOENT as the error code.
    EXPECT_FALSE(spawnChild({}).ok());
    EXPECT_FALSE(spawnChild({""}).ok());
    const auto missing = spawnChild({"/nonexistent/program"});
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.errorCode(), std::error_code(ENOENT, std::system_category()));
}

TEST(KvHostInfo, NamesAndHostComparison)
{
    // userName is expected to fall back to the numeric uid when the passwd database has no entry.
    EXPECT_FALSE(hostName().empty());
    const struct passwd *pw = ::getpwuid(::geteuid());
    EXPECT_EQ(userName(), pw ? std::string(pw->pw_name) : std::to_string(::geteuid()));

    struct Case { const char *a; const char *b; bool same; };
    // Host names compare without regard to case, but as whole names: a short name does not equal
    // its dotted long form.
    const Case cases[] = {
        {"build-01", "BUILD-01", true},
        {"Host", "host", true},
        {"host", "host.local", false},
        {"", "", true},
        {"a", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sameHostName(c.a, c.b), c.same);
    }
}

TEST(KvProcess, CapturesStandardOutput)
{
    const auto child = spawnChildWithOutput({"/bin/sh", "-c", "printf 'a=1\\nb=2\\n'; exit 4"});
    ASSERT_TRUE(child.ok()) << child.errorMessage();
    std::string output;
    char buffer[256];
    // Reads until read returns end of file or an error, appending exactly the bytes each call
    // delivered.
    for (;;) {
        const ssize_t n = ::read(child.value().outputFd, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(child.value().outputFd);
    EXPECT_EQ(output, "a=1\nb=2\n");
    // The output is drained before polling, so the child never blocks on a full pipe while the
    // test waits for it to exit.
    KvChildStatus status;
    ASSERT_TRUE(eventually([&] {
        status = pollChild(child.value().pid);
        return status.state != KvChildStatus::State::Running;
    }));
    EXPECT_EQ(status.exitCode, 4);

    EXPECT_FALSE(spawnChildWithOutput({"/nonexistent/tool"}).ok());
}
