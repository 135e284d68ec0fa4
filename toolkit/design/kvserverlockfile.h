#pragma once

#include "toolkit/design/kvhardwareconfigclienterror.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velden::config_hw::client {

/// The lock file a back-end server writes beside the design it serves: five
/// lines HOSTNAME=, PID=, PIPE=, LIBRARIES= (paths each followed by ';') and
/// USERNAME=. The server writes it; the client only reads it.
class ServerLockFile
{
public:
    std::filesystem::path path; ///< set by read()
    std::string hostname;
    std::uint32_t pid = 0;
    std::filesystem::file_time_type lastWriteTime{}; ///< set by read(); informative only
    std::string pipe;
    std::vector<std::filesystem::path> libraries;
    std::string username;

    /// The resolved design path (links and ".." resolved, as the server does) with
    /// ".lock" appended to its file name.
    static std::filesystem::path pathFor(const std::filesystem::path &designPath);

    /// Waits up to the budget for a non-empty lock file and returns the parsed,
    /// valid record. A budget of 0 looks exactly once.
    static ClientResult<ServerLockFile> read(const std::filesystem::path &lockPath, int budgetMs);

    /// The record of a file's text; never throws. A PID without digits, with a
    /// minus sign or beyond 32 bits reads as 0, which makes the record invalid;
    /// a plus sign is skipped ("+42" reads as 42).
    static ServerLockFile parse(const std::string &text);

    /// Host, a non-zero process id and a pipe are present.
    bool isValid() const;

    /// The lock names this host (host names compare without regard to case).
    bool isSameHost() const;

    /// The lock is of this host and its process has ended.
    bool isStale() const;

    /// Both lists name the same paths as often, in any order (samePath).
    bool hasLibraries(const std::vector<std::filesystem::path> &requested) const;

    /// The five LF-ended lines of the file.
    std::string serialize() const;
};

/// The bytes of the file; up to 10 attempts to open it, 100 ms apart. Files
/// larger than maxBytes are refused (EFBIG) rather than read into memory.
ClientResult<std::string> readWholeFile(const std::filesystem::path &path, std::size_t maxBytes = 1024 * 1024);

/// Whether the process exists and has not ended (a zombie has ended).
bool isProcessRunning(std::uint32_t pid);

/// The same file, or failing that the same lexically normal form. Case
/// matters: file names on Linux are case-sensitive.
bool samePath(const std::filesystem::path &a, const std::filesystem::path &b);

} // namespace velden::config_hw::client
