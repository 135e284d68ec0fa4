#pragma once

#include "query/api/ilocalcontentstorage.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/version.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QLockFile>
#include <QSet>
#include <QThread>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class DownloadManager;
class GitCmdJob;
class GitJobCmdMgr;
class ISettings;
class LocalContentWorker;
class Logger;
class ManifestDbMaker;
class ManifestLoader;

/// A repository of the download in hand (submodule repositories included).
struct LocalRepoEntry
{
    QUrl url;
    bool completed = false;
    /// Version names whose submodules are mirrored too.
    QSet<QString> requestedVersions;
    QSet<QString> examinedVersions;
};

/// The local content storage in one folder: "lcslock", bare mirrors under "git", the manifest
/// set "manifests-v2.X" and "watchlist.json". Downloads run as git jobs of the environment's
/// manager and end in the storage's thread; removals run on the storage's own worker thread.
class LocalContentStorage : public ILocalContentStorage
{
    Q_OBJECT
public:
    LocalContentStorage(Logger &log, QueryAPIErrorList &errors, Version toolsVersion, const QDir &directory,
                        DownloadManager *downloadManager, std::shared_ptr<GitJobCmdMgr> gitJobs, int gitOutputLevel,
                        std::shared_ptr<ISettings> settings);
    /// Stops the worker after the entry in hand and waits for it.
    ~LocalContentStorage() override;

    void load(ZelCancelToken::ptr_t cancelToken) override;
    bool isLoaded() const override;
    std::shared_ptr<ManifestDb> manifestDb() override;
    bool writeManifests() override;
    std::map<QString, QStringList> missingVersions(std::shared_ptr<ManifestDb> other) override;
    bool addGroup(std::shared_ptr<ManifestGroup> group, std::shared_ptr<ManifestDb> source) override;
    void addCapabilityDefinitions(const QList<CapabilityDefinition> &definitions) override;
    bool removeGroup(const QString &groupId) override;
    void downloadRepos(const QList<QUrl> &urls, std::shared_ptr<ManifestDb> db,
                       ZelCancelToken::ptr_t cancelToken) override;
    void deleteRepos(const url_list_t &urls, ZelCancelToken::ptr_t cancelToken) override;
    void deleteAllRepos(ZelCancelToken::ptr_t cancelToken) override;
    QStringList readWatchlist() override;
    bool writeWatchlist(const QStringList &entries) override;
    bool lock() override;
    void unlock() override;

    const QDir &storageDirectory() const { return directory; }

signals:
    void startDeleteRepos(tessaly::zel::zelqueryapi::ILocalContentStorage::url_list_t assets,
                          tessaly::zel::zelqueryapi::ZelCancelToken::ptr_t cancelToken);
    void startDeleteAllRepos(tessaly::zel::zelqueryapi::ZelCancelToken::ptr_t cancelToken);

private slots:
    void manifestLoadComplete(bool success);
    void workerDone(tessaly::zel::zelqueryapi::QueryAPIErrorList errList, QList<QUrl> successfulUrls,
                    QList<QUrl> failedUrls);

private:
    bool checkNotLoading();
    bool checkLoaded();
    /// One log message of the level, step 0.
    void logText(int level, const QString &text);

    void queueRepository(const QUrl &url, const QStringList &versionNames, const ZelCancelToken::ptr_t &cancelToken);
    void queueSubmodules(const QString &key, const ZelCancelToken::ptr_t &cancelToken);
    void cloneJobComplete(GitCmdJob *job, const QString &key, const ZelCancelToken::ptr_t &cancelToken,
                          bool success);
    void fetchJobComplete(GitCmdJob *job, const QString &key, const ZelCancelToken::ptr_t &cancelToken,
                          bool success);
    void repositoryDone(GitCmdJob *job, const QString &key, const ZelCancelToken::ptr_t &cancelToken, bool success);
    void forwardGitJobOutput(GitCmdJob *job);
    QString gitPath(const QString &key) const;
    QString watchlistPath() const;

    Logger &log;
    QueryAPIErrorList &errors;
    Version toolsVersion;
    QDir directory;
    DownloadManager *downloadManager = nullptr;
    std::shared_ptr<GitJobCmdMgr> gitJobs;
    int gitOutputLevel = 0;
    ManifestLoader *loader = nullptr;
    std::shared_ptr<ManifestDbMaker> pendingDb;
    std::shared_ptr<ManifestDbMaker> manifestDbPtr;
    bool deleteInProgress = false;
    LocalContentWorker *worker = nullptr;
    QThread workerThread;
    QHash<QString, LocalRepoEntry> queuedRepos;
    QSet<QString> runningRepos;
    QList<QUrl> succeededUrls;
    QList<QUrl> failedUrls;
    QStringList watchlistCache;
    QDateTime watchlistTime;
    QLockFile lockFile;
    QList<CapabilityDefinition> capabilityDefinitions;
    std::shared_ptr<ISettings> settings;
};

/// Registers the types that cross to the worker thread, once per process.
void registerLocalContentMetaTypes();

} // namespace tessaly::zel::zelqueryapi
