// The change manager's model: construction, requests, views, SDK identity and logging.
#include "query/core/projects/zelprojectchangemgr.h"

#include "query/api/appinfo.h"
#include "query/api/manifestdb.h"
#include "query/api/queryapierror.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/content/assetjob.h"
#include "query/core/content/assetmgr.h"
#include "query/core/logger.h"
#include "query/core/manifestdb/latestlockmgr.h"
#include "query/core/orvaneenv.h"
#include "query/core/projects/appenvironment.h"
#include "query/core/projects/zelappinfo.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"
#include "query/core/projects/zelprojectinfo.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>

namespace tessaly::zel::zelqueryapi {

namespace {

// kDebug is the second field of every message header that writeLog builds; kWarning is the
// severity handed to matchSdkIdentity in validateSdkIdentity.
constexpr int kDebug = 1;
constexpr int kWarning = 3;

// DirectOnly keeps direct requests and IndirectOnly keeps the others; any other filter value,
// AllRequests included, keeps every request.
bool passesFilter(const ProjectChangeMgr::RequestPtr &request, int filter)
{
    if (filter == ZelProjectChangeMgr::DirectOnly)
        return request->isDirect();
    if (filter == ZelProjectChangeMgr::IndirectOnly)
        return !request->isDirect();
    return true;
}

} // namespace

// Uses the ZelAssetRequest's own name when the request is one; any other request shows its asset
// name.
QString ZelProjectChangeMgr::requestName(const RequestPtr &request)
{
    const auto zel = std::dynamic_pointer_cast<ZelAssetRequest>(request);
    return zel ? zel->name() : request->assetName();
}

QString ZelProjectChangeMgr::message(const char *text)
{
    return QCoreApplication::translate("ProjectChangeMgr", text);
}

// Without an environment only the current requests are loaded: there is no latest-lock manager, no
// asset manager and no SDK identity, and the validity cache stays empty.
ZelProjectChangeMgr::ZelProjectChangeMgr(Logger *logger, QueryAPIErrorList *errors, ZelProjectInfo *project,
                                         std::shared_ptr<GitJobCmdMgr> gitJobMgr, int fetchMode,
                                         LoadFlags loadFlags, const QDir &toolsDir)
    : m_errors(errors), m_logger(logger), m_project(project), m_gitJobMgr(std::move(gitJobMgr)),
      m_fetchMode(fetchMode), m_loadFlags(loadFlags), m_toolsDir(toolsDir)
{
    // Parented to the manager, so the event loop is deleted with it.
    m_eventLoop = new QEventLoop(this);
    IOrvaneEnv *env = environment();
    if (!env) {
        reloadCurrentRequests();
        return;
    }
    // May be null: manifestDb() also returns null when the environment throws.
    const std::shared_ptr<ManifestDb> db = manifestDb();
    // The lock manager must exist before validateSdkIdentity, which checks the identity read from
    // it.
    m_latestLockMgr = LatestLockMgr::create(m_project->depsDir(), db, m_errors);
    // A null lock manager leaves the requested identity empty, so validation later succeeds
    // trivially.
    if (m_latestLockMgr)
        m_requestedSdkIdentity = m_latestLockMgr->sdkIdentity();
    // m_sdkIdentityValid is still empty here, so this computes and caches the result rather than
    // returning a cached one.
    m_sdkIdentityValid = validateSdkIdentity(db);
    // AssetMgr takes the logger and error list by reference, so it is only created when both
    // pointers are set; otherwise commits have no asset manager.
    if (m_logger && m_errors) {
        m_assetMgr = std::make_shared<AssetMgr>(
            *m_logger, *m_errors, db, m_gitJobMgr, m_project->directory().absolutePath(),
            m_project->libsDir().absolutePath(), m_project->sharedDir().absolutePath(), QString(),
            m_project->globalDir().absolutePath());
        AssetMgr *fetcher = m_assetMgr.get();
        // These connections forward the asset manager's progress signals unchanged.
        connect(fetcher, &AssetMgr::standardOutReady, this, &ProjectChangeMgr::standardOutReady);
        connect(fetcher, &AssetMgr::standardErrorReady, this, &ProjectChangeMgr::standardErrorReady);
        connect(fetcher, &AssetMgr::startingGitCommand, this, &ProjectChangeMgr::startingGitCommand);
        connect(fetcher, &AssetMgr::finishedGitCommand, this, &ProjectChangeMgr::finishedGitCommand);
        connect(fetcher, &AssetMgr::startStep, this, &ProjectChangeMgr::startStep);
        connect(fetcher, &AssetMgr::finishStep, this, &ProjectChangeMgr::finishStep);
        connect(fetcher, &AssetMgr::verboseOutput, this, &ProjectChangeMgr::verboseOutput);
        // Asset completion goes through relayAssetComplete, which turns the job into its asset
        // name.
        connect(fetcher, &AssetMgr::assetComplete, this, &ZelProjectChangeMgr::relayAssetComplete);
    }
    // Also rebuilds the BSP map from the loaded requests.
    reloadCurrentRequests();
    // Resets the level offset base to 0 and passes 3 to the asset manager.
    setLogLevel(0);
}

ZelProjectChangeMgr::~ZelProjectChangeMgr()
{
    // A commit still reloading the make data ends with the manager.
    delete m_appEnvironment;
}

// Null without an environment or when the environment throws; callers must accept a null database.
std::shared_ptr<ManifestDb> ZelProjectChangeMgr::manifestDb() const
{
    IOrvaneEnv *env = environment();
    try {
        return env ? env->manifestDb() : nullptr;
    } catch (const std::exception &) {
        // Without a database the locks resolve nothing and no identity matches.
        return nullptr;
    }
}

std::shared_ptr<ISettings> ZelProjectChangeMgr::settings() const
{
    IOrvaneEnv *env = environment();
    return env ? env->settings() : nullptr;
}

// The success flag is ignored; nothing is emitted for a null job or a job without a request.
void ZelProjectChangeMgr::relayAssetComplete(bool, AssetJob *job)
{
    if (job && job->request())
        emit assetComplete(job->request()->assetName());
}

// The mode is stored even without an asset manager; mode 2 maps to content mode 2 and every other
// mode maps to 1.
void ZelProjectChangeMgr::setAssetJobMode(int mode)
{
    m_assetJobMode = mode;
    // Local content when the environment works from it, else online (as the global content).
    if (m_assetMgr)
        m_assetMgr->setContentMode(mode == 2 ? 2 : 1);
}

// Null when there is no project, no application info, or the application is not a ZelAppInfo.
IOrvaneEnv *ZelProjectChangeMgr::environment() const
{
    const auto app = std::dynamic_pointer_cast<ZelAppInfo>(m_project ? m_project->appInfo() : nullptr);
    return app ? app->environment() : nullptr;
}

void ZelProjectChangeMgr::addError(int severity, const QString &text)
{
    // Expects m_errors to be set.
    m_errors->add(QueryAPIError(severity, text));
}

// Logging

void ZelProjectChangeMgr::writeLog(int level, const QString &text)
{
    // Without a logger nothing is written, but the log* callers still emit their signals.
    if (!m_logger)
        return;
    m_logger->beginMessage(MessageHeader{Logger::nextMessageNumber(), kDebug, level});
    m_logger->text() += text;
    m_logger->endMessage(Logger::EndMessage);
}

void ZelProjectChangeMgr::logStartStep(int level, const QString &text)
{
    // The same effective level, e.g. 1 + offset 2 = 3, goes to both the log and the signal.
    const int effective = level + m_levelOffset;
    writeLog(effective, text);
    emit startStep(effective, text);
}

void ZelProjectChangeMgr::logFinishStep(int level, const QString &text, bool success)
{
    const int effective = level + m_levelOffset;
    writeLog(effective, text);
    emit finishStep(effective, text, success);
}

void ZelProjectChangeMgr::logVerbose(int level, const QString &text)
{
    const int effective = level + m_levelOffset;
    writeLog(effective, text);
    emit verboseOutput(effective, text);
}

void ZelProjectChangeMgr::setLogLevel(int level)
{
    // The asset manager runs three levels deeper: level 0 here gives it 3.
    m_logLevel = level;
    if (m_assetMgr)
        m_assetMgr->setLogLevel(level + 3);
}

// Requests

bool ZelProjectChangeMgr::addAsset(RequestPtr request, int resolve)
{
    // A null request is refused before anything is logged.
    if (!request)
        return false;
    logVerbose(m_logLevel, message("Requested to add the asset '%1'.").arg(requestName(request)));
    const QString repoName = request->assetName();
    // Only a "TARGET_" name gets an entry, and an existing entry, e.g. from addBspAsset, is kept.
    if (repoName.startsWith(QLatin1String("TARGET_")) && !m_bspTargetNames.contains(repoName))
        m_bspTargetNames.insert(repoName, targetFolderName(request));
    return applyRequest(request, resolve);
}

bool ZelProjectChangeMgr::addBspAsset(RequestPtr request, const QString &folderName, int resolve)
{
    if (!request)
        return false;
    logVerbose(m_logLevel, message("Requested to add the BSP asset '%1'.").arg(folderName));
    // Unlike addAsset, this overwrites any existing entry for the asset name.
    const QString name = m_project->appKind() == 2 ? folderName : targetFolderName(request);
    m_bspTargetNames.insert(request->assetName(), name);
    return applyRequest(request, resolve);
}

bool ZelProjectChangeMgr::applyRequest(const RequestPtr &request, int resolve)
{
    queueRequest(request);
    // Without resolve the request only waits in the pending lists; with it, the result of the
    // dependency refresh is returned.
    return resolve ? refreshDependencies(0) : true;
}

void ZelProjectChangeMgr::queueRequest(const RequestPtr &request)
{
    // The current request is looked up before the pending lists are purged, so a newer request for
    // the same name replaces every earlier pending change.
    const QString repoName = request->assetName();
    const RequestPtr existing = currentRequest(repoName);
    removeRequestNamed(repoName, m_pendingAdditions);
    removeRequestNamed(repoName, m_pendingUpdates);
    removeRequestNamed(repoName, m_pendingRemovals);
    // A name the project does not have yet becomes an addition.
    if (!existing) {
        putRequest(m_pendingAdditions, request, true);
        return;
    }
    const int oldKind = existing->locationKind();
    const int newKind = request->locationKind();
    const bool directChanged = existing->isDirect() != request->isDirect();
    const bool localToShared = oldKind == ZelAssetRequest::Local && newKind == ZelAssetRequest::Shared;
    const bool sharedToLocal = oldKind == ZelAssetRequest::Shared && newKind == ZelAssetRequest::Local;
    // Same commit, same direct flag and no Local/Shared switch queue nothing; since the pending
    // entries were dropped, the name reverts to its current request.
    if (existing->commit() == request->commit() && !directChanged && !localToShared && !sharedToLocal)
        return;
    putRequest(m_pendingUpdates, request, true);
    // A direct flag change or a Local-to-Shared move also queues the old request for removal;
    // Shared-to-Local queues only the update.
    if (directChanged || localToShared)
        putRequest(m_pendingRemovals, existing, true);
}

// Appends when the name is absent; a present entry is overwritten only with replace, otherwise
// kept.
void ZelProjectChangeMgr::putRequest(QList<RequestPtr> &list, const RequestPtr &request, bool replace)
{
    const int index = indexOfRequest(request->assetName(), list);
    if (index < 0)
        list.append(request);
    else if (replace)
        list[index] = request;
}

// A linear scan by asset name; the first match wins, -1 when none.
int ZelProjectChangeMgr::indexOfRequest(const QString &repoName, const QList<RequestPtr> &list)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->assetName() == repoName)
            return i;
    }
    return -1;
}

// Removes only the first entry with that name.
int ZelProjectChangeMgr::removeRequestNamed(const QString &repoName, QList<RequestPtr> &list)
{
    const int index = indexOfRequest(repoName, list);
    if (index < 0)
        return index;
    list.removeAt(index);
    return 0;
}

bool ZelProjectChangeMgr::changeActiveTarget(const QString &target, int resolve)
{
    // This is logged even when the target is unchanged; a refresh runs only when it changed and
    // resolve is set.
    logVerbose(m_logLevel, message("Requested to change the active target to '%1'.").arg(targetDisplayName(target)));
    if (target != m_activeTarget) {
        m_activeTarget = target;
        if (resolve)
            return refreshDependencies(0);
    }
    return true;
}

// SDK identity

bool ZelProjectChangeMgr::validateSdkIdentity(const std::shared_ptr<ManifestDb> &manifestDb)
{
    // Returns the cached result; setSdkIdentity clears the cache so the next call checks again.
    if (m_sdkIdentityValid)
        return *m_sdkIdentityValid;
    // No requested identity counts as valid.
    bool valid = true;
    if (m_requestedSdkIdentity) {
        // A null database gives an empty group list to check against.
        const QList<std::shared_ptr<const SdkGroup>> groups =
            manifestDb ? manifestDb->sdkGroups() : QList<std::shared_ptr<const SdkGroup>>();
        valid = matchSdkIdentity(m_requestedSdkIdentity->id(), m_requestedSdkIdentity->version(), groups, *m_errors,
                                 QCoreApplication::translate("QObject", "SDK ID \"%1\" and version \"%2\", associated "
                                                                        "with the project, has no match in the "
                                                                        "manifest database"),
                                 {}, kWarning)
                != nullptr;
    }
    // A failed check is cached too, so it is not repeated until the identity changes.
    m_sdkIdentityValid = valid;
    return valid;
}

void ZelProjectChangeMgr::setSdkIdentity(const std::optional<SdkIdentity> &identity)
{
    // Cleared before the new identity is stored so no stale validity survives.
    m_sdkIdentityValid.reset();
    m_requestedSdkIdentity = identity;
    if (identity) {
        logVerbose(m_logLevel + 1, message("Requested to set SDK identity to be associated with the project. New SDK ID "
                                      "\"%1\", version \"%2\" and origin \"%3\".")
                                       .arg(identity->id(), identity->version().toString(), identity->originName()));
    } else {
        logVerbose(m_logLevel + 1, message("Requested to clear the SDK identity associated with the project"));
    }
}

bool ZelProjectChangeMgr::sdkIdentity(QString &id, Version &version) const
{
    // Without an identity the outputs are left untouched.
    if (!m_requestedSdkIdentity)
        return false;
    id = m_requestedSdkIdentity->id();
    version = m_requestedSdkIdentity->version();
    return true;
}

// Cancelling and views

void ZelProjectChangeMgr::cancel()
{
    logVerbose(m_logLevel, message("Canceled all pending changes in the project '%1'.").arg(m_project->appName()));
    // The current requests and the SDK identity are kept; only pending state goes.
    m_activeTarget.clear();
    m_pendingAdditions.clear();
    m_pendingUpdates.clear();
    m_pendingRemovals.clear();
    m_pendingBspImports.clear();
    m_bspTargetNames.clear();
    m_pendingBspRemovals.clear();
    // Runs after the pending BSP lists are emptied, so the map reflects the project alone.
    rebuildBspMap();
}

void ZelProjectChangeMgr::reloadCurrentRequests()
{
    // Replaces the list wholesale; the BSP map is rebuilt to match.
    m_currentRequests = m_project->assetRequests();
    rebuildBspMap();
}

// E.g. current A and B, update B', addition C: A survives, B is hidden by its update, and the
// result is A, C, B'.
QList<ProjectChangeMgr::RequestPtr> ZelProjectChangeMgr::effectiveRequests(int filter) const
{
    QList<RequestPtr> result;
    for (const RequestPtr &request : m_currentRequests) {
        const QString repoName = request->assetName();
        // A current request pending removal or update is dropped, whether or not it passes the
        // filter.
        if (indexOfRequest(repoName, m_pendingRemovals) < 0 && indexOfRequest(repoName, m_pendingUpdates) < 0
            && passesFilter(request, filter))
            result.append(request);
    }
    for (const QList<RequestPtr> *list : {&m_pendingAdditions, &m_pendingUpdates}) {
        for (const RequestPtr &request : *list) {
            if (passesFilter(request, filter))
                result.append(request);
        }
    }
    return result;
}

ProjectChangeMgr::RequestPtr ZelProjectChangeMgr::currentRequest(const QString &repoName) const
{
    // A reverse scan, so the last request with the name wins.
    for (auto it = m_currentRequests.crbegin(); it != m_currentRequests.crend(); ++it) {
        if ((*it)->assetName() == repoName)
            return *it;
    }
    return {};
}

QList<std::shared_ptr<BspInstance>> ZelProjectChangeMgr::bspInstances() const
{
    QList<std::shared_ptr<BspInstance>> result;
    // QMap iterates in key order, so the BSP instances come out sorted by folder path.
    for (const auto &bsp : m_bspsByPath)
        result.append(bsp);
    return result;
}

std::shared_ptr<BspInstance> ZelProjectChangeMgr::findBspByName(const QString &name) const
{
    // The first match in path order; an empty pointer when no BSP has the name.
    for (const auto &bsp : m_bspsByPath) {
        if (bsp->name() == name)
            return bsp;
    }
    return {};
}

// Creation through the project and the application

std::shared_ptr<ProjectChangeMgr> ZelProjectInfo::projectChangeMgr(Logger *logger, QueryAPIErrorList *errors,
                                                                   IOrvaneEnv *env, std::shared_ptr<ManifestDb>,
                                                                   std::shared_ptr<IToolDb>,
                                                                   std::shared_ptr<GitJobCmdMgr> gitJobMgr,
                                                                   int fetchMode)
{
    // Created once and only for an OrvaneEnv; later calls return the stored manager whatever their
    // arguments.
    if (!m_projectChangeMgr && dynamic_cast<OrvaneEnv *>(env)) {
        // Only the ASSET_REFS flag is carried over from the environment's requests.
        const LoadFlags flags = env->isRequested(LoadFlags::ASSET_REFS) ? LoadFlags::ASSET_REFS : LoadFlags::NONE;
        auto manager = std::make_shared<ZelProjectChangeMgr>(logger, errors, this, std::move(gitJobMgr), fetchMode,
                                                             flags, QDir(env->resolvedToolsDir()));
        m_projectChangeMgr = manager;
        // Reloads again after the manager is stored with the project.
        manager->reloadCurrentRequests();
    }
    return m_projectChangeMgr;
}

std::shared_ptr<ProjectChangeMgr> ZelAppInfo::createProjectChangeMgr(Logger &logger, QueryAPIErrorList &errors,
                                                                     IOrvaneEnv *environment,
                                                                     const std::shared_ptr<ManifestDb> &manifestDb,
                                                                     const std::shared_ptr<IToolDb> &toolDb,
                                                                     const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                                                     const QString &projectName, int value)
{
    // Empty when no project has the name or it is not a ZelProjectInfo.
    const auto project = std::dynamic_pointer_cast<ZelProjectInfo>(findProject(projectName));
    if (!project)
        return {};
    return project->projectChangeMgr(&logger, &errors, environment, manifestDb, toolDb, gitJobs, value);
}

} // namespace tessaly::zel::zelqueryapi
