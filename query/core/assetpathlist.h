#pragma once

#include "query/api/assetpathlist.h"

#include <QStringList>

namespace tessaly::zel::zelqueryapi {

class Logger;

/// Sets ZEL_DEVICE_LIBRARY_PATHS to the folders joined with ",". A folder whose name holds ","
/// would read as two folders: it is left out with a warning in the log (the logger may be null).
void setDeviceLibraryPathsEnv(const QStringList &paths, Logger *logger = nullptr);

} // namespace tessaly::zel::zelqueryapi
