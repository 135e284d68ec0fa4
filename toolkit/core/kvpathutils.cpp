/*
 * Implements the path utilities by forwarding tool lookups to the application environment and
 * library queries to the held device-support library set. Version checks run over a fixed list of
 * folder kinds. A free function gathers the licence template paths that the application's assets
 * name, dropping any asset whose lookup reports a failing message.
 */
#include "toolkit/core/kvpathutils.h"

#include "toolkit/core/ikvappenvironment.h"
#include "toolkit/core/ikvassetinstance.h"
#include "toolkit/core/logcategories.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace velden::config_toolkit {

namespace {

// Modules are left out, so the version checks never look at module folders.
const QList<int> &checkedKinds()
{
    static const QList<int> kinds = {KvLibraryFolderKind::UddDevices, KvLibraryFolderKind::Devices,
                                     KvLibraryFolderKind::DeviceDbSupplemental,
                                     KvLibraryFolderKind::Personalities};
    return kinds;
}

} // namespace

KvPathUtils::KvPathUtils(const KvDeviceLibraries &libraries)
    : m_libraries(libraries)
{
}

KvPathUtils::~KvPathUtils() = default;

KvResultOrError<QDir> KvPathUtils::toolFolder(const QString &toolName) const
{
    return appToolFolder(toolName);
}

KvResultOrError<QString> KvPathUtils::toolExecutable(const QString &toolName) const
{
    return appToolExecutable(toolName);
}

int KvPathUtils::kind() const
{
    return m_libraries.kind();
}

QStringList KvPathUtils::libraryDescriptions() const
{
    return m_libraries.libraryDescriptions();
}

const QStringList &KvPathUtils::libraryPaths() const
{
    return m_libraries.libraryPaths();
}

const QList<KvLibraryFolder> &KvPathUtils::folders(int folderKind) const
{
    return m_libraries.folders(folderKind);
}

// Only a strictly greater version replaces the result, so with no folders the starting version
// comes back; starting from 4 with folder versions 2, 5, 3 gives 5.
KvVersion KvPathUtils::newestFolderVersion(int folderKind, const KvVersion &startingVersion) const
{
    KvVersion result = startingVersion;
    for (const KvLibraryFolder &folder : folders(folderKind)) {
        if (result < folder.version)
            result = folder.version;
    }
    return result;
}

void KvPathUtils::forEachFile(int folderKind, const QStringList &extensions,
                              const std::function<void(const QFileInfo &)> &callback) const
{
    m_libraries.forEachFile(folderKind, extensions, callback);
}

KvErrorInfo KvPathUtils::checkNotOlderThanSupported() const
{
    return m_libraries.checkNotOlderThanSupported(checkedKinds());
}

KvErrorInfo KvPathUtils::checkNotNewerThanSupported() const
{
    return m_libraries.checkNotNewerThanSupported(checkedKinds());
}

QStringList codegenLicenseTemplateFiles()
{
    QStringList result;
    // When the asset list can't be obtained, the result is empty.
    const auto assets = appAssetInstances();
    if (!assets.hasValue())
        return result;
    for (const auto &asset : assets.value()) {
        if (!asset)
            continue;
        QList<KvAssetMessage> errors;
        const QString name = asset->codegenLicenseTemplate(errors);
        // Only messages of severity 4 or 5 count as failure; an asset with only other messages
        // still contributes its template.
        const bool failed = std::any_of(errors.cbegin(), errors.cend(), [](const KvAssetMessage &m) {
            return m.severity == 4 || m.severity == 5;
        });
        if (!failed) {
            // An empty name adds nothing; a relative name is resolved against the asset's own
            // directory.
            if (!name.isEmpty())
                result.append(asset->directory().absoluteFilePath(name));
            continue;
        }
        // A failed asset adds no path; each of its messages goes to the development log at debug
        // level.
        for (const KvAssetMessage &message : errors) {
            qCDebug(lcDevelopment)
                << QCoreApplication::translate("KvPathUtils", "Error opening license template file: %1").arg(message.text);
        }
    }
    return result;
}

} // namespace velden::config_toolkit
