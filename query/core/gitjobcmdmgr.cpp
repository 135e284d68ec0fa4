/*
 * Runs queued git command jobs as bash processes, a limited number at a time. enqueue adds a job
 * to m_pendingJobs and calls processQueue, which drops canceled pending jobs and starts at most
 * one job per call while slots are free. start either ends a refused job, or one whose folder
 * cannot be made, at once through finish, or hands it to a Runner whose signals carry output and
 * the end back through runnerDone to finish. finish reports, completes and schedules deletion of
 * the job and runner, then calls processQueue again, so each ending job pulls in the next.
 * m_runningCount counts every job from start to finish, while m_runningJobs holds only those with
 * a live runner.
 */
#include "query/core/gitjobcmdmgr.h"

#include "query/api/queryapierrorlist.h"
#include "query/api/runner.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/content/gitcmdjob.h"
#include "query/core/content/gitcommandtext.h"
#include "query/core/content/gitjobenvironment.h"
#include "query/core/content/gitoperations.h"
#include "query/core/logger.h"
#include "shared/logginglevels.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <utility>

#include <stdlib.h>
#include <unistd.h>

namespace tessaly::zel::zelqueryapi {

namespace {

// Severity of every message this manager logs; the step level is passed separately.
constexpr int kLogLevel = shared_toolkit::DEBUG;

} // namespace

GitJobCmdMgr::GitJobCmdMgr(Logger &logger, QObject *parent)
    : QObject(parent),
      m_logger(logger),
      m_maxParallelJobs(parallelJobLimit(QThread::idealThreadCount())),
      m_gitOperations(createGitOperations())
{
    // The private slots take RunningJob by value, so the type must be known to the meta-object
    // system for queued connections.
    qRegisterMetaType<RunningJob>("GitJobCmdMgr::RunningJob");
}

GitJobCmdMgr::~GitJobCmdMgr()
{
    // std::exchange empties each member before its contents are deleted, so anything reached
    // during deletion sees empty lists.
    qDeleteAll(std::exchange(m_pendingJobs, {}));
    for (const RunningJob &running : std::exchange(m_runningJobs, {})) {
        // The runner stops the process group; nothing of it reaches the job any more.
        running.runner->disconnect(this);
        delete running.runner;
        delete running.job;
        qWarning("~GitJobMgr called with active job");
    }
    for (const QString &file : std::as_const(m_temporaryConfigFiles)) {
        if (QFile::exists(file))
            QFile::remove(file);
    }
    // Released last, once every job that could use the git library is gone.
    m_gitOperations.reset();
}

int GitJobCmdMgr::parallelJobLimit(int idealThreadCount)
{
    // For example 2 gives 2, 8 gives 4 and 0 gives 1.
    return std::clamp(idealThreadCount, 1, 4);
}

void GitJobCmdMgr::enqueue(GitCmdJob *job)
{
    // Null and already queued jobs are ignored, and a running job is ignored below, so one job is
    // never started twice.
    if (!job || m_pendingJobs.contains(job))
        return;
    const bool running = std::any_of(m_runningJobs.cbegin(), m_runningJobs.cend(),
                                     [job](const RunningJob &entry) { return entry.job == job; });
    if (running)
        return;
    m_pendingJobs.append(job);
    // Starts the job at once if a slot is free; otherwise it waits until a finish calls
    // processQueue again.
    processQueue();
}

void GitJobCmdMgr::processQueue()
{
    // A job's completion may queue or end other jobs: each canceled job leaves the queue
    // before it reports, and the walk starts again after it.
    for (qsizetype i = 0; i < m_pendingJobs.size();) {
        GitCmdJob *job = m_pendingJobs.at(i);
        // A job without a token is never dropped here.
        if (!job->cancelToken() || !job->cancelToken()->isCanceled()) {
            ++i;
            continue;
        }
        m_pendingJobs.removeAt(i);
        logFinishStep(m_stepLevel, tr("Git job '%1' has been canceled").arg(displayCommandText(job->commandLine())),
                      false);
        job->appendOutputText(tr("Operation canceled"));
        // Exit code -1 marks a job that never had a process; deleteLater lets the job outlive the
        // current call chain.
        job->markComplete(false, -1);
        job->deleteLater();
        i = 0;
    }
    // At most one job starts per call; each enqueue and each finish makes another call, so slots
    // fill as jobs arrive or end.
    if (!m_pendingJobs.isEmpty() && m_runningCount < m_maxParallelJobs)
        start(m_pendingJobs.takeFirst());
}

void GitJobCmdMgr::start(GitCmdJob *job)
{
    auto *runner = new Runner;
    runner->quitSignalEnabled = m_interruptible;
    // Without quitOnCancel no connection is made, so canceling a running job leaves its process to
    // end on its own; only pending jobs are dropped.
    if (job->cancelToken() && m_interruptible)
        connect(job->cancelToken().get(), &ZelCancelToken::canceled, runner, &Runner::sendQuitSignal);

    const QString program = m_toolsDirectory + QStringLiteral("/velden-shell/bin/bash");
    const QStringList jobLine = job->commandLine();
    const QStringList arguments =
        m_forcedFailureIndex == m_runningCount ? QStringList{QStringLiteral("FORCED-FAIL-COMMAND")} : jobLine;
    const QString shown = displayCommandText(arguments);
    const RunningJob running{job, runner, displayCommandText(jobLine)};
    m_logger.logMessage(kLogLevel, 0, QStringLiteral("Running git job '") + shown + QLatin1Char('\''));
    // Counted before the refusal and folder checks, because finish decrements for every job,
    // whether or not it ran a process.
    ++m_runningCount;

    const QString refusal = job->refusal();
    if (!refusal.isEmpty()) {
        job->appendOutputText(refusal);
        finish(running, false, -1, QString());
        return;
    }
    const QDir directory = job->workingDirectory();
    // A missing working folder is created with all its parents; failure ends the job like a
    // refusal, with exit code -1 and no process.
    if (!directory.exists() && !QDir().mkpath(directory.absolutePath())) {
        job->appendOutputText(tr("could not create git target directory '%1'").arg(directory.absolutePath()));
        finish(running, false, -1, QString());
        return;
    }

    job->notifyStarted();
    job->notifyStartingCommand(shown);
    // Each lambda keeps its own copy of running, whose runner pointer stays valid until finish
    // schedules its deletion.
    connect(runner, &Runner::finished, this, [this, running](bool success) { runnerDone(running, success); });
    connect(runner, &Runner::standardOutReady, this,
            [this, running](const QString &text) { processStandardOutReady(running, text); });
    connect(runner, &Runner::standardErrorReady, this,
            [this, running](const QString &text) { processStandardErrorReady(running, text); });
    runner->setOutputMode(true, false);
    runner->setForwardInput(true);
    // Only jobs reaching this point are listed as running; refused jobs never enter m_runningJobs,
    // which the destructor walks to stop live runners.
    m_runningJobs.append(running);
    // Built for each job from the current system environment, so a global configuration set up
    // later reaches only jobs started afterwards.
    runner->setProcessEnvironment(gitJobEnvironment(QProcessEnvironment::systemEnvironment(), m_toolsDirectory,
                                                    m_temporaryGlobalConfigPath,
                                                    QNetworkProxy::applicationProxy()));
    logStartStep(m_stepLevel, tr("Running Git job '%1'.").arg(shown));
    // bash gets the whole command as one text, each value quoted.
    runner->run(program, {QStringLiteral("-c"), commandText(arguments)}, false);
}

void GitJobCmdMgr::runnerDone(RunningJob job, bool success)
{
    // Removed before finish, which schedules the runner's deletion and may start the next job.
    m_runningJobs.removeIf([&job](const RunningJob &entry) { return entry.job == job.job; });
    // Exit code and error text are read while the runner still exists; finish only schedules its
    // deletion.
    finish(job, success, job.runner->exitCode, job.runner->errorText);
}

void GitJobCmdMgr::finish(const RunningJob &running, bool success, int exitCode, const QString &errorText)
{
    // Matches the increment in start, for jobs with a process and jobs ended early alike.
    --m_runningCount;
    GitCmdJob *job = running.job;
    if (success) {
        logFinishStep(m_stepLevel, tr("Successfully processed Git job '%1'").arg(running.commandText), true);
    } else {
        logFinishStep(m_stepLevel, tr("Failed to process Git job '%1'").arg(running.commandText), false);
        // The runner names the command it ran, credentials and all.
        job->appendOutputText(withoutUrlCredentials(errorText));
    }
    job->notifyFinishedCommand(running.commandText, success);
    job->markComplete(success, exitCode);
    job->deleteLater();
    running.runner->deleteLater();
    // Last, so a job queued by a completion handler, or one waiting for this slot, can start now.
    processQueue();
}

void GitJobCmdMgr::processStandardOutReady(RunningJob job, QString text)
{
    job.job->appendOutputText(text);
    // Standard output always goes into the job's text but is signalled only when the job's
    // information level is nonzero; standard error is always signalled.
    if (job.job->informationLevel() != 0)
        job.job->notifyStandardOut(text);
}

void GitJobCmdMgr::processStandardErrorReady(RunningJob job, QString text)
{
    job.job->appendOutputText(text);
    job.job->notifyStandardError(text);
}

bool GitJobCmdMgr::setupTemporaryGlobalGitConfig(const QStringList &directories, QueryAPIErrorList &errors)
{
    // With nothing to mark, m_temporaryGlobalConfigPath stays as it was.
    if (directories.isEmpty())
        return true;
    const QString path = createTemporaryConfigFile();
    if (path.isEmpty())
        return false;
    // Recorded at once so the destructor can remove it; its exists check covers a file already
    // removed below.
    m_temporaryConfigFiles.append(path);
    // A configuration written only in part would hide the user's own from the jobs.
    if (!m_gitOperations->createTemporaryGlobalConfig(path, directories, errors)) {
        QFile::remove(path);
        return false;
    }
    // Only a fully written configuration replaces the path; on failure a previous one, if any,
    // stays in use.
    m_temporaryGlobalConfigPath = path;
    return true;
}

QString GitJobCmdMgr::createTemporaryConfigFile()
{
    // mkstemp replaces the six trailing X with unique characters and creates the file; the
    // descriptor is closed at once because only the name is passed on.
    QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/.zeXXXXXX"));
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0)
        return QString();
    ::close(descriptor);
    return QFile::decodeName(name);
}

void GitJobCmdMgr::logStartStep(int level, const QString &text)
{
    m_logger.logMessage(kLogLevel, level, text);
    emit startStep(level, text);
}

void GitJobCmdMgr::logFinishStep(int level, const QString &text, bool success)
{
    m_logger.logMessage(kLogLevel, level, text);
    emit finishStep(level, text, success);
}

void GitJobCmdMgr::logVerboseOutput(int level, const QString &text)
{
    m_logger.logMessage(kLogLevel, level, text);
    emit verboseOutput(level, text);
}

} // namespace tessaly::zel::zelqueryapi
