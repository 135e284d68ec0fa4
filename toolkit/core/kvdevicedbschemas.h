#pragma once

#include <QString>

namespace velden::config_toolkit {

/// Makes the device-database schemas available under ":/dtd/"; cheap after the
/// first call. Readers call it before they add schemas to a schema set.
void ensureDeviceDbSchemaResources();

/// The host part of every device-database namespace ("http://schemas.tessaly.example");
/// the schemas under resources/dtd and the fixtures spell it the same way.
const QString &deviceDbSchemaHost();
/// The namespace of a schema: host, "/xsd/" and the schema's base name.
QString deviceDbSchemaNamespace(const QString &schemaName);

} // namespace velden::config_toolkit
