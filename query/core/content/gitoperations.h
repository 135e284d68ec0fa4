#pragma once

#include "query/api/gitreferenceinfo.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>

namespace tessaly::zel::zelqueryapi {

class QueryAPIError;
class QueryAPIErrorList;

/// A submodule as ".gitmodules" and the repository know it.
struct GitSubmoduleInfo
{
    QString name;
    QString path;
    QString url;
    QString commitId;

    bool operator==(const GitSubmoduleInfo &other) const
    {
        return name == other.name && path == other.path && url == other.url && commitId == other.commitId;
    }
};

/// One open repository. Look-ups give an empty result on failure; changes report into the list.
/// Submodule paths that leave the repository (absolute, or with a ".." part) and URLs that
/// start with "-" are refused wherever they come in.
class GitRepository
{
public:
    virtual ~GitRepository();

    virtual QList<GitReferenceInfo> references() = 0;
    /// Both texts empty when there is no HEAD.
    virtual GitReferenceInfo head() = 0;
    virtual QString resolveCommit(const QString &revision) = 0;
    virtual QString treeEntryId(const QString &revision, const QString &path) = 0;
    virtual void addRemote(const QString &name, const QString &url, QueryAPIErrorList &errors) = 0;
    virtual void setRemoteUrl(const QString &name, const QString &url, QueryAPIErrorList &errors) = 0;
    virtual bool hasRemote(const QString &name) = 0;
    /// HEAD is at the revision and the working tree differs from it by untracked files at most.
    virtual bool isCleanAt(const QString &revision) = 0;
    virtual QList<GitSubmoduleInfo> submodules() = 0;
    /// The submodules that ".gitmodules" of the revision declares, by name.
    virtual QList<GitSubmoduleInfo> submodulesAt(const QString &revision, QueryAPIErrorList &errors) = 0;
    virtual void setSubmoduleUrl(const QString &name, const QString &url, QueryAPIErrorList &errors) = 0;
    /// Removes the submodule's git folder under "modules" and its working tree, and its
    /// entries of the repository's configuration.
    virtual void deinitSubmodule(const QString &name, QueryAPIErrorList &errors) = 0;
    /// A forced checkout of HEAD; an empty list checks out every path.
    virtual void checkoutHead(const QStringList &paths, QueryAPIErrorList &errors) = 0;
};

/// The git library for as long as the object lives (initialised by createGitOperations).
class GitOperations
{
public:
    virtual ~GitOperations();

    virtual std::unique_ptr<GitRepository> open(const QDir &directory, QueryAPIErrorList &errors) = 0;
    virtual std::unique_ptr<GitRepository> clone(const QString &url, const QString &localPath,
                                                  QueryAPIErrorList &errors) = 0;
    /// Writes the file as a global git configuration that includes the user's own and lists
    /// the directories the user's does not already list as safe.directory.
    virtual bool createTemporaryGlobalConfig(const QString &filePath, const QStringList &repositoryDirectories,
                                             QueryAPIErrorList &errors) = 0;
};

/// Initialises the git library; throws a FATAL QueryAPIError when it cannot.
std::unique_ptr<GitOperations> createGitOperations();

/// Initialises the git library on a thread of its own while the program starts, so that
/// createGitOperations finds it ready; createGitOperations waits for it to end. A failed
/// initialisation is given back at once, so createGitOperations tries again and reports it.
/// Without a thread to run on, nothing is started. The object's end waits for the thread and
/// releases the library.
class GitLibraryWarmUp
{
public:
    GitLibraryWarmUp();
    ~GitLibraryWarmUp();
    /// Returns once the initialisation has ended; the library stays initialised.
    void wait() const;
    GitLibraryWarmUp(const GitLibraryWarmUp &) = delete;
    GitLibraryWarmUp &operator=(const GitLibraryWarmUp &) = delete;

private:
    std::shared_future<int> m_result;
};

/// An ERROR with the message, followed by ": " and the library's last error when there is one.
QueryAPIError makeGitError(const QString &message);

/// The function createGitOperations and GitLibraryWarmUp call to initialise the library
/// (git_libgit2_init unless replaced); returns the one it replaces. For tests of a failed
/// initialisation; a replacement that succeeds must itself call the one it replaces.
using GitLibraryInit = int (*)();
GitLibraryInit setGitLibraryInit(GitLibraryInit init);

} // namespace tessaly::zel::zelqueryapi
