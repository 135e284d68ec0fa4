#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AssetMgr;
class AssetRequest;
class GitJobCmdMgr;
class ISettings;
class Logger;
class ManifestDb;
class ManifestItem;
class QueryAPIErrorList;

/// Downloads one version of an asset, into the global content folder or to a given path,
/// through an asset manager of its own; reports complete() once.
class AssetDownloadTask : public QObject
{
    Q_OBJECT
public:
    /// The logger and the error list belong to the caller and outlive the task.
    AssetDownloadTask(Logger &logger, QueryAPIErrorList *errors, std::shared_ptr<ManifestDb> manifestDb, bool global,
                      const QString &locationPath, std::shared_ptr<GitJobCmdMgr> gitJobs,
                      std::shared_ptr<ManifestItem> item, int contentMode, std::shared_ptr<ISettings> settings);
    ~AssetDownloadTask() override;

    /// Starts the download. A task that holds nothing to download fails (reported).
    void start();

    QueryAPIErrorList *errors() const { return m_errors; }
    const std::shared_ptr<AssetRequest> &request() const { return m_request; }
    const std::shared_ptr<ManifestItem> &item() const { return m_item; }
    const std::shared_ptr<ISettings> &settings() const { return m_settings; }

signals:
    void complete(tessaly::zel::zelqueryapi::AssetDownloadTask *task, bool success);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);

private:
    Logger &m_logger;
    QueryAPIErrorList *m_errors;
    std::shared_ptr<GitJobCmdMgr> m_gitJobs;
    std::shared_ptr<AssetRequest> m_request;
    std::shared_ptr<ManifestItem> m_item;
    std::shared_ptr<AssetMgr> m_assetMgr;
    std::shared_ptr<ISettings> m_settings;
    bool m_requested = false;
};

} // namespace tessaly::zel::zelqueryapi
