/*
 * Wraps the download of one manifest item in an AssetMgr that belongs to the task. The constructor
 * builds the manager, turns the item into either a global request or one bound to a location, and
 * queues it; start() then either fetches or fails at once. The manager's allAssetsComplete becomes
 * complete(this, success), and its git and output signals are passed straight on, so a caller only
 * needs to listen to the task.
 */
#include "query/core/content/assetdownloadtask.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/content/assetmgr.h"
#include "query/core/contentpaths.h"
#include "query/core/manifestdb/manifestitem.h"
#include "query/core/projects/zelassetrequest.h"
#include "shared/logginglevels.h"

namespace tessaly::zel::zelqueryapi {

AssetDownloadTask::AssetDownloadTask(Logger &logger, QueryAPIErrorList *errors, std::shared_ptr<ManifestDb> manifestDb,
                                     bool global, const QString &locationPath, std::shared_ptr<GitJobCmdMgr> gitJobs,
                                     std::shared_ptr<ManifestItem> item, int contentMode,
                                     std::shared_ptr<ISettings> settings)
    : m_logger(logger),
      m_errors(errors),
      m_gitJobs(std::move(gitJobs)),
      m_item(std::move(item)),
      m_settings(std::move(settings))
{
    // m_errors is dereferenced here, so it must not be null; the manager reports into the caller's
    // error list.
    m_assetMgr = std::make_shared<AssetMgr>(m_logger, *m_errors, std::move(manifestDb), m_gitJobs, QString(),
                                            QString(), QString(), lcsOfflinePath(), globalContentPath(m_settings));
    m_assetMgr->setContentMode(contentMode);
    connect(m_assetMgr.get(), &AssetMgr::allAssetsComplete, this,
            [this](bool success) { emit complete(this, success); });
    if (global)
        m_request = ZelAssetRequest::fromManifestItem(m_item, ZelAssetRequest::Global, false);
    else
        m_request = ZelAssetRequest::fromManifestItemAt(m_item, locationPath);
    // When no request could be built, m_requested stays false and start() reports the failure
    // instead of fetching.
    if (m_request)
        m_requested = m_assetMgr->requestAsset(QString(), m_request, true, m_settings);
    connect(m_assetMgr.get(), &AssetMgr::startingGitCommand, this, &AssetDownloadTask::startingGitCommand);
    connect(m_assetMgr.get(), &AssetMgr::finishedGitCommand, this, &AssetDownloadTask::finishedGitCommand);
    connect(m_assetMgr.get(), &AssetMgr::standardOutReady, this, &AssetDownloadTask::standardOutReady);
    connect(m_assetMgr.get(), &AssetMgr::standardErrorReady, this, &AssetDownloadTask::standardErrorReady);
}

AssetDownloadTask::~AssetDownloadTask() = default;

void AssetDownloadTask::start()
{
    // Nothing to fetch is no success.
    if (!m_requested) {
        // A null item leaves the asset name in the message empty.
        const QString name = m_item ? m_item->id() + QLatin1Char(' ') + m_item->commit() : QString();
        m_errors->add(
            QueryAPIError(shared_toolkit::ERROR, tr("There is nothing to download for the asset '%1'.").arg(name)));
        // The failure is signalled directly; the manager is never asked to fetch.
        emit complete(this, false);
        return;
    }
    m_assetMgr->fetchAssets();
}

} // namespace tessaly::zel::zelqueryapi
