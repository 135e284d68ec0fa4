#include "toolkit/core/kvlibraryfolder.h"

namespace velden::config_toolkit {

KvLibraryFolder::KvLibraryFolder(int kind, const QDir &folder, const KvVersion &version, const QDir &libraryRoot,
                                 const QString &libraryName, const KvVersion &libraryVersion)
    : kind(kind)
    , folder(folder.absolutePath())
    , version(version)
    , libraryRoot(libraryRoot.absolutePath())
    , libraryName(libraryName)
    , libraryVersion(libraryVersion)
{
}

} // namespace velden::config_toolkit
