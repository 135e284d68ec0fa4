/*
 * Builds the record of one library content folder, keeping both directories by their absolute
 * path.
 */
#include "toolkit/core/kvlibraryfolder.h"

namespace velden::config_toolkit {

// Relative directories resolve against the current directory at construction, not at later use.
KvLibraryFolder::KvLibraryFolder(int folderKind, const QDir &contentFolder, const KvVersion &contentVersion,
                                 const QDir &root, const QString &name, const KvVersion &rootVersion)
    : kind(folderKind)
    , folder(contentFolder.absolutePath())
    , version(contentVersion)
    , libraryRoot(root.absolutePath())
    , libraryName(name)
    , libraryVersion(rootVersion)
{
}

} // namespace velden::config_toolkit
