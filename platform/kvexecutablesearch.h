#pragma once

#include "platform/kvplatformresult.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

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

/// The checks above for many paths below the same folders, as in a scan of a tools folder: a
/// checker remembers the real folders it found trusted, so that the folders above each later
/// path are examined once instead of once per path. Every path is still resolved and its own
/// file and folder examined. A checker serves one scan: the next scan starts with a new one.
class KvTrustChecker
{
public:
    KvPlatformStatus checkFolder(const std::string &path);
    KvPlatformStatus checkFile(const std::string &path);
    KvPlatformStatus checkExecutable(const std::string &path);

private:
    /// The real folders that passed, with every folder above them; true for one that passed as
    /// the folder a path lies in, false for one that passed only as a folder further up.
    std::unordered_map<std::string_view, bool> m_trusted;
    /// The texts the keys above view.
    std::deque<std::string> m_names;

    friend struct KvTrustWalk;
};

/// The first trusted "<entry>/<name>" along the PATH-style list (':'-separated).
/// Empty and relative entries are skipped (they would mean the working
/// folder), and so are names with a '/'. Untrusted candidates are passed over.
KvPlatformResult<std::string> findExecutableInSearchPath(const std::string &name, const std::string &searchPath);

/// findExecutableInSearchPath with the PATH of this process.
KvPlatformResult<std::string> findExecutable(const std::string &name);

} // namespace velden::platform
