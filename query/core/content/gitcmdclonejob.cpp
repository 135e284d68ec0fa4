#include "query/core/content/gitcmdclonejob.h"

#include "query/core/content/gitpathchecks.h"

#include <QCoreApplication>
#include <QUrl>

namespace tessaly::zel::zelqueryapi {

GitCmdCloneJob::GitCmdCloneJob(const QDir &workingDirectory, const QString &source, const QString &target,
                               int informationLevel, ZelCancelToken::ptr_t cancelToken,
                               std::shared_ptr<ISettings> settings)
    : GitCmdJob(workingDirectory, informationLevel, std::move(cancelToken), std::move(settings)),
      m_source(source.startsWith(QLatin1String("file://")) ? QUrl(source).toLocalFile() : source),
      m_target(target)
{
}

QStringList GitCmdCloneJob::commandLine() const
{
    QStringList arguments = commandPrefix() + urlRewriteArguments();
    arguments << QStringLiteral("clone") << progressArgument();
    if (m_bare) {
        arguments << QStringLiteral("--bare");
    } else {
        arguments << QStringLiteral("--origin") << QStringLiteral("halvern");
        if (m_noCheckout)
            arguments << QStringLiteral("--no-checkout");
        if (m_filterBlobNone)
            arguments << QStringLiteral("--filter=blob:none");
    }
    arguments << QStringLiteral("--") << m_source << m_target;
    return arguments;
}

QString GitCmdCloneJob::refusal() const
{
    if (isOptionLike(m_source))
        return optionLikeRefusal(QCoreApplication::translate("GitCmdJob", "the clone source"), m_source);
    return QString();
}

} // namespace tessaly::zel::zelqueryapi
