/*
 * Brings one asset's git repository to the requested commit at its target path by chaining git
 * command jobs through a GitJobCmdMgr. A missing or empty target is cloned without checkout, and
 * an existing repository is fetched; then comes a checkout, then submodule updates, folder by
 * folder. Each job's completion returns to gitJobComplete, which uses m_phase to choose the next
 * step, and the chain ends in complete(true) from succeed() or complete(false). In online mode the
 * source is the request URL; the local and offline modes use a mirror folder, and local mode falls
 * back to online when no local mirror exists.
 */
#include "query/core/content/assetjob.h"

#include "query/api/assetrequest.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/content/gitcmdcheckoutjob.h"
#include "query/core/content/gitcmdclonejob.h"
#include "query/core/content/gitcmdfetchjob.h"
#include "query/core/content/gitcmdsubmoduleupdatejob.h"
#include "query/core/content/gitoperations.h"
#include "query/core/content/mirrorpaths.h"
#include "query/core/contentpaths.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/logger.h"
#include "query/core/pathhelpers.h"
#include "query/core/projects/zelassetrequest.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvfoldertree.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

namespace tessaly::zel::zelqueryapi {

namespace {

const QString &originRemote()
{
    // The remote that holds the request's own URL; fetches go to it in online mode.
    static const QString name = QStringLiteral("halvern");
    return name;
}

const QString &mirrorRemote()
{
    // The remote that points at the local or offline mirror folder; fetches go to it in the two
    // mirror modes.
    static const QString name = QStringLiteral("halvern-offline");
    return name;
}

// Anything in it, hidden entries included, makes a folder not empty: a folder is only
// removed to make room for a clone when nothing at all would be lost.
bool isEmptyDirectory(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool isMovingLatestName(const QString &commit)
{
    // Matches moving names such as "latest-v3.X" but not "latest-v3.1". Such a commit is fetched
    // every time, because finding it locally does not show that it is current.
    static const QRegularExpression latest(QStringLiteral("^latest-v(\\d+)\\.X$"));
    return latest.match(commit).hasMatch();
}

bool hasSevereErrors(const QueryAPIErrorList &errors)
{
    return errors.errorCount() != 0;
}

// Each error's lines joined by line feeds, each error followed by one more.
QString errorLinesText(const QueryAPIErrorList &errors)
{
    QString text;
    for (const QueryAPIError &error : errors)
        text += error.toStringList().join(QLatin1Char('\n')) + QLatin1Char('\n');
    return text;
}

bool forceUpdateRequested()
{
    const QString value = qEnvironmentVariable("ZEL_FETCHLIBS_FORCE_UPDATE");
    // Only "1" or "true" in any case turn it on; "yes" or "0" leave it off.
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString assetDisplayName(const AssetRequest &request)
{
    // A ZelAssetRequest with a non-empty name of its own shows that name; any other request, or an
    // empty name, falls back to assetName().
    if (const auto *zel = dynamic_cast<const ZelAssetRequest *>(&request); zel && !zel->name().isEmpty())
        return zel->name();
    return request.assetName();
}

AssetJob::AssetJob(const QString &projectDirectory, const QString &secondDirectory, const QString &thirdDirectory,
                   const QString &offlineContentDirectory, const QString &globalContentDirectory,
                   std::shared_ptr<AssetRequest> request, int contentMode, int gitOutputLevel,
                   ZelCancelToken::ptr_t cancelToken, Logger &logger, std::shared_ptr<ISettings> settings)
    : StepReporter(logger),
      m_request(std::move(request)),
      m_contentMode(contentMode),
      m_projectDirectory(projectDirectory),
      m_secondDirectory(secondDirectory),
      m_thirdDirectory(thirdDirectory),
      m_offlineContentDirectory(offlineContentDirectory),
      m_globalContentDirectory(globalContentDirectory),
      m_gitOutputLevel(gitOutputLevel),
      m_cancelToken(cancelToken ? std::move(cancelToken) : std::make_shared<ZelCancelToken>()),
      m_forceUpdate(forceUpdateRequested()),
      m_settings(std::move(settings))
{
}

AssetJob::~AssetJob() = default;

QString AssetJob::targetPath() const
{
    if (!m_request)
        return QString();
    // Cleaned once, so that the parent and the name below agree ("lib/" is "lib" in its parent).
    return QDir::cleanPath(m_request->targetPath(QDir(m_projectDirectory), QDir(m_secondDirectory),
                                                 QDir(m_thirdDirectory), QDir(m_globalContentDirectory), m_settings));
}

QString AssetJob::targetParentPath() const
{
    const QString target = targetPath();
    return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
}

QString AssetJob::targetName() const
{
    const QString target = targetPath();
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

QString AssetJob::localContentDirectory() const
{
    // A file URL is used directly as a folder path, with its query and fragment removed.
    const QUrl url = m_request->url();
    if (url.isLocalFile())
        return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toLocalFile();
    const QString relative = localContentRepoPath(url);
    if (relative.isEmpty()) {
        // The const_cast is there because reporting is not const while this lookup is. The empty
        // result counts as having no mirror.
        const_cast<AssetJob *>(this)->reportVerbose(
            m_level + 1, tr("Unable to convert '%1' to local content path (asset: %2)").arg(urlDisplayText(), assetName()));
        return QString();
    }
    return localContentPath(m_settings) + QStringLiteral("/git/") + relative;
}

QString AssetJob::offlineMirrorDirectory() const
{
    const QString folder = offlineDirectoryName(m_request->url());
    const QString repository = repoNameFromUrl(m_request->url());
    // Both parts must be usable: the URL needs an offline folder name, and the repository name
    // must be a plain folder name; the path is <offline>/git/<folder>/<repository>.
    if (folder.isEmpty() || !isPlainFolderName(repository))
        return QString();
    return m_offlineContentDirectory + QStringLiteral("/git/") + folder + QLatin1Char('/') + repository;
}

QString AssetJob::mirrorDirectory() const
{
    const QString path = m_contentMode == OfflineContent ? offlineMirrorDirectory() : localContentDirectory();
    // A mirror path counts only when it exists as a folder; otherwise the empty string tells
    // callers there is no mirror.
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

void AssetJob::start(const std::shared_ptr<GitJobCmdMgr> &manager)
{
    // The target path is checked before cancellation; both may already have emitted
    // complete(false), so start returns without reporting a step.
    if (!checkTargetPath() || checkCanceled())
        return;
    reportStartStep(m_level, tr("Direct Git Job started for asset '%1'.").arg(assetName()));
    m_state = Running;
    // Online mode, and a missing manager (which startGitSequence turns into its own failure), skip
    // the mirror checks.
    if (isOnline() || !manager) {
        startGitSequence(manager);
        return;
    }
    QString failure;
    const QString mirror = mirrorDirectory();
    if (!mirror.isEmpty()) {
        QueryAPIErrorList dropped;
        const std::unique_ptr<GitRepository> repository =
            manager->gitOperations()->open(QDir(QFileInfo(mirror).absoluteFilePath()), dropped);
        // A mirror that lacks the commit fails the job before any git command runs; a mirror that
        // cannot be opened is let through to the clone or fetch.
        if (repository && repository->resolveCommit(m_request->commit()).isEmpty()) {
            const QString where = m_contentMode == LocalContent ? tr("local") : tr("offline");
            failure = tr("Revision '%2' of '%1' not found in %3 content directory.")
                          .arg(assetName(), m_request->commit(), where);
        }
    } else if (m_contentMode == LocalContent) {
        reportVerbose(m_level, tr("Local content directory not found for '%1' (%2), using original URI")
                                   .arg(assetName(), urlDisplayText()));
        // Local mode without a local mirror falls back to the request's URL for this job; offline
        // mode has no such fallback and fails below.
        m_contentMode = OnlineContent;
    } else {
        failure = tr("Offline content directory not found for '%1' (%2)").arg(assetName(), urlDisplayText());
    }
    if (failure.isEmpty()) {
        startGitSequence(manager);
        return;
    }
    // Set and signalled directly, as failBeforeRunning does, with no finish step.
    m_state = Failed;
    m_errorText = failure;
    emit complete(false);
}

// Accepts a target that does not exist, an empty folder (removed so the clone can create it), or a
// folder holding a .git entry. A file, a symlink or a non-empty folder without .git fails.
bool AssetJob::checkTargetPath()
{
    const QString target = targetPath();
    if (target.isEmpty()) {
        failBeforeRunning(tr("the asset '%1' has no usable target path").arg(assetName()));
        return false;
    }
    const QFileInfo info(target);
    // A dangling symlink does not exist but is still a symlink, so it falls through to the
    // not-a-directory failure.
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString shown = info.absoluteFilePath();
    if (!info.isDir() || info.isSymLink()) {
        failBeforeRunning(tr("the asset target path '%1' exists and is not a directory").arg(shown));
        return false;
    }
    if (isEmptyDirectory(target)) {
        if (velden::config_toolkit::removeFolderTree(target).isError()) {
            failBeforeRunning(
                tr("the asset target path '%1' exists, is an empty directory, but cannot be removed").arg(shown));
            return false;
        }
        return true;
    }
    // exists() is true whether .git is a folder or a file.
    if (!QFileInfo::exists(QDir(target).filePath(QStringLiteral(".git")))) {
        failBeforeRunning(tr("the asset target path '%1' exists, is a directory, but is not a git repo").arg(shown));
        return false;
    }
    return true;
}

bool AssetJob::checkCanceled()
{
    // Only a job that has not finished can be canceled; a job that already failed or succeeded
    // ignores the token, so complete() is not signalled a second time.
    if (m_state == Failed || m_state == Succeeded || !m_cancelToken->isCanceled())
        return false;
    m_errorText = tr("Failed to load '%1': Operation canceled").arg(m_request->url().toString());
    m_state = Failed;
    emit complete(false);
    return true;
}

void AssetJob::startGitSequence(const std::shared_ptr<GitJobCmdMgr> &manager)
{
    if (!manager) {
        fail(tr("gitJobComplete: GitJobMgr not available"));
        return;
    }
    const QString target = targetPath();
    // The clone creates the target under its parent with targetName, so it runs only when that
    // folder is missing or empty.
    if (!QFileInfo::exists(target) || isEmptyDirectory(target)) {
        const QString source = isOnline() ? m_request->url().toString() : mirrorDirectory();
        auto *job = new GitCmdCloneJob(QDir(targetParentPath()), source, targetName(), m_gitOutputLevel, m_cancelToken,
                                       m_settings);
        // No checkout here; the checkout phase places the requested commit afterwards.
        job->setNoCheckout();
        // The blob filter is set only when the source has a host, so mirror folders and file URLs
        // are cloned without it.
        if (!QUrl(source).host().isEmpty())
            job->setFilterBlobNone();
        connectGitJob(job, manager);
        m_phase = Clone;
        manager->enqueue(job);
        // State and phase are checked again after enqueue, so the step is reported only while the
        // clone is still the current step.
        if (m_state == Running && m_phase == Clone)
            reportStartStep(m_level + 1, tr("Checkout asset '%1'").arg(assetName()));
        return;
    }

    QueryAPIErrorList dropped;
    const std::unique_ptr<GitRepository> repository = manager->gitOperations()->open(QDir(target), dropped);
    // In the mirror modes, an existing repository gets its mirror remote pointed at the current
    // mirror folder, or added when it is missing; errors here go into a list that is thrown away.
    if (!isOnline() && repository) {
        const QString mirror = mirrorDirectory();
        if (repository->hasRemote(mirrorRemote()))
            repository->setRemoteUrl(mirrorRemote(), mirror, dropped);
        else
            repository->addRemote(mirrorRemote(), mirror, dropped);
    }
    const QString commit = m_request->commit();
    // The fetch is skipped only when it is not forced, the repository opened, the commit resolves
    // locally and the name is not a moving latest name; for example, a pinned commit already
    // present goes straight to checkout.
    const bool fetch =
        m_forceUpdate || !repository || repository->resolveCommit(commit).isEmpty() || isMovingLatestName(commit);
    if (!fetch) {
        checkout(manager);
        if (m_state == Running)
            reportStartStep(m_level + 1, tr("Checkout asset '%1'").arg(assetName()));
        return;
    }
    // Fetches tags and maps every remote branch onto a local branch of the same name, forced so
    // that rewritten branches overwrite; --update-head-ok lets git update the branch that is
    // checked out.
    const QStringList arguments{QStringLiteral("--tags"), QStringLiteral("--force"),
                                isOnline() ? originRemote() : mirrorRemote(), QStringLiteral("--update-head-ok"),
                                QStringLiteral("refs/heads/*:refs/heads/*")};
    auto *job = new GitCmdFetchJob(QDir(target), arguments, m_gitOutputLevel, m_cancelToken, m_settings);
    connectGitJob(job, manager);
    m_phase = Fetch;
    manager->enqueue(job);
    if (m_state == Running && m_phase == Fetch)
        reportStartStep(m_level + 1, tr("Fetching asset '%1'").arg(assetName()));
}

void AssetJob::connectGitJob(GitCmdJob *job, const std::shared_ptr<GitJobCmdMgr> &manager)
{
    // The weak pointer lets a completion find out that the manager is gone, without keeping the
    // manager alive.
    const std::weak_ptr<GitJobCmdMgr> weak = manager;
    // The manager deletes its jobs without a word when it goes: a job gone before it
    // completed means the manager is gone.
    auto completed = std::make_shared<bool>(false);
    // Both handlers share the completed flag, so the destroyed handler can tell a finished job
    // from one that was dropped.
    connect(job, &GitCmdJob::jobComplete, this, [this, weak, job, completed](bool success) {
        *completed = true;
        gitJobComplete(weak, job, success);
    });
    connect(job, &QObject::destroyed, this, [this, completed] {
        if (!*completed && m_state == Running) {
            qWarning("gitJobComplete: GitJobMgr not available");
            fail(tr("gitJobComplete: GitJobMgr not available"));
        }
    });
    connect(job, &GitCmdJob::startingGitCommand, this, &AssetJob::startingGitCommand);
    connect(job, &GitCmdJob::finishedGitCommand, this, &AssetJob::finishedGitCommand);
    connect(job, &GitCmdJob::standardOutReady, this, &AssetJob::standardOutReady);
    connect(job, &GitCmdJob::standardErrorReady, this, &AssetJob::standardErrorReady);
}

void AssetJob::gitJobComplete(const std::weak_ptr<GitJobCmdMgr> &weak, GitCmdJob *job, bool success)
{
    // The manager is checked before the state, so a missing manager fails even a job that was no
    // longer running.
    const std::shared_ptr<GitJobCmdMgr> manager = weak.lock();
    if (!manager) {
        qWarning("gitJobComplete: GitJobMgr not available");
        fail(tr("gitJobComplete: GitJobMgr not available"));
        return;
    }
    // Late completions after a job failed or succeeded are ignored.
    if (m_state != Running)
        return;
    if (!success) {
        fail(job->outputText());
        return;
    }
    // Cancellation is only noticed between phases; checkCanceled has already signalled
    // complete(false).
    if (checkCanceled()) {
        reportFinishStep(m_level, tr("Direct Git job was canceled for asset '%1'").arg(assetName()), false);
        return;
    }
    switch (m_phase) {
    case Clone: {
        QueryAPIErrorList errors;
        if (const std::unique_ptr<GitRepository> repository =
                manager->gitOperations()->open(QDir(targetPath()), errors)) {
            // After the clone, the origin remote is set to the request's source, so a clone made
            // from a mirror still names the real source. The mirror is added as a second remote
            // when one exists.
            repository->setRemoteUrl(originRemote(), sourceText(), errors);
            const QString mirror = mirrorDirectory();
            if (!mirror.isEmpty())
                repository->addRemote(mirrorRemote(), mirror, errors);
        }
        if (hasSevereErrors(errors)) {
            QStringList lines;
            for (const QueryAPIError &error : std::as_const(errors))
                lines += error.toStringList();
            fail(lines.join(QLatin1Char('\n')));
        } else {
            checkout(manager);
        }
        break;
    }
    case Fetch:
        checkout(manager);
        break;
    case Checkout:
        // The checked-out root starts the submodule queue at depth 0.
        m_submoduleQueue.append({QDir(targetPath()), 0});
        updateSubmodules(manager);
        break;
    case SubmoduleUpdate:
        updateSubmodules(manager);
        break;
    default:
        break;
    }
}

// Before the commit is switched, submodules are deinitialized whenever HEAD cannot be resolved or
// differs from the requested commit, so the new commit's submodules start from nothing; when HEAD
// is already there, they are kept.
void AssetJob::checkout(const std::shared_ptr<GitJobCmdMgr> &manager)
{
    m_phase = Checkout;
    QueryAPIErrorList errors;
    if (const std::unique_ptr<GitRepository> repository = manager->gitOperations()->open(QDir(targetPath()), errors)) {
        const QString head = repository->resolveCommit(repository->head().commitId);
        const QString wanted = repository->resolveCommit(m_request->commit());
        if (head.isEmpty() || head != wanted) {
            for (const GitSubmoduleInfo &submodule : repository->submodules())
                repository->deinitSubmodule(submodule.name, errors);
        }
    }
    if (hasSevereErrors(errors)) {
        fail(errorLinesText(errors));
        return;
    }
    auto *job = new GitCmdCheckoutJob(QDir(targetPath()), m_request->commit(), m_gitOutputLevel, m_cancelToken,
                                      m_settings);
    // --force is added only when ZEL_FETCHLIBS_FORCE_UPDATE is on.
    if (m_forceUpdate)
        job->addArgument(QStringLiteral("--force"));
    connectGitJob(job, manager);
    manager->enqueue(job);
}

// Works through the queue in order. Each folder with .gitmodules adds its submodules one level
// deeper, and the first folder that lists any gets one update job, whose completion calls back
// here to carry on; an empty queue means success.
void AssetJob::updateSubmodules(const std::shared_ptr<GitJobCmdMgr> &manager)
{
    while (!m_submoduleQueue.isEmpty()) {
        const auto [directory, depth] = m_submoduleQueue.takeFirst();
        if (!QFileInfo::exists(directory.filePath(QStringLiteral(".gitmodules"))))
            continue;
        QueryAPIErrorList errors;
        bool listed = false;
        if (const std::unique_ptr<GitRepository> repository =
                manager->gitOperations()->open(QDir(directory.absolutePath()), errors)) {
            for (const GitSubmoduleInfo &submodule : repository->submodules()) {
                listed = true;
                m_submoduleQueue.append({QDir(directory.filePath(submodule.path)), depth + 1});
                // In local mode, each submodule URL that maps to local content is pointed at the
                // local mirror before the update.
                if (m_contentMode != LocalContent)
                    continue;
                const QUrl url(submodule.url);
                const QString relative = url.isValid() ? localContentRepoPath(url) : QString();
                if (!relative.isEmpty())
                    repository->setSubmoduleUrl(submodule.name,
                                                localContentPath(m_settings) + QStringLiteral("/git/") + relative,
                                                errors);
            }
        }
        if (hasSevereErrors(errors)) {
            fail(errorLinesText(errors));
            return;
        }
        // A .gitmodules that lists no submodule, or a repository that could not be opened, moves
        // on to the next folder without a job.
        if (!listed)
            continue;
        auto *job = new GitCmdSubmoduleUpdateJob(directory, m_gitOutputLevel, m_cancelToken, m_settings);
        // The mirror modes give the update job their mirror root; online mode sets none.
        if (m_contentMode == LocalContent)
            job->setMirrorRoot(localContentPath(m_settings) + QStringLiteral("/git"));
        else if (m_contentMode == OfflineContent)
            job->setMirrorRoot(m_offlineContentDirectory + QStringLiteral("/git"));
        connectGitJob(job, manager);
        m_phase = SubmoduleUpdate;
        manager->enqueue(job);
        return;
    }
    succeed();
}

void AssetJob::succeed()
{
    reportFinishStep(m_level, tr("Direct Git job successfully fetched the asset '%1'").arg(assetName()), true);
    // complete(true) is signalled before the state becomes Succeeded, so a slot that reads the
    // state during the signal still sees Running.
    emit complete(true);
    m_state = Succeeded;
}

void AssetJob::fail(const QString &text)
{
    reportFinishStep(m_level, tr("Direct Git job failed to fetch asset '%1'").arg(assetName()), false);
    // The state is set before the signal, so a slot already sees Failed and checkCanceled will no
    // longer fire.
    m_state = Failed;
    m_errorText = text;
    emit complete(false);
}

// Used before the start step was reported, so no finish step is reported either.
void AssetJob::failBeforeRunning(const QString &text)
{
    m_state = Failed;
    m_errorText = text;
    emit complete(false);
}


QString AssetJob::assetName() const
{
    return m_request ? assetDisplayName(*m_request) : QString();
}

QString AssetJob::urlDisplayText() const
{
    return m_request->url().toDisplayString();
}

QString AssetJob::sourceText() const
{
    const QUrl url = m_request->url();
    // The source as written to the origin remote: a file URL as a local path, any other URL as its
    // full text.
    return url.isLocalFile() ? url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toLocalFile() : url.toString();
}

bool AssetJob::isOnline() const
{
    // Any mode other than offline and local counts as online.
    return m_contentMode != OfflineContent && m_contentMode != LocalContent;
}

} // namespace tessaly::zel::zelqueryapi
