#pragma once

#include "toolkit/design/kvserverlauncher.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velden::config_hw::client {

class IHardwareConfigClientUserPrompts;

/// How long a launch waits for the lock file, and a join for the socket.
inline constexpr int kServerBudgetMs = 60000;

/// Turns a design path into an initialized connection: joins the live server
/// its lock file names, or launches one (over a stale lock of this host, or
/// another host's lock the user agreed to delete). prompts may be null. A
/// server started for the design ahead (startServer) is joined instead of
/// launching another.
ClientResult<ServerConnection> openServerConnection(const std::string &displayName,
                                                    const std::filesystem::path &serverExecutable,
                                                    std::int32_t apiVersion, const std::filesystem::path &designPath,
                                                    const std::vector<std::filesystem::path> &requestedLibraries,
                                                    bool create, const std::vector<std::string> &mpnList,
                                                    IHardwareConfigClientUserPrompts *prompts,
                                                    std::unique_ptr<ServerLaunch> started = nullptr);

/// locateServer below the tools directory, which must exist.
ClientResult<std::filesystem::path> locateServerInTools(const std::filesystem::path &toolsDirectory);

/// locateServerInTools, then openServerConnection.
ClientResult<ServerConnection> locateAndOpenServerConnection(
    const std::string &displayName, const std::filesystem::path &toolsDirectory, std::int32_t apiVersion,
    const std::filesystem::path &designPath, const std::vector<std::filesystem::path> &requestedLibraries,
    bool create, const std::vector<std::string> &mpnList, IHardwareConfigClientUserPrompts *prompts);

} // namespace velden::config_hw::client

namespace velden::config_hw::client {

class IServerToolLookup;

/// The server from the tools database when it knows it, otherwise the
/// client's own search below the tools directory. A null database, or one
/// without the tool, means the own search; a tool without its program gives
/// error 9 "\"tarnhold-server\" not found in tools directory".
ClientResult<ServerConnection> openServerConnectionWithTools(
    const IServerToolLookup *tools, const std::string &displayName, const std::filesystem::path &toolsDirectory,
    std::int32_t apiVersion, const std::filesystem::path &designPath,
    const std::vector<std::filesystem::path> &requestedLibraries, bool create,
    const std::vector<std::string> &mpnList, IHardwareConfigClientUserPrompts *prompts);

} // namespace velden::config_hw::client
