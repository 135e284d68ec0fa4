/*
 * Keeps track of which asset versions sit in the global content folder and starts download tasks
 * for the others. initialize scans "<folder>/<asset>/<version>" and records a Global request for
 * each pair the manifest knows. Finished global downloads join the same list, which hasGlobalAsset
 * and hasLocalCopy search. requestGlobalAsset checks the manifest, refuses a second running
 * download of a version into the global folder, starts an AssetDownloadTask whose git signals are
 * relayed, and can block in a local event loop until the task completes.
 * assetDownloadCompleteFromTask drops the task from the running list and emits downloadComplete
 * with the task's errors.
 */
#include "query/core/projects/zelglobalcontentmgr.h"

#include "query/api/manifestdb.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/content/assetdownloadtask.h"
#include "query/core/contentpaths.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/manifestdb/manifestitem.h"
#include "query/core/pathhelpers.h"
#include "query/core/projects/globalassetversions.h"
#include "query/core/projects/zelassetrequest.h"
#include "shared/logginglevels.h"

#include <QEventLoop>
#include <QPointer>

namespace tessaly::zel::zelqueryapi {

namespace {

void addError(QueryAPIErrorList &errors, const QString &text)
{
    errors.add(QueryAPIError(shared_toolkit::ERROR, text));
}

} // namespace

ZelGlobalContentMgr::ZelGlobalContentMgr(Logger &logger, std::shared_ptr<ManifestDb> manifestDb,
                                         std::shared_ptr<GitJobCmdMgr> gitJobs, std::shared_ptr<ISettings> settings)
    : m_logger(logger),
      m_gitJobs(std::move(gitJobs)),
      m_manifestDb(std::move(manifestDb)),
      m_settings(std::move(settings))
{
}

ZelGlobalContentMgr::~ZelGlobalContentMgr() = default;

bool ZelGlobalContentMgr::initialize(const QDir &directory)
{
    // The folder is stored before it is created, so assetDirectory uses it even when creation
    // fails.
    m_globalDirectory = directory;
    if (!directory.exists() && !QDir().mkpath(directory.absolutePath()))
        return false;
    // Without a database the folder is accepted but no versions are known.
    if (!m_manifestDb)
        return true;
    const QStringList assets = directory.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &asset : assets) {
        // The folder name must pass both the repository-name lookup and the group lookup;
        // otherwise it is skipped.
        if (!m_manifestDb->findGroupByRepoName(asset))
            continue;
        const std::shared_ptr<ManifestGroup> group = m_manifestDb->findGroup(asset);
        if (!group)
            continue;
        const QStringList versions = QDir(directory.filePath(asset)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &version : versions) {
            // Each version folder's name is looked up as a commit. Folders with no manifest item,
            // or whose request comes back empty, are skipped.
            if (const std::shared_ptr<ManifestItem> item = group->findItem(version)) {
                if (auto request = ZelAssetRequest::fromManifestItem(item, ZelAssetRequest::Global, false))
                    m_knownAssets.push_back(std::move(request));
            }
        }
    }
    return true;
}

void ZelGlobalContentMgr::setOperatingMode(int mode)
{
    // Any value other than 2 becomes 1, so 0 or 3 give 1; setContentMode stores its value
    // unchanged.
    m_contentMode = mode == 2 ? 2 : 1;
}

void ZelGlobalContentMgr::requestAssetDownload(const QString &assetPath, QueryAPIErrorList &errors, bool wait)
{
    if (assetPath.isEmpty()) {
        addError(errors, tr("An empty destination path was passed to requestAssetDownload and this is not supported"));
        emit downloadComplete(errors, QString(), QString(), assetPath, false);
        return;
    }
    // Example: "/g/board/abc123/" splits into "g", "board", "abc123", giving asset "board" and
    // commit "abc123". A single segment such as "a" is refused.
    const QStringList parts = QDir::cleanPath(assetPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2) {
        addError(errors, tr("The specified asset path '%1' is not in the expected format.").arg(assetPath));
        emit downloadComplete(errors, QString(), QString(), assetPath, false);
        return;
    }
    const QString asset = parts.at(parts.size() - 2);
    const QString commit = parts.constLast();
    // An existing folder counts as success without looking at its contents or the manifest.
    if (QFileInfo(assetPath).isDir()) {
        emit downloadComplete(errors, asset, commit, assetPath, true);
        return;
    }
    requestGlobalAsset(errors, asset, commit, assetPath, wait);
}

void ZelGlobalContentMgr::requestAssetDownload(QueryAPIErrorList &errors, const QString &asset, const QString &commit,
                                               const QString &destination, bool wait)
{
    requestGlobalAsset(errors, asset, commit, destination, wait);
}

void ZelGlobalContentMgr::requestGlobalAsset(QueryAPIErrorList &errors, const QString &asset, const QString &commit,
                                             bool wait)
{
    requestGlobalAsset(errors, asset, commit, QString(), wait);
}

void ZelGlobalContentMgr::requestGlobalAsset(QueryAPIErrorList &errors, const QString &asset, const QString &commit,
                                             const QString &destination, bool wait)
{
    // Without a database the error is the same as for an unknown asset.
    const std::shared_ptr<ManifestGroup> group = m_manifestDb ? m_manifestDb->findGroup(asset) : nullptr;
    if (!group) {
        addError(errors, tr("Cannot find the asset '%1' in the manifest database").arg(asset));
        emit downloadComplete(errors, asset, commit, destination, false);
        return;
    }
    const std::shared_ptr<ManifestItem> item = group->findItem(commit);
    if (!item) {
        addError(errors, tr("Cannot find the commit '%1' in the asset '%2'").arg(commit, asset));
        emit downloadComplete(errors, asset, commit, destination, false);
        return;
    }
    // Only downloads into the global folder are checked; downloads to explicit destinations are
    // never compared with each other.
    if (destination.isEmpty()) {
        // One version goes into one global folder once at a time; the asset's id names it.
        for (AssetDownloadTask *task : m_runningTasks) {
            const std::shared_ptr<ManifestItem> &running = task->item();
            if (running && running->id() == asset && running->commit() == commit && task->request()
                && task->request()->locationKind() == ZelAssetRequest::Global) {
                addError(errors, tr("Global asset '%1' commit '%2' already requested").arg(asset, commit));
                emit downloadComplete(errors, asset, commit, destination, false);
                return;
            }
        }
    }

    auto *task = new AssetDownloadTask(m_logger, &errors, m_manifestDb, destination.isEmpty(), destination, m_gitJobs,
                                       item, m_contentMode, m_settings);
    connect(task, &AssetDownloadTask::startingGitCommand, this, &GlobalContentMgr::startingGitCommand);
    connect(task, &AssetDownloadTask::finishedGitCommand, this, &GlobalContentMgr::finishedGitCommand);
    connect(task, &AssetDownloadTask::standardOutReady, this, &GlobalContentMgr::standardOutReady);
    connect(task, &AssetDownloadTask::standardErrorReady, this, &GlobalContentMgr::standardErrorReady);
    // Queued, so the completion slot runs from the event loop after the task's signal returns. It
    // is connected before deleteLater, so it can still read the task.
    connect(task, &AssetDownloadTask::complete, this, &ZelGlobalContentMgr::assetDownloadCompleteFromTask,
            Qt::QueuedConnection);
    // The loop exists on every call but runs only when waiting. Its queued quit is posted after
    // the completion slot, so downloadComplete is emitted before a waiting call returns.
    QEventLoop loop;
    if (wait)
        connect(task, &AssetDownloadTask::complete, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    connect(task, &AssetDownloadTask::complete, task, &QObject::deleteLater, Qt::QueuedConnection);
    // Listed before start, so a duplicate request made while the task runs is refused; the task
    // keeps a pointer to the caller's error list.
    m_runningTasks.push_back(task);
    task->start();
    if (wait)
        loop.exec();
}

bool ZelGlobalContentMgr::hasGlobalAsset(const QString &asset, const QString &commit) const
{
    // Linear search on assetName, which for ZelAssetRequest is the repository name, plus the
    // commit.
    return std::any_of(m_knownAssets.cbegin(), m_knownAssets.cend(), [&](const std::shared_ptr<AssetRequest> &known) {
        return known->assetName() == asset && known->commit() == commit;
    });
}

QDir ZelGlobalContentMgr::assetDirectory(const QString &asset, const QString &commit) const
{
    return globalAssetDirectory(m_globalDirectory, asset, commit);
}

// Here a local copy means the version in the global folder.
bool ZelGlobalContentMgr::hasLocalCopy(const QString &asset, const QString &commit) const
{
    return hasGlobalAsset(asset, commit);
}

QDir ZelGlobalContentMgr::localCopyDirectory(const QString &asset, const QString &commit) const
{
    return assetDirectory(asset, commit);
}

void ZelGlobalContentMgr::assetDownloadCompleteFromTask(AssetDownloadTask *task, bool success)
{
    if (!task)
        return;
    const std::shared_ptr<AssetRequest> request = task->request();
    // Only successful Global downloads are recorded as known; failed or non-global ones leave the
    // list unchanged.
    if (success && request && request->locationKind() == ZelAssetRequest::Global)
        m_knownAssets.push_back(request);
    const std::shared_ptr<ManifestItem> &item = task->item();
    QString asset = item ? repoNameFromUrl(item->url()) : QString();
    // Example: "TARGET_imx8" becomes "imx8"; 7 is the length of that prefix.
    if (asset.startsWith(QLatin1String("TARGET_")))
        asset.remove(0, 7);
    const QString commit = item ? item->commit() : QString();
    // Only the global root is filled in, from the task's settings; the other roots are given as
    // empty QDir values.
    const QString dir = request ? request->targetPath(QDir(QString()), QDir(QString()), QDir(QString()),
                                                      QDir(globalContentPath(task->settings())), task->settings())
                                : QString();
    // The errors are copied while the task still exists, since its deletion follows this slot. A
    // task without a list yields an empty one.
    const QueryAPIErrorList errors = task->errors() ? *task->errors() : QueryAPIErrorList();
    // Leaving the running list lets the same version be requested again.
    m_runningTasks.remove(task);
    emit downloadComplete(errors, asset, commit, dir, success);
}

} // namespace tessaly::zel::zelqueryapi
