#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvversion.h"

#include <QDir>

namespace velden::config_toolkit {

/// The version in the root element "version" of the folder's "version.xml"
/// (or its newest "version-N.N.xml" twin).
KvResultOrError<KvVersion> readVersionXml(const QDir &folder);

/// The "version" member of the object "core" in the folder's "props.json" (or its newest
/// "props-N.N.json" twin). A missing file or member is success with every part -1.
KvResultOrError<KvVersion> readPropsJsonVersion(const QString &folderPath);

} // namespace velden::config_toolkit
