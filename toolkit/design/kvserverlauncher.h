#pragma once

#include "toolkit/design/kvhardwareconfigclienterror.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velden::config_hw::rpcapi {
class ConfiguratorServerThriftIf;
}

namespace velden::config_hw::client {

class ServerLockFile;

/// A live, initialized connection to a back-end server; dropping the last
/// reference closes it.
using ServerConnection = std::shared_ptr<rpcapi::ConfiguratorServerThriftIf>;

/// Starts "<server> --config <design> [--create <mpn,...>]" with null standard
/// streams and waits up to the budget for the lock file it writes. A server
/// that ends with exit code 3 lost a race to another one; that one's lock is
/// read instead (up to 60000 ms). The server keeps running after the call.
ClientResult<ServerLockFile> launchServer(const std::filesystem::path &serverExecutable,
                                          const std::filesystem::path &designPath, bool create,
                                          const std::vector<std::string> &mpnList, int budgetMs);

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
