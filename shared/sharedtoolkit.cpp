/*
 * Shared helpers: one success error value and the setting of the application's version text.
 */
#include "shared/sharedtoolkit.h"

#include "query/api/version.h"

#include <QCoreApplication>

namespace tessaly::zel::shared_toolkit {

const KvErrorInfo &successErrorInfo()
{
    static const KvErrorInfo value(0, QStringLiteral("Success!"));
    return value;
}

void setApplicationVersion(int major, int minor, int patch, int build)
{
    const zelqueryapi::Version version(major, minor, patch, build);
    // If validate throws, the earlier version text stays in place.
    version.validate();
    QCoreApplication::setApplicationVersion(version.toString(true));
}

} // namespace tessaly::zel::shared_toolkit
