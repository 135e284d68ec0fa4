#pragma once

#include <QString>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace velden::config_hw::server {

/// The lock file beside the design ("<design>.lock") that tells clients which
/// server serves it. Its path comes from the resolved path of the design, so a
/// symbolic link or a path with ".." finds the same lock, and it is readable by
/// whoever may read the design and nobody else.
///
/// The server claims the design by creating the lock empty with O_EXCL, and
/// later publishes its five lines by writing a temporary file and renaming it
/// over the lock, so a reader only ever sees an empty or a complete file. The
/// file it holds is also flock()ed for the server's life: a lock left by a
/// server that died (its process gone, or empty for more than 5 s) is taken
/// over only when no living process holds that flock, and only when the file
/// is still the one that was judged.
class KvServerLock
{
public:
    enum class Claim {
        Claimed,     ///< the lock is ours
        Busy,        ///< a live server serves the design, or one is starting
        ForeignHost, ///< the lock names another host
        Unreadable,  ///< a non-empty lock that is not in the lock format
        Failed,      ///< the file system refused
    };

    /// The fields of a lock file that decide whether it is alive.
    struct Entry
    {
        std::string hostname;
        unsigned long pid = 0;
        std::string pipe;
    };

    explicit KvServerLock(const QString &designPath);
    ~KvServerLock();
    KvServerLock(const KvServerLock &) = delete;
    KvServerLock &operator=(const KvServerLock &) = delete;

    const QString &lockPath() const { return m_lockPath; }

    /// The design path with links and "." or ".." resolved; for a design that does
    /// not exist yet, its resolved folder and its name.
    static QString resolvedDesignPath(const QString &designPath);

    /// Claims the design; detail tells why not.
    Claim claim(std::string *detail);
    /// Publishes the text as the lock's content; the claim must be held.
    bool publish(const std::string &text, std::string *error);
    /// Removes the lock file when it is still the file this server created; keeps any other.
    void release();

    /// The five lines of a lock file, each ended by LF.
    static std::string lockText(const std::string &hostname, long pid, const std::string &pipe,
                                const std::vector<std::string> &libraries, const std::string &username);
    /// The entry of a lock text; none when it lacks a host, a process id or a pipe.
    static std::optional<Entry> parse(const std::string &text);

private:
    /// The mode for a new lock file: the design's read bits, and writable by the owner.
    mode_t lockMode() const;

    QString m_designPath;
    QString m_lockPath;
    int m_fd = -1;
};

} // namespace velden::config_hw::server
