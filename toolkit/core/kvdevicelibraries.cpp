/*
 * Finds, in each library, the folders the configurator reads and files them by kind. The
 * constructor validates each library's support asset. addLibrary picks the library's layout, and
 * record appends each folder it finds to m_folders. Lookups, the file walk and the version checks
 * read only that map, so a library that fails validation or has no matching folder contributes
 * nothing. The tables near the end give, per kind, the newest and oldest accepted content
 * versions.
 */
#include "toolkit/core/kvdevicelibraries.h"

#include "toolkit/core/kvfileutils.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvlibraryassetinfo.h"
#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/core/kvversionxml.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/core/logcategories.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <exception>
#include <set>

namespace velden::config_toolkit {

namespace {

// Passed as the separator to every findSupportedVersionFolder call, so all kinds are searched the
// same way.
const QChar kSeparator = QLatin1Char('_');

// True only when the entry exists and is a folder; a plain file with that name does not count.
bool hasSubFolder(const QDir &folder, const QString &name)
{
    return QFileInfo(folder.absoluteFilePath(name)).isDir();
}

// With this order the set both sorts labels naturally and keeps one of any two labels that
// naturalCompare calls equal.
struct NaturalLess
{
    bool operator()(const QString &a, const QString &b) const { return naturalCompare(a, b) < 0; }
};

// The text is translated in the "KvDeviceLibraries" context, and its %1 and %2 receive the library
// label and the absolute library root path.
KvErrorInfo versionMessage(const char *text, const KvLibraryFolder &folder)
{
    return makeErrorInfo(QCoreApplication::translate("KvDeviceLibraries", text)
                             .arg(libraryLabel(folder), folder.libraryRoot.absolutePath()));
}

} // namespace

// Each library's root is the folder that contains its path. A library whose asset does not
// validate is logged at debug level and skipped, so construction never fails, though
// m_libraryPaths still keeps every path.
KvDeviceLibraries::KvDeviceLibraries(int kind, const QStringList &libraryPaths)
    : m_kind(kind)
    , m_libraryPaths(libraryPaths)
{
    for (const QString &path : libraryPaths) {
        const QDir root = libraryRootFolder(path);
        const auto library = validateDeviceSupportAsset(root);
        if (!library.hasValue()) {
            qCDebug(lcDevelopment) << library.error().message();
            continue;
        }
        addLibrary(root, library.value().name, library.value().version);
    }
}

void KvDeviceLibraries::addLibrary(const QDir &libraryRoot, const QString &libraryName,
                                   const KvVersion &libraryVersion)
{
    const bool hasDeviceInfo = hasSubFolder(libraryRoot, QStringLiteral("device-info"));
    // With a device-info subfolder, only personalities and device-db-supplemental under it are
    // looked at; otherwise personalities, then udd or else devices and modules are looked for at
    // the root.
    const QDir base = hasDeviceInfo ? QDir(libraryRoot.absoluteFilePath(QStringLiteral("device-info"))) : libraryRoot;

    // A versioned content folder whose own version file gives its version.
    const auto recordVersioned = [&](const QDir &in, const QString &name, int folderKind) {
        // The search is capped at the kind's maxSupportedVersion. A found folder without a
        // readable version file is logged and skipped, and it is recorded with its own version,
        // not the library's.
        const auto found =
            findSupportedVersionFolder(in, name, kSeparator, maxSupportedVersion(folderKind), true);
        if (!found.hasValue())
            return;
        const QDir folder = found.value();
        const auto version = readVersionXml(folder);
        if (!version.hasValue()) {
            qCDebug(lcDevelopment) << "Illegal library. Missing version.xml file." << folder.absolutePath();
            return;
        }
        record(folderKind, folder, version.value(), libraryRoot, libraryName, libraryVersion);
    };

    recordVersioned(base, QStringLiteral("personalities"), KvLibraryFolderKind::Personalities);

    if (hasDeviceInfo) {
        recordVersioned(base, QStringLiteral("device-db-supplemental"), KvLibraryFolderKind::DeviceDbSupplemental);
        // The device-info layout never looks at udd, devices or modules at the root.
        return;
    }

    const auto udd = findSupportedVersionFolder(libraryRoot, QStringLiteral("udd"), kSeparator,
                                                maxSupportedVersion(KvLibraryFolderKind::UddDevices), true);
    // Once a udd folder is found, devices and modules at the root are not recorded, even when the
    // udd folder is rejected.
    if (udd.hasValue()) {
        const QDir uddFolder = udd.value();
        const auto version = readVersionXml(uddFolder);
        if (!version.hasValue()) {
            qCDebug(lcDevelopment) << "Illegal library. Missing version.xml file." << uddFolder.absolutePath();
        } else if (hasSubFolder(uddFolder, QStringLiteral("devices"))) {
            // The recorded folder is udd's devices subfolder, tagged with the version read from
            // the udd folder.
            record(KvLibraryFolderKind::UddDevices, QDir(uddFolder.absoluteFilePath(QStringLiteral("devices"))),
                   version.value(), libraryRoot, libraryName, libraryVersion);
        } else {
            qCDebug(lcDevelopment) << "Illegal udd library. Missing devices folder." << uddFolder.absolutePath();
        }
        return;
    }

    if (hasSubFolder(libraryRoot, QStringLiteral("devices"))) {
        // Without udd, devices and modules are recorded with the library's own version, since no
        // version file is read for them.
        record(KvLibraryFolderKind::Devices, QDir(libraryRoot.absoluteFilePath(QStringLiteral("devices"))),
               libraryVersion, libraryRoot, libraryName, libraryVersion);
    }
    if (hasSubFolder(libraryRoot, QStringLiteral("modules"))) {
        record(KvLibraryFolderKind::Modules, QDir(libraryRoot.absoluteFilePath(QStringLiteral("modules"))),
               libraryVersion, libraryRoot, libraryName, libraryVersion);
    }
}

void KvDeviceLibraries::record(int folderKind, const QDir &folder, const KvVersion &version,
                               const QDir &libraryRoot, const QString &libraryName,
                               const KvVersion &libraryVersion)
{
    // Folders of one kind keep the order in which their libraries were added, which is the order
    // of the constructor's paths.
    m_folders[folderKind].append(KvLibraryFolder(folderKind, folder, version, libraryRoot, libraryName, libraryVersion));
}

const QList<KvLibraryFolder> &KvDeviceLibraries::folders(int folderKind) const
{
    // An unknown kind yields a reference to a shared empty list, so callers get a stable reference
    // and m_folders gains no entry.
    static const QList<KvLibraryFolder> empty;
    const auto it = m_folders.constFind(folderKind);
    return it == m_folders.cend() ? empty : it.value();
}

bool KvDeviceLibraries::hasFolders(int folderKind) const
{
    return !folders(folderKind).isEmpty();
}

QStringList KvDeviceLibraries::libraryDescriptions() const
{
    // A library with folders of several kinds gives one label per folder; the set keeps one copy
    // and orders them.
    std::set<QString, NaturalLess> labels;
    for (const QList<KvLibraryFolder> &list : m_folders) {
        for (const KvLibraryFolder &folder : list)
            labels.insert(libraryLabel(folder));
    }
    return QStringList(labels.begin(), labels.end());
}

void KvDeviceLibraries::forEachFile(int folderKind, const QStringList &extensions,
                                    const std::function<void(const QFileInfo &)> &callback) const
{
    // Empty extensions are dropped, so {"xml", ""} gives only "*.xml"; if none remain, no name
    // filter is set and every file matches.
    QStringList filters;
    for (const QString &extension : extensions) {
        if (!extension.isEmpty())
            filters.append(QStringLiteral("*.%1").arg(extension));
    }
    for (const KvLibraryFolder &folder : folders(folderKind)) {
        QDir dir(folder.folder);
        if (!filters.isEmpty())
            dir.setNameFilters(filters);
        // Hidden files are included, and the iterator descends into subfolders, handing only file
        // entries to the callback.
        dir.setFilter(QDir::Files | QDir::Hidden);
        QDirIterator it(dir, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            callback(it.fileInfo());
        }
    }
}

KvErrorInfo KvDeviceLibraries::checkNotNewerThanSupported(const QList<int> &folderKinds) const
{
    for (const int folderKind : folderKinds) {
        const KvVersion &limit = maxSupportedVersion(folderKind);
        for (const KvLibraryFolder &folder : folders(folderKind)) {
            // The first folder above its kind's limit, compared after
            // KvVersion::withPrecisionOf(folder.version, limit), ends the check with an error
            // naming that folder's library; later folders and kinds are not looked at.
            if (limit < KvVersion::withPrecisionOf(folder.version, limit)) {
                return versionMessage(
                    "The referenced 'configurator support library' contains newer content than is supported. "
                    "Either downgrade the version of the 'configurator support library' referenced or upgrade "
                    "the version of tools being used.\n\nCurrent library:\n%1\nLocation:\n%2",
                    folder);
            }
        }
    }
    return KvErrorInfo::success();
}

KvErrorInfo KvDeviceLibraries::checkNotOlderThanSupported(const QList<int> &folderKinds) const
{
    for (const int folderKind : folderKinds) {
        const KvVersion &limit = minSupportedVersion(folderKind);
        for (const KvLibraryFolder &folder : folders(folderKind)) {
            // As in checkNotNewerThanSupported, the first folder below its kind's minimum stops
            // the check with that folder's message.
            if (KvVersion::withPrecisionOf(folder.version, limit) < limit) {
                return versionMessage(
                    "The referenced 'configurator support library' contains older content than is supported. "
                    "Either upgrade the version of the 'configurator support library' referenced or downgrade "
                    "the version of tools being used.\n\nCurrent library:\n%1\nLocation:\n%2",
                    folder);
            }
        }
    }
    return KvErrorInfo::success();
}

const KvVersion &maxSupportedVersion(int folderKind)
{
    // Modules, and any other kind missing here, gets a default-constructed KvVersion.
    static const QHash<int, KvVersion> table = {
        {KvLibraryFolderKind::Personalities, KvVersion(14)},
        {KvLibraryFolderKind::UddDevices, KvVersion(4)},
        {KvLibraryFolderKind::Devices, KvVersion(4)},
        {KvLibraryFolderKind::DeviceDbSupplemental, KvVersion(4)},
    };
    static const KvVersion open;
    const auto it = table.constFind(folderKind);
    return it == table.cend() ? open : it.value();
}

const KvVersion &minSupportedVersion(int folderKind)
{
    // Kinds missing here, Modules among them, get a default-constructed KvVersion, as in
    // maxSupportedVersion.
    static const QHash<int, KvVersion> table = {
        {KvLibraryFolderKind::Personalities, KvVersion(1, 0)},
        {KvLibraryFolderKind::UddDevices, KvVersion(1, 1, 2)},
        {KvLibraryFolderKind::Devices, KvVersion(1, 1, 2)},
        {KvLibraryFolderKind::DeviceDbSupplemental, KvVersion(1, 1, 2)},
    };
    static const KvVersion open;
    const auto it = table.constFind(folderKind);
    return it == table.cend() ? open : it.value();
}

QString libraryLabel(const KvLibraryFolder &folder)
{
    // Library name, a space, then versionToString's form of the library version;
    // libraryDescriptions and both version errors use it.
    return QStringLiteral("%1 %2").arg(folder.libraryName, versionToString(folder.libraryVersion, true));
}

QDir libraryRootFolder(const QString &libraryPath)
{
    // The result is absolute even for a relative path; "/libs/a/devicesupport.xml" gives
    // "/libs/a".
    return QFileInfo(libraryPath).absoluteDir();
}

QString libraryDisplayName(const QDir &libraryRoot)
{
    QString result = libraryRoot.dirName();
    const QString path = libraryRoot.absoluteFilePath(deviceSupportFileName());
    // A missing support file also reports size 0, so the folder's own name is returned without
    // opening anything.
    if (QFileInfo(path).size() == 0)
        return result;

    KvInputFile file(path, kvinputbound::kDescription);
    if (!file.isOpen()) {
        qCDebug(lcDevelopment).noquote() << file.errorString();
        return result;
    }
    try {
        QXmlStreamReader reader(&file.device());
        // The root element is checked first. The loop stops at the first DeviceSupportLibrary
        // element that has displayName, at a parse error, or when readNextStartElement finds no
        // further start element.
        for (bool found = readRootElement(reader); found; found = !reader.hasError() && reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("DeviceSupportLibrary")
                && reader.attributes().hasAttribute(QStringLiteral("displayName"))) {
                result = reader.attributes().value(QStringLiteral("displayName")).toString();
                break;
            }
        }
        if (reader.hasError())
            qCDebug(lcDevelopment) << "Failed to parse " << path << reader.errorString();
    } catch (const std::exception &e) {
        qCDebug(lcDevelopment) << "Failed to parse " << path << e.what();
    }
    return result;
}

const QString &deviceSupportFileName()
{
    static const QString name = QStringLiteral("devicesupport.xml");
    return name;
}

const QString &propsJsonFileName()
{
    static const QString name = QStringLiteral("props.json");
    return name;
}

const QStringList &libraryFileNames()
{
    // Built once from the two name functions, so the list always matches them.
    static const QStringList names = {deviceSupportFileName(), propsJsonFileName()};
    return names;
}

} // namespace velden::config_toolkit
