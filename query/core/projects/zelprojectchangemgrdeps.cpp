// The change manager's dependency refresh, asset removals and updates, and latest locks.
#include "query/core/projects/zelprojectchangemgr.h"

#include "query/api/iorvaneenv.h"
#include "query/api/manifestdb.h"
#include "query/api/queryapierror.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/content/dependencyresolver.h"
#include "query/core/manifestdb/latestlockmgr.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"
#include "query/core/projects/zelprojectinfo.h"

#include <QFileInfo>

#include <exception>

namespace tessaly::zel::zelqueryapi {

namespace {

// Severity values handed to addError: resolver warnings go in as kWarning, and every failure
// raised in this file goes in as kError.
constexpr int kWarning = 3;
constexpr int kError = 4;

/// Switches the environment's SDK filter for the life of the object.
class SdkFilterOff
{
public:
    // The constructor turns the filter off and the destructor turns it back on, so the filter is
    // restored even when the guarded call throws.
    explicit SdkFilterOff(IOrvaneEnv *env) : m_env(env) { use(false); }
    ~SdkFilterOff() { use(true); }

private:
    void use(bool on)
    {
        // Catching here matters most in the destructor: an exception escaping it while the stack
        // unwinds would end the program.
        try {
            m_env->useSdkFilter(on);
        } catch (const std::exception &) {
            // Without a manifest database there is no filter to switch.
        }
    }

    IOrvaneEnv *m_env;
};

} // namespace

// Migrates the lock file, then collects the relevant direct requests, locking each to its latest
// version when latestLock is nonzero. When no direct request is a BSP, the active BSP's requests
// join as fixed ones. Everything is resolved with the SDK filter off, resolver warnings are
// recorded, the SDK identity is checked, and the resolved set is applied. It returns false when
// the lock file cannot be read or when errors were added since the call began.
bool ZelProjectChangeMgr::refreshDependencies(int latestLock)
{
    IOrvaneEnv *env = environment();
    // With no environment there is nothing to resolve, and that counts as success.
    if (!env)
        return true;
    // This is the baseline: only errors added after this point decide the result.
    const int errorsBefore = m_errors->errorCount();
    const std::shared_ptr<ManifestDb> db = manifestDb();
    // A missing lock manager is reported like an unreadable file, with an empty path in the
    // message.
    if (!m_latestLockMgr || !m_latestLockMgr->migrateLegacyFile()) {
        addError(kError, message("cannot read latest locking file '%1'")
                             .arg(m_latestLockMgr ? m_latestLockMgr->lockFilePath() : QString()));
        return false;
    }
    logStartStep(m_logLevel, message("Starting to refresh dependencies for project '%1'.").arg(m_project->appName()));

    QList<RequestPtr> direct;
    bool hasBsp = false;
    for (RequestPtr request : directRequests()) {
        if (!isRelevantRequest(request))
            continue;
        // Any relevant direct request named "TARGET_..." counts as the project's own BSP, which
        // suppresses the active-BSP fallback below.
        if (request->assetName().startsWith(QLatin1String("TARGET_")))
            hasBsp = true;
        if (latestLock) {
            // The locked request replaces the original in the direct list. It is re-added with
            // resolve 0, so addAsset does not start a nested refresh. m_levelOffset is raised
            // around the call and restored after it.
            request = m_latestLockMgr->lockToLatest(request, true);
            ++m_levelOffset;
            addAsset(request, 0);
            --m_levelOffset;
        }
        direct.append(request);
    }

    // Without a BSP asset of its own the project takes the active BSP's dependencies.
    QList<RequestPtr> fixed;
    QDir bspDir;
    if (!hasBsp && activeBspDirectory(bspDir)) {
        QList<std::shared_ptr<ZelAssetRequest>> bspRequests;
        readZelxFiles(bspDir, bspRequests, *m_errors);
        for (const auto &request : std::as_const(bspRequests)) {
            // A BSP request whose name already appears among the direct requests is dropped, so
            // the direct one wins.
            if (indexOfRequest(request->assetName(), direct) < 0)
                fixed.append(request);
        }
    }

    DependencyResolver resolver(db, QString(), m_errors);
    std::unique_ptr<IndirectSet> resolved;
    {
        // The inner block limits the filter switch to resolve(); the filter is back on before
        // warnings are read and the SDK is validated.
        const SdkFilterOff filterOff(env);
        resolved = resolver.resolve(direct, fixed);
    }
    for (const QString &warning : resolver.warnings())
        addError(kWarning, warning);

    // With a valid SDK, any new error stops here before anything changes. Without one, the error
    // is recorded and the set is still applied; applyDependencySet's error count then decides the
    // result.
    if (validateSdkIdentity(db)) {
        if (m_errors->errorCount() > errorsBefore)
            return false;
        return applyDependencySet(direct, resolved->requests(), errorsBefore);
    }
    addError(kError, message("The SDK associated with the project was not found in the manifest database."));
    return applyDependencySet(direct, resolved->requests(), errorsBefore);
}

// A negative errorsBefore means "count from now". For example, -1 with 2 errors already logged
// gives a baseline of 2. The method returns true only while the error count stays at or below the
// baseline.
bool ZelProjectChangeMgr::applyDependencySet(const QList<RequestPtr> &direct, const QList<RequestPtr> &indirect,
                                             int errorsBefore)
{
    const int before = errorsBefore < 0 ? m_errors->errorCount() : errorsBefore;
    if (!environment())
        return m_errors->errorCount() <= before;
    const std::shared_ptr<ManifestDb> db = manifestDb();
    // Every current indirect request is removed before the new set is added. A dependency that the
    // new resolution no longer yields therefore drops out instead of lingering.
    for (const RequestPtr &request : indirectRequests()) {
        ++m_levelOffset;
        removeAsset(request, 0);
        --m_levelOffset;
    }
    for (const RequestPtr &request : indirect) {
        // Without a lock manager, the resolved request is added unchanged.
        const RequestPtr locked = m_latestLockMgr ? m_latestLockMgr->lockToLatest(request, true) : request;
        ++m_levelOffset;
        addAsset(locked, 0);
        --m_levelOffset;
    }
    logVerbose(m_logLevel + 1, message("Found direct dependencies '%1'.").arg(joinRequestNames(direct)));
    // The check runs only when the database has an SDK. Each direct or indirect request missing
    // from the manifest database adds one error, so a single miss makes the call return false.
    if (db && db->hasSdk()) {
        for (const RequestPtr &request : directRequests() + indirectRequests()) {
            if (!request->findManifestItem(db)) {
                addError(kError, message("%1 dependency with reponame \"%2\" and commit \"%3\" cannot be found in the "
                                         "manifest database after applying the SDK filter.")
                                     .arg(request->isDirect() ? message("Direct") : message("Indirect"),
                                          request->assetName(), request->commit()));
            }
        }
    }
    logVerbose(m_logLevel + 1, message("Found new indirect dependencies '%1'.").arg(joinRequestNames(indirect)));
    logFinishStep(m_logLevel, message("Refreshed all dependencies for project '%1'.").arg(m_project->appName()), true);
    return m_errors->errorCount() <= before;
}

// The sources are tried in order: a folder "TARGET_<target>" under the BSPs root, then a known BSP
// instance of that name, then pending imports. The import loop does not stop at a match, so when
// two imports named like the target both exist, the later one's source wins.
bool ZelProjectChangeMgr::activeBspDirectory(QDir &out) const
{
    const QString target = activeTargetName();
    const QString folder = m_project->bspsRoot().absoluteFilePath(QStringLiteral("TARGET_") + target);
    if (QFileInfo(folder).isDir()) {
        out = QDir(folder);
        return true;
    }
    if (const std::shared_ptr<BspInstance> bsp = findBspByName(target)) {
        out = bsp->directory();
        return true;
    }
    bool found = false;
    for (const BspImport &entry : m_pendingBspImports) {
        if (entry.name == target && entry.source.exists()) {
            out = entry.source;
            found = true;
        }
    }
    return found;
}

// For example, requests a and b give "a, b"; an empty list gives an empty string.
QString ZelProjectChangeMgr::joinRequestNames(const QList<RequestPtr> &requests)
{
    QStringList names;
    for (const RequestPtr &request : requests)
        names.append(requestName(request));
    return names.join(QStringLiteral(", "));
}

// With no lock manager nothing is written and the call succeeds. Otherwise the requested SDK
// identity is set first, so the saved file carries it along with both request lists.
bool ZelProjectChangeMgr::saveLatestLocks()
{
    if (!m_latestLockMgr)
        return true;
    m_latestLockMgr->setSdkIdentity(m_requestedSdkIdentity);
    if (!m_latestLockMgr->save(directRequests() + indirectRequests())) {
        addError(kError, message("cannot create latest locking file '%1'").arg(m_latestLockMgr->lockFilePath()));
        return false;
    }
    return true;
}

// The lock of a direct request is forgotten when the current entry of the same name is indirect
// and the direct request is found in the manifest database.
void ZelProjectChangeMgr::releasePromotedLatestLocks()
{
    if (!environment() || !m_latestLockMgr)
        return;
    const std::shared_ptr<ManifestDb> db = manifestDb();
    for (const RequestPtr &request : directRequests()) {
        const RequestPtr current = currentRequest(request->assetName());
        // Locks are kept under the repository name.
        if (current && !current->isDirect() && request->findManifestItem(db))
            m_latestLockMgr->forgetLock(request->assetName());
    }
}

// Any pending addition, update or removal of the same name is cancelled first. A removal is then
// queued only when the asset is currently present, so removing an asset that is only pending just
// cancels it. A nonzero resolve refreshes without latest locking.
bool ZelProjectChangeMgr::removeAsset(RequestPtr request, int resolve)
{
    if (!request)
        return false;
    logVerbose(m_logLevel, message("Requested to remove the asset '%1'.").arg(requestName(request)));
    const QString repoName = request->assetName();
    const RequestPtr current = currentRequest(repoName);
    removeRequestNamed(repoName, m_pendingAdditions);
    removeRequestNamed(repoName, m_pendingUpdates);
    removeRequestNamed(repoName, m_pendingRemovals);
    if (current)
        putRequest(m_pendingRemovals, request, true);
    return resolve ? refreshDependencies(0) : true;
}

// A null request fails. Otherwise the request is queued, and with a nonzero resolve the
// dependencies are refreshed without latest locking.
bool ZelProjectChangeMgr::updateAsset(RequestPtr request, int resolve)
{
    if (!request)
        return false;
    logVerbose(m_logLevel, message("Requested to update the asset '%1'.").arg(requestName(request)));
    queueRequest(request);
    return resolve ? refreshDependencies(0) : true;
}

} // namespace tessaly::zel::zelqueryapi
