/*
 * Fits a freshly loaded manifest database to the installed packs and the application. "techpack:"
 * locations of groups and items are rewritten to files in installed pack folders or marked
 * unavailable, and local-file items are stripped in operating mode 3. The SDK filter is set from
 * the application's first project or from the settings, and an early access check can refuse the
 * application. Every method reaches the database, pack database, settings and error list through
 * the environment reference. A getter that throws counts as an absent object, so a step with
 * missing inputs does nothing.
 */
#include "query/core/manifestpostprocessor.h"

#include "query/api/appinfo.h"
#include "query/api/assetrequest.h"
#include "query/api/iorvaneenv.h"
#include "query/api/iorvanepackdb.h"
#include "query/api/isettings.h"
#include "query/api/manifestdb.h"
#include "query/api/manifestitems.h"
#include "query/api/orvanepack.h"
#include "query/api/projectchangemgr.h"
#include "query/api/projectinfo.h"
#include "query/api/sdkidentity.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/manifestdb/manifestitem.h"
#include "query/core/manifests/manifestwriter.h"
#include "shared/logginglevels.h"

#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

namespace {

// Shared by both SDK filters for the verbose line written when no SDK definition was set.
const QString kNoSdkFilter = QStringLiteral("No SDK-based filtering is applied to the manifest database contents.");
// %1 takes the SDK id and %2 its version. Used as the direct warning when validation fails and as
// the message handed to matchSdkIdentity.
const char kNoSdkMatch[] = "SDK ID \"%1\" and version \"%2\", associated with the project, has no match in the "
                           "manifest database";

/// The names the packs database's registry holds: the guids of the disabled early access
/// packs and their feature ids.
bool knownToRegistry(const IOrvanePackDb *packs, const QString &name)
{
    // Without a packs database nothing is known, so a pack that is not installed ends as
    // Unavailable rather than early access content.
    if (!packs)
        return false;
    for (const QString &guid : packs->disabledEarlyAccessGuids()) {
        // A match on either the guid or the feature id found through that guid's disabled path
        // counts.
        if (guid == name || packs->disabledEarlyAccessFeatureIdForPath(packs->disabledEarlyAccessPath(guid)) == name)
            return true;
    }
    return false;
}

} // namespace

// Example: "techpack:fx/data/m.json" gives pack "fx" and subpath "/data/m.json"; "techpack:fx"
// gives "fx" and an empty subpath.
bool parseTechpackUrl(const QString &url, QString &packName, QString &subpath)
{
    static const QLatin1String prefix("techpack:");
    if (!url.startsWith(prefix))
        return false;
    const QString rest = url.mid(prefix.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    packName = slash < 0 ? rest : rest.left(slash);
    // The subpath keeps its leading "/", so locationInPack can append it straight to the pack
    // folder.
    subpath = slash < 0 ? QString() : rest.mid(slash);
    return true;
}

// Only a reference is kept, so the environment must outlive the post-processor.
ManifestPostProcessor::ManifestPostProcessor(IOrvaneEnv &environment) : env(environment) {}

std::shared_ptr<ManifestDb> ManifestPostProcessor::manifestDb() const
{
    try {
        // Any std::exception from the environment becomes a null pointer, which every caller reads
        // as nothing to process.
        return env.manifestDb();
    } catch (const std::exception &) {
        return {};
    }
}

std::shared_ptr<IOrvanePackDb> ManifestPostProcessor::packDb() const
{
    try {
        return env.packDb();
    } catch (const std::exception &) {
        return {};
    }
}

QString ManifestPostProcessor::locationInPack(const QString &packDirectory, const QString &subpath)
{
    // The subpath always starts with "/": a ".." part could lead out of the pack.
    const QStringList parts = subpath.split(QLatin1Char('/'));
    // Splitting on "/" rejects ".." only as a whole part, so a name such as "..data" is still
    // allowed.
    if (parts.contains(QStringLiteral("..")))
        return QString();
    const QString path = packDirectory + subpath;
    const QString clean = QDir::cleanPath(path);
    // The cleaned path must be the pack folder itself or lie under it. Comparing against the
    // folder plus "/" keeps "/p/pack2" from passing as inside "/p/pack". Example: folder "/p/pack"
    // with subpath "/a/./b" cleans to "/p/pack/a/b" and passes.
    if (clean != QDir::cleanPath(packDirectory) && !clean.startsWith(QDir::cleanPath(packDirectory) + QLatin1Char('/')))
        return QString();
    // The joined path is returned uncleaned, so "/p/pack/a/./b" is what callers test and store.
    return path;
}

void ManifestPostProcessor::reportMissing(const char *text, const QString &groupName, const QString &path,
                                          const QString &packName)
{
    // The three arguments fill %1, %2 and %3 of the text in order. The entry is a warning, not a
    // fatal error.
    env.errors().add(QueryAPIError(shared_toolkit::WARNING,
                                   QString::fromLatin1(text).arg(groupName, path, packName)));
}

void ManifestPostProcessor::resolveAllPackLocations()
{
    if (const std::shared_ptr<ManifestDb> db = manifestDb()) {
        for (const auto &group : db->allGroups())
            resolvePackLocations(group);
    }
}

void ManifestPostProcessor::dropAllLocalFileItems()
{
    const std::shared_ptr<ManifestDb> db = manifestDb();
    // Nothing happens without a database or outside operating mode 3.
    if (!db || env.operatingMode() != 3)
        return;
    for (const auto &group : db->allGroups())
        dropLocalFileItems(group);
}

void ManifestPostProcessor::resolvePackLocations(const std::shared_ptr<ManifestGroup> &group)
{
    const std::shared_ptr<ManifestDb> db = manifestDb();
    if (!db || !group)
        return;
    const std::shared_ptr<IOrvanePackDb> packs = packDb();
    // Read once. In mode 3 the files are still checked for existence, but no location is rewritten
    // to a local file.
    const bool modeThree = env.operatingMode() == 3;
    static const char groupMissing[] = "The manifest group '%1' referenced a location '%2' in pack '%3' that was not "
                                       "present, this manifest group was not included in the active set of content";
    static const char itemMissing[] = "The manifest item '%1' referenced a location '%2' in pack '%3' that was not "
                                      "present, this manifest item was not included in the active set of content";

    QString packName;
    QString subpath;
    bool knownPack = false;
    // A group whose location is not "techpack:" keeps its own location and availability, and its
    // items are still checked below.
    if (parseTechpackUrl(group->uri().toString(), packName, subpath)) {
        const std::shared_ptr<OrvanePack> pack = packs ? packs->findPackByFeatureId(packName) : nullptr;
        if (!pack) {
            knownPack = knownToRegistry(packs.get(), packName);
            // The group stays in the database either way; only its availability records that the
            // pack is absent.
            group->setAvailability(knownPack ? EarlyAccessContent : Unavailable);
        } else {
            const QString directory = pack->path().absolutePath();
            const QString path = locationInPack(directory, subpath);
            // An empty result means the subpath tried to leave the pack folder, which is treated
            // like a missing file.
            if (path.isEmpty() || !QFileInfo::exists(path)) {
                reportMissing(groupMissing, group->displayName(), directory + subpath, packName);
                // The group leaves the database and its items are not looked at, so no item
                // warnings follow for it.
                db->removeGroup(group);
                return;
            }
            // In mode 3, an installed pack with the file present leaves the group untouched.
            if (!modeThree) {
                group->setPackId(packName);
                group->setAvailability(Available);
                group->setFileUrl(QUrl::fromLocalFile(path));
            }
        }
    }

    // Removals are collected and applied after the loop, so the list being iterated is not changed
    // under it.
    QList<std::shared_ptr<ManifestItem>> removed;
    for (const auto &item : group->items()) {
        // packName and subpath are overwritten for each item. Items without a "techpack:" URL keep
        // their location and availability.
        if (!item || !parseTechpackUrl(item->url().toString(), packName, subpath))
            continue;
        const std::shared_ptr<OrvanePack> pack = packs ? packs->findPackByFeatureId(packName) : nullptr;
        if (!pack) {
            item->setAvailability(knownPack ? EarlyAccessContent : Unavailable);
            continue;
        }
        const QString directory = pack->path().absolutePath();
        const QString path = locationInPack(directory, subpath);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            reportMissing(itemMissing, group->displayName(), directory + subpath, packName);
            removed.append(item);
        } else if (!modeThree) {
            item->setPackId(packName);
            group->setAvailability(Available);
            item->setUrl(QUrl::fromLocalFile(path));
        } else if (item->availability() != Available) {
            removed.append(item);
        } else {
            item->setAvailability(Unavailable);
            group->setAvailability(Unavailable);
        }
    }
    for (const auto &item : std::as_const(removed))
        group->removeItem(item);
}

void ManifestPostProcessor::dropLocalFileItems(const std::shared_ptr<ManifestGroup> &group)
{
    const std::shared_ptr<ManifestDb> db = manifestDb();
    if (!db || !group)
        return;
    // A copy: removing items changes the group's list.
    const QList<std::shared_ptr<ManifestItem>> items = group->items();
    for (const auto &item : items) {
        if (item && item->url().isLocalFile())
            group->removeItem(item);
    }
    // Checked after the removals: a group left with no items leaves the database, including one
    // that had none to begin with.
    if (group->items().isEmpty())
        db->removeGroup(group);
}

void ManifestPostProcessor::filterManifestsByApplicationSdk()
{
    const std::shared_ptr<ManifestDb> db = manifestDb();
    std::shared_ptr<AppInfo> app;
    // A throw from appInfo ends the method before setSdkFilter, so any earlier filter stays in
    // place. The early returns below do the same.
    try {
        app = env.appInfo();
    } catch (const std::exception &) {
        return;
    }
    if (!db || !app)
        return;
    const QList<std::shared_ptr<ProjectInfo>> projects = app->projects();
    // Only the first project's SDK identity is used. A null first project ends the method even
    // when other projects exist.
    if (projects.isEmpty() || !projects.first())
        return;
    const std::shared_ptr<ProjectChangeMgr> changes =
        env.createProjectChangeMgr(projects.first(), informationLevel(env.settings()));
    if (!changes)
        return;

    std::shared_ptr<const SdkItem> definition;
    QString id;
    Version version;
    // When the project names no SDK identity, definition stays null and the filter is cleared
    // below.
    if (changes->sdkIdentity(id, version)) {
        const QStringList arguments{id, version.toString(true)};
        // Only a validated identity is looked up in the database's SDK groups. Otherwise the
        // no-match warning is written directly with the same id and version.
        if (changes->validateSdkIdentity(db)) {
            definition = matchSdkIdentity(id, version, db->sdkGroups(), env.errors(),
                                          QString::fromLatin1(kNoSdkMatch), arguments, shared_toolkit::WARNING);
        } else {
            env.errors().add(QueryAPIError(shared_toolkit::WARNING,
                                           QString::fromLatin1(kNoSdkMatch).arg(arguments[0], arguments[1])));
        }
    }
    // Reached on every path past the early checks, so a null definition removes any earlier
    // filter.
    env.setSdkFilter(definition);
    if (definition) {
        emit env.verboseOutput(0, QStringLiteral("Filtered the contents of the manifest database based on the SDK "
                                                 "identity associated with the application. SDK ID \"%1\" and "
                                                 "version \"%2\"")
                                      .arg(definition->id(), definition->version().toString(true)));
    } else {
        emit env.verboseOutput(0, kNoSdkFilter);
    }
}

void ManifestPostProcessor::filterManifestsBySettingsSdk()
{
    const std::shared_ptr<ManifestDb> db = manifestDb();
    if (!db)
        return;
    // The settings, the operating mode and the SDK groups decide the definition. A null result
    // clears the filter.
    const std::shared_ptr<const SdkItem> definition =
        sdkIdentityFromSettings(env.settings(), env.operatingMode(), db->sdkGroups(), env.errors());
    // Unlike the application variant, only a missing database leaves the filter unchanged.
    env.setSdkFilter(definition);
    if (definition) {
        emit env.verboseOutput(0, QStringLiteral("Filtered the contents of the manifest database based on the SDK "
                                                 "identity specified in Centralized Settings. SDK ID \"%1\", "
                                                 "version \"%2\"")
                                      .arg(definition->id(), definition->version().toString()));
    } else {
        emit env.verboseOutput(0, kNoSdkFilter);
    }
}

bool ManifestPostProcessor::checkEarlyAccessPack()
{
    // True means the load may go on. The check is skipped in operating mode 3, before application
    // info is loaded, or once APP_INFO_SPECIAL is loaded.
    if (env.operatingMode() == 3 || !env.isLoaded(LoadFlags::APP_INFO) || env.isLoaded(LoadFlags::APP_INFO_SPECIAL))
        return true;
    const std::shared_ptr<ISettings> settings = env.settings();
    // The check also passes when settings are missing or no early access pack is enabled. It
    // passes too when the check-on-load setting is anything but "Turn On" in any letter case:
    // "turn on" runs the check, "On" does not.
    if (!settings || settings->value(SettingEnabledEap).toString().isEmpty()
        || settings->value(SettingCheckEapOnAppLoad).toString().compare(QLatin1String("Turn On"), Qt::CaseInsensitive)
               != 0)
        return true;
    const std::shared_ptr<ManifestDb> db = manifestDb();
    // With no early access content in the database, there is nothing the project could lack.
    if (!db || db->countInState(EarlyAccessContent) < 1)
        return true;

    std::shared_ptr<AppInfo> app;
    try {
        // A throw leaves app null, which skips the search and ends in the fatal error below.
        app = env.appInfo();
    } catch (const std::exception &) {
    }
    if (app) {
        for (const auto &project : app->projects()) {
            if (!project)
                continue;
            for (const auto &request : project->assetRequests()) {
                // One asset request of any project that resolves to early access content is enough
                // to pass. Null projects and requests are skipped.
                const std::shared_ptr<ManifestItem> item = request ? request->findManifestItem(db) : nullptr;
                if (item && item->availability() == EarlyAccessContent)
                    return true;
            }
        }
    }
    // At fatal level, callers get false and the message asks the user to disable the EAP.
    env.errors().add(QueryAPIError(shared_toolkit::FATAL,
                                   QStringLiteral("The project being opened does not contain assets associated with "
                                                  "the active EAP. To open this project, disable the active EAP.")));
    return false;
}

} // namespace tessaly::zel::zelqueryapi
