#pragma once

#include <chrono>
#include <string>

namespace velden::config_hw::client {

/// A process-wide hook that receives one NUL-terminated text.
using ClientHook = void (*)(const char *text);

/// Stores the log hook. Thrift's global diagnostics go to forwardThriftOutput
/// while a hook is set, and back to Thrift's own time-stamped stderr line when
/// the hook is null.
void setLogHook(ClientHook hook);

/// Stores the timing hook (null to drop it).
void setTimingHook(ClientHook hook);

ClientHook logHook();
ClientHook timingHook();

/// Passes "Thrift: " and the message to the log hook, or to Thrift's default
/// output when no log hook is set.
void forwardThriftOutput(const char *message);

/// Passes the text to the log hook when one is set.
void logClientMessage(const std::string &text);

/// Wall-clock timer of one connection step.
class StepTimer
{
public:
    StepTimer() : m_start(std::chrono::steady_clock::now()) {}

    void restart() { m_start = std::chrono::steady_clock::now(); }
    /// Whole milliseconds since the start, truncated.
    long long elapsedMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
            .count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

/// "<step> time=<ms>ms" to the timing hook, when one is set.
void logStepTime(const char *step, const StepTimer &timer);

/// The text logStepTime sends for a duration; exposed for tests.
std::string stepTimeText(const char *step, long long elapsedMs);

} // namespace velden::config_hw::client
