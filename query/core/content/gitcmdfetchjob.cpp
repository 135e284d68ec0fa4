#include "query/core/content/gitcmdfetchjob.h"

namespace tessaly::zel::zelqueryapi {

GitCmdFetchJob::GitCmdFetchJob(const QDir &workingDirectory, const QStringList &arguments, int informationLevel,
                               ZelCancelToken::ptr_t cancelToken, std::shared_ptr<ISettings> settings)
    : GitCmdJob(workingDirectory, informationLevel, std::move(cancelToken), std::move(settings)),
      m_arguments(arguments)
{
}

QStringList GitCmdFetchJob::commandLine() const
{
    QStringList arguments = commandPrefix() + urlRewriteArguments();
    arguments << QStringLiteral("fetch") << QStringLiteral("--recurse-submodules=no") << m_arguments
              << progressArgument();
    return arguments;
}

} // namespace tessaly::zel::zelqueryapi
