#pragma once

#include "query/core/content/gitcmdjob.h"

namespace tessaly::zel::zelqueryapi {

/// git clone of a URL or local path into a target below the working directory. The source
/// and the target follow "--"; a source that starts with "-" is refused.
class GitCmdCloneJob : public GitCmdJob
{
    Q_OBJECT
public:
    /// A "file://" source is kept as its local path.
    GitCmdCloneJob(const QDir &workingDirectory, const QString &source, const QString &target, int informationLevel,
                   ZelCancelToken::ptr_t cancelToken, std::shared_ptr<ISettings> settings);

    void setBare() { m_bare = true; }
    void setNoCheckout() { m_noCheckout = true; }
    void setFilterBlobNone() { m_filterBlobNone = true; }

    const QString &source() const { return m_source; }
    const QString &target() const { return m_target; }

    QStringList commandLine() const override;
    QString refusal() const override;

private:
    QString m_source;
    QString m_target;
    bool m_bare = false;
    bool m_noCheckout = false;
    bool m_filterBlobNone = false;
};

} // namespace tessaly::zel::zelqueryapi
