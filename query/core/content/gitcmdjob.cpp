#include "query/core/content/gitcmdjob.h"

#include "query/api/isettings.h"

#include <atomic>

namespace tessaly::zel::zelqueryapi {

namespace {

std::atomic<int> jobCounter{0};

} // namespace

GitCmdJob::GitCmdJob(const QDir &workingDirectory, int informationLevel, ZelCancelToken::ptr_t cancelToken,
                     std::shared_ptr<ISettings> settings)
    : m_gitExecutable(QStringLiteral("git")),
      m_workingDirectory(workingDirectory),
      m_informationLevel(informationLevel),
      m_settings(std::move(settings)),
      m_jobId(jobCounter++),
      m_cancelToken(std::move(cancelToken)),
      m_lineBreak(QStringLiteral("(\r\n|\r|\n)"))
{
    if (m_settings) {
        const QString custom = m_settings->value(SettingCustomGitPath).toString();
        if (!custom.isEmpty())
            m_gitExecutable = custom;
    }
}

GitCmdJob::~GitCmdJob() = default;

QString GitCmdJob::refusal() const
{
    return QString();
}

QString GitCmdJob::jobIdSuffix() const
{
    return m_jobId < 0 ? QString() : QStringLiteral(" (Git#%1)").arg(m_jobId);
}

void GitCmdJob::appendOutputText(const QString &text)
{
    m_outputText += text;
}

void GitCmdJob::markComplete(bool success, int exitCode)
{
    m_exitCode = exitCode;
    emit jobComplete(success);
}

void GitCmdJob::notifyStarted()
{
    emit jobStarted();
}

void GitCmdJob::notifyStartingCommand(const QString &text)
{
    emit startingGitCommand(text + jobIdSuffix());
}

void GitCmdJob::notifyFinishedCommand(const QString &text, bool success)
{
    emit finishedGitCommand(text + jobIdSuffix(), success);
}

void GitCmdJob::notifyStandardOut(const QString &text)
{
    emit standardOutReady(text + jobIdSuffix());
}

void GitCmdJob::notifyStandardError(const QString &text)
{
    QString tagged = text;
    tagged.replace(m_lineBreak, jobIdSuffix() + QLatin1Char('\r'));
    if (tagged.endsWith(QLatin1Char('\r')))
        tagged.chop(1);
    emit standardErrorReady(tagged);
}

QStringList GitCmdJob::commandPrefix() const
{
    return {m_gitExecutable, QStringLiteral("-C"), m_workingDirectory.absolutePath()};
}

QStringList GitCmdJob::insteadOfParts() const
{
    // The first part, a manifest location, is not used by the jobs.
    if (!m_settings)
        return {};
    const QString value = m_settings->value(SettingGitInsteadOf).toString();
    if (value.isEmpty())
        return {};
    const QStringList parts = value.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    return parts.size() == 3 ? parts : QStringList();
}

QStringList GitCmdJob::urlRewriteArguments() const
{
    const QStringList parts = insteadOfParts();
    if (parts.isEmpty())
        return {};
    return {QStringLiteral("-c"), QStringLiteral("url.") + parts.at(2) + QStringLiteral(".insteadOf=") + parts.at(1)};
}

QString GitCmdJob::rewrittenUrl(const QString &url) const
{
    const QStringList parts = insteadOfParts();
    if (parts.isEmpty() || !url.startsWith(parts.at(1)))
        return url;
    return parts.at(2) + url.mid(parts.at(1).size());
}

QString GitCmdJob::progressArgument() const
{
    return m_informationLevel != 0 ? QStringLiteral("--progress") : QStringLiteral("--quiet");
}

} // namespace tessaly::zel::zelqueryapi
