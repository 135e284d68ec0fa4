#pragma once

#include <QString>

#include <chrono>

namespace velden::config_hw::server {

/// Removes at start-up what servers that were killed left behind. Each sweep
/// takes only files of this user in the form the server itself makes, and never
/// follows a link; errors are ignored (the next start tries again).
class KvLeftoverSweep
{
public:
    /// Temporary copies of the design that a save left beside it when it was
    /// killed between writing and renaming. Run it only while holding the
    /// design's lock, so no save of the design is under way.
    static int sweepDesignTemporaries(const QString &designPath);
    /// Server sockets ("tarnhold-<pid>-<suffix>") in the runtime folder whose
    /// process has ended, so their lock is stale or gone.
    static int sweepDeadSockets(const QString &runtimeFolder);
    /// The server's own logs ("tarnhold-server-<pid>.log") in its log folder
    /// last written longer ago than the age.
    static int sweepOldLogs(const QString &logFolder,
                            std::chrono::hours maxAge = std::chrono::hours(14 * 24));
};

} // namespace velden::config_hw::server
