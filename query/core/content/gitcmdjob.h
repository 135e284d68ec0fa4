#pragma once

#include "query/api/zelcanceltoken.h"

#include <QDir>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class ISettings;

/// One git command that the git job manager runs in a working directory through the suite's
/// bash. The job builds its command line, collects what the command printed and its exit
/// code, and reports start, output and end with its tag " (Git#<id>)". The manager owns a
/// queued job and deletes it once it completed.
class GitCmdJob : public QObject
{
    Q_OBJECT
public:
    /// The settings give the git program (custom_git_path) and the URL rewriting (git_insteadof).
    GitCmdJob(const QDir &workingDirectory, int informationLevel, ZelCancelToken::ptr_t cancelToken,
              std::shared_ptr<ISettings> settings);
    ~GitCmdJob() override;

    const QString &gitExecutable() const { return m_gitExecutable; }
    const QDir &workingDirectory() const { return m_workingDirectory; }
    const QString &outputText() const { return m_outputText; }
    /// 0 asks for quiet output.
    int informationLevel() const { return m_informationLevel; }
    int jobId() const { return m_jobId; }
    /// The process's exit code; -1 for a job that did not run.
    int exitCode() const { return m_exitCode; }
    const ZelCancelToken::ptr_t &cancelToken() const { return m_cancelToken; }

    /// The program and its arguments: git, "-C", the working directory, then the command.
    virtual QStringList commandLine() const = 0;
    /// Why the job must not run (a value git would read as an option); empty when it may.
    virtual QString refusal() const;

    /// " (Git#<id>)"; empty for a negative id.
    QString jobIdSuffix() const;

    // Called by the manager.
    void appendOutputText(const QString &text);
    void markComplete(bool success, int exitCode);
    void notifyStarted();
    void notifyStartingCommand(const QString &text);
    void notifyFinishedCommand(const QString &text, bool success);
    void notifyStandardOut(const QString &text);
    /// Every line break becomes the tag and one carriage return; none is left at the end.
    void notifyStandardError(const QString &text);

signals:
    void jobComplete(bool success);
    void jobStarted();
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);

protected:
    /// git, "-C" and the absolute working directory.
    QStringList commandPrefix() const;
    /// "-c" and "url.<replacement>.insteadOf=<prefix>" from a git_insteadof of three parts.
    QStringList urlRewriteArguments() const;
    /// The URL as git rewrites it with urlRewriteArguments.
    QString rewrittenUrl(const QString &url) const;
    /// "--progress", or "--quiet" at level 0.
    QString progressArgument() const;
    const std::shared_ptr<ISettings> &settings() const { return m_settings; }

private:
    /// The three parts of git_insteadof, or none.
    QStringList insteadOfParts() const;

    QString m_gitExecutable;
    QDir m_workingDirectory;
    QString m_outputText;
    int m_informationLevel = 0;
    std::shared_ptr<ISettings> m_settings;
    int m_exitCode = -1;
    int m_jobId = 0;
    ZelCancelToken::ptr_t m_cancelToken;
    QRegularExpression m_lineBreak;
};

} // namespace tessaly::zel::zelqueryapi
