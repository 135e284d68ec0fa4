// The change manager's commit: the pending changes applied in one asynchronous run, and the
// change report.
#include "query/core/projects/zelprojectchangemgr.h"

#include "query/api/iorvaneenv.h"
#include "query/api/itooldb.h"
#include "query/api/queryapierror.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/appprojectdataset.h"
#include "query/core/content/assetmgr.h"
#include "query/core/content/zelassetrefloader.h"
#include "query/core/filehelpers.h"
#include "query/core/manifestdb/latestlockmgr.h"
#include "query/core/pathhelpers.h"
#include "query/core/projects/appenvironment.h"
#include "query/core/projects/zelassetinstance.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"
#include "query/core/projects/zelprojectinfo.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace tessaly::zel::zelqueryapi {

namespace {

// Severity levels handed to addError: kInfo for notices and kError for failures.
constexpr int kInfo = 2;
constexpr int kError = 4;

// A cache file in the project directory. commit may delete it first, and updateProjectFiles
// rewrites it under the same appInfoCacheIsStale condition.
const QString kCacheFileName = QStringLiteral(".zelqueryapi");

bool isBspRequest(const ProjectChangeMgr::RequestPtr &request)
{
    // A request counts as a BSP when its asset name starts with "TARGET_".
    return request->assetName().startsWith(QLatin1String("TARGET_"));
}

QString displayText(const ProjectChangeMgr::RequestPtr &request)
{
    const auto zel = std::dynamic_pointer_cast<ZelAssetRequest>(request);
    // Requests that are not ZelAssetRequests are shown as "<name> version <commit>".
    return zel ? zel->displayText() : request->assetName() + QStringLiteral(" version ") + request->commit();
}

QString kindName(const ProjectChangeMgr::RequestPtr &request)
{
    const auto zel = std::dynamic_pointer_cast<ZelAssetRequest>(request);
    // Requests that are not ZelAssetRequests show their location kind as a plain number.
    return zel ? zel->locationKindName() : QString::number(request->locationKind());
}

} // namespace

// Starting

bool ZelProjectChangeMgr::commit(bool wait, std::shared_ptr<ZelCancelToken> token)
{
    // A commit already in progress makes this call return false; the call is not queued.
    if (m_commitState == CommitRunning)
        return false;
    if (!token)
        token = std::make_shared<ZelCancelToken>();
    const QString cache = m_project->directory().absoluteFilePath(kCacheFileName);
    // The cache file is deleted when appInfoCacheIsStale reports false for it and the file exists.
    if (!appInfoCacheIsStale(cache) && QFileInfo::exists(cache))
        QFile::remove(cache);
    // The state is set before beginCommit because beginCommit can schedule finishCommit.
    m_commitState = CommitRunning;
    beginCommit(token);
    // Without waiting, the outcome arrives only through the commitDone signal.
    if (!wait)
        return true;
    // The end always comes from the event loop, so the loop is running when it is quit.
    m_eventLoop->exec();
    return m_commitState == CommitSucceeded;
}

void ZelProjectChangeMgr::requestFetch(const RequestPtr &request, const std::shared_ptr<ISettings> &settings,
                                       const std::shared_ptr<ZelCancelToken> &token)
{
    // Fetches for the active target with the manager's fetch mode. Requests only queue work;
    // fetchAssets starts it.
    m_assetMgr->requestAssets(m_activeTarget, request, settings, m_fetchMode, token);
}

void ZelProjectChangeMgr::beginCommit(const std::shared_ptr<ZelCancelToken> &token)
{
    logStartStep(m_logLevel,
                 message("Starting to commit changes to the filesystem and project '%1'.").arg(m_project->appName()));
    // Failing through a zero-delay timer means finishCommit runs only after commit() has entered
    // its event loop.
    if (!m_assetMgr) {
        // The application was gone when the manager was made: nothing can be fetched.
        QTimer::singleShot(0, this, [this] { finishCommit(false); });
        return;
    }
    // The queued connection delivers completion from the event loop, even if fetchAssets reports
    // completion before it returns.
    m_fetchConnection = connect(m_assetMgr.get(), &AssetMgr::allAssetsComplete, this,
                                &ZelProjectChangeMgr::onAllAssetsComplete, Qt::QueuedConnection);
    const std::shared_ptr<ISettings> environmentSettings = settings();
    // The order matters: BSP removals and renames, fetches for current requests, asset removals,
    // obsolete .zel files, additions, updates and then custom BSP imports. The fetch starts only
    // if every step succeeded.
    bool ok = applyBspRemovalsAndRenames();
    for (const RequestPtr &request : directRequests() + indirectRequests()) {
        requestFetch(request, environmentSettings, token);
        // Local BSP requests are queued for placeFetchedBsps; a request that is already queued is
        // not added again.
        if (isBspRequest(request) && request->locationKind() == ZelAssetRequest::Local
            && !m_fetchedBsps.contains(request))
            addFetchedBsp(request);
    }
    for (const RequestPtr &request : std::as_const(m_pendingRemovals))
        ok = removeAssetFiles(request) && ok;
    // Obsolete .zel files are deleted without checking the result and recorded for changeReport.
    for (const QFileInfo &file : m_project->obsoleteAssetFiles()) {
        QFile::remove(file.absoluteFilePath());
        m_removedZelFiles.append(file);
    }
    for (const RequestPtr &request : std::as_const(m_pendingAdditions)) {
        writeZelFile(request);
        requestFetch(request, environmentSettings, token);
    }
    for (const RequestPtr &request : std::as_const(m_pendingUpdates)) {
        const RequestPtr old = currentRequest(request->assetName());
        // The previous request's files are removed only when that request was not direct.
        if (old && !old->isDirect())
            ok = removeAssetFiles(old) && ok;
        writeZelFile(request);
        requestFetch(request, environmentSettings, token);
    }
    const bool imported = importPendingBsps();
    if (ok && imported) {
        m_assetMgr->fetchAssets();
        return;
    }
    // On failure, the fetch connection is dropped and the failure is reported on the next turn of
    // the event loop.
    QTimer::singleShot(0, this, [this] {
        disconnect(m_fetchConnection);
        finishCommit(false);
    });
}

// After the fetch

void ZelProjectChangeMgr::onAllAssetsComplete(bool success)
{
    // Disconnecting at once stops later completion signals from the asset manager from running the
    // commit again.
    disconnect(m_fetchConnection);
    if (success)
        continueCommit();
    else
        finishCommit(false);
}

void ZelProjectChangeMgr::continueCommit()
{
    // Every step runs even after an earlier one fails, and their results are combined afterwards.
    const bool placed = placeFetchedBsps();
    const bool targetWritten = updateMakefileTarget();
    releasePromotedLatestLocks();
    const bool locksSaved = saveLatestLocks();
    const bool rescanned = m_project->rescanAssets(*m_errors);
    const bool exported = copyExportedContent();
    // The project target is set from m_activeTarget before the results are checked.
    if (!m_activeTarget.isEmpty())
        m_project->setTarget(m_activeTarget);
    if (!(placed && targetWritten && locksSaved && rescanned && exported)) {
        finishCommit(false);
        return;
    }
    // Writes the zel make file without a tool database here; updateProjectFiles writes it again
    // with one.
    writeZelMk(nullptr);
    // Make runs through the argument-list road of the application environment.
    m_appEnvironment = new AppEnvironment(m_logger, m_errors, false, nullptr, m_toolsDir, settings());
    m_appDataConnection = connect(m_appEnvironment, &AppEnvironment::dataReady, this, [this] { onAppData(true); });
    m_appErrorConnection =
        connect(m_appEnvironment, &AppEnvironment::errorOccurred, this, [this] { onAppData(false); });
    // A load that fails at once ends the commit; otherwise one of the two signals connected above
    // continues it.
    if (!m_appEnvironment->load(m_project->directory(), {}))
        finishCommit(false);
}

void ZelProjectChangeMgr::onAppData(bool ok)
{
    // Both connections are dropped, so only the first outcome is handled.
    disconnect(m_appDataConnection);
    disconnect(m_appErrorConnection);
    if (!ok || !m_appEnvironment || !m_appEnvironment->fillProjectInfo(*m_project)) {
        finishCommit(false);
        return;
    }
    // Asset references are loaded only when the ASSET_REFS load flag is set.
    if ((m_loadFlags & LoadFlags::ASSET_REFS) == LoadFlags::NONE) {
        finishCommit(updateProjectFiles());
        return;
    }
    // The loader is parented to the manager and deleted once its references are stored.
    auto *loader = new ZelAssetRefLoader(m_gitJobMgr, m_project, m_errors, this);
    connect(
        loader, &AssetRefLoader::loadReferencesFinished, this,
        [this, loader] {
            loader->storeReferences();
            loader->deleteLater();
            finishCommit(updateProjectFiles());
        },
        Qt::QueuedConnection);
    loader->load();
}

bool ZelProjectChangeMgr::updateProjectFiles()
{
    // Success also requires that this step add no new errors. For example, 3 errors before and 4
    // after gives false.
    const int errorsBefore = m_errors->errorCount();
    reloadCurrentRequests();
    IOrvaneEnv *env = environment();
    if (!env)
        return m_errors->errorCount() <= errorsBefore;
    std::shared_ptr<IToolDb> toolDb;
    try {
        toolDb = env->toolDb();
    } catch (const std::exception &e) {
        addError(kError, message("The make files of the project '%1' cannot be written: %2")
                             .arg(m_project->appName(), QString::fromUtf8(e.what())));
    }
    bool result = writeZelMk(toolDb);
    if (toolDb)
        result = writeAppMk(toolDb) && result;
    // The pending lists are cleared whatever the write results were.
    m_pendingAdditions.clear();
    m_pendingUpdates.clear();
    m_pendingRemovals.clear();

    const QString cache = m_project->directory().absoluteFilePath(kCacheFileName);
    // Environment data sets are looked up by the name of the project's canonical folder.
    const QString name = QFileInfo(m_project->directory().canonicalPath()).fileName();
    // Only make data the environment holds goes into the project and its cache.
    if (!appInfoCacheIsStale(cache) && m_appEnvironment && m_appEnvironment->dataSets().contains(name)) {
        const AppProjectDataSet data = m_appEnvironment->dataSets().value(name);
        m_project->setDataSet(data);
        data.writeCacheFile(cache);
    }
    return result && m_errors->errorCount() <= errorsBefore;
}

void ZelProjectChangeMgr::finishCommit(bool success)
{
    if (m_appEnvironment) {
        // It may be inside its own signal: deleted once control is back in the event loop.
        disconnect(m_appDataConnection);
        disconnect(m_appErrorConnection);
        m_appEnvironment->deleteLater();
        m_appEnvironment = nullptr;
    }
    logFinishStep(m_logLevel,
                  (success ? message("Successfully committed changes to the project '%1'.")
                           : message("Failed to commit changes to the project '%1'."))
                      .arg(m_project->appName()),
                  success);
    // The state is set before the signal, so receivers and the waiting commit() both see the final
    // value.
    m_commitState = success ? CommitSucceeded : CommitFailed;
    // A receiver may end the manager.
    const QPointer<QEventLoop> loop(m_eventLoop);
    emit commitDone(success);
    // A QPointer becomes null if a receiver deleted the event loop, so quit is called only on a
    // loop that still exists.
    if (loop)
        loop->quit();
}

// Custom BSPs and exported content

bool ZelProjectChangeMgr::importPendingBsps()
{
    // Copies each queued custom BSP to <bspsRoot>/TARGET_<name>. Templates are copied only when
    // appKind() is 2. The queue is cleared even when some imports fail.
    bool result = true;
    for (const BspImport &entry : std::as_const(m_pendingBspImports)) {
        const QString name = bspFolderName(QFileInfo(entry.source.absolutePath()).fileName(), entry.name);
        const QString destination =
            QDir(m_project->bspsRoot().absolutePath()).absoluteFilePath(QStringLiteral("TARGET_") + name);
        if (isPlainFolderName(name) && copyDirectoryRecursively(entry.source.absolutePath(), destination, true)) {
            // Once result is false, templates are skipped for the remaining imports.
            if (result && m_project->appKind() == 2)
                result = copyBspTemplates(QStringLiteral("TARGET_") + name, QDir(destination).absolutePath());
        } else {
            addError(kError, message("Failed to copy files from %1 to %2").arg(entry.source.path(), destination));
            result = false;
        }
    }
    m_pendingBspImports.clear();
    return result;
}

// For each asset instance that has a request and an "export" folder, the folder is copied to
// <importsDir>/<repoName>. A checksum file written with each copy records its contents. The copy
// is replaced only when the source has changed, and a copy edited in place is zipped before it is
// removed.
bool ZelProjectChangeMgr::copyExportedContent()
{
    bool failed = false;
    const QFileInfo project(m_project->directory().canonicalPath());
    for (const auto &instance : m_project->zelAssetInstances()) {
        const std::shared_ptr<ZelAssetRequest> request = m_project->assetRequestForDirectory(instance->directory());
        if (!request)
            continue;
        const QString source = instance->directory().absoluteFilePath(QStringLiteral("export"));
        if (!QFileInfo(source).isDir())
            continue;
        const QString destination = m_project->importsDir().absoluteFilePath(request->repoName());
        const QFileInfo imports(m_project->importsDir().absolutePath());
        // The repo name must be a plain folder name and the imports folder must lie strictly
        // inside the project.
        if (!isPlainFolderName(request->repoName()) || !isStrictlyInside(imports, project)) {
            addError(kError, message("Unable to copy exported content from middleware into the project.Trying to copy "
                                     "from %1 to %2.")
                                 .arg(source, destination));
            failed = true;
            continue;
        }
        const QDir copy(destination);
        if (QFileInfo::exists(destination)) {
            const QString stored = readChecksumFile(checksumFilePath(copy));
            // The stored checksum still matches the source, so the existing copy is kept.
            if (stored == directoryChecksum(source))
                continue;
            if (stored != directoryChecksum(destination)) {
                // The copy was edited in the project: it goes only once its backup is there.
                const QString zip = zipBackup(copy);
                if (zip.isEmpty()) {
                    addError(kError, message("cannot recursively remove directory '%1': its backup could not be "
                                             "written")
                                         .arg(destination));
                    failed = true;
                    continue;
                }
                addError(kInfo,
                         message("The previous exported content was modified. The modified directory has been saved "
                                 "as %1")
                             .arg(zip));
            }
            // The old checksum file and copy are removed before the fresh copy, and the result of
            // the removal is not checked.
            removeChecksumFile(copy);
            QString error;
            removeContained(destination, false, error);
        }
        if (copyDirectoryRecursively(source, destination, false)) {
            writeChecksumFile(copy);
        } else {
            addError(kError, message("Unable to copy exported content from middleware into the project.Trying to copy "
                                     "from %1 to %2.")
                                 .arg(QFileInfo(source).absoluteFilePath(), QFileInfo(destination).absoluteFilePath()));
            failed = true;
        }
    }
    return !failed;
}

bool ZelProjectChangeMgr::exportUnchanged(const QDir &directory) const
{
    // Compares the stored checksum with one computed from the directory's current contents.
    return readChecksumFile(checksumFilePath(directory)) == directoryChecksum(directory.absolutePath());
}

// The change report

QStringList ZelProjectChangeMgr::changeReport()
{
    QStringList lines;
    if (!m_activeTarget.isEmpty() && m_activeTarget != m_project->target()) {
        const QString key = QStringLiteral("TARGET_") + m_activeTarget;
        // A folder name recorded for "TARGET_<active>" takes precedence over the raw active
        // target.
        const QString name = m_bspTargetNames.contains(key) ? m_bspTargetNames.value(key) : m_activeTarget;
        lines.append(message("Active BSP changed to %1").arg(targetDisplayName(name)));
    }
    for (const RequestPtr &request : std::as_const(m_pendingAdditions)) {
        const auto folder = m_bspTargetNames.constFind(request->assetName());
        lines.append(folder != m_bspTargetNames.cend() ? message("%1 added (%2)").arg(displayText(request), *folder)
                                                       : message("%1 added").arg(displayText(request)));
    }
    for (const RequestPtr &request : std::as_const(m_pendingRemovals))
        lines.append(message("%1 removed").arg(displayText(request)));
    for (const QFileInfo &file : std::as_const(m_removedZelFiles))
        lines.append(message("unused zel file %1 removed").arg(file.absoluteFilePath()));
    for (const RequestPtr &request : std::as_const(m_pendingUpdates)) {
        QString line = message("%1 updated").arg(request->assetName());
        QStringList details;
        // Details are added only when a current request exists. For example, "foo updated: changed
        // commit from a1 to b2".
        if (const RequestPtr old = currentRequest(request->assetName())) {
            if (old->commit() != request->commit())
                details.append(message("changed commit from %1 to %2").arg(old->commit(), request->commit()));
            if (old->locationKind() != request->locationKind())
                details.append(message("changed location from '%1' to '%2'").arg(kindName(old), kindName(request)));
            if (old->isDirect() != request->isDirect())
                details.append(old->isDirect() ? message("changed to an indirect dependency")
                                               : message("changed to a direct dependency"));
        }
        if (!details.isEmpty())
            line += message(": ") + details.join(message(", "));
        lines.append(line);
    }
    for (const BspImport &entry : std::as_const(m_pendingBspImports))
        lines.append(message("Importing custom BSP folder %1 into TARGET_%2").arg(entry.source.absolutePath(), entry.name));
    for (const std::shared_ptr<BspInstance> &bsp : bspInstances()) {
        const QDir dir = bsp->directory();
        // Compares the folder that the BSP's name calls for with its real folder through
        // isSameFile. A mismatch means a pending rename.
        const QString wanted = QFileInfo(dir.absolutePath()).absolutePath() + QStringLiteral("/TARGET_") + bsp->name();
        if (isInAppBsp(bsp) && !isSameFile(wanted, dir.absolutePath()))
            lines.append(message("Renaming BSP %1 to %2").arg(dir.absolutePath(), QStringLiteral("TARGET_") + bsp->name()));
    }
    for (const QDir &dir : std::as_const(m_pendingBspRemovals))
        lines.append(message("Removing existing BSP folder %1.").arg(dir.absolutePath()));

    // The recorded identity comes from the lock manager, and the wanted one was requested. Both
    // present means an update, only the recorded one means clearing, and only the wanted one means
    // adding.
    const std::optional<SdkIdentity> old = m_latestLockMgr ? m_latestLockMgr->sdkIdentity() : std::nullopt;
    const std::optional<SdkIdentity> &wanted = m_requestedSdkIdentity;
    const auto describe = [](const char *text, const SdkIdentity &identity) {
        return message(text).arg(identity.id(), identity.version().toString(), identity.originName());
    };
    if (old && wanted) {
        // Only a different ID or version counts as a change; a different origin alone produces no
        // line.
        if (old->id() != wanted->id() || old->version().compare(wanted->version()) != 0)
            lines.append(describe("Updating SDK identity associated with the project. New SDK ID \"%1\", version "
                                  "\"%2\" and origin \"%3\".",
                                  *wanted));
    } else if (old) {
        lines.append(describe("Clearing SDK identity associated with the project. SDK ID \"%1\", version \"%2\" and "
                              "origin \"%3\".",
                              *old));
    } else if (wanted) {
        lines.append(describe("Adding SDK identity to be associated with the project. SDK ID \"%1\", version \"%2\" "
                              "and origin \"%3\".",
                              *wanted));
    }
    return lines;
}

} // namespace tessaly::zel::zelqueryapi
