#pragma once

namespace velden::config_toolkit::devicedb {

/// Installs the device database behind the design layer's seams: the factory of
/// device catalogs and the function that reads a device's cores. GUI thread only.
void registerDeviceDatabase();

} // namespace velden::config_toolkit::devicedb
