#pragma once

// Small helpers over the git library for the repository operations.

#include <git2.h>

#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

template <typename T, void (*Free)(T *)>
struct GitFree
{
    void operator()(T *object) const { Free(object); }
};

using GitObjectPtr = std::unique_ptr<git_object, GitFree<git_object, git_object_free>>;
using GitTreePtr = std::unique_ptr<git_tree, GitFree<git_tree, git_tree_free>>;
using GitTreeEntryPtr = std::unique_ptr<git_tree_entry, GitFree<git_tree_entry, git_tree_entry_free>>;
using GitReferencePtr = std::unique_ptr<git_reference, GitFree<git_reference, git_reference_free>>;
using GitRemotePtr = std::unique_ptr<git_remote, GitFree<git_remote, git_remote_free>>;
using GitConfigPtr = std::unique_ptr<git_config, GitFree<git_config, git_config_free>>;
using GitSubmodulePtr = std::unique_ptr<git_submodule, GitFree<git_submodule, git_submodule_free>>;
using GitRepositoryPtr = std::unique_ptr<git_repository, GitFree<git_repository, git_repository_free>>;
using GitDiffPtr = std::unique_ptr<git_diff, GitFree<git_diff, git_diff_free>>;
using GitBlobPtr = std::unique_ptr<git_blob, GitFree<git_blob, git_blob_free>>;
using GitTransactionPtr = std::unique_ptr<git_transaction, GitFree<git_transaction, git_transaction_free>>;

/// The id as git_oid_tostr writes it; empty for a null id.
QString gitOidText(const git_oid *oid);

/// A text the library returned (UTF-8), empty for null.
inline QString gitText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace tessaly::zel::zelqueryapi
