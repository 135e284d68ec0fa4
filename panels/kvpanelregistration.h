#pragma once

namespace velden::base_configurator {

/// Registers the makers of the resource panels that the program offers beside the plain
/// one. Called once at start-up, on the GUI thread.
void registerPanelMakers();

} // namespace velden::base_configurator
