/*
 * Probes processes through /proc, kill and waitpid, and starts programs with posix_spawn.
 * isProcessRunning first lets pollChild reap its own ended child, then probes with signal 0, then
 * rules out zombies. Both start functions go through one spawn helper that sets the child's
 * signals, process group and standard streams.
 */
#include "platform/kvprocess.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace velden::platform {

bool isZombie(long long pid)
{
    if (pid <= 0)
        return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in)
        return false;
    std::string line;
    std::getline(in, line);
    // "pid (comm) S ...": the name may hold spaces and parentheses, so the
    // state follows the last ')'.
    const auto close = line.rfind(')');
    // close + 2 skips the ')' and the space after it; a line too short to hold the state counts as
    // no zombie. In "12 (a) b) Z 1", rfind finds the ')' after b and the state read is 'Z'.
    if (close == std::string::npos || close + 2 >= line.size())
        return false;
    return line[close + 2] == 'Z' || line[close + 2] == 'X';
}

KvChildStatus pollChild(pid_t pid)
{
    KvChildStatus status;
    if (pid <= 0)
        return status;
    int wstatus = 0;
    pid_t rc;
    do {
        // WNOHANG never blocks: 0 means still running, pid means it ended and is now reaped, and a
        // failure other than EINTR, such as a process that is not our child, leaves NotOurChild.
        rc = ::waitpid(pid, &wstatus, WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
        status.state = KvChildStatus::State::Running;
    } else if (rc == pid) {
        if (WIFEXITED(wstatus)) {
            status.state = KvChildStatus::State::Exited;
            status.exitCode = WEXITSTATUS(wstatus);
        } else if (WIFSIGNALED(wstatus)) {
            status.state = KvChildStatus::State::Signaled;
            status.signal = WTERMSIG(wstatus);
        } else {
            status.state = KvChildStatus::State::Running;
        }
    }
    return status;
}

bool isProcessRunning(long long pid)
{
    // kill() treats 0 and negative ids as process groups; refuse them.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    const auto child = pollChild(static_cast<pid_t>(pid));
    if (child.state == KvChildStatus::State::Exited || child.state == KvChildStatus::State::Signaled)
        return false;
    // Signal 0 only tests for existence; EPERM means the process exists under another user, so it
    // still counts as running.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    return !isZombie(pid);
}

namespace {

// Starts the program; outputFd >= 0 becomes its standard output.
KvPlatformResult<pid_t> spawn(const std::vector<std::string> &argv, bool nullStdio, bool newProcessGroup,
                              int outputFd)
{
    using R = KvPlatformResult<pid_t>;
    if (argv.empty() || argv.front().empty())
        return R::failure("No program to start.", std::make_error_code(std::errc::invalid_argument));

    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    // The pointers view argv's own strings, which outlive the posix_spawn call; the list ends in
    // the null entry posix_spawn needs.
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (newProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    // A clean signal state for the child: nothing blocked, the usual
    // terminating signals at their defaults.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, flags);
    // Standard input goes to /dev/null whenever output is captured, and standard error only with
    // nullStdio, so spawnChildWithOutput keeps the parent's standard error.
    if (nullStdio || outputFd >= 0)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    else if (nullStdio)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (nullStdio)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    // posix_spawn, unlike posix_spawnp, does not search PATH, and it returns the error number
    // instead of setting errno.
    const int rc = ::posix_spawn(&pid, args.front(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return R::failure("Cannot start \"" + argv.front() + "\": " + std::strerror(rc), errnoCode(rc));
    return pid;
}

} // namespace

KvPlatformResult<pid_t> spawnChild(const std::vector<std::string> &argv, const KvSpawnOptions &options)
{
    return spawn(argv, options.nullStdio, options.newProcessGroup, -1);
}

KvPlatformResult<KvSpawnedChild> spawnChildWithOutput(const std::vector<std::string> &argv, bool newProcessGroup)
{
    using R = KvPlatformResult<KvSpawnedChild>;
    int fds[2] = {-1, -1};
    // O_CLOEXEC keeps both ends out of the child; dup2 onto descriptor 1 gives the child a copy
    // without the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        const int err = errno;
        return R::failure(std::string("Cannot create a pipe: ") + std::strerror(err), errnoCode(err));
    }
    const auto pid = spawn(argv, false, newProcessGroup, fds[1]);
    ::close(fds[1]);
    if (!pid) {
        ::close(fds[0]);
        return R::failure(pid.errorMessage(), pid.errorCode());
    }
    KvSpawnedChild child;
    child.pid = pid.value();
    child.outputFd = fds[0];
    return child;
}

} // namespace velden::platform
