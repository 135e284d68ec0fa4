#pragma once

#include <QString>

class QWidget;

namespace velden::config_toolkit {
class KvDesignFileManager;
class ZelCustomToolView;
} // namespace velden::config_toolkit

namespace velden::base_configurator {

/// "%1 %2" of the tool's program path and its arguments joined with blanks (for messages).
QString externalToolCommandText(const velden::config_toolkit::ZelCustomToolView &info);

/// Starts the external tool of a custom-tool parameter as a detached process. The path
/// comes from the design, so it must be absolute and name an executable file, and the
/// user confirms the exact program and arguments first. A modified design is offered for
/// saving before the start. The arguments go to the program as a list, never through a
/// shell. True when the tool was started.
bool launchExternalTool(QWidget *window, velden::config_toolkit::KvDesignFileManager *manager,
                        const velden::config_toolkit::ZelCustomToolView &info);

} // namespace velden::base_configurator
