/*
 * Builds ZEL_DEVICE_LIBRARY_PATHS from a folder list, keeping the folders in their order and
 * dropping any whose name holds the comma that separates them.
 */
#include "query/core/assetpathlist.h"

#include "query/core/logger.h"
#include "shared/logginglevels.h"

namespace tessaly::zel::zelqueryapi {

void setDeviceLibraryPathsEnv(const QStringList &paths, Logger *logger)
{
    QStringList kept;
    for (const QString &path : paths) {
        if (!path.contains(QLatin1Char(','))) {
            kept.append(path);
        } else if (logger) {
            logger->logMessage(shared_toolkit::WARNING, 0,
                               QStringLiteral("ZEL_DEVICE_LIBRARY_PATHS: the folder '%1' holds a ',' and is left out")
                                   .arg(path));
        }
    }
    // The value is written in the local 8-bit encoding; an empty list, or one where every folder
    // was dropped, gives an empty value.
    qputenv("ZEL_DEVICE_LIBRARY_PATHS", kept.join(QLatin1Char(',')).toLocal8Bit());
}

} // namespace tessaly::zel::zelqueryapi
