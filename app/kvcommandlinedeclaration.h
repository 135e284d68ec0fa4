#pragma once

#include <memory>

class QDir;

namespace velden::config_toolkit {

class KvCommandLineOptions;

/// The program's command line, declared but not yet processed: help and version, the design
/// file (option and positional argument), the hidden app-dir option, the libraries, the three
/// device checks and the device change; relative paths resolve against the base folder.
std::unique_ptr<KvCommandLineOptions> makePinwrightOptions(const QDir &baseDirectory);

/// Logs that the app-dir option is ignored, when it was given with a value.
void noteIgnoredAppDir(const KvCommandLineOptions &options);

} // namespace velden::config_toolkit
