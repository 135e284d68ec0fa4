#pragma once

#include "query/api/zelcanceltoken.h"
#include "query/core/content/stepreporter.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AssetRequest;
class GitCmdJob;
class GitJobCmdMgr;
class ISettings;
class Logger;
class QueryAPIErrorList;

/// Brings one asset into its target folder with git: clones it (from its URL, a local-content
/// mirror or an offline mirror) or updates an existing clone, checks out the requested commit
/// and updates the submodules one folder at a time, breadth first. Every git step is a git
/// command job of the manager; the job advances when one of them completes and ends with
/// exactly one complete().
class AssetJob : public StepReporter
{
    Q_OBJECT
public:
    enum AssetJobState : int {
        NotStarted = 0,
        Running = 1,
        Failed = 2,
        Succeeded = 3,
    };
    enum AssetJobPhase : int {
        None = 0,
        Clone = 1,
        Checkout = 2,
        SubmoduleUpdate = 3,
        Fetch = 4,
    };
    /// Where the repository comes from: 0 offline mirrors, 2 local content, any other value online.
    enum OperatingMode : int {
        OfflineContent = 0,
        OnlineContent = 1,
        LocalContent = 2,
    };

    /// An empty token makes the job use a new one. ZEL_FETCHLIBS_FORCE_UPDATE "1" or "true"
    /// (any case) forces a fetch and a forced checkout of existing clones.
    AssetJob(const QString &projectDirectory, const QString &secondDirectory, const QString &thirdDirectory,
             const QString &offlineContentDirectory, const QString &globalContentDirectory,
             std::shared_ptr<AssetRequest> request, int contentMode, int gitOutputLevel,
             ZelCancelToken::ptr_t cancelToken, Logger &logger, std::shared_ptr<ISettings> settings);
    ~AssetJob() override;

    void start(const std::shared_ptr<GitJobCmdMgr> &manager);

    QString targetPath() const;
    QString targetParentPath() const;
    QString targetName() const;
    /// The local-content mirror of the asset's URL; empty when the URL has none.
    QString localContentDirectory() const;
    /// The offline mirror of the asset's URL; empty when the URL has none.
    QString offlineMirrorDirectory() const;
    /// The mirror of the content mode when it is an existing folder, else empty.
    QString mirrorDirectory() const;

    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }
    int state() const { return m_state; }
    int phase() const { return m_phase; }
    int contentMode() const { return m_contentMode; }
    bool forceUpdate() const { return m_forceUpdate; }
    const QString &errorText() const { return m_errorText; }
    const std::shared_ptr<AssetRequest> &request() const { return m_request; }

signals:
    void complete(bool success);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);

private:
    bool checkTargetPath();
    bool checkCanceled();
    void startGitSequence(const std::shared_ptr<GitJobCmdMgr> &manager);
    void gitJobComplete(const std::weak_ptr<GitJobCmdMgr> &manager, GitCmdJob *job, bool success);
    void checkout(const std::shared_ptr<GitJobCmdMgr> &manager);
    void updateSubmodules(const std::shared_ptr<GitJobCmdMgr> &manager);
    void connectGitJob(GitCmdJob *job, const std::shared_ptr<GitJobCmdMgr> &manager);
    void succeed();
    void fail(const QString &text);
    void failBeforeRunning(const QString &text);


    QString assetName() const;
    QString urlDisplayText() const;
    /// The URL as git and the remotes take it: a "file" URL as its local path.
    QString sourceText() const;
    bool isOnline() const;

    int m_level = 0;
    int m_state = NotStarted;
    int m_phase = None;
    QString m_errorText;
    std::shared_ptr<AssetRequest> m_request;
    int m_contentMode = OnlineContent;
    QString m_projectDirectory;
    QString m_secondDirectory;
    QString m_thirdDirectory;
    QString m_offlineContentDirectory;
    QString m_globalContentDirectory;
    int m_gitOutputLevel = 0;
    ZelCancelToken::ptr_t m_cancelToken;
    QList<QPair<QDir, int>> m_submoduleQueue;
    bool m_forceUpdate = false;
    std::shared_ptr<ISettings> m_settings;
};

/// The display name of the request: its asset name, else its repository name.
QString assetDisplayName(const AssetRequest &request);

} // namespace tessaly::zel::zelqueryapi
