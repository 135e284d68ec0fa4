#pragma once

#include "platform/kvplatformresult.h"

#include <string>

namespace velden::platform {

// Finding programs to run without running one that another user could have
// planted. A program is trusted when it is a regular, executable file owned
// by the effective user or root, not writable by group or others; its folder
// is owned by the user or root and not writable by group or others; and every
// folder above it is owned by the user or root and writable by group or
// others only when sticky (as /tmp is).

/// Whether the file may be run; the reason when not.
KvPlatformStatus checkTrustedExecutable(const std::string &path);

/// Whether a file that is read, not run, may be trusted: the rules above without the
/// executable bit; the reason when not.
KvPlatformStatus checkTrustedFile(const std::string &path);

/// Whether files of the folder may be trusted: the folder and those above it pass the
/// folder rules above; the reason when not.
KvPlatformStatus checkTrustedFolder(const std::string &path);

/// The first trusted "<entry>/<name>" along the PATH-style list (':'-separated).
/// Empty and relative entries are skipped (they would mean the working
/// folder), and so are names with a '/'. Untrusted candidates are passed over.
KvPlatformResult<std::string> findExecutableInSearchPath(const std::string &name, const std::string &searchPath);

/// findExecutableInSearchPath with the PATH of this process.
KvPlatformResult<std::string> findExecutable(const std::string &name);

} // namespace velden::platform
