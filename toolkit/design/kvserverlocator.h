#pragma once

#include "toolkit/design/kvhardwareconfigclienterror.h"

#include <filesystem>
#include <string>
#include <unordered_map>

namespace velden::config_hw::client {

/// Tool variable ("KV_TOOL_<tool>_EXE_ABS") to executable path.
using ToolPathMap = std::unordered_map<std::string, std::filesystem::path>;

/// The variable under which the server's executable is listed.
inline constexpr const char *kServerToolVariable = "KV_TOOL_tarnhold-server_EXE_ABS";

/// The longest the suite's query tool may run before it is stopped.
inline constexpr int kQueryToolTimeoutMs = 30000;

/// The server executable below the tools directory: the query tool's list when
/// "zelquery/zelquery" is installed there, otherwise the climb towards the root.
ClientResult<std::filesystem::path> locateServer(const std::filesystem::path &toolsDirectory);

/// The tool list of the query tool, or the climb's one-entry map.
ClientResult<ToolPathMap> findToolExecutables(const std::filesystem::path &toolsDirectory);

/// runQueryTool followed by parseToolVariables.
ClientResult<ToolPathMap> queryToolExecutables(const std::filesystem::path &queryTool,
                                               int timeoutMs = kQueryToolTimeoutMs);

/// The whole standard output of "<queryTool> --alltools", each line ended by
/// "\n". The tool must be trusted (see checkTrustedExecutable) and is stopped
/// when it runs longer than the time limit.
ClientResult<std::string> runQueryTool(const std::filesystem::path &queryTool, int timeoutMs = kQueryToolTimeoutMs);

/// NAME=VALUE lines (CR or LF ends, blank lines skipped); the first line for a name wins.
ToolPathMap parseToolVariables(const std::string &text);

/// Climbs from the tools directory to the first folder holding "tarnhold-server"
/// or "zelprops.json" (or the root) and names "<that>/tarnhold-server/tarnhold-server".
ClientResult<ToolPathMap> findToolInToolsDir(const std::filesystem::path &toolsDirectory);

/// A path with a folder: itself when it is an executable file. A bare name:
/// the first trusted executable of that name along PATH. Otherwise unchanged.
std::filesystem::path findExecutable(const std::filesystem::path &path);

} // namespace velden::config_hw::client
