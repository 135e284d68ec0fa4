#pragma once

#include "query/core/content/gitoperations.h"

struct git_repository;

namespace tessaly::zel::zelqueryapi {

/// A repository open in the git library; owns the handle.
class GitRepositoryImpl : public GitRepository
{
public:
    explicit GitRepositoryImpl(git_repository *repository);
    ~GitRepositoryImpl() override;
    GitRepositoryImpl(const GitRepositoryImpl &) = delete;
    GitRepositoryImpl &operator=(const GitRepositoryImpl &) = delete;

    QList<GitReferenceInfo> references() override;
    GitReferenceInfo head() override;
    QString resolveCommit(const QString &revision) override;
    QString treeEntryId(const QString &revision, const QString &path) override;
    void addRemote(const QString &name, const QString &url, QueryAPIErrorList &errors) override;
    void setRemoteUrl(const QString &name, const QString &url, QueryAPIErrorList &errors) override;
    bool hasRemote(const QString &name) override;
    bool isCleanAt(const QString &revision) override;
    QList<GitSubmoduleInfo> submodules() override;
    QList<GitSubmoduleInfo> submodulesAt(const QString &revision, QueryAPIErrorList &errors) override;
    void setSubmoduleUrl(const QString &name, const QString &url, QueryAPIErrorList &errors) override;
    void deinitSubmodule(const QString &name, QueryAPIErrorList &errors) override;
    void checkoutHead(const QStringList &paths, QueryAPIErrorList &errors) override;

private:
    /// The repository's path as the library reports it, the start of its messages.
    QString path() const;
    /// Why a submodule must not be used (a path leaving the repository, a URL read as an
    /// option); empty when it may.
    QString submoduleRefusal(const QString &name, const QString &path, const QString &url) const;
    /// Removes a folder that lies below the base; a link is removed, never followed.
    void removeBelow(const QString &base, const QString &directory, bool recreate, QueryAPIErrorList &errors);

    git_repository *m_repository;
};

} // namespace tessaly::zel::zelqueryapi
