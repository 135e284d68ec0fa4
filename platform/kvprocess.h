#pragma once

#include "platform/kvplatformresult.h"

#include <string>
#include <vector>

#include <sys/types.h>

namespace velden::platform {

/// Whether the process exists and has not ended. EPERM counts as running (it
/// exists but belongs to someone else); a zombie counts as ended. A finished
/// child of this process is reaped on the way. Ids <= 0 are never running.
bool isProcessRunning(long long pid);

/// Whether /proc shows the process as a zombie (ended, not yet reaped).
bool isZombie(long long pid);

/// The state of a child started by spawnChild.
struct KvChildStatus
{
    enum class State { Running, Exited, Signaled, NotOurChild };
    State state = State::NotOurChild;
    int exitCode = 0; ///< for Exited
    int signal = 0;   ///< for Signaled
};

/// Reaps the child if it has ended (waitpid with WNOHANG) and tells its state.
KvChildStatus pollChild(pid_t pid);

/// Options for spawnChild.
struct KvSpawnOptions
{
    bool nullStdio = true;       ///< stdin, stdout and stderr on /dev/null
    bool newProcessGroup = true; ///< the child leads its own process group
};

/// Starts argv[0] (an absolute or relative path, never searched in PATH) with
/// the arguments as given, no shell, and the inherited environment.
KvPlatformResult<pid_t> spawnChild(const std::vector<std::string> &argv, const KvSpawnOptions &options = {});

/// A child whose standard output is the read end of a pipe.
struct KvSpawnedChild
{
    pid_t pid = 0;
    int outputFd = -1; ///< owned by the caller; close it when done
};

/// Like spawnChild, with standard input on /dev/null, standard output on a
/// pipe the caller reads, and standard error inherited.
KvPlatformResult<KvSpawnedChild> spawnChildWithOutput(const std::vector<std::string> &argv,
                                                      bool newProcessGroup = true);

} // namespace velden::platform
