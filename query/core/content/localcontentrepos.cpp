// The local content storage's mirrors: downloads as git jobs in the storage's thread, removals
// handed to the worker thread.
#include "query/core/content/localcontentstorage.h"

#include "query/api/manifestdb.h"
#include "query/core/content/gitcmdclonejob.h"
#include "query/core/content/gitcmdfetchjob.h"
#include "query/core/content/gitoperations.h"
#include "query/core/content/localcontentworker.h"
#include "query/core/content/mirrorpaths.h"
#include "query/core/filehelpers.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/logger.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/manifestdb/manifestitem.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvfoldertree.h"

#include <QPointer>

namespace tessaly::zel::zelqueryapi {

QString LocalContentStorage::gitPath(const QString &key) const
{
    // Each mirror lies under "git/" in the storage folder at its key, the path
    // localContentRepoPath gives for the URL.
    return directory.absoluteFilePath(QStringLiteral("git/") + key);
}

void LocalContentStorage::downloadRepos(const QList<QUrl> &urls, std::shared_ptr<ManifestDb> db,
                                        ZelCancelToken::ptr_t cancelToken)
{
    // Both refusals still emit updateComplete, with every URL as failed, so a caller waiting on
    // the signal is not left hanging.
    if (!checkLoaded()) {
        errors.add(QueryAPIError(shared_toolkit::ERROR,
                                 tr("Internal error: cannot start downloadRepos because LCS data is not loaded")));
        emit updateComplete(false, {}, urls);
        return;
    }
    // A non-empty runningRepos means jobs of an earlier download are still pending; the state
    // cleared below is shared, so a second run would mix its results into that one.
    if (!runningRepos.isEmpty()) {
        errors.add(QueryAPIError(
            shared_toolkit::ERROR,
            tr("Internal error: cannot start downloadRepos because an operation is already in progress")));
        emit updateComplete(false, {}, urls);
        return;
    }
    succeededUrls.clear();
    failedUrls.clear();
    runningRepos.clear();
    queuedRepos.clear();
    for (const QUrl &url : urls) {
        // Without a db every URL is warned about and skipped.
        const std::shared_ptr<ManifestGroup> group = db ? db->groupByUrl(url) : nullptr;
        if (!group) {
            errors.add(QueryAPIError(
                shared_toolkit::WARNING,
                tr("Cannot add %1 to local content because it was not found in the manifest").arg(url.toString())));
            continue;
        }
        // Each item's commit becomes a requested version; a group without items queues nothing.
        QStringList names;
        for (const std::shared_ptr<ManifestItem> &item : group->items())
            names.append(item->commit());
        if (!names.isEmpty())
            queueRepository(url, names, cancelToken);
    }
    // When nothing was queued, no job will ever reach repositoryDone, so completion is emitted
    // here, reported as success even if every URL was skipped with a warning.
    if (queuedRepos.isEmpty())
        emit updateComplete(true, {}, {});
}

void LocalContentStorage::queueRepository(const QUrl &url, const QStringList &versionNames,
                                          const ZelCancelToken::ptr_t &cancelToken)
{
    const QString key = localContentRepoPath(url);
    // A URL that gives no key is skipped without a message.
    if (key.isEmpty())
        return;
    const QSet<QString> requested(versionNames.cbegin(), versionNames.cend());
    const auto queued = queuedRepos.find(key);
    // A repository reached twice, for example as a submodule of two mirrors, gets no second job;
    // its versions are merged, and if its job already ended, submodules of the new versions are
    // examined now.
    if (queued != queuedRepos.end()) {
        queued->requestedVersions.unite(requested);
        if (queued->completed)
            queueSubmodules(key, cancelToken);
        return;
    }
    // The entry and its running mark exist before the job does, so repositoryDone finds them
    // whenever the job ends.
    queuedRepos.insert(key, LocalRepoEntry{url, false, requested, {}});
    runningRepos.insert(key);

    GitCmdJob *job = nullptr;
    const QString mirror = gitPath(key);
    // An existing mirror is fetched, forcing tags and all branches from origin onto its own;
    // otherwise a bare clone is made.
    if (QDir(mirror).exists()) {
        job = new GitCmdFetchJob(QDir(mirror),
                                 {QStringLiteral("--tags"), QStringLiteral("--force"), QStringLiteral("origin"),
                                  QStringLiteral("refs/heads/*:refs/heads/*")},
                                 gitOutputLevel, cancelToken, settings);
        // The QPointer becomes null if the job is deleted before the queued handler runs;
        // repositoryDone then reports the failure without output text.
        const QPointer<GitCmdJob> done(job);
        // The queued connection handles completion in a later pass of the storage thread's event
        // loop.
        connect(
            job, &GitCmdJob::jobComplete, this,
            [this, done, key, cancelToken](bool success) { fetchJobComplete(done, key, cancelToken, success); },
            Qt::QueuedConnection);
    } else {
        // A clone left by an interrupted run would make git refuse the target.
        velden::config_toolkit::removeFolderTree(mirror + QStringLiteral(".tmp"));
        // The clone goes to "<key>.tmp" in the git folder and gets its final name only after
        // success, so an unfinished clone never takes a mirror's place.
        auto *clone = new GitCmdCloneJob(QDir(directory.absoluteFilePath(QStringLiteral("git"))),
                                         url.toString(QUrl::FullyEncoded), key + QStringLiteral(".tmp"),
                                         gitOutputLevel, cancelToken, settings);
        clone->setBare();
        job = clone;
        const QPointer<GitCmdJob> done(job);
        connect(
            job, &GitCmdJob::jobComplete, this,
            [this, done, key, cancelToken](bool success) { cloneJobComplete(done, key, cancelToken, success); },
            Qt::QueuedConnection);
    }
    forwardGitJobOutput(job);
    gitJobs->enqueue(job);
}

void LocalContentStorage::forwardGitJobOutput(GitCmdJob *job)
{
    connect(job, &GitCmdJob::startingGitCommand, this, &ILocalContentStorage::startingGitCommand);
    connect(job, &GitCmdJob::finishedGitCommand, this, &ILocalContentStorage::finishedGitCommand);
    connect(job, &GitCmdJob::standardOutReady, this, &ILocalContentStorage::standardOutReady);
    connect(job, &GitCmdJob::standardErrorReady, this, &ILocalContentStorage::standardErrorReady);
}

void LocalContentStorage::cloneJobComplete(GitCmdJob *job, const QString &key,
                                           const ZelCancelToken::ptr_t &cancelToken, bool success)
{
    if (!queuedRepos.contains(key)) {
        qWarning("%s", qUtf8Printable(QStringLiteral("LocalContentStorage: internal error: asset not queued: %1").arg(key)));
        return;
    }
    const QString finalPath = gitPath(key);
    const QString temporary = finalPath + QStringLiteral(".tmp");
    if (success) {
        // Up to 10 tries; each report is added to the errors, logged and emitted as verbose
        // output. A failed move turns success to false.
        success = moveWithRetry(temporary, finalPath, 10, [this](const QueryAPIError &report) {
            errors.add(report, true);
            const QString text = report.toStringList().join(QLatin1Char('\n'));
            logText(report.severity(), text);
            emit verboseOutput(0, text);
        });
    }
    // After a failed clone or move the temporary folder is removed, so the next run starts on a
    // clear target.
    if (!success)
        velden::config_toolkit::removeFolderTree(temporary);
    repositoryDone(job, key, cancelToken, success);
}

void LocalContentStorage::fetchJobComplete(GitCmdJob *job, const QString &key,
                                           const ZelCancelToken::ptr_t &cancelToken, bool success)
{
    repositoryDone(job, key, cancelToken, success);
}

void LocalContentStorage::repositoryDone(GitCmdJob *job, const QString &key, const ZelCancelToken::ptr_t &cancelToken,
                                         bool success)
{
    // The key leaves runningRepos before the lookup, so even an unknown key lets the run reach its
    // end.
    runningRepos.remove(key);
    const auto queued = queuedRepos.find(key);
    if (queued == queuedRepos.end()) {
        qWarning("%s", qUtf8Printable(QStringLiteral("LocalContentStorage: internal error: asset not queued: %1").arg(key)));
    } else if (success) {
        succeededUrls.append(queued->url);
        queued->completed = true;
        // queueSubmodules may add keys to runningRepos before the check below, which keeps the run
        // open until the submodules finish too.
        queueSubmodules(key, cancelToken);
    } else {
        failedUrls.append(queued->url);
        errors.add(QueryAPIError(shared_toolkit::ERROR, tr("Failed to update local content repository for %1: %2")
                                                            .arg(queued->url.toDisplayString(),
                                                                 job ? job->outputText() : QString())));
    }
    // Emitted once per run, when its last job, submodules included, has ended. Example: mirrors a
    // and b with b failing give false, [a], [b].
    if (runningRepos.isEmpty())
        emit updateComplete(failedUrls.isEmpty(), succeededUrls, failedUrls);
}

void LocalContentStorage::queueSubmodules(const QString &key, const ZelCancelToken::ptr_t &cancelToken)
{
    const auto queued = queuedRepos.find(key);
    // Without the entry or git operations, submodules are not examined and the repository counts
    // as done.
    if (queued == queuedRepos.end() || !gitJobs || !gitJobs->gitOperations())
        return;
    const QString mirror = QDir(gitPath(key)).absolutePath();
    std::unique_ptr<GitRepository> repository = gitJobs->gitOperations()->open(QDir(mirror), errors);
    if (!repository)
        return;
    const QSet<QString> fresh = queued->requestedVersions - queued->examinedVersions;
    // examinedVersions is updated before the loop because queueRepository inserts into
    // queuedRepos, after which the iterator queued may no longer be valid. Example: requested {v1,
    // v2} and examined {v1} make fresh {v2}.
    queued->examinedVersions = queued->requestedVersions;
    // queueRepository adds entries: nothing of queued is used below.
    for (const QString &version : fresh) {
        for (const GitSubmoduleInfo &submodule : repository->submodulesAt(version, errors)) {
            log.logMessage(shared_toolkit::DEBUG, 1,
                           tr("%1 (%2) contains submodule %3 (%4)").arg(mirror, version, submodule.url, submodule.commitId));
            // Each submodule is queued with its recorded commit as its only version; one already
            // queued just gains that version.
            queueRepository(QUrl(submodule.url), {submodule.commitId}, cancelToken);
        }
    }
}

void LocalContentStorage::deleteRepos(const url_list_t &urls, ZelCancelToken::ptr_t cancelToken)
{
    if (!checkLoaded()) {
        errors.add(QueryAPIError(shared_toolkit::ERROR,
                                 tr("Internal error: cannot start deleteRepos because LCS data is not loaded")));
        emit updateComplete(false, {}, urls);
        return;
    }
    // Removals have their own flag, separate from the downloads' runningRepos.
    if (deleteInProgress) {
        errors.add(QueryAPIError(
            shared_toolkit::ERROR,
            tr("Internal error: cannot start deleteRepos because an operation is already in progress")));
        emit updateComplete(false, {}, urls);
        return;
    }
    deleteInProgress = true;
    // The worker lives in workerThread, so the signal is delivered there; its result returns
    // through workerDone.
    emit startDeleteRepos(urls, std::move(cancelToken));
}

void LocalContentStorage::deleteAllRepos(ZelCancelToken::ptr_t cancelToken)
{
    if (!checkLoaded()) {
        errors.add(QueryAPIError(shared_toolkit::ERROR,
                                 tr("Internal error: cannot start deleteAllRepos because LCS data is not loaded")));
        emit updateComplete(false, {}, {});
        return;
    }
    if (deleteInProgress) {
        errors.add(QueryAPIError(
            shared_toolkit::ERROR,
            tr("Internal error: cannot start deleteAllRepos because an operation is already in progress")));
        emit updateComplete(false, {}, {});
        return;
    }
    // Cleared only in workerDone, so every started removal must end with the worker's complete
    // signal.
    deleteInProgress = true;
    emit startDeleteAllRepos(std::move(cancelToken));
}

void LocalContentStorage::workerDone(QueryAPIErrorList errList, QList<QUrl> successful, QList<QUrl> failed)
{
    // The flag is cleared before emitting, so a handler may start another removal. Success means
    // no errors; warnings do not count.
    deleteInProgress = false;
    errors.addAll(errList);
    emit updateComplete(errList.errorCount() == 0, successful, failed);
}

} // namespace tessaly::zel::zelqueryapi
