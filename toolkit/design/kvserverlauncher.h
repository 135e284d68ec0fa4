#pragma once

#include "toolkit/design/kvhardwareconfigclienterror.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace velden::config_hw::rpcapi {
class ConfiguratorServerThriftIf;
}

namespace velden::config_hw::client {

class FolderChangeWait;
class ServerLockFile;

/// A live, initialized connection to a back-end server; dropping the last
/// reference closes it.
using ServerConnection = std::shared_ptr<rpcapi::ConfiguratorServerThriftIf>;

/// A server started by startServer whose lock file no launch has waited for yet.
/// Dropping it leaves the server running; one that no client joins ends by itself.
class ServerLaunch
{
public:
    ServerLaunch(std::filesystem::path executable, std::filesystem::path lockPath, pid_t pid,
                 std::unique_ptr<FolderChangeWait> lockChanges);
    ~ServerLaunch();
    ServerLaunch(const ServerLaunch &) = delete;
    ServerLaunch &operator=(const ServerLaunch &) = delete;

    pid_t pid() const { return m_pid; }

private:
    friend ClientResult<ServerLockFile> launchServer(const std::filesystem::path &, const std::filesystem::path &,
                                                     bool, const std::vector<std::string> &, int,
                                                     std::unique_ptr<ServerLaunch>);

    std::filesystem::path m_executable; // as found by the executable search
    std::filesystem::path m_lockPath;
    pid_t m_pid = 0;
    /// Watches the lock's folder since before the start, so no change of the lock is missed.
    std::unique_ptr<FolderChangeWait> m_lockChanges;
};

/// Starts "<server> --config <design>" for an existing design whose lock file is
/// absent, and returns without waiting: the server starts while the caller goes
/// on, and a launchServer given the result waits for its lock instead of starting
/// another. Null when nothing was started; the launch then starts a server itself
/// and reports what fails.
std::unique_ptr<ServerLaunch> startServer(const std::filesystem::path &serverExecutable,
                                          const std::filesystem::path &designPath);

/// Starts "<server> --config <design> [--create <mpn,...>]" with null standard
/// streams and waits up to the budget for the lock file it writes. A server
/// that ends with exit code 3 lost a race to another one; that one's lock is
/// read instead (up to 60000 ms). The server keeps running after the call.
/// A server startServer started for the same program and design, and still
/// running, is waited for instead of starting one (not when creating).
ClientResult<ServerLockFile> launchServer(const std::filesystem::path &serverExecutable,
                                          const std::filesystem::path &designPath, bool create,
                                          const std::vector<std::string> &mpnList, int budgetMs,
                                          std::unique_ptr<ServerLaunch> started = nullptr);

/// Joins the server the lock names: it must run on this host, with the
/// requested libraries (when both sides list any).
ClientResult<ServerConnection> connectToRunningServer(const ServerLockFile &lock, const std::string &displayName,
                                                      std::int32_t apiVersion,
                                                      const std::filesystem::path &designPath,
                                                      const std::vector<std::filesystem::path> &requestedLibraries,
                                                      int budgetMs);

/// Connects to the server's local socket (retrying while it is not there yet,
/// up to the budget), checks that the peer is the server process of this user,
/// and calls initialize.
ClientResult<ServerConnection> connectToServer(const std::string &pipeName, std::uint32_t serverPid,
                                               std::int32_t apiVersion, const std::string &displayName,
                                               const std::filesystem::path &designPath, int budgetMs);

/// The argument list a launch passes (without the program itself).
std::vector<std::string> serverArguments(const std::filesystem::path &designPath, bool create,
                                         const std::vector<std::string> &mpnList);

/// Reaps launched servers that have ended since, so none lingers as a zombie.
void reapLaunchedServers();

} // namespace velden::config_hw::client
