#include "toolkit/core/kvdevicedbschemas.h"

// The schema tree is compiled into the shared toolkit's resources (resource name
// "dtd"); this layer sits below it, so it refers to the tree's initialiser weakly
// and registers it whenever the program links it.
extern int qInitResources_dtd() __attribute__((weak));

namespace velden::config_toolkit {

void ensureDeviceDbSchemaResources()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    if (qInitResources_dtd)
        qInitResources_dtd();
}

const QString &deviceDbSchemaHost()
{
    static const QString host = QStringLiteral("http://schemas.tessaly.example");
    return host;
}

QString deviceDbSchemaNamespace(const QString &schemaName)
{
    return deviceDbSchemaHost() + QLatin1String("/xsd/") + schemaName;
}

} // namespace velden::config_toolkit
