#pragma once

#include "query/api/globalcontentmgr.h"

#include <QDir>
#include <QString>

#include <list>
#include <memory>

namespace tessaly::zel::zelqueryapi {

class AssetDownloadTask;
class AssetRequest;
class GitJobCmdMgr;
class ISettings;
class Logger;
class ManifestDb;

/// The assets shared by all applications of the user, one folder per asset and version in the
/// global content folder: knows the versions present, downloads missing ones through download
/// tasks, refuses a second download of one version into one folder, relays the git output and
/// ends every request with exactly one downloadComplete.
class ZelGlobalContentMgr : public GlobalContentMgr
{
    Q_OBJECT
public:
    /// The logger belongs to the environment and outlives the manager.
    ZelGlobalContentMgr(Logger &logger, std::shared_ptr<ManifestDb> manifestDb, std::shared_ptr<GitJobCmdMgr> gitJobs,
                        std::shared_ptr<ISettings> settings);
    ~ZelGlobalContentMgr() override;

    /// Takes the folder (created when missing) and learns the asset versions it holds.
    bool initialize(const QDir &directory) override;
    /// 2 (local content) for the local operating mode, else 1 (online).
    void setOperatingMode(int mode) override;
    void setContentMode(int mode) { m_contentMode = mode; }
    int contentMode() const { return m_contentMode; }

    /// The path must end in ".../<asset>/<commit>"; an existing folder counts as downloaded.
    void requestAssetDownload(const QString &assetPath, QueryAPIErrorList &errors, bool wait) override;
    /// Downloads the version into the destination, or into the global folder when it is empty.
    /// The error list must live until downloadComplete.
    void requestAssetDownload(QueryAPIErrorList &errors, const QString &asset, const QString &commit,
                              const QString &destination, bool wait) override;
    void requestGlobalAsset(QueryAPIErrorList &errors, const QString &asset, const QString &commit,
                            const QString &destination, bool wait);
    void requestGlobalAsset(QueryAPIErrorList &errors, const QString &asset, const QString &commit, bool wait);

    bool hasGlobalAsset(const QString &asset, const QString &commit) const;
    QDir assetDirectory(const QString &asset, const QString &commit) const;
    bool hasLocalCopy(const QString &asset, const QString &commit) const override;
    QDir localCopyDirectory(const QString &asset, const QString &commit) const override;

    const QDir &globalDirectory() const { return m_globalDirectory; }
    qsizetype runningTaskCount() const { return qsizetype(m_runningTasks.size()); }

private slots:
    void assetDownloadCompleteFromTask(tessaly::zel::zelqueryapi::AssetDownloadTask *task, bool success);

private:
    Logger &m_logger;
    QDir m_globalDirectory;
    std::shared_ptr<GitJobCmdMgr> m_gitJobs;
    std::shared_ptr<ManifestDb> m_manifestDb;
    std::shared_ptr<ISettings> m_settings;
    int m_contentMode = 1;
    std::list<std::shared_ptr<AssetRequest>> m_knownAssets;
    std::list<AssetDownloadTask *> m_runningTasks;
};

} // namespace tessaly::zel::zelqueryapi
