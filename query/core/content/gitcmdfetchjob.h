#pragma once

#include "query/core/content/gitcmdjob.h"

namespace tessaly::zel::zelqueryapi {

/// git fetch with the creator's arguments (remote, refspecs, options), never into submodules.
class GitCmdFetchJob : public GitCmdJob
{
    Q_OBJECT
public:
    GitCmdFetchJob(const QDir &workingDirectory, const QStringList &arguments, int informationLevel,
                   ZelCancelToken::ptr_t cancelToken, std::shared_ptr<ISettings> settings);

    const QStringList &arguments() const { return m_arguments; }

    QStringList commandLine() const override;

private:
    QStringList m_arguments;
};

} // namespace tessaly::zel::zelqueryapi
