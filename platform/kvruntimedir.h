#pragma once

#include "platform/kvplatformresult.h"

#include <string>

namespace velden::platform {

// The per-user folder that holds the local sockets of the back end.
//
// It is "$XDG_RUNTIME_DIR/tarnhold" when XDG_RUNTIME_DIR names an absolute,
// private folder of the user, otherwise "/tmp/tarnhold-<uid>". The folder is
// created with mode 0700; an existing one is refused when it is a symlink,
// not a directory, not owned by the effective user, or open to group/others.

/// The folder name inside XDG_RUNTIME_DIR.
inline constexpr const char *kRuntimeSubfolder = "tarnhold";

/// Whether the folder is usable as an XDG runtime folder: absolute, a directory
/// owned by the effective user and closed to group and others.
bool isUsableXdgRuntimeDir(const std::string &path);

/// The runtime folder the current environment selects, without creating it.
std::string runtimeDirectoryPath();

/// The runtime folder for the given XDG value ("" when unset) and fallback base
/// (normally "/tmp"); exposed for tests.
std::string runtimeDirectoryPathFor(const std::string &xdgRuntimeDir, const std::string &fallbackBase);

/// Creates (0700) or checks the folder; returns its path or why it is refused.
KvPlatformResult<std::string> ensurePrivateDirectory(const std::string &path);

/// ensurePrivateDirectory(runtimeDirectoryPath()).
KvPlatformResult<std::string> ensureRuntimeDirectory();

} // namespace velden::platform
