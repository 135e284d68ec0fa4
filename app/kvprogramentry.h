#pragma once

#include <functional>

class QString;

namespace velden::base_configurator {
class KvConfiguratorMainWindow;
}

namespace velden::config_toolkit {

class KvApplication;
using base_configurator::KvConfiguratorMainWindow;

/// Points where a test program running the entry can take part; empty for the program.
struct KvStartupHooks
{
    /// Once the application object exists, before anything else is read.
    std::function<void(KvApplication &)> applicationCreated;
    /// Once the window is shown, before the event loop runs.
    std::function<void(KvConfiguratorMainWindow &)> windowShown;
};

/// The program: log, application object with its environment object, tool version and
/// identity, command line, design-file manager and window, the event loop and the teardown.
/// Help and version, and a command line that does not parse when there is no display, are
/// answered first, on an application object that needs no display. Returns the exit code: the
/// event loop's result, 1 for such a command line, or 1 when a standard exception ends it.
int runPinwright(int &argc, char **argv, const KvStartupHooks &hooks = {});

/// Logs a failure that ends the start-up at critical level (echoed to standard error) and,
/// while an application object exists, shows it in a box.
void reportUnexpectedFailure(const QString &what);

} // namespace velden::config_toolkit
