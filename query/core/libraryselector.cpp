/*
 * Decides which device database folder and which device-support library folders a project folder
 * uses, and returns them as an AssetPathList. libraryPaths is the entry point. Path overrides from
 * the environment win outright. Without a board package folder, the newest device database in the
 * manifest database is used. A board package of kind 1 is resolved through the asset requests in
 * its ZELX files, and any other kind through the manifest dependencies of its release. Every
 * finding goes to the environment's error list through add or to its log through log, and
 * manifestDb turns exceptions into a null database, so each path must cope with a missing
 * database.
 */
#include "query/core/libraryselector.h"

#include "query/api/appinfo.h"
#include "query/api/assetinstance.h"
#include "query/api/assetrequest.h"
#include "query/api/bspinstance.h"
#include "query/api/bspinstancefactory.h"
#include "query/api/iorvaneenv.h"
#include "query/api/manifestdb.h"
#include "query/api/manifestitems.h"
#include "query/api/projectinfo.h"
#include "query/core/contentpaths.h"
#include "query/core/manifestdb/latestlockmgr.h"
#include "query/core/manifestdb/libgroup.h"
#include "query/core/manifestdb/libitem.h"
#include "shared/logginglevels.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

namespace {

// The translation context of the environment facade.
QString tr(const char *text)
{
    // Uses the environment facade's translation context, so strings marked with QT_TRANSLATE_NOOP
    // in that same context, as in selectDeviceDb, are found by tr(message).
    return QCoreApplication::translate("tessaly::zel::zelqueryapi::OrvaneEnv", text);
}

// Only used to word the "Found ..." messages; any library type other than the two gives
// "<unknown>".
QString kindText(int libraryType)
{
    switch (libraryType) {
    case DeviceDbLibrary:
        return QStringLiteral("DeviceDb");
    case DeviceSupportLibrary:
        return QStringLiteral("device support library");
    default:
        return QStringLiteral("<unknown>");
    }
}

// False for a null item and for an item that is not a LibItem.
bool isLibraryOfType(const std::shared_ptr<ManifestItem> &item, int libraryType)
{
    const std::shared_ptr<LibItem> library = dynamicCastLibItem(item);
    return library && library->libraryType() == libraryType;
}

/// The role value of an asset's property: the boolean "enabled" of an object, else a plain boolean.
bool roleEnabled(const QJsonValue &value)
{
    // An object whose "enabled" is missing or not a boolean falls through to the plain check,
    // which is false for any object. So {"enabled": true} and true give true, while {"enabled":
    // "yes"} gives false.
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.contains(QLatin1String("enabled")) && object.value(QLatin1String("enabled")).isBool())
            return object.value(QLatin1String("enabled")).toBool();
    }
    return value.isBool() && value.toBool();
}

} // namespace

bool allRequestsMatchFirst(const QList<std::shared_ptr<AssetRequest>> &requests)
{
    if (requests.isEmpty())
        return true;
    const std::shared_ptr<AssetRequest> &first = requests.first();
    return std::all_of(requests.cbegin(), requests.cend(), [&first](const std::shared_ptr<AssetRequest> &request) {
        // A null first request, or any null request, makes the whole result false, including a
        // list holding a single null.
        return first && request && request->matches(*first);
    });
}

QString repositoryName(const QUrl &url)
{
    // Only the last path component counts, so "/org/devdb.git" gives "devdb" and a name without
    // ".git" is returned unchanged.
    QString name = QFileInfo(url.path()).fileName();
    if (name.endsWith(QLatin1String(".git")))
        name.chop(4);
    return name;
}

// The environment is held by reference, so the selector must not outlive it.
LibrarySelector::LibrarySelector(IOrvaneEnv &environment, DevicePathsOverrider pathOverrides)
    : env(environment), overrides(std::move(pathOverrides))
{
}

std::shared_ptr<ManifestDb> LibrarySelector::manifestDb() const
{
    // Any exception from the environment becomes a null database, which every caller checks.
    try {
        return env.manifestDb();
    } catch (const std::exception &) {
        return {};
    }
}

void LibrarySelector::add(int severity, const QString &text)
{
    env.errors().add(QueryAPIError(severity, text));
}

void LibrarySelector::log(int type, const QString &text)
{
    env.logMessage(type, 0, text);
}

QString LibrarySelector::globalTargetPath(const AssetRequest &request, bool globalSecondAndThird) const
{
    // The first folder is always empty and the fourth is always the global content folder. The
    // flag decides whether the second and third are global too: board package lookups pass true,
    // while the manifest fallback and legacy packages pass false.
    const QDir global(globalContentPath(env.settings()));
    const QDir empty{QString()};
    return request.targetPath(empty, globalSecondAndThird ? global : empty, globalSecondAndThird ? global : empty,
                              global, env.settings());
}

AssetPathList LibrarySelector::libraryPaths(const QString &directory)
{
    AssetPathList result;
    // With overrides present, no board package or manifest lookup happens at all.
    if (env.hasDevicePathOverrides()) {
        result.setDirectory(overrides.deviceDbPath());
        for (const QString &library : overrides.libraryDirectories())
            result.addUnique(library);
        return result;
    }

    const QString bspDirectory = findBspDirectory(directory);
    // Without a board package only the device database folder is set; no library folders are
    // added.
    if (bspDirectory.isEmpty()) {
        if (const std::shared_ptr<ManifestItem> item = selectDeviceDb()) {
            if (const std::shared_ptr<AssetRequest> request = makeAssetRequest(item, 2, 1))
                result.setDirectory(globalTargetPath(*request, false));
        }
        return result;
    }

    std::shared_ptr<BspInstance> bsp;
    try {
        // A failing board package load is recorded as ERROR and gives an empty result rather than
        // propagating.
        bsp = createBspInstance(env.errors(), QDir(bspDirectory));
    } catch (const std::exception &error) {
        add(shared_toolkit::ERROR, QString::fromUtf8(error.what()));
    }
    if (!bsp)
        return result;
    // Kind 1 uses the ZELX route; every other kind takes the legacy route.
    return bsp->kind() == 1 ? bspLibraryPaths(bsp) : legacyBspLibraryPaths(bsp);
}

std::shared_ptr<ManifestItem> LibrarySelector::selectDeviceDb()
{
    const std::shared_ptr<ManifestDb> db = manifestDb();
    if (!db)
        return {};
    const QList<std::shared_ptr<LibGroup>> groups = db->libGroupsOfType(DeviceDbLibrary);
    if (groups.isEmpty()) {
        const QString text = tr("No DeviceDb assets were found in the Manifest Database.");
        add(shared_toolkit::ERROR, text);
        log(shared_toolkit::ERROR, text);
        return {};
    }

    QList<std::shared_ptr<ManifestItem>> earlyAccess;
    QList<std::shared_ptr<ManifestItem>> fromManifest;
    for (const auto &library : groups) {
        // Each group contributes at most one representative item; null groups and groups with no
        // representative are skipped.
        const std::shared_ptr<LibItem> item =
            library ? library->representativeLibItem(ManifestGroup::PreferEnabledEarlyAccess
                                                     | ManifestGroup::SkipLatestBranches)
                    : nullptr;
        if (!item)
            continue;
        (item->availability() == EarlyAccessContent ? earlyAccess : fromManifest).append(item);
    }

    // Only called with a non-empty list. The chosen item is reported as INFO on the error list but
    // written to the log as ERROR.
    const auto choose = [this](const QList<std::shared_ptr<ManifestItem>> &items, const char *message) {
        const std::shared_ptr<ManifestItem> item = sortNewestFirst(items).first();
        const QString text = tr(message).arg(item->name(), item->commit());
        add(shared_toolkit::INFO, text);
        log(shared_toolkit::ERROR, text);
        return item;
    };
    // Early access wins even when the manifest offers a newer item.
    if (!earlyAccess.isEmpty())
        return choose(earlyAccess, QT_TRANSLATE_NOOP("tessaly::zel::zelqueryapi::OrvaneEnv",
                                                     "Using DeviceDb '%1 %2' from an early access pack."));
    if (!fromManifest.isEmpty())
        return choose(fromManifest, QT_TRANSLATE_NOOP("tessaly::zel::zelqueryapi::OrvaneEnv",
                                                      "Using DeviceDb '%1 %2' from the Manifest Database."));
    return {};
}

QList<std::shared_ptr<AssetRequest>> LibrarySelector::findLibraryRequests(const QStringList &files, int libraryType,
                                                                          const QString &roleKey)
{
    QList<std::shared_ptr<AssetRequest>> result;
    const std::shared_ptr<ManifestDb> db = manifestDb();
    std::shared_ptr<ProjectInfo> project;
    // A throwing or project-less application leaves project null, so only assets known to the
    // manifest database can be selected.
    try {
        const std::shared_ptr<AppInfo> app = env.appInfo();
        if (app && !app->projects().isEmpty())
            project = app->projects().first();
    } catch (const std::exception &) {
    }

    for (const QString &path : files) {
        const std::shared_ptr<AssetRequest> request = AssetRequest::fromZelFile(path, true, env.errors());
        if (!request)
            continue;
        // An asset that the manifest database knows as a library is decided by its library type
        // alone. A type mismatch skips the file without trying the folder checks below.
        if (db) {
            const std::shared_ptr<ManifestGroup> group = db->findGroupByRepoName(request->assetName());
            const std::shared_ptr<LibItem> item = dynamicCastLibItem(group ? group->findItem(request->commit())
                                                                           : nullptr);
            if (item) {
                if (item->libraryType() == libraryType) {
                    result.append(request);
                    reportFoundLibrary(path, *request, libraryType);
                }
                continue;
            }
        }
        if (!project)
            continue;

        QList<QDir> directories = project->targetDirectories();
        // Padded with empty folders so that the four indexes used by targetPath below always
        // exist.
        while (directories.size() < 4)
            directories.append(QDir(QString()));
        const QString directory =
            request->targetPath(directories[0], directories[1], directories[2], directories[3], env.settings());
        const QDir folder(directory);
        // A folder with devicesupport.xml but no props.json is accepted for the two role keys
        // regardless of libraryType, and is then not checked against props.
        if (!QFileInfo::exists(folder.filePath(QStringLiteral("props.json")))
            && QFileInfo::exists(folder.filePath(QStringLiteral("devicesupport.xml")))) {
            if (roleKey == QLatin1String("configurator_support") || roleKey == QLatin1String("devicedb")) {
                result.append(request);
                reportFoundLibrary(path, *request, libraryType);
            }
            continue;
        }
        const std::shared_ptr<AssetInstance> instance = createAssetInstance(env.errors(), folder);
        // Folder-property matches are added without a "Found" message.
        if (instance && instance->hasProperty(roleKey) && roleEnabled(instance->property(roleKey)))
            result.append(request);
    }
    return result;
}

void LibrarySelector::reportFoundLibrary(const QString &file, const AssetRequest &request, int libraryType)
{
    add(shared_toolkit::INFO, QStringLiteral("Found %1 (%2,%3) in %4")
                                  .arg(kindText(libraryType), request.assetName(), request.commit(), file));
}

std::shared_ptr<AssetRequest> LibrarySelector::findDeviceDbInAssetFiles(const QStringList &files)
{
    const QList<std::shared_ptr<AssetRequest>> requests =
        findLibraryRequests(files, DeviceDbLibrary, QStringLiteral("devicedb"));
    if (requests.isEmpty()) {
        log(shared_toolkit::ERROR, QStringLiteral("No DeviceDb found when searching the ZEL/ZELX files (%1).")
                                       .arg(files.join(QLatin1Char(','))));
        return {};
    }
    // The first request is returned even when the others differ; the mismatch is only reported.
    const std::shared_ptr<AssetRequest> &first = requests.first();
    if (!allRequestsMatchFirst(requests)) {
        add(shared_toolkit::ERROR, tr("Multiple ZEL/ZELX files refered to a DeviceDb. Using '%1 version %2'.")
                                       .arg(first->assetName(), first->commit()));
    }
    return first;
}

QList<std::shared_ptr<AssetRequest>> LibrarySelector::findDeviceSupportLibrary(const QStringList &files)
{
    const QList<std::shared_ptr<AssetRequest>> requests =
        findLibraryRequests(files, DeviceSupportLibrary, QStringLiteral("configurator_support"));
    // An empty result is only logged, not added to the error list.
    if (requests.isEmpty()) {
        log(shared_toolkit::ERROR, QStringLiteral("No DSL assets found when searching the ZEL/ZELX files (%1).")
                                       .arg(files.join(QLatin1Char(','))));
    }
    return requests;
}

AssetPathList LibrarySelector::bspLibraryPaths(const std::shared_ptr<BspInstance> &bsp)
{
    AssetPathList result;
    if (!bsp)
        return result;
    // Both searches read the same ZELX files, and each logs its own empty result.
    const QStringList files = bsp->zelxFiles();
    const QList<std::shared_ptr<AssetRequest>> supportLibraries = findDeviceSupportLibrary(files);
    const std::shared_ptr<AssetRequest> deviceDb = findDeviceDbInAssetFiles(files);
    const std::shared_ptr<ManifestDb> db = manifestDb();

    QList<std::shared_ptr<AssetRequest>> candidates;
    // A device database named in the ZELX files wins; support library dependencies are then not
    // consulted.
    if (deviceDb) {
        candidates.append(deviceDb);
    } else {
        // Each DeviceDb dependency of each support library is locked to its latest version through
        // this in-memory manager before use.
        const std::shared_ptr<LatestLockMgr> locks = LatestLockMgr::createInMemory(db, &env.errors());
        for (const auto &library : supportLibraries) {
            for (const auto &dependency : resolveAssetDependencies(library, db, env.errors())) {
                // Dependencies that are null, or that do not resolve to a DeviceDb library in the
                // manifest database, are skipped.
                if (!dependency || !isLibraryOfType(dependency->findManifestItem(db), DeviceDbLibrary))
                    continue;
                const std::shared_ptr<AssetRequest> locked = locks->lockToLatest(dependency, true);
                if (!locked)
                    continue;
                candidates.append(locked);
                add(shared_toolkit::INFO, QStringLiteral("Found DeviceDb (%1,%2) as a dependency of %3,%4")
                                              .arg(locked->assetName(), locked->commit(), library->assetName(),
                                                   library->commit()));
            }
        }
        // Falls back to the newest manifest device database only when no support library led to
        // one.
        if (candidates.isEmpty()) {
            if (const std::shared_ptr<ManifestItem> item = selectDeviceDb()) {
                if (const std::shared_ptr<AssetRequest> request = makeAssetRequest(item, 2, 1))
                    candidates.append(request);
            }
        }
    }

    if (candidates.isEmpty()) {
        log(shared_toolkit::ERROR, QStringLiteral("No DeviceDb found when searching the dependencies of the assets "
                                                  "referred to by the ZELX files (%1).")
                                       .arg(files.join(QLatin1Char(','))));
    } else {
        const std::shared_ptr<AssetRequest> &first = candidates.first();
        // The folder comes from the first candidate. Further candidates only produce a WARNING
        // when they all match it, or an ERROR when any differs.
        result.setDirectory(globalTargetPath(*first, true));
        if (candidates.size() > 1) {
            if (allRequestsMatchFirst(candidates)) {
                add(shared_toolkit::WARNING,
                    tr("Multiple assets have dependencies on DeviceDb. They all refer to the same DeviceDb."));
            } else {
                add(shared_toolkit::ERROR, tr("Multiple assets refer to different DeviceDb assets. Using '%1 version "
                                              "%2'.")
                                               .arg(first->assetName(), first->commit()));
            }
        }
    }
    // Support library folders are added even when no device database was found; addUnique drops
    // repeated folders.
    for (const auto &library : supportLibraries)
        result.addUnique(globalTargetPath(*library, true));
    return result;
}

AssetPathList LibrarySelector::legacyBspLibraryPaths(const std::shared_ptr<BspInstance> &bsp)
{
    AssetPathList result;
    if (!bsp)
        return result;
    const QString name = bsp->name();
    const Version version = bsp->version();
    const std::shared_ptr<ManifestDb> db = manifestDb();

    QList<std::shared_ptr<ManifestItem>> candidates;
    if (db) {
        // The BSP name is tried as a repository name first, then as a group identifier.
        std::shared_ptr<ManifestGroup> group = db->findGroupByRepoName(name);
        if (!group)
            group = db->findGroup(name);
        std::shared_ptr<ManifestItem> item;
        if (group) {
            // For version 3.1.4 this looks for "release-v3.1" and then "release-v3.1.4".
            item = group->findItem(QStringLiteral("release-v%1.%2").arg(version.major()).arg(version.minor()));
            if (!item) {
                item = group->findItem(QStringLiteral("release-v%1.%2.%3")
                                           .arg(version.major())
                                           .arg(version.minor())
                                           .arg(version.patch()));
            }
        }
        if (item) {
            // Only the dependencies that are device-support libraries become candidates.
            for (const ItemKey &dependency : db->dependenciesOf(ItemKey{item->id(), item->commit()})) {
                const std::shared_ptr<ManifestGroup> owner = db->findGroup(dependency.id);
                const std::shared_ptr<ManifestItem> library = owner ? owner->findItem(dependency.version) : nullptr;
                if (!isLibraryOfType(library, DeviceSupportLibrary))
                    continue;
                candidates.append(library);
                add(shared_toolkit::INFO,
                    QStringLiteral("Found device support library (%1,%2) as a dependency of %3,%4")
                        .arg(repositoryName(library->url()), library->commit(), repositoryName(item->url()),
                             item->commit()));
            }
        }
    }

    // Exactly one candidate serves both as the device database folder and as the single library
    // folder.
    if (candidates.size() == 1) {
        if (const std::shared_ptr<AssetRequest> request = makeAssetRequest(candidates.first(), 2, 1)) {
            const QString directory = globalTargetPath(*request, false);
            result.setDirectory(directory);
            result.addUnique(directory);
            add(shared_toolkit::INFO, QStringLiteral("This appears to be a 2.x BSP. Using the device support library "
                                                     "(%1,%2) as the DeviceDb.")
                                          .arg(request->assetName(), request->commit()));
        }
    } else if (candidates.isEmpty()) {
        log(shared_toolkit::DEBUG,
            QStringLiteral("No device support library found when searching the dependencies of the BSP '%1'.")
                .arg(name));
    } else {
        // With several candidates nothing is set; the result stays empty and the names are only
        // logged.
        QStringList names;
        for (const auto &candidate : std::as_const(candidates))
            names.append(candidate->name());
        log(shared_toolkit::ERROR, QStringLiteral("Too many device support libraries found when searching the "
                                                  "dependencies of the BSP '%1'. Found the following: '%2'")
                                       .arg(name, names.join(QLatin1Char(','))));
    }
    return result;
}

} // namespace tessaly::zel::zelqueryapi
