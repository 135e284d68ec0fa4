#pragma once

namespace velden::config_toolkit {

/// Makes the device-database schemas available under ":/dtd/"; cheap after the
/// first call. Readers call it before they add schemas to a schema set.
void ensureDeviceDbSchemaResources();

} // namespace velden::config_toolkit
