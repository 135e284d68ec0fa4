#pragma once

#include "query/core/content/gitoperations.h"

namespace tessaly::zel::zelqueryapi {

/// The git library's operations; made by createGitOperations, which initialises the library,
/// and shutting the library down when destroyed.
class GitOperationsImpl : public GitOperations
{
public:
    GitOperationsImpl() = default;
    ~GitOperationsImpl() override;
    GitOperationsImpl(const GitOperationsImpl &) = delete;
    GitOperationsImpl &operator=(const GitOperationsImpl &) = delete;

    std::unique_ptr<GitRepository> open(const QDir &directory, QueryAPIErrorList &errors) override;
    std::unique_ptr<GitRepository> clone(const QString &url, const QString &localPath,
                                         QueryAPIErrorList &errors) override;
    bool createTemporaryGlobalConfig(const QString &filePath, const QStringList &repositoryDirectories,
                                     QueryAPIErrorList &errors) override;
};

} // namespace tessaly::zel::zelqueryapi
