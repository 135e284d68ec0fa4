#pragma once

#include <functional>

namespace velden::config_toolkit {

/// Marks the one fatal back-end failure of the process; false when one was marked before.
bool claimFatalServerFailure();

/// Ends the program with the exit code after a fatal back-end failure. With an event loop
/// running, the loop is asked to end and the caller goes on with its own failure path; should
/// the program not end with that loop, the next loop to run ends it. Without a loop the
/// program ends at once.
void endProgramAfterFatalFailure(int exitCode);

/// Takes the place of the program's end after a fatal back-end failure for its lifetime (a
/// test that provokes one in its own process); when it goes, the failure is forgotten again.
class KvFatalExitOverride
{
public:
    explicit KvFatalExitOverride(std::function<void(int exitCode)> exit);
    ~KvFatalExitOverride();
    KvFatalExitOverride(const KvFatalExitOverride &) = delete;
    KvFatalExitOverride &operator=(const KvFatalExitOverride &) = delete;

private:
    std::function<void(int)> m_previous;
};

} // namespace velden::config_toolkit
