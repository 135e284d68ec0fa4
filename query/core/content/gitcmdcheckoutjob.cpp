#include "query/core/content/gitcmdcheckoutjob.h"

#include "query/core/content/gitpathchecks.h"

#include <QCoreApplication>

namespace tessaly::zel::zelqueryapi {

GitCmdCheckoutJob::GitCmdCheckoutJob(const QDir &workingDirectory, const QString &revision, int informationLevel,
                                     ZelCancelToken::ptr_t cancelToken, std::shared_ptr<ISettings> settings)
    : GitCmdJob(workingDirectory, informationLevel, std::move(cancelToken), std::move(settings)),
      m_revision(revision)
{
}

QStringList GitCmdCheckoutJob::commandLine() const
{
    QStringList arguments = commandPrefix();
    if (informationLevel() != 2)
        arguments << QStringLiteral("-c") << QStringLiteral("advice.detachedHead=false");
    arguments << urlRewriteArguments() << QStringLiteral("checkout") << progressArgument() << m_revision
              << m_arguments << QStringLiteral("--");
    return arguments;
}

QString GitCmdCheckoutJob::refusal() const
{
    if (isOptionLike(m_revision))
        return optionLikeRefusal(QCoreApplication::translate("GitCmdJob", "the revision"), m_revision);
    return QString();
}

} // namespace tessaly::zel::zelqueryapi
