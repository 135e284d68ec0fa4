#pragma once

#include "query/core/content/gitcmdjob.h"

namespace tessaly::zel::zelqueryapi {

/// git submodule update --init --force in the working directory. Submodules come over the
/// file protocol only from a mirror: with a mirror root set, and every submodule URL (as the
/// repository configures it, else as ".gitmodules" declares it, rewritten by git_insteadof)
/// a local path below that root, the command allows the file protocol; otherwise git's own
/// default keeps local repositories out.
class GitCmdSubmoduleUpdateJob : public GitCmdJob
{
    Q_OBJECT
public:
    GitCmdSubmoduleUpdateJob(const QDir &workingDirectory, int informationLevel, ZelCancelToken::ptr_t cancelToken,
                             std::shared_ptr<ISettings> settings);

    /// For local-content and offline content: the folder that holds the mirrors.
    void setMirrorRoot(const QString &directory) { m_mirrorRoot = directory; }
    const QString &mirrorRoot() const { return m_mirrorRoot; }

    /// Whether the command allows the file protocol (see the class).
    bool allowsFileProtocol() const;

    QStringList commandLine() const override;

private:
    QString m_mirrorRoot;
};

} // namespace tessaly::zel::zelqueryapi
