/*
 * Holds the two process-wide hooks for log texts and timing texts, and routes Thrift's global
 * diagnostics through the log hook while one is set. Each sender reads the hook once into a local
 * and does nothing when it is null.
 */
#include "toolkit/design/kvhardwareconfigclienthooks.h"

#include <thrift/TOutput.h>

namespace velden::config_hw::client {

namespace {
ClientHook g_logHook = nullptr;
ClientHook g_timingHook = nullptr;
} // namespace

void setLogHook(ClientHook hook)
{
    g_logHook = hook;
    apache::thrift::GlobalOutput.setOutputFunction(hook ? &forwardThriftOutput
                                                        : &apache::thrift::TOutput::errorTimeWrapper);
}

void setTimingHook(ClientHook hook)
{
    g_timingHook = hook;
}

ClientHook logHook()
{
    return g_logHook;
}

ClientHook timingHook()
{
    return g_timingHook;
}

void forwardThriftOutput(const char *message)
{
    const ClientHook hook = g_logHook;
    // Without a hook, the message falls back to Thrift's own time-stamped output instead of being
    // lost.
    if (!hook) {
        apache::thrift::TOutput::errorTimeWrapper(message);
        return;
    }
    // A null message becomes an empty text, which gives just "Thrift: ".
    const std::string text = std::string("Thrift: ") + (message ? message : "");
    hook(text.c_str());
}

void logClientMessage(const std::string &text)
{
    if (const ClientHook hook = g_logHook)
        hook(text.c_str());
}

std::string stepTimeText(const char *step, long long elapsedMs)
{
    return std::string(step) + " time=" + std::to_string(elapsedMs) + "ms";
}

void logStepTime(const char *step, const StepTimer &timer)
{
    const ClientHook hook = g_timingHook;
    if (!hook)
        return;
    hook(stepTimeText(step, timer.elapsedMs()).c_str());
}

} // namespace velden::config_hw::client
