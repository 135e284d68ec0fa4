#pragma once

#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

class Logger;
class QueryAPIErrorList;

/// The git job manager shared by every content store, application creator and change
/// manager. Only the values the environment sets are kept so far.
class GitJobCmdMgr
{
public:
    explicit GitJobCmdMgr(Logger &logger) : m_logger(logger) {}
    GitJobCmdMgr(const GitJobCmdMgr &) = delete;
    GitJobCmdMgr &operator=(const GitJobCmdMgr &) = delete;

    /// Jobs that fail on purpose in tests (TEST_GIT_JOB_MGR_FAIL_COUNT); 0 when unset.
    int failCount() const { return m_failCount; }
    void setFailCount(int count) { m_failCount = count; }

    /// Whether job runners answer their cancel tokens with a quit signal.
    bool quitOnCancel() const { return m_quitOnCancel; }
    void setQuitOnCancel(bool quit) { m_quitOnCancel = quit; }

    const QString &toolsDirectory() const { return m_toolsDirectory; }
    void setToolsDirectory(const QString &directory) { m_toolsDirectory = directory; }

    Logger &logger() const { return m_logger; }

    /// Marks the repositories as safe in the temporary global git configuration of the jobs.
    /// Nothing to mark succeeds at once; writing the configuration comes with the git jobs, so
    /// until then any folder to mark fails.
    bool setupTemporaryGlobalGitConfig(const QStringList &directories, QueryAPIErrorList &errors)
    {
        Q_UNUSED(errors);
        return directories.isEmpty();
    }

private:
    Logger &m_logger;
    int m_failCount = 0;
    bool m_quitOnCancel = false;
    QString m_toolsDirectory;
};

} // namespace tessaly::zel::zelqueryapi
