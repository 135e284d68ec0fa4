#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvversion.h"

#include <QDir>
#include <QString>

namespace velden::config_toolkit {

/// The name and version of a device-support library folder.
struct KvLibraryAssetInfo
{
    QString name;
    KvVersion version;
};

/// Checks a folder as a device-support library ("devicesupport.xml" while an application
/// environment is set, else "props.json", each with a "version.xml") and returns its name
/// and version.
KvResultOrError<KvLibraryAssetInfo> validateDeviceSupportAsset(const QDir &folder);

} // namespace velden::config_toolkit
