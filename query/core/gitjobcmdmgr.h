#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class GitCmdJob;
class GitOperations;
class Logger;
class QueryAPIErrorList;
class Runner;

/// The one git job manager of the query environment: runs git command jobs through the suite's
/// bash, at most maxParallelJobs at a time, first in first out, with their environment
/// (temporary global configuration, proxy, no prompts, the suite shell on PATH); drops queued
/// jobs whose token was canceled and relays output and ends to the jobs. It owns the git
/// library's operations for its lifetime, and the temporary global git configuration.
/// Logged and reported command texts carry no URL user names or passwords.
class GitJobCmdMgr : public QObject
{
    Q_OBJECT
public:
    /// A started job and the runner of its process; both owned by the manager.
    struct RunningJob
    {
        GitCmdJob *job = nullptr;
        Runner *runner = nullptr;
        /// The job's command line as it is reported.
        QString commandText;
    };

    /// Initialises the git library; throws a FATAL QueryAPIError when it cannot.
    explicit GitJobCmdMgr(Logger &logger, QObject *parent = nullptr);
    /// Drops the pending jobs, stops the running ones (no job signals follow) and removes the
    /// temporary configuration.
    ~GitJobCmdMgr() override;
    GitJobCmdMgr(const GitJobCmdMgr &) = delete;
    GitJobCmdMgr &operator=(const GitJobCmdMgr &) = delete;

    /// Test hook (TEST_GIT_JOB_MGR_FAIL_COUNT): a job started while exactly this many run fails
    /// in bash; -1, the default, fails none.
    int failCount() const { return m_forcedFailureIndex; }
    void setFailCount(int count) { m_forcedFailureIndex = count; }

    /// Whether a running job's process group gets a quit signal when its token is canceled.
    bool quitOnCancel() const { return m_interruptible; }
    void setQuitOnCancel(bool quit) { m_interruptible = quit; }

    const QString &toolsDirectory() const { return m_toolsDirectory; }
    void setToolsDirectory(const QString &directory) { m_toolsDirectory = directory; }

    /// The level of the step messages that follow.
    int stepLevel() const { return m_stepLevel; }
    void setStepLevel(int level) { m_stepLevel = level; }

    int maxParallelJobs() const { return m_maxParallelJobs; }
    /// Replaces the limit taken from the machine (at least 1).
    void setMaxParallelJobs(int count) { m_maxParallelJobs = count < 1 ? 1 : count; }
    /// The ideal thread count limited to 1..4.
    static int parallelJobLimit(int idealThreadCount);

    int runningCount() const { return m_runningCount; }
    int pendingCount() const { return int(m_pendingJobs.size()); }

    Logger &logger() const { return m_logger; }
    GitOperations *gitOperations() const { return m_gitOperations.get(); }
    /// The configuration the jobs get as GIT_CONFIG_GLOBAL; empty when there is none.
    const QString &temporaryGlobalConfigPath() const { return m_temporaryGlobalConfigPath; }

    /// Queues the job and takes ownership; a job already queued is ignored.
    void enqueue(GitCmdJob *job);

    /// Marks the repositories as safe in a new temporary global configuration that the jobs
    /// started afterwards get. Nothing to mark succeeds at once; a configuration that could
    /// not be written is not used, and gives false.
    bool setupTemporaryGlobalGitConfig(const QStringList &directories, QueryAPIErrorList &errors);

    /// Each logs the text as one message of the query log and emits its signal.
    void logStartStep(int level, const QString &text);
    void logFinishStep(int level, const QString &text, bool success);
    void logVerboseOutput(int level, const QString &text);

    /// A new empty file with a unique name in the temporary folder; empty on failure.
    static QString createTemporaryConfigFile();

signals:
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);

private slots:
    void runnerDone(tessaly::zel::zelqueryapi::GitJobCmdMgr::RunningJob job, bool success);
    void processStandardOutReady(tessaly::zel::zelqueryapi::GitJobCmdMgr::RunningJob job, QString text);
    void processStandardErrorReady(tessaly::zel::zelqueryapi::GitJobCmdMgr::RunningJob job, QString text);

private:
    void processQueue();
    void start(GitCmdJob *job);
    /// The end of a job, started or not: messages, output, completion, deletion, next job.
    void finish(const RunningJob &running, bool success, int exitCode, const QString &errorText);

    Logger &m_logger;
    QList<GitCmdJob *> m_pendingJobs;
    QList<RunningJob> m_runningJobs;
    QString m_toolsDirectory;
    int m_forcedFailureIndex = -1;
    int m_runningCount = 0;
    int m_maxParallelJobs = 1;
    bool m_interruptible = false;
    int m_stepLevel = 0;
    std::unique_ptr<GitOperations> m_gitOperations;
    QString m_temporaryGlobalConfigPath;
    /// Every configuration made, removed with the manager: running jobs may still read one.
    QStringList m_temporaryConfigFiles;
};

} // namespace tessaly::zel::zelqueryapi

Q_DECLARE_METATYPE(tessaly::zel::zelqueryapi::GitJobCmdMgr::RunningJob)
