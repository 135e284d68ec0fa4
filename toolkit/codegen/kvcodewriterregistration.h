#pragma once

namespace velden::config_toolkit::codegen {

/// Gives the environment its code writer (appWriteGeneratedFile): the sentinel-file writer.
/// GUI thread only; the program calls it once at start-up.
void registerCodeWriter();

} // namespace velden::config_toolkit::codegen
