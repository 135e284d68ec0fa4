#pragma once

#include "query/api/queryapierrorlist.h"
#include "query/api/sdkidentity.h"

#include <QDir>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tessaly::zel::zelqueryapi {

class AssetRequest;
class ManifestDb;

/// Pins a project's latest-vN.X asset requests to concrete versions and keeps the pins, with
/// the project's SDK identity, in "assetlocks.json" of the project folder (reading the older
/// "locking_commit.log" as well). Locks are keyed by the requests' asset names (repository
/// names). Every message goes into the error list given at creation, which must outlive the
/// manager; nothing throws out of it.
class LatestLockMgr
{
public:
    virtual ~LatestLockMgr();

    /// A manager of the folder, its history read (messages in errors).
    static std::shared_ptr<LatestLockMgr> create(const QDir &directory, std::shared_ptr<ManifestDb> manifestDb,
                                                 QueryAPIErrorList *errors);
    /// A manager that locks in memory only: it reads and writes no file. A null error list
    /// drops the messages.
    static std::shared_ptr<LatestLockMgr> createInMemory(std::shared_ptr<ManifestDb> manifestDb,
                                                         QueryAPIErrorList *errors);

    /// Reads the history of the folder into the locks (a later entry of an asset wins). When
    /// both files exist both are read, the entries of "assetlocks.json" winning. False
    /// without a folder or when a file cannot be read.
    bool migrateLegacyFile();
    /// The request pinned to its locked version, or the request itself. With record, new
    /// locks of indirect dependencies are kept.
    std::shared_ptr<AssetRequest> lockToLatest(const std::shared_ptr<AssetRequest> &request, bool record);
    /// Releases the lock of the asset name (the repository name the lock was stored under).
    void forgetLock(const QString &assetName);
    void setSdkIdentity(const std::optional<SdkIdentity> &identity);
    std::optional<SdkIdentity> &sdkIdentity() { return m_sdkIdentity; }
    /// Writes "assetlocks.json" through a temporary file: the locks of the requests in use, the
    /// others as read from the history, and the SDK identity. A legacy file is removed after
    /// the new one is in place. False, the old file untouched, when it cannot be written.
    bool save(const QList<std::shared_ptr<AssetRequest>> &requests);

    /// Absolute paths of "assetlocks.json" and "locking_commit.log"; empty without a folder.
    QString lockFilePath() const;
    QString legacyFilePath() const;

    /// Asset name to locked commit.
    const QMap<QString, QString> &locks() const { return m_locks; }
    /// The locks as read from the history.
    const QMap<QString, QString> &savedLocks() const { return m_savedLocks; }

private:
    LatestLockMgr(bool hasDirectory, const QDir &directory, std::shared_ptr<ManifestDb> manifestDb,
                  QueryAPIErrorList *errors);

    /// The whole history file, a regular file within its bound; false, with the error added, when
    /// it cannot be read.
    bool readHistoryFile(const QString &path, QByteArray &bytes);
    /// Reads "assetlocks.json"; the asset names it held go into names.
    bool readLockFile(const QString &path, QSet<QString> &names);
    /// Reads "locking_commit.log", leaving the asset names of keep alone.
    bool readLegacyFile(const QString &path, const QSet<QString> &keep);
    /// Stores a lock read from a history file; a commit that is no valid version name is an error.
    bool storeReadLock(const QString &path, const QString &name, const QString &commit);
    /// The commit the request is locked to.
    QString lockedCommitFor(const AssetRequest &request, bool record);
    /// The newest version a latest-vN.X request stands for; the commit when none.
    QString resolveLatest(const AssetRequest &request);
    std::shared_ptr<AssetRequest> lockRequest(const std::shared_ptr<AssetRequest> &request, bool record);
    void addMessage(int severity, const QString &text);

    QMap<QString, QString> m_locks;
    QMap<QString, QString> m_savedLocks;
    std::optional<SdkIdentity> m_sdkIdentity;
    bool m_hasDirectory = false;
    QDir m_directory;
    std::shared_ptr<ManifestDb> m_manifestDb;
    QueryAPIErrorList m_droppedMessages;
    QueryAPIErrorList *m_errors = nullptr;
};

} // namespace tessaly::zel::zelqueryapi
