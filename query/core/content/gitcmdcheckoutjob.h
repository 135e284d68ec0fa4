#pragma once

#include "query/core/content/gitcmdjob.h"

namespace tessaly::zel::zelqueryapi {

/// git checkout of a revision. The command ends with "--", so the revision is never read as
/// a path; a revision that starts with "-" is refused.
class GitCmdCheckoutJob : public GitCmdJob
{
    Q_OBJECT
public:
    GitCmdCheckoutJob(const QDir &workingDirectory, const QString &revision, int informationLevel,
                      ZelCancelToken::ptr_t cancelToken, std::shared_ptr<ISettings> settings);

    /// An option after the revision (such as "--force").
    void addArgument(const QString &argument) { m_arguments.append(argument); }

    const QString &revision() const { return m_revision; }

    QStringList commandLine() const override;
    QString refusal() const override;

private:
    QString m_revision;
    QStringList m_arguments;
};

} // namespace tessaly::zel::zelqueryapi
