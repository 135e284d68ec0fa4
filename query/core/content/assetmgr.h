#pragma once

#include "query/api/zelcanceltoken.h"
#include "query/core/content/stepreporter.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AssetJob;
class AssetRequest;
class GitJobCmdMgr;
class ISettings;
class Logger;
class ManifestDb;
class QueryAPIErrorList;

/// Fetches a set of assets: one asset job per distinct request, all started together, their
/// progress and git output relayed, every failure added to the caller's error list, and one
/// allAssetsComplete when no job is left.
class AssetMgr : public StepReporter
{
    Q_OBJECT
public:
    /// The logger and the error list belong to the caller and outlive the manager.
    AssetMgr(Logger &logger, QueryAPIErrorList &errors, std::shared_ptr<ManifestDb> manifestDb,
             std::shared_ptr<GitJobCmdMgr> gitJobs, const QString &projectDirectory, const QString &secondDirectory,
             const QString &thirdDirectory, const QString &offlineContentDirectory,
             const QString &globalContentDirectory);
    ~AssetMgr() override;

    /// Adds a job for the request; false for a request already held or a "zel:" id the
    /// manifests do not know (reported). The first argument is not read.
    bool requestAssets(const QString &unused, std::shared_ptr<AssetRequest> request,
                       std::shared_ptr<ISettings> settings, int gitOutputLevel,
                       ZelCancelToken::ptr_t cancelToken = nullptr);
    /// requestAssets with quiet git output (or not) and no cancel token.
    bool requestAsset(const QString &unused, std::shared_ptr<AssetRequest> request, bool quiet,
                      std::shared_ptr<ISettings> settings);
    /// Starts every job not started yet; allAssetsComplete follows, also with no job at all.
    void fetchAssets();
    /// The level of the manager's own steps; the git job manager reports at it plus 3.
    void setLevel(int level);
    void setLogLevel(int level) { setLevel(level); }
    int level() const { return m_level; }
    bool isRequested(const AssetRequest &request) const;

    int contentMode() const { return m_contentMode; }
    void setContentMode(int mode) { m_contentMode = mode; }
    bool isFetching() const { return m_fetching; }
    qsizetype jobCount() const { return m_jobs.size(); }

signals:
    void allAssetsComplete(bool success);
    void assetComplete(bool success, tessaly::zel::zelqueryapi::AssetJob *job);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);

private:
    void assetJobComplete(AssetJob *job, bool success);
    void finishIfIdle();

    int m_contentMode = 1;
    bool m_fetching = false;
    bool m_allSucceeded = false;
    QueryAPIErrorList &m_errors;
    QString m_projectDirectory;
    QString m_secondDirectory;
    QString m_thirdDirectory;
    QString m_globalContentDirectory;
    QString m_offlineContentDirectory;
    std::shared_ptr<GitJobCmdMgr> m_gitJobs;
    QList<AssetJob *> m_jobs;
    std::shared_ptr<ManifestDb> m_manifestDb;
    int m_level = 0;
};

} // namespace tessaly::zel::zelqueryapi
