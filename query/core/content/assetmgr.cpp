/*
 * Turns asset requests into AssetJob objects and runs them as one batch. requestAssets only
 * creates and wires a job (a "zel:" id is first resolved through the manifest database), and
 * fetchAssets starts every job that has not started yet. Each job reports back through
 * assetJobComplete, which takes the job out of m_jobs, relays the result and reports any failure.
 * When the list is empty, finishIfIdle emits allAssetsComplete with the combined result. The
 * manager owns the job objects through m_jobs, and a job requested during a fetch waits for the
 * next fetchAssets call.
 */
#include "query/core/content/assetmgr.h"

#include "query/api/assetrequest.h"
#include "query/api/manifestdb.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/content/assetjob.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/logger.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/pathhelpers.h"
#include "shared/logginglevels.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace tessaly::zel::zelqueryapi {

AssetMgr::AssetMgr(Logger &logger, QueryAPIErrorList &errors, std::shared_ptr<ManifestDb> manifestDb,
                   std::shared_ptr<GitJobCmdMgr> gitJobs, const QString &projectDirectory,
                   const QString &secondDirectory, const QString &thirdDirectory,
                   const QString &offlineContentDirectory, const QString &globalContentDirectory)
    : StepReporter(logger),
      m_errors(errors),
      m_projectDirectory(projectDirectory),
      m_secondDirectory(secondDirectory),
      m_thirdDirectory(thirdDirectory),
      m_globalContentDirectory(globalContentDirectory),
      m_offlineContentDirectory(offlineContentDirectory),
      m_gitJobs(std::move(gitJobs)),
      m_manifestDb(std::move(manifestDb))
{
    // Without a git job manager, nothing relays the manager's steps and setLevel leaves its step
    // level untouched.
    if (m_gitJobs) {
        connect(m_gitJobs.get(), &GitJobCmdMgr::startStep, this, &AssetMgr::startStep);
        connect(m_gitJobs.get(), &GitJobCmdMgr::finishStep, this, &AssetMgr::finishStep);
        connect(m_gitJobs.get(), &GitJobCmdMgr::verboseOutput, this, &AssetMgr::verboseOutput);
    }
}

AssetMgr::~AssetMgr()
{
    // The list is emptied before the jobs are deleted, so nothing that runs during their deletion
    // can find them in m_jobs.
    qDeleteAll(std::exchange(m_jobs, {}));
}

bool AssetMgr::requestAssets(const QString &, std::shared_ptr<AssetRequest> request,
                             std::shared_ptr<ISettings> settings, int gitOutputLevel,
                             ZelCancelToken::ptr_t cancelToken)
{
    if (!request)
        return false;
    bool failed = false;
    // The id is looked up exactly first and then in upper case. An id the manifests do not know is
    // reported here, but the request still goes through the duplicate check and the verbose line
    // below before false is returned.
    if (request->url().toString().startsWith(QLatin1String("zel:"))) {
        const QString id = repoNameFromUrl(request->url());
        std::shared_ptr<ManifestGroup> group = m_manifestDb ? m_manifestDb->findGroup(id) : nullptr;
        if (!group && m_manifestDb)
            group = m_manifestDb->findGroup(id.toUpper());
        if (group) {
            request = request->derive(group->uri().toString(), QString());
        } else {
            m_errors.add(QueryAPIError(
                shared_toolkit::ERROR,
                tr("Could not fetch asset: '%1' with ID: '%2', this asset does not exist in the manifest database. "
                   "Check if your manifest XML files provide correct entry for the '%1' asset")
                    .arg(assetDisplayName(*request), request->url().toString())));
            failed = true;
        }
    }
    // A request that matches a held job is dropped without any error, so repeated requests for one
    // asset produce one job.
    if (isRequested(*request))
        return false;
    const QUrl url = request->url();
    // Local file URLs always count as known, whatever the manifests hold.
    const bool inManifest = url.isLocalFile() || (m_manifestDb && m_manifestDb->findGroupByUrl(url));
    if (inManifest)
        reportVerbose(m_level, tr("Requested asset '%1'.").arg(assetDisplayName(*request)));
    else
        reportVerbose(m_level, tr("Requested asset '%1' (not in manifest).").arg(url.toDisplayString()));
    if (failed)
        return false;

    // A local file URL always gets content mode 1 (online), so it is taken from its own path
    // rather than a mirror of the manager's mode.
    auto *job = new AssetJob(m_projectDirectory, m_secondDirectory, m_thirdDirectory, m_offlineContentDirectory,
                             m_globalContentDirectory, request, url.isLocalFile() ? 1 : m_contentMode, gitOutputLevel,
                             std::move(cancelToken), logger(), std::move(settings));
    // The lambda captures the job so that the shared completion handler knows which job finished.
    connect(job, &AssetJob::complete, this, [this, job](bool success) { assetJobComplete(job, success); });
    m_jobs.append(job);
    connect(job, &AssetJob::startStep, this, &AssetMgr::startStep);
    connect(job, &AssetJob::finishStep, this, &AssetMgr::finishStep);
    connect(job, &AssetJob::verboseOutput, this, &AssetMgr::verboseOutput);
    connect(job, &AssetJob::standardOutReady, this, &AssetMgr::standardOutReady);
    connect(job, &AssetJob::standardErrorReady, this, &AssetMgr::standardErrorReady);
    connect(job, &AssetJob::startingGitCommand, this, &AssetMgr::startingGitCommand);
    connect(job, &AssetJob::finishedGitCommand, this, &AssetMgr::finishedGitCommand);
    // Jobs report two levels below the manager, its per-asset finish lines one below, and the git
    // job manager three below.
    job->setLevel(m_level + 2);
    return true;
}

bool AssetMgr::requestAsset(const QString &unused, std::shared_ptr<AssetRequest> request, bool quiet,
                            std::shared_ptr<ISettings> settings)
{
    // Quiet maps to git output level 0, otherwise 2.
    return requestAssets(unused, std::move(request), std::move(settings), quiet ? 0 : 2, nullptr);
}

void AssetMgr::fetchAssets()
{
    // The success flag starts true for each fetch; any failed job clears it.
    m_fetching = true;
    m_allSucceeded = true;
    reportStartStep(m_level, tr("Starting to fetch assets for the project directory '%1'.").arg(m_projectDirectory));
    // With no jobs, allAssetsComplete(true) is emitted at once.
    if (m_jobs.isEmpty()) {
        finishIfIdle();
        return;
    }
    // A copy is iterated because a start can complete a job at once and remove it from m_jobs.
    const QList<AssetJob *> jobs = m_jobs;
    for (AssetJob *job : jobs) {
        // A job that ended inside an earlier start is already gone from the list.
        if (m_jobs.contains(job) && job->state() == AssetJob::NotStarted)
            job->start(m_gitJobs);
    }
}

void AssetMgr::setLevel(int level)
{
    m_level = level;
    if (m_gitJobs)
        m_gitJobs->setStepLevel(level + 3);
}

bool AssetMgr::isRequested(const AssetRequest &request) const
{
    // Null entries never match, and what counts as the same request is decided by
    // AssetRequest::matches.
    return std::any_of(m_jobs.cbegin(), m_jobs.cend(),
                       [&request](const AssetJob *job) { return job && job->request()->matches(request); });
}

void AssetMgr::assetJobComplete(AssetJob *job, bool success)
{
    if (!job) {
        qWarning("assetJobComplete: AssetJob unavailable");
        m_jobs.removeAll(nullptr);
        finishIfIdle();
        return;
    }
    // A job not in the list has already been handled, so a second complete from the same job
    // causes no second report.
    if (!m_jobs.removeAll(job))
        return;
    // The job is deleted later rather than now because this runs inside its own signal, and
    // receivers of assetComplete still get a valid pointer.
    job->deleteLater();
    // The reference stays valid because the job, and with it the request's shared pointer, lives
    // until the deferred deletion.
    const AssetRequest &request = *job->request();
    if (success) {
        reportFinishStep(m_level + 1, tr("Successfully fetched asset '%1'.").arg(assetDisplayName(request)), true);
    } else {
        const QString text = tr("there was an error retrieving the asset '%1' commit '%2' - %3")
                                 .arg(request.url().toString(), request.commit(), job->errorText());
        m_errors.add(QueryAPIError(shared_toolkit::ERROR, text));
        logger().logMessage(shared_toolkit::ERROR, 0, text);
        reportFinishStep(m_level + 1, tr("Failed to fetch asset '%1'.").arg(assetDisplayName(request)), false);
        m_allSucceeded = false;
    }
    // A receiver may end the manager.
    const QPointer<AssetMgr> self(this);
    emit assetComplete(success, job);
    if (self)
        finishIfIdle();
}

void AssetMgr::finishIfIdle()
{
    // Only the last job to finish produces the batch result.
    if (!m_jobs.isEmpty())
        return;
    reportFinishStep(m_level, tr("Fetched all assets for the project directory '%1'.").arg(m_projectDirectory),
                     m_allSucceeded);
    m_fetching = false;
    // The result is saved and the flag reset before the signal, and m_fetching is already false,
    // so a receiver can start a new fetch cleanly.
    const bool success = m_allSucceeded;
    m_allSucceeded = true;
    emit allAssetsComplete(success);
}


} // namespace tessaly::zel::zelqueryapi
