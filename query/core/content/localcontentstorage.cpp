/*
 * Sets up the local content storage: its lock file, a worker moved to its own thread for removals,
 * and forwarding of git manager and loader progress signals. load drops the current manifest
 * database, builds a pending one through a manifest loader, and makes it current only on success.
 * While a loader exists checkNotLoading refuses the other operations, and manifestLoadComplete
 * ends that state by releasing the loader. The destructor stops the worker and waits for its
 * thread before deleting any remaining loader.
 */
#include "query/core/content/localcontentstorage.h"

#include "query/core/content/localcontentworker.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/logger.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifests/manifestdblocmgr.h"
#include "query/core/manifests/manifestloader.h"
#include "shared/logginglevels.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMetaType>

#include <mutex>

namespace tessaly::zel::zelqueryapi {

void registerLocalContentMetaTypes()
{
    static std::once_flag once;
    // The once_flag lets several storages, even in several threads, register just once; these
    // types must be registered before queued connections carry them to the worker thread.
    std::call_once(once, [] {
        qRegisterMetaType<ILocalContentStorage::url_list_t>("url_list_t");
        qRegisterMetaType<ZelCancelToken::ptr_t>("ZelCancelToken::ptr_t");
        qRegisterMetaType<QueryAPIErrorList>("QueryAPIErrorList");
    });
}

LocalContentStorage::LocalContentStorage(Logger &log, QueryAPIErrorList &errors, Version toolsVersion,
                                         const QDir &directory, DownloadManager *downloadManager,
                                         std::shared_ptr<GitJobCmdMgr> gitJobs, int gitOutputLevel,
                                         std::shared_ptr<ISettings> settings)
    : log(log),
      errors(errors),
      toolsVersion(std::move(toolsVersion)),
      directory(directory),
      downloadManager(downloadManager),
      gitJobs(std::move(gitJobs)),
      gitOutputLevel(gitOutputLevel),
      lockFile(directory.absoluteFilePath(QStringLiteral("lcslock"))),
      settings(std::move(settings))
{
    // The folder is created here so the lock file, whose path was set above, and the worker have
    // somewhere to live.
    if (!directory.exists())
        QDir().mkpath(directory.absolutePath());
    registerLocalContentMetaTypes();

    // The worker has no parent so that it can move to the thread; deleteLater on finished deletes
    // it in that thread.
    worker = new LocalContentWorker(directory);
    worker->moveToThread(&workerThread);
    connect(&workerThread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &LocalContentStorage::startDeleteRepos, worker, &LocalContentWorker::deleteRepos);
    connect(this, &LocalContentStorage::startDeleteAllRepos, worker, &LocalContentWorker::deleteAllRepos);
    connect(worker, &LocalContentWorker::complete, this, &LocalContentStorage::workerDone);
    if (this->gitJobs) {
        connect(this->gitJobs.get(), &GitJobCmdMgr::startStep, this, &ILocalContentStorage::startStep);
        connect(this->gitJobs.get(), &GitJobCmdMgr::finishStep, this, &ILocalContentStorage::finishStep);
        connect(this->gitJobs.get(), &GitJobCmdMgr::verboseOutput, this, &ILocalContentStorage::verboseOutput);
    }
    // The thread starts only after every connection is made.
    workerThread.start(QThread::InheritPriority);
}

LocalContentStorage::~LocalContentStorage()
{
    // A long removal ends after the entry in hand instead of holding the caller up to its end.
    worker->stop();
    workerThread.quit();
    // The wait has no deadline; stop was called first, so it lasts until the worker finishes the
    // entry in hand.
    workerThread.wait(QDeadlineTimer(QDeadlineTimer::Forever));
    // A load still in progress leaves its loader here, so it is deleted with the storage.
    delete loader;
}

bool LocalContentStorage::isLoaded() const
{
    return manifestDbPtr != nullptr;
}

void LocalContentStorage::logText(int level, const QString &text)
{
    log.logMessage(level, 0, text);
}

bool LocalContentStorage::checkNotLoading()
{
    if (!loader)
        return true;
    logText(shared_toolkit::WARNING, tr("LocalContentStorage: operation cannot be executed during load process"));
    return false;
}

bool LocalContentStorage::checkLoaded()
{
    if (!checkNotLoading())
        return false;
    // manifestDbPtr stays null until a load succeeds.
    if (manifestDbPtr)
        return true;
    logText(shared_toolkit::WARNING, tr("LocalContentStorage: manifest not loaded"));
    return false;
}

void LocalContentStorage::load(ZelCancelToken::ptr_t cancelToken)
{
    if (!checkNotLoading())
        return;
    // The old database goes at once, so isLoaded is false during a load and after a failed one.
    manifestDbPtr.reset();
    pendingDb = std::make_shared<ManifestDbMaker>(toolsVersion);
    QUrl superManifest;
    {
        const ManifestDbLocMgr locations(2, QString(), settings);
        superManifest = locations.localContentSuperManifestUrl();
    }
    const QString localPath = superManifest.toLocalFile();
    // A missing super manifest counts as a successful load: manifestLoadComplete(true) makes the
    // fresh, empty pendingDb current.
    if (!QFileInfo::exists(localPath)) {
        const QString text = tr("Local content manifest not present: %1").arg(localPath);
        logText(shared_toolkit::INFO, text);
        emit verboseOutput(0, text);
        manifestLoadComplete(true);
        return;
    }
    loader = new ManifestLoader(&log, downloadManager, &errors, nullptr, pendingDb, 2, settings, QString(), false);
    connect(loader, &ManifestLoader::manifestLoadComplete, this, &LocalContentStorage::manifestLoadComplete);
    connect(loader, &ManifestLoader::startStep, this, &ILocalContentStorage::startStep);
    connect(loader, &ManifestLoader::finishStep, this, &ILocalContentStorage::finishStep);
    connect(loader, &ManifestLoader::verboseOutput, this, &ILocalContentStorage::verboseOutput);
    // manifestLoadComplete nulls loader, so comparing against this copy tells whether the loader
    // already reported during the call.
    ManifestLoader *started = loader;
    // A loader that already ended its load has reported; only a silent refusal is ended here.
    if (!started->loadFallbackSuperManifest(std::move(cancelToken)) && loader == started)
        manifestLoadComplete(false);
}

void LocalContentStorage::manifestLoadComplete(bool success)
{
    // Only success replaces the database; on failure manifestDbPtr stays null from the reset in
    // load.
    if (success)
        manifestDbPtr = std::move(pendingDb);
    emit loadComplete(success);
    if (loader) {
        // deleteLater because this slot may be running inside the loader's own signal.
        loader->deleteLater();
        loader = nullptr;
    }
}

bool LocalContentStorage::lock()
{
    // Waits up to 3000 ms for the lock.
    if (lockFile.tryLock(3000))
        return true;
    const QString path = directory.absoluteFilePath(QStringLiteral("lcslock"));
    QString text = tr("Unable to obtain the Local Content Storage lock.") + tr(" The lock file is '%1'.").arg(path);
    qint64 pid = 0;
    QString hostName;
    QString application;
    // Only the PID goes into the message, and only when the lock information can be read.
    if (lockFile.getLockInfo(&pid, &hostName, &application))
        text += tr(" The PID is %1.").arg(pid);
    errors.add(QueryAPIError(shared_toolkit::ERROR, text));
    return false;
}

void LocalContentStorage::unlock()
{
    lockFile.unlock();
}

} // namespace tessaly::zel::zelqueryapi
