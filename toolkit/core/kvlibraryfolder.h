#pragma once

#include "toolkit/core/kvversion.h"

#include <QDir>
#include <QString>

namespace velden::config_toolkit {

/// The kinds of content folder a device-support library supplies.
struct KvLibraryFolderKind
{
    static constexpr int UddDevices = 1;
    static constexpr int Devices = 2;
    static constexpr int Modules = 3;
    static constexpr int DeviceDbSupplemental = 4;
    static constexpr int Personalities = 5;
};

/// One content folder of a library, with its version and the library it came from.
struct KvLibraryFolder
{
    KvLibraryFolder() = default;
    KvLibraryFolder(int folderKind, const QDir &contentFolder, const KvVersion &contentVersion, const QDir &root,
                    const QString &name, const KvVersion &rootVersion);

    int kind = 0;
    QDir folder;
    KvVersion version;
    QDir libraryRoot;
    QString libraryName;
    KvVersion libraryVersion;
};

} // namespace velden::config_toolkit
