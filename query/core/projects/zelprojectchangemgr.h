#pragma once

#include "query/api/loadflags.h"
#include "query/api/projectchangemgr.h"
#include "query/api/sdkidentity.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QEventLoop;
class QIODevice;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {

class AppEnvironment;
class AssetJob;
class AssetMgr;
class GitJobCmdMgr;
class IOrvaneEnv;
class ISettings;
class IToolDb;
class LatestLockMgr;
class Logger;
class QueryAPIErrorList;
class ZelBspInstance;
class ZelProjectInfo;

/// The change manager of one project: records asset, BSP, target and SDK identity changes as
/// pending changes without touching the disk, and holds the steps that apply them (BSP
/// removals, renames and placements, asset files, generated make files, checksum files).
/// Owned by its project; keeps plain pointers to the project, the logger and the error list,
/// which outlive it.
class ZelProjectChangeMgr : public ProjectChangeMgr
{
    Q_OBJECT
public:
    /// 0 never committed, 1 running, 2 last commit succeeded, 3 last commit failed.
    enum CommitState : int { NeverCommitted = 0, CommitRunning = 1, CommitSucceeded = 2, CommitFailed = 3 };
    /// The filters of effectiveRequests.
    enum RequestFilter : int { DirectOnly = 0, IndirectOnly = 1, AllRequests = 2 };

    /// Loads the project's latest-lock data and SDK identity when the project's application
    /// and environment are still there; loads the current requests.
    ZelProjectChangeMgr(Logger *logger, QueryAPIErrorList *errors, ZelProjectInfo *project,
                        std::shared_ptr<GitJobCmdMgr> gitJobMgr, int fetchMode, LoadFlags loadFlags,
                        const QDir &toolsDir);
    ~ZelProjectChangeMgr() override;

    // Requests; nothing on disk changes before the commit.
    bool addAsset(RequestPtr request, int resolve) override;
    /// With the typed structure the BSP gets the folder name, else its own target name.
    bool addBspAsset(RequestPtr request, const QString &folderName, int resolve) override;
    bool changeActiveTarget(const QString &target, int resolve) override;
    bool validateSdkIdentity(const std::shared_ptr<ManifestDb> &manifestDb) override;
    void setSdkIdentity(const std::optional<SdkIdentity> &identity);
    std::optional<SdkIdentity> sdkIdentity() const { return m_requestedSdkIdentity; }
    bool sdkIdentity(QString &id, Version &version) const override;
    /// Drops the pending changes; the SDK identity and what commits did stay.
    void cancel();
    bool okToFlush() { return askOkToFlush(); }
    void reloadCurrentRequests();

    // Dependency refresh and latest locks.
    /// Recomputes the indirect dependencies from the direct requests (latest-locked first
    /// with latestLock) and queues the differences; true without the application.
    bool refreshDependencies(int latestLock) override;
    /// Withdraws the asset's pending changes and queues its removal when the project has it.
    bool removeAsset(RequestPtr request, int resolve) override;
    bool updateAsset(RequestPtr request, int resolve) override;
    /// Replaces the indirect requests by the resolved ones; false when errors were added since
    /// errorsBefore entries (since the call when negative).
    bool applyDependencySet(const QList<RequestPtr> &direct, const QList<RequestPtr> &indirect,
                            int errorsBefore = -1);
    /// The folder of the active BSP: in the BSPs root, of a BSP instance, or a pending import.
    bool activeBspDirectory(QDir &out) const;
    /// The asset names joined by ", ".
    static QString joinRequestNames(const QList<RequestPtr> &requests);
    /// Writes the latest-lock history of the effective requests and the SDK identity.
    bool saveLatestLocks();
    /// Forgets the latest locks of indirect dependencies the project now names itself.
    void releasePromotedLatestLocks();

    // Commit.
    /// Applies the pending changes; false when a commit is running. The outcome comes as one
    /// commitDone; with wait, a local event loop runs until then and the outcome is returned.
    bool commit(bool wait, std::shared_ptr<ZelCancelToken> token) override;
    /// Copies the pending custom BSPs into the BSPs root, with their templates in a typed
    /// application; empties the pending imports.
    bool importPendingBsps();
    /// Copies the "export" folder of each asset into the project's imports folder when it
    /// changed, keeping a backup of a copy edited in the project.
    bool copyExportedContent();
    /// True when the folder's checksum file names its current checksum.
    bool exportUnchanged(const QDir &directory) const;
    const QList<QFileInfo> &removedZelFiles() const { return m_removedZelFiles; }
    const std::shared_ptr<AssetMgr> &assetMgr() const { return m_assetMgr; }

    /// What the next commit does, or what the last one did, one line per change.
    QStringList changeReport() override;

    // Views of the pending state.
    /// The current requests without those pending update or removal, then the additions,
    /// then the updates; filtered by a RequestFilter.
    QList<RequestPtr> effectiveRequests(int filter) const;
    QList<RequestPtr> directRequests() const { return effectiveRequests(DirectOnly); }
    QList<RequestPtr> indirectRequests() const { return effectiveRequests(IndirectOnly); }
    /// The last current request of the repository name; empty when none.
    RequestPtr currentRequest(const QString &repoName) const;
    const QList<RequestPtr> &pendingAdditions() const { return m_pendingAdditions; }
    const QList<RequestPtr> &pendingUpdates() const { return m_pendingUpdates; }
    const QList<RequestPtr> &pendingRemovals() const { return m_pendingRemovals; }
    const QList<QDir> &pendingBspRemovals() const { return m_pendingBspRemovals; }
    const QList<BspImport> &pendingBspImports() const { return m_pendingBspImports; }
    const QMap<QString, QString> &bspTargetNames() const { return m_bspTargetNames; }
    const QList<RequestPtr> &fetchedBsps() const { return m_fetchedBsps; }
    /// The requested new target; empty when none was requested.
    const QString &requestedTarget() const { return m_activeTarget; }
    int commitState() const { return m_commitState; }
    /// The BSP instances in the order of their folders' paths, renames applied.
    QList<std::shared_ptr<BspInstance>> bspInstances() const;
    std::shared_ptr<BspInstance> findBspByName(const QString &name) const;
    const std::shared_ptr<LatestLockMgr> &latestLockMgr() const { return m_latestLockMgr; }

    void setLogLevel(int level);
    int logLevel() const { return m_logLevel; }
    void setFetchMode(int mode) { m_fetchMode = mode; }
    int fetchMode() const { return m_fetchMode; }
    /// Kept for the asset jobs of the commit's fetches.
    void setAssetJobMode(int mode);
    int assetJobMode() const { return m_assetJobMode; }

    // BSP operations.
    /// The request's target name, with "APP_" in front in a typed application.
    QString targetFolderName(const RequestPtr &request) const;
    /// The target without "TARGET_", or the (renamed) name of the BSP whose folder it names.
    QString targetDisplayName(const QString &target) const;
    void rebuildBspMap();
    /// True when the BSP's folder lies directly in the project's BSPs root.
    bool isInAppBsp(const std::shared_ptr<BspInstance> &bsp) const;
    void removeBsp(const QDir &dir) override;
    bool renameBsp(std::shared_ptr<BspInstance> bsp, const QString &newName) override;
    bool importCustomBsp(const QDir &source, const QString &name) override;
    void addBspImport(const QDir &source, const QString &name);
    void removeBspImport(const QDir &source);
    /// Deletes the pending BSP folders (each only after its backup was written and checked)
    /// and renames the renamed ones; the folders that stay remain pending.
    bool applyBspRemovalsAndRenames();
    /// Records a BSP request a commit fetched, for placeFetchedBsps.
    void addFetchedBsp(const RequestPtr &request);
    /// Moves the fetched BSPs of a typed application into the BSPs root.
    bool placeFetchedBsps();
    void writeZelFile(const RequestPtr &request);
    /// Deletes the request's asset file and, for a Local request, its asset folder.
    bool removeAssetFiles(const RequestPtr &request);
    /// The path of a checked zip of the folder beside it: "<folder>.zip", or "<folder>-N.zip"
    /// with the first free N when that name is taken (nothing is replaced); empty when the
    /// folder is missing or the zip could not be written whole.
    QString zipBackup(const QDir &directory);
    /// Deletes the folder after a checked backup; a missing folder succeeds at once.
    bool removeDirectoryWithBackup(const QDir &directory);
    bool copyBspTemplates(const QString &bspFolderName, const QString &destinationPath);
    /// name, or dirName when name is empty, without a leading "TARGET_".
    static QString bspFolderName(const QString &dirName, const QString &name);

    // Generated make files.
    /// The requested target, else the project's.
    QString activeTargetName() const;
    /// False only for a BSP request of another target than the active one.
    bool isRelevantRequest(const RequestPtr &request) const;
    /// Writes "zel.mk" into the libs folder; editor targets only with a tools database.
    bool writeZelMk(const std::shared_ptr<IToolDb> &toolDb);
    bool writeAppMk(const std::shared_ptr<IToolDb> &toolDb);
    /// Sets every TARGET assignment of the makefile to the requested target, its line ends kept.
    bool updateMakefileTarget();
    static QString checksumFilePath(const QDir &dir);
    bool writeChecksumFile(const QDir &dir);
    /// The first line of the checksum file; empty when it is missing or refused.
    static QString readChecksumFile(const QString &path);
    static void removeChecksumFile(const QDir &dir);

    // ProjectChangeMgr
    void setOperatingMode(int mode) override { setAssetJobMode(mode); }
    QString activeTarget() override { return activeTargetName(); }
    QList<std::shared_ptr<BspInstance>> assetList() override { return bspInstances(); }
    QList<RequestPtr> assetRequests(int filter) override { return effectiveRequests(filter); }
    QList<BspImport> customBspImports() override { return m_pendingBspImports; }
    void addCustomBspImport(const QDir &source, const QString &name) override { addBspImport(source, name); }
    void setRequestOption(int mode) override { setFetchMode(mode); }
    void setLevel(int level) override { setLogLevel(level); }

protected:
    void logStartStep(int level, const QString &text);
    void logFinishStep(int level, const QString &text, bool success);
    void logVerbose(int level, const QString &text);

private:
    /// The text translated in the context "ProjectChangeMgr".
    static QString message(const char *text);
    /// The asset name of a request as the messages show it.
    static QString requestName(const RequestPtr &request);
    void writeLog(int level, const QString &text);
    void addError(int severity, const QString &text);
    IOrvaneEnv *environment() const;
    std::shared_ptr<ManifestDb> manifestDb() const;
    std::shared_ptr<ISettings> settings() const;
    /// A name that stays one plain entry of its parent folder.
    static bool isPlainFolderName(const QString &name);
    void relayAssetComplete(bool success, AssetJob *job);
    void requestFetch(const RequestPtr &request, const std::shared_ptr<ISettings> &settings,
                      const std::shared_ptr<ZelCancelToken> &token);

    // The commit's steps, in their order.
    void beginCommit(const std::shared_ptr<ZelCancelToken> &token);
    void onAllAssetsComplete(bool success);
    void continueCommit();
    void onAppData(bool ok);
    bool updateProjectFiles();
    void finishCommit(bool success);

    void queueRequest(const RequestPtr &request);
    bool applyRequest(const RequestPtr &request, int resolve);
    static void putRequest(QList<RequestPtr> &list, const RequestPtr &request, bool replace);
    static int indexOfRequest(const QString &repoName, const QList<RequestPtr> &list);
    /// 0 when an entry was removed, else the negative index search result.
    static int removeRequestNamed(const QString &repoName, QList<RequestPtr> &list);
    /// Removes the tree only when it lies strictly inside the project (a BSP folder also
    /// directly in the BSPs root); anything else is refused with an error entry.
    bool removeContained(const QString &path, bool bspFolder, QString &error);

    QueryAPIErrorList *m_errors;
    Logger *m_logger;
    ZelProjectInfo *m_project;
    QMap<QString, std::shared_ptr<ZelBspInstance>> m_bspsByPath;
    QString m_activeTarget;
    QList<RequestPtr> m_pendingAdditions;
    QList<RequestPtr> m_pendingUpdates;
    QList<RequestPtr> m_pendingRemovals;
    QList<QFileInfo> m_removedZelFiles;
    QList<BspImport> m_pendingBspImports;
    QMap<QString, QString> m_bspTargetNames;
    QList<RequestPtr> m_currentRequests;
    std::shared_ptr<GitJobCmdMgr> m_gitJobMgr;
    std::shared_ptr<AssetMgr> m_assetMgr;
    std::shared_ptr<LatestLockMgr> m_latestLockMgr;
    QMetaObject::Connection m_fetchConnection;
    QMetaObject::Connection m_appDataConnection;
    QMetaObject::Connection m_appErrorConnection;
    int m_commitState = NeverCommitted;
    QList<RequestPtr> m_fetchedBsps;
    QList<QDir> m_pendingBspRemovals;
    int m_fetchMode = 0;
    int m_assetJobMode = 0;
    AppEnvironment *m_appEnvironment = nullptr;
    int m_logLevel = 0;
    int m_levelOffset = 0;
    QEventLoop *m_eventLoop = nullptr;
    LoadFlags m_loadFlags = LoadFlags::NONE;
    QDir m_toolsDir;
    std::optional<SdkIdentity> m_requestedSdkIdentity;
    std::optional<bool> m_sdkIdentityValid;
};

} // namespace tessaly::zel::zelqueryapi
