#pragma once

namespace velden::base_configurator {

/// Registers the makers of the device page's panels by kind. The program's start-up calls it
/// once; calling it again changes nothing. GUI thread only.
void registerPanelMakers();

} // namespace velden::base_configurator
