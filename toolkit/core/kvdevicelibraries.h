#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvlibraryfolder.h"
#include "toolkit/core/kvversion.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

QT_BEGIN_NAMESPACE
class QFileInfo;
QT_END_NAMESPACE

namespace velden::config_toolkit {

/// The device-support library set of a design: the content folders of each library,
/// by kind, in the order of the library paths. Filled once by the constructor.
class KvDeviceLibraries
{
public:
    /// Scans each library (named by its "devicesupport.xml" or "props.json" path); libraries
    /// and folders that are malformed are skipped with a debug message, nothing is thrown.
    KvDeviceLibraries(int kind, const QStringList &libraryPaths);

    int kind() const { return m_kind; }
    const QStringList &libraryPaths() const { return m_libraryPaths; }

    /// The folders of a kind; one shared empty list for a kind without folders.
    const QList<KvLibraryFolder> &folders(int folderKind) const;
    bool hasFolders(int folderKind) const;

    /// "name version" of every library that supplied a folder, naturally ordered, without duplicates.
    QStringList libraryDescriptions() const;

    /// Calls back for every file (recursively, hidden ones too) in the folders of a kind
    /// whose extension is one of the given ones; every file when none is given.
    void forEachFile(int folderKind, const QStringList &extensions,
                     const std::function<void(const QFileInfo &)> &callback) const;

    /// Code -1 on the first folder of the kinds whose version exceeds the maximum supported one.
    KvErrorInfo checkNotNewerThanSupported(const QList<int> &folderKinds) const;
    /// Code -1 on the first folder of the kinds whose version is below the minimum supported one.
    KvErrorInfo checkNotOlderThanSupported(const QList<int> &folderKinds) const;

    /// Records the content folders of one library.
    void addLibrary(const QDir &libraryRoot, const QString &libraryName, const KvVersion &libraryVersion);

private:
    void record(int folderKind, const QDir &folder, const KvVersion &version, const QDir &libraryRoot,
                const QString &libraryName, const KvVersion &libraryVersion);

    int m_kind = 0;
    QStringList m_libraryPaths;
    QHash<int, QList<KvLibraryFolder>> m_folders;
};

/// The newest content version supported for a folder kind (absent parts bound nothing).
const KvVersion &maxSupportedVersion(int folderKind);
/// The oldest content version supported for a folder kind (absent parts bound nothing).
const KvVersion &minSupportedVersion(int folderKind);

/// The root folder of the library a library path names: the absolute folder that holds
/// its description file.
QDir libraryRootFolder(const QString &libraryPath);

/// "name version" of the folder's library, the version in its full form.
QString libraryLabel(const KvLibraryFolder &folder);
/// The "displayName" of the library's "devicesupport.xml", else the folder's name.
QString libraryDisplayName(const QDir &libraryRoot);

const QString &deviceSupportFileName();
const QString &propsJsonFileName();
/// The names a library description file may have: "devicesupport.xml", "props.json".
const QStringList &libraryFileNames();

} // namespace velden::config_toolkit
