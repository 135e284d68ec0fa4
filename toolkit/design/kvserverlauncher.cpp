/*
 * Starts the configurator server as a child process and joins it over a local socket. launchServer
 * either adopts a server that startServer began earlier or spawns a new one. It then polls the
 * child and the lock file until a lock that is not stale appears, the child ends, or the budget
 * runs out. FolderChangeWait shortens those waits by watching the lock's folder through inotify.
 * connectToRunningServer checks the lock's host and library paths. connectToServer retries the
 * socket until it opens, checks the peer process, and sends initialize under a receive timeout.
 * Spawned pids are kept in a list guarded by a mutex, which reapLaunchedServers prunes at each
 * entry point.
 */
#include "toolkit/design/kvserverlauncher.h"

#include "platform/kvexecutablesearch.h"
#include "platform/kvlocalendpoint.h"
#include "platform/kvpeercredentials.h"
#include "platform/kvprocess.h"
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "rpc/kvlimitedbinaryprotocol.h"
#include "rpc/kvprotocolfactory.h"
#include "toolkit/design/kvhardwareconfigclienthooks.h"
#include "toolkit/design/kvserverlocator.h"
#include "toolkit/design/kvserverlockfile.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace velden::config_hw::client {

namespace fs = std::filesystem;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TSocket;
using apache::thrift::transport::TTransportException;
using Clock = std::chrono::steady_clock;

namespace {

// Without change notification the lock file is looked at this often; with it, the
// look also catches a server that ended without writing one.
constexpr int kLockPollMs = 10;
constexpr int kWatchedLockPollMs = 50;
// How long the lock is reread after a launch ends with code 3, waiting for the other server's
// lock.
constexpr int kRaceLockBudgetMs = 60000;

// Guards g_launched, which spawnServer, forgetLaunched and reapLaunchedServers may reach from
// different threads.
std::mutex g_launchedMutex;
// Pids this process spawned and has not yet seen end; reapLaunchedServers drops those that have
// ended.
std::vector<pid_t> g_launched;

void rememberLaunched(pid_t pid)
{
    std::lock_guard<std::mutex> lock(g_launchedMutex);
    g_launched.push_back(pid);
}

void forgetLaunched(pid_t pid)
{
    std::lock_guard<std::mutex> lock(g_launchedMutex);
    // Erase-remove drops every copy of the pid, and does nothing if the pid is absent.
    g_launched.erase(std::remove(g_launched.begin(), g_launched.end(), pid), g_launched.end());
}

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped so a passed deadline gives 0; for example, a deadline 30 ms ago gives 0, so poll and
    // sleep return at once.
    return left > 0 ? static_cast<int>(left) : 0;
}

/// Closes an inotify descriptor without waiting for it: the kernel's release of an
/// inotify instance waits out a grace period, often several milliseconds.
void closeInBackground(int fd)
{
    try {
        // The detached thread takes over the descriptor. If no thread can be started, the close
        // happens here and blocks.
        std::thread([fd] { ::close(fd); }).detach();
        return;
    } catch (const std::system_error &) {
    }
    ::close(fd);
}

} // namespace

// Waits for an entry of a folder to be created, written or renamed into it (inotify);
// where the folder cannot be watched, a wait only sleeps its timeout.
class FolderChangeWait
{
public:
    explicit FolderChangeWait(const fs::path &folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // A lock path with no directory part has an empty parent, so the current directory is
        // watched; for example, "x.lock" watches ".".
        if (m_fd >= 0
            && ::inotify_add_watch(m_fd, folder.empty() ? "." : folder.c_str(),
                                   IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE)
                   < 0) {
            // With no watch, m_fd is -1 and wait falls back to plain sleeping.
            closeInBackground(m_fd);
            m_fd = -1;
        }
    }
    ~FolderChangeWait()
    {
        if (m_fd >= 0)
            closeInBackground(m_fd);
    }
    FolderChangeWait(const FolderChangeWait &) = delete;
    FolderChangeWait &operator=(const FolderChangeWait &) = delete;

    /// Returns after a change or the poll interval, whichever comes first, never after the deadline.
    void wait(Clock::time_point deadline)
    {
        // Worked case: watched, with 20 ms to the deadline, gives min(50, 20) = 20 ms.
        const int timeoutMs = std::min(m_fd >= 0 ? kWatchedLockPollMs : kLockPollMs, msLeft(deadline));
        if (m_fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return;
        }
        pollfd entry{m_fd, POLLIN, 0};
        // The events are only drained, not read one by one; the caller rereads the lock after each
        // wait anyway.
        if (::poll(&entry, 1, timeoutMs) > 0) {
            alignas(inotify_event) char events[4096];
            // Ends when read fails with EAGAIN on the empty non-blocking queue.
            while (::read(m_fd, events, sizeof events) > 0) {
            }
        }
    }

private:
    // -1 when inotify could not be set up or the folder could not be watched.
    int m_fd;
};

namespace {

HardwareConfigClientError startFailure(const std::string &detail, const fs::path &server)
{
    return HardwareConfigClientError(HardwareConfigClientErrc::ServerStartFailed, detail, server.string());
}

HardwareConfigClientError refused(const std::string &detail, const std::string &pipeName)
{
    // Carries the standard connection_refused code, not a HardwareConfigClientErrc, with the pipe
    // name as the subject.
    return HardwareConfigClientError(std::make_error_code(std::errc::connection_refused), detail, pipeName);
}

} // namespace

void reapLaunchedServers()
{
    std::lock_guard<std::mutex> lock(g_launchedMutex);
    // Drops every pid whose child is no longer running, including one that pollChild reports as
    // not our child.
    g_launched.erase(std::remove_if(g_launched.begin(), g_launched.end(),
                                    [](pid_t pid) {
                                        return platform::pollChild(pid).state
                                               != platform::KvChildStatus::State::Running;
                                    }),
                     g_launched.end());
}

std::vector<std::string> serverArguments(const fs::path &designPath, bool create, const std::vector<std::string> &mpnList)
{
    // For example, create with {"A","B"} gives --config <path> --create A,B. An empty list still
    // adds --create followed by an empty argument.
    std::vector<std::string> args{"--config", designPath.string()};
    if (create) {
        std::string joined;
        for (std::size_t i = 0; i < mpnList.size(); ++i) {
            if (i > 0)
                joined += ',';
            joined += mpnList[i];
        }
        args.emplace_back("--create");
        args.push_back(joined);
    }
    return args;
}

ServerLaunch::ServerLaunch(fs::path executable, fs::path lockPath, pid_t pid,
                           std::unique_ptr<FolderChangeWait> lockChanges)
    : m_executable(std::move(executable)),
      m_lockPath(std::move(lockPath)),
      m_pid(pid),
      m_lockChanges(std::move(lockChanges))
{
}

ServerLaunch::~ServerLaunch() = default;

namespace {

/// Spawns the server with null standard streams in a process group of its own.
ClientResult<pid_t> spawnServer(const fs::path &resolved, const fs::path &designPath, bool create,
                                const std::vector<std::string> &mpnList, const fs::path &serverExecutable)
{
    // The resolved path becomes argv[0], followed by the server arguments.
    std::vector<std::string> argv{resolved.string()};
    for (auto &arg : serverArguments(designPath, create, mpnList))
        argv.push_back(std::move(arg));
    platform::KvSpawnOptions options;
    options.nullStdio = true;
    options.newProcessGroup = true; // like a detached process: no terminal signals from our group
    const auto child = platform::spawnChild(argv, options);
    if (!child)
        return startFailure(child.errorMessage(), serverExecutable);
    // Recorded so that later reaps can notice when it ends.
    rememberLaunched(child.value());
    return child.value();
}

} // namespace

std::unique_ptr<ServerLaunch> startServer(const fs::path &serverExecutable, const fs::path &designPath)
{
    reapLaunchedServers();
    StepTimer timer;
    std::error_code ec;
    // Any failure here, including a failed status query, returns null without an error; the later
    // open then launches the usual way.
    if (!fs::is_regular_file(fs::status(serverExecutable, ec)) || ec || !fs::is_regular_file(fs::status(designPath, ec))
        || ec)
        return nullptr;
    // Only where an open would start a server at once: no lock names one yet.
    const fs::path lockPath = ServerLockFile::pathFor(designPath);
    const fs::file_status lockStatus = fs::status(lockPath, ec);
    // Runs only when the lock is known to be absent; a failed query of the lock also returns null.
    if (!ec && lockStatus.type() != fs::file_type::not_found)
        return nullptr;
    const fs::path resolved = findExecutable(serverExecutable);
    if (!platform::checkTrustedExecutable(resolved.string()))
        return nullptr;

    // The watcher starts before the spawn, so the first write of the lock is not missed;
    // launchServer takes it over if it adopts this launch.
    auto lockChanges = std::make_unique<FolderChangeWait>(lockPath.parent_path());
    // A pre-start always opens an existing design: no --create and no MPN list.
    const auto pid = spawnServer(resolved, designPath, false, {}, serverExecutable);
    if (!pid)
        return nullptr;
    logStepTime("launch tarnhold-server", timer);
    // launchServer compares the resolved executable and the lock path stored here before it adopts
    // the process.
    return std::make_unique<ServerLaunch>(resolved, lockPath, pid.value(), std::move(lockChanges));
}

ClientResult<ServerLockFile> launchServer(const fs::path &serverExecutable, const fs::path &designPath, bool create,
                                          const std::vector<std::string> &mpnList, int budgetMs,
                                          std::unique_ptr<ServerLaunch> started)
{
    reapLaunchedServers();
    StepTimer timer;
    const fs::path lockPath = ServerLockFile::pathFor(designPath);

    const fs::path resolved = findExecutable(serverExecutable);
    // This check runs even for an adopted server, and it runs against the resolved path.
    const auto trusted = platform::checkTrustedExecutable(resolved.string());
    if (!trusted)
        return startFailure(trusted.errorMessage(), serverExecutable);

    pid_t pid = 0;
    std::unique_ptr<FolderChangeWait> lockChanges;
    // A server started earlier for this design is waited for while it runs; one that has
    // ended (and was reaped above) is not ours any more.
    if (started && !create && started->m_executable == resolved && started->m_lockPath == lockPath
        && platform::pollChild(started->m_pid).state == platform::KvChildStatus::State::Running) {
        pid = started->m_pid;
        lockChanges = std::move(started->m_lockChanges);
    } else {
        // Watching starts before the server does, so no change of the lock is missed.
        lockChanges = std::make_unique<FolderChangeWait>(lockPath.parent_path());
        const auto child = spawnServer(resolved, designPath, create, mpnList, serverExecutable);
        if (!child)
            return child.error();
        pid = child.value();
        logStepTime("launch tarnhold-server", timer);
    }
    // Restarted so that the wait for the lock is timed apart from the spawn.
    timer.restart();

    // A negative budget counts as 0. At 0 the deadline has already passed on the first pass, so a
    // running child ends as a timeout before the lock is read.
    const auto deadline = Clock::now() + std::chrono::milliseconds(budgetMs < 0 ? 0 : budgetMs);
    platform::KvChildStatus status;
    for (;;) {
        // The child's state is checked before the lock, so an exit is noticed even while the lock
        // is still missing.
        status = platform::pollChild(pid);
        if (status.state != platform::KvChildStatus::State::Running)
            break;
        if (Clock::now() >= deadline)
            break;
        // Read once with no wait; a failed or empty read just leads to another wait.
        const auto lock = ServerLockFile::read(lockPath, 0);
        // A lock left by a server of this host that has ended is not the new
        // server's; the new one replaces it. An empty lock is still being written.
        if (lock && !lock.value().isStale()) {
            logStepTime("wait for tarnhold-server lock file", timer);
            return lock.value();
        }
        lockChanges->wait(deadline);
    }
    logStepTime("wait for tarnhold-server lock file", timer);
    timer.restart();

    // The child is still running, so it stays in g_launched and a later reap can notice its end.
    if (status.state == platform::KvChildStatus::State::Running)
        return startFailure("Connection timed out", serverExecutable);

    // The child has ended, so it no longer needs to be tracked.
    forgetLaunched(pid);
    if (status.state == platform::KvChildStatus::State::NotOurChild)
        return startFailure("The server process could not be waited for.", serverExecutable);
    // A signal is mapped to 128 plus its number; for example, signal 9 gives 137.
    const int exitCode = status.state == platform::KvChildStatus::State::Exited ? status.exitCode
                                                                                 : 128 + status.signal;
    // Code 3 means another server is starting for this design; its lock is awaited for up to
    // kRaceLockBudgetMs and returned without a stale check.
    if (exitCode == 3)
        return ServerLockFile::read(lockPath, kRaceLockBudgetMs);
    return startFailure("code " + std::to_string(exitCode), serverExecutable);
}

ClientResult<ServerConnection> connectToRunningServer(const ServerLockFile &lock, const std::string &displayName,
                                                      std::int32_t apiVersion, const fs::path &designPath,
                                                      const std::vector<fs::path> &requestedLibraries, int budgetMs)
{
    // Joining needs a socket on this host, so a lock of another host is refused before anything
    // else.
    if (!lock.isSameHost())
        return HardwareConfigClientError(HardwareConfigClientErrc::LockedByAnotherHost,
                                         "The file is locked by \"" + lock.hostname + "\"", lock.path.string());

    // Compared only when both sides list paths; an empty list on either side skips the check.
    if (!requestedLibraries.empty() && !lock.libraries.empty() && !lock.hasLibraries(requestedLibraries)) {
        std::string detail = "Requested library paths:";
        for (const fs::path &p : requestedLibraries)
            detail += "\n   " + p.string();
        detail += "\nExisting library paths:";
        for (const fs::path &p : lock.libraries)
            detail += "\n   " + p.string();
        return HardwareConfigClientError(HardwareConfigClientErrc::LibraryPathsMismatch, detail, lock.path.string());
    }
    // The lock's pid is passed along so that connectToServer can check that this process owns the
    // socket.
    return connectToServer(lock.pipe, lock.pid, apiVersion, displayName, designPath, budgetMs);
}

ClientResult<ServerConnection> connectToServer(const std::string &pipeName, std::uint32_t serverPid,
                                               std::int32_t apiVersion, const std::string &displayName,
                                               const fs::path &designPath, int budgetMs)
{
    reapLaunchedServers();
    // A negative budget counts as 0, which allows a single attempt with no retries.
    const auto deadline = Clock::now() + std::chrono::milliseconds(budgetMs < 0 ? 0 : budgetMs);
    StepTimer timer;

    for (;;) {
        // Checked on every retry, so a server that died fails at once instead of using up the
        // budget.
        if (!isProcessRunning(serverPid))
            return refused("tarnhold-server exited without accepting a connection.", pipeName);

        // The lock file is outside data: its pipe must be a bare name in our
        // private runtime folder.
        const auto endpoint = platform::endpointPath(pipeName);
        if (!endpoint)
            return refused(endpoint.errorMessage(), pipeName);

        try {
            auto socket = std::make_shared<TSocket>(endpoint.value());
            auto protocol = rpcapi::KvProtocolFactory::makeClientProtocol(socket);
            auto client = std::make_shared<rpcapi::ConfiguratorServerThriftClient>(protocol);
            // Throws NOT_OPEN while the server is not yet listening; the handler below retries
            // that case.
            protocol->getTransport()->open();

            // Whoever listens there must be the server process the lock names, of this user.
            const auto peer = platform::checkPeer(socket->getSocketFD(), serverPid);
            if (!peer) {
                protocol->getTransport()->close();
                return refused(peer.errorMessage(), pipeName);
            }
            logStepTime("connect to tarnhold-server", timer);
            timer.restart();

            // A server that accepted but never answers must not hold the caller
            // beyond the budget.
            socket->setRecvTimeout(std::max(1000, msLeft(deadline)));
            rpcapi::Response response;
            client->initialize(response, apiVersion, displayName, static_cast<std::int32_t>(::getpid()));
            // 0 turns the receive timeout off, so later calls on this connection may wait as long
            // as they need.
            socket->setRecvTimeout(0);
            logStepTime("initialize tarnhold-server connection", timer);

            if (response.type != rpcapi::ResponseType::OK) {
                // The socket is closed before the refusal is returned, because no ServerConnection
                // takes it over.
                protocol->getTransport()->close();
                return HardwareConfigClientError(HardwareConfigClientErrc::ConnectionFailed, response.message,
                                                 designPath.string());
            }
            // The returned connection keeps the client, and through it the protocol and the
            // socket, alive.
            return ServerConnection(client);
        } catch (const TTransportException &e) {
            // Only NOT_OPEN is retried, in steps of at most 10 ms until the deadline; other
            // transport errors, such as a timed-out initialize, are returned as refused.
            if (e.getType() == TTransportException::NOT_OPEN && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, msLeft(deadline))));
                continue;
            }
            return refused(e.what(), pipeName);
        } catch (const TProtocolException &e) {
            return refused(e.what(), pipeName);
        } catch (const std::exception &e) {
            // The server raised an error for initialize itself.
            return HardwareConfigClientError(HardwareConfigClientErrc::ConnectionFailed, e.what(),
                                             designPath.string());
        }
    }
}

} // namespace velden::config_hw::client
