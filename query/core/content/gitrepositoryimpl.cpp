/*
 * Implements GitRepository on one libgit2 repository handle, which the object owns and frees.
 * Look-ups return empty values when a library call fails, while changes add errors to the caller's
 * list; library objects are held by owning pointers or freed at once, so early returns release
 * them. Submodule names, paths and URLs pass through submoduleRefusal before being reported or
 * used, and removals on disk go through removeBelow, which deletes folders only inside a given
 * base. isCleanAt and submodulesAt are built on head, resolveCommit and treeEntryId.
 */
#include "query/core/content/gitrepositoryimpl.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/content/gitcommandtext.h"
#include "query/core/content/gitlibrary.h"
#include "query/core/content/gitpathchecks.h"
#include "shared/logginglevels.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <set>
#include <vector>

namespace tessaly::zel::zelqueryapi {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("GitRepository", text);
}

// Peeling finds the commit behind a branch or an annotated tag; when that fails, the name is
// resolved to the id it points at, and when both fail commitId stays empty.
GitReferenceInfo referenceInfo(git_reference *reference)
{
    GitReferenceInfo info;
    info.name = gitText(git_reference_name(reference));
    git_object *peeled = nullptr;
    if (git_reference_peel(&peeled, reference, GIT_OBJECT_COMMIT) == 0) {
        const GitObjectPtr commit(peeled);
        info.commitId = gitOidText(git_object_id(commit.get()));
        return info;
    }
    git_oid id;
    if (git_reference_name_to_id(&id, git_reference_owner(reference), git_reference_name(reference)) == 0)
        info.commitId = gitOidText(&id);
    return info;
}

// Failed walks are only logged at debug level, and their callers return whatever was collected.
void debugLastError()
{
    if (const git_error *error = git_error_last(); error && error->message)
        qDebug() << error->message;
}

// The values of the configuration's entries that match the pattern, by entry name.
int collectEntries(git_config *config, const QByteArray &pattern, QMap<QString, QString> &entries)
{
    // QMap::insert replaces an existing key, so a name with several values keeps the last one
    // visited.
    const auto collect = [](const git_config_entry *entry, void *payload) -> int {
        static_cast<QMap<QString, QString> *>(payload)->insert(gitText(entry->name), gitText(entry->value));
        return 0;
    };
    return git_config_foreach_match(config, pattern.constData(), collect, &entries);
}

} // namespace

// Takes over an open handle, which the destructor frees.
GitRepositoryImpl::GitRepositoryImpl(git_repository *repository) : m_repository(repository) {}

GitRepositoryImpl::~GitRepositoryImpl()
{
    git_repository_free(m_repository);
}

QString GitRepositoryImpl::path() const
{
    // The repository's git folder as the library reports it; it names the repository in messages
    // and is the base of the "modules" folder.
    return gitText(git_repository_path(m_repository));
}

QList<GitReferenceInfo> GitRepositoryImpl::references()
{
    QList<GitReferenceInfo> result;
    // Each reference handed to the callback is owned by it and freed here; references without a
    // name are skipped, and returning 0 lets the walk go on.
    const auto each = [](git_reference *reference, void *payload) -> int {
        const GitReferencePtr owned(reference);
        const GitReferenceInfo info = referenceInfo(reference);
        if (!info.name.isEmpty())
            static_cast<QList<GitReferenceInfo> *>(payload)->append(info);
        return 0;
    };
    if (git_reference_foreach(m_repository, each, &result) != 0)
        debugLastError();
    return result;
}

GitReferenceInfo GitRepositoryImpl::head()
{
    git_reference *reference = nullptr;
    // A missing or unborn HEAD makes the call fail, which gives both texts empty.
    if (git_repository_head(&reference, m_repository) != 0)
        return {};
    const GitReferencePtr owned(reference);
    return referenceInfo(reference);
}

QString GitRepositoryImpl::resolveCommit(const QString &revision)
{
    git_object *found = nullptr;
    if (git_revparse_single(&found, m_repository, revision.toUtf8().constData()) != 0)
        return QString();
    const GitObjectPtr object(found);
    if (git_object_type(object.get()) == GIT_OBJECT_COMMIT)
        return gitOidText(git_object_id(object.get()));
    // A non-commit is peeled where it can be, as with an annotated tag to its commit; an object
    // that cannot be peeled to a commit, such as a tree or a blob, gives its own id.
    git_object *peeled = nullptr;
    if (git_object_peel(&peeled, object.get(), GIT_OBJECT_COMMIT) == 0) {
        const GitObjectPtr commit(peeled);
        return gitOidText(git_object_id(commit.get()));
    }
    return gitOidText(git_object_id(object.get()));
}

QString GitRepositoryImpl::treeEntryId(const QString &revision, const QString &path)
{
    git_object *found = nullptr;
    if (git_revparse_single(&found, m_repository, revision.toUtf8().constData()) != 0)
        return QString();
    const GitObjectPtr object(found);
    git_object *peeled = nullptr;
    // Peeling to a tree accepts a commit, a tag of one or a tree itself; the path is then looked
    // up in that tree, nested parts included.
    if (git_object_peel(&peeled, object.get(), GIT_OBJECT_TREE) != 0)
        return QString();
    const GitObjectPtr tree(peeled);
    git_tree_entry *entry = nullptr;
    if (git_tree_entry_bypath(&entry, reinterpret_cast<git_tree *>(tree.get()), path.toUtf8().constData()) != 0)
        return QString();
    const GitTreeEntryPtr owned(entry);
    // For a submodule entry this is the commit the tree records; for a subfolder it is the
    // subfolder's tree id.
    return gitOidText(git_tree_entry_id(entry));
}

void GitRepositoryImpl::addRemote(const QString &name, const QString &url, QueryAPIErrorList &errors)
{
    // Checked before the library call, so nothing is written for a refused URL.
    if (isOptionLike(url)) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, optionLikeRefusal(tr("the remote URL"), url)));
        return;
    }
    git_remote *remote = nullptr;
    // Also fails when a remote of that name already exists.
    if (git_remote_create(&remote, m_repository, name.toUtf8().constData(), url.toUtf8().constData()) != 0) {
        errors.add(makeGitError(tr("%1: failed to add remote \"%2\"").arg(path(), name)));
        return;
    }
    // Only the configuration entries are wanted, so the handle is freed at once.
    git_remote_free(remote);
}

void GitRepositoryImpl::setRemoteUrl(const QString &name, const QString &url, QueryAPIErrorList &errors)
{
    if (isOptionLike(url)) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, optionLikeRefusal(tr("the remote URL"), url)));
        return;
    }
    if (git_remote_set_url(m_repository, name.toUtf8().constData(), url.toUtf8().constData()) != 0)
        errors.add(makeGitError(tr("%1: remote not found: \"%2\"").arg(path(), name)));
}

bool GitRepositoryImpl::hasRemote(const QString &name)
{
    git_remote *remote = nullptr;
    if (git_remote_lookup(&remote, m_repository, name.toUtf8().constData()) != 0)
        return false;
    git_remote_free(remote);
    return true;
}

bool GitRepositoryImpl::isCleanAt(const QString &revision)
{
    // Both ids must be non-empty and equal; a revision that does not resolve gives an empty id and
    // so false.
    const QString headId = head().commitId;
    if (headId.isEmpty() || headId != resolveCommit(revision))
        return false;
    git_object *found = nullptr;
    if (git_revparse_single(&found, m_repository, "HEAD^{tree}") != 0)
        return false;
    const GitObjectPtr object(found);
    git_tree *tree = nullptr;
    if (git_tree_lookup(&tree, m_repository, git_object_id(object.get())) != 0)
        return false;
    const GitTreePtr ownedTree(tree);
    git_diff_options options;
    if (git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION) != 0)
        return false;
    // HEAD's tree is compared with the working directory directly. Untracked files are not asked
    // for, so they never count, and a submodule counts only for changes other than untracked
    // files.
    options.flags = GIT_DIFF_SKIP_BINARY_CHECK | GIT_DIFF_ENABLE_FAST_UNTRACKED_DIRS;
    options.ignore_submodules = GIT_SUBMODULE_IGNORE_UNTRACKED;
    options.context_lines = 3;
    git_diff *diff = nullptr;
    if (git_diff_tree_to_workdir(&diff, m_repository, tree, &options) != 0)
        return false;
    const GitDiffPtr ownedDiff(diff);
    // Any delta at all makes the result false.
    return git_diff_num_deltas(diff) == 0;
}

QString GitRepositoryImpl::submoduleRefusal(const QString &name, const QString &path, const QString &url) const
{
    // A path into a ".git" folder would reach the repository itself.
    const bool intoGitFolder = path.split(QLatin1Char('/')).contains(QStringLiteral(".git"), Qt::CaseInsensitive);
    // An empty path passes here, so callers that need one check it themselves, as deinitSubmodule
    // does. The path is tested before the URL, so a submodule failing both is reported for its
    // path, and ".git" is matched without regard to case.
    if (!path.isEmpty() && (!isContainedRelativePath(path) || intoGitFolder)) {
        return tr("%1: submodule \"%2\" is refused: its path '%3' leaves the repository")
            .arg(this->path(), name, path);
    }
    if (isOptionLike(url))
        return tr("%1: submodule \"%2\" is refused: its URL starts with '-'").arg(this->path(), name);
    return QString();
}

QList<GitSubmoduleInfo> GitRepositoryImpl::submodules()
{
    // Carries the repository and the list into the callback, which has no captures so that it can
    // be passed as a plain function pointer.
    struct Walk
    {
        const GitRepositoryImpl *repository;
        QList<GitSubmoduleInfo> found;
    } walk{this, {}};
    const auto each = [](git_submodule *submodule, const char *name, void *payload) -> int {
        auto *walk = static_cast<Walk *>(payload);
        // git_submodule_head_id may be null when no commit is recorded, and gitOidText turns that
        // into an empty id.
        const GitSubmoduleInfo info{gitText(name), gitText(git_submodule_path(submodule)),
                                    gitText(git_submodule_url(submodule)),
                                    gitOidText(git_submodule_head_id(submodule))};
        const QString refusal = walk->repository->submoduleRefusal(info.name, info.path, info.url);
        // submodules() has no error list, so a refused submodule is only logged as a warning and
        // left out of the result.
        if (refusal.isEmpty())
            walk->found.append(info);
        else
            qWarning().noquote() << withoutUrlCredentials(refusal);
        return 0;
    };
    if (git_submodule_foreach(m_repository, each, &walk) != 0)
        debugLastError();
    return walk.found;
}

QList<GitSubmoduleInfo> GitRepositoryImpl::submodulesAt(const QString &revision, QueryAPIErrorList &errors)
{
    git_object *found = nullptr;
    // The revision's own ".gitmodules" is read from its tree, so the working tree and the index do
    // not matter.
    if (git_revparse_single(&found, m_repository, revision.toUtf8().constData()) != 0) {
        errors.add(makeGitError(tr("%1: rev not found: \"%2\"").arg(path(), revision)));
        return {};
    }
    const GitObjectPtr object(found);
    git_object *peeled = nullptr;
    if (git_object_peel(&peeled, object.get(), GIT_OBJECT_TREE) != 0) {
        errors.add(makeGitError(tr("%1: tree not found for \"%2\"").arg(path(), revision)));
        return {};
    }
    const GitObjectPtr tree(peeled);
    // Only a ".gitmodules" at the top of the tree counts; without one the revision declares no
    // submodules and no error is added. The entry belongs to the tree and is not freed.
    const git_tree_entry *entry = git_tree_entry_byname(reinterpret_cast<git_tree *>(tree.get()), ".gitmodules");
    if (!entry)
        return {};
    git_blob *blob = nullptr;
    if (git_blob_lookup(&blob, m_repository, git_tree_entry_id(entry)) != 0) {
        errors.add(makeGitError(tr("%1: failed to read file \"%2\"").arg(path(), QStringLiteral(".gitmodules"))));
        return {};
    }
    const GitBlobPtr ownedBlob(blob);

    // The library reads a configuration from a file only.
    QTemporaryFile file;
    if (!file.open()) {
        errors.add(QueryAPIError(shared_toolkit::ERROR,
                                 QStringLiteral("%1: \"%2\"").arg(file.fileName(), file.errorString())));
        return {};
    }
    // The blob's bytes are written unchanged. close keeps the file on disk until the
    // QTemporaryFile goes out of scope, which happens after config, declared later, has been
    // freed.
    file.write(static_cast<const char *>(git_blob_rawcontent(blob)), qint64(git_blob_rawsize(blob)));
    file.close();

    git_config *opened = nullptr;
    const QString readFailure = tr("%1: failed to read configuration file").arg(file.fileName());
    if (git_config_open_ondisk(&opened, file.fileName().toUtf8().constData()) != 0) {
        errors.add(makeGitError(readFailure));
        return {};
    }
    const GitConfigPtr config(opened);
    QMap<QString, QString> entries;
    // Every entry whose name starts with "submodule." is gathered once, and the names are then
    // taken from the keys.
    if (collectEntries(config.get(), "^submodule\\.", entries) != 0) {
        errors.add(makeGitError(readFailure));
        return {};
    }

    // The name is the part between "submodule." and the next dot; for example, "submodule.lib.url"
    // gives "lib", and the std::set keeps each name once, sorted, though it appears in several
    // keys.
    static const QRegularExpression namePattern(QStringLiteral("^submodule\\.([^.]+)\\."));
    std::set<QString> names;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QRegularExpressionMatch match = namePattern.match(it.key());
        if (match.hasMatch())
            names.insert(match.captured(1));
    }
    QList<GitSubmoduleInfo> result;
    for (const QString &name : names) {
        GitSubmoduleInfo info;
        info.name = name;
        // A name without a path or url entry gets an empty text for it.
        info.path = entries.value(QStringLiteral("submodule.%1.path").arg(name));
        info.url = entries.value(QStringLiteral("submodule.%1.url").arg(name));
        const QString refusal = submoduleRefusal(info.name, info.path, info.url);
        // A refused submodule is reported as an error and skipped, and the remaining names are
        // still read.
        if (!refusal.isEmpty()) {
            errors.add(QueryAPIError(shared_toolkit::ERROR, withoutUrlCredentials(refusal)));
            continue;
        }
        // The id the revision's tree records at the path, not the submodule's own HEAD.
        info.commitId = treeEntryId(revision, info.path);
        result.append(info);
    }
    return result;
}

void GitRepositoryImpl::setSubmoduleUrl(const QString &name, const QString &url, QueryAPIErrorList &errors)
{
    if (isOptionLike(url)) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, optionLikeRefusal(tr("the submodule URL"), url)));
        return;
    }
    const QByteArray utf8Name = name.toUtf8();
    // The URL is written to ".gitmodules" first; the submodule is then looked up afresh so that
    // sync copies the new URL into the repository's configuration.
    if (git_submodule_set_url(m_repository, utf8Name.constData(), url.toUtf8().constData()) != 0) {
        errors.add(makeGitError(tr("%1: failed to update submodule URL for \"%2\"").arg(path(), name)));
        return;
    }
    git_submodule *found = nullptr;
    if (git_submodule_lookup(&found, m_repository, utf8Name.constData()) != 0) {
        errors.add(makeGitError(tr("%1: submodule not found \"%2\"").arg(path(), name)));
        return;
    }
    const GitSubmodulePtr submodule(found);
    if (git_submodule_sync(submodule.get()) != 0)
        errors.add(makeGitError(tr("%1: failed to sync submodule URL for \"%2\"").arg(path(), name)));
}

void GitRepositoryImpl::removeBelow(const QString &base, const QString &directory, bool recreate,
                                    QueryAPIErrorList &errors)
{
    const QFileInfo info(directory);
    // A link is removed as a link, so whatever it points to is left untouched.
    if (info.isSymLink()) {
        if (!QFile::remove(directory))
            errors.add(makeGitError(tr("Failed to remove %1").arg(info.absoluteFilePath())));
        return;
    }
    // Anything that is neither a link nor a folder, a missing path included, is left alone with no
    // error.
    if (!info.isDir())
        return;
    // A folder is removed only when it lies below base; recreate then puts back an empty folder of
    // the same name.
    if (!liesBelow(base, directory) || !QDir(directory).removeRecursively())
        errors.add(makeGitError(tr("Failed to remove %1").arg(info.absoluteFilePath())));
    else if (recreate)
        QDir().mkpath(directory);
}

void GitRepositoryImpl::deinitSubmodule(const QString &name, QueryAPIErrorList &errors)
{
    const QByteArray utf8Name = name.toUtf8();
    git_submodule *found = nullptr;
    if (git_submodule_lookup(&found, m_repository, utf8Name.constData()) != 0) {
        errors.add(makeGitError(tr("%1: submodule not found: \"%2\"").arg(path(), name)));
        return;
    }
    const GitSubmodulePtr submodule(found);
    const QString submodulePath = gitText(git_submodule_path(submodule.get()));
    // No URL is checked here, so an empty text is passed; the name is checked as well because it
    // becomes a path below "modules".
    QString refusal = submoduleRefusal(name, submodulePath, QString());
    if (refusal.isEmpty() && !isContainedRelativePath(name))
        refusal = tr("%1: submodule \"%2\" is refused: its name leaves the modules folder").arg(path(), name);
    if (refusal.isEmpty() && submodulePath.isEmpty())
        refusal = tr("%1: submodule \"%2\" is refused: it has no path").arg(path(), name);
    if (!refusal.isEmpty()) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, refusal));
        return;
    }

    // The submodule's own repository under "modules", and its working tree, which without
    // that repository could not be updated again; the working tree stays as an empty folder.
    const QString modules = QDir(path()).filePath(QStringLiteral("modules"));
    // The name was checked to stay relative, so the submodule's git folder is looked for below
    // "modules" in the repository's git folder and removed without being recreated.
    removeBelow(modules, QDir(modules).filePath(name), false, errors);
    // A bare repository has no working directory, so only the git folder is removed.
    if (const char *workdir = git_repository_workdir(m_repository)) {
        const QString workingTree = QDir(QString::fromUtf8(workdir)).filePath(submodulePath);
        removeBelow(QString::fromUtf8(workdir), workingTree, true, errors);
    }

    git_repository *opened = nullptr;
    // Where the submodule's repository still opens, its core.worktree entry is deleted; a failed
    // open adds no error.
    if (git_submodule_open(&opened, submodule.get()) == 0) {
        const GitRepositoryPtr submoduleRepository(opened);
        git_config *config = nullptr;
        if (git_repository_config(&config, opened) == 0) {
            git_config_delete_entry(config, "core.worktree");
            git_config_free(config);
        } else {
            errors.add(makeGitError(tr("%1: failed to open configuration file")
                                        .arg(gitText(git_repository_path(opened)))));
        }
    }

    git_config *openedConfig = nullptr;
    if (git_repository_config(&openedConfig, m_repository) != 0) {
        errors.add(makeGitError(tr("%1: failed to open configuration file").arg(path())));
        return;
    }
    const GitConfigPtr config(openedConfig);
    QMap<QString, QString> entries;
    // The name is escaped to match literally: "a.b" matches "submodule.a.b.url" but not
    // "submodule.aXb.url", and the trailing dot keeps "lib" from matching "library".
    const QByteArray pattern =
        (QStringLiteral("^submodule\\.") + QRegularExpression::escape(name) + QStringLiteral("\\.")).toUtf8();
    // A failed read is reported, and whatever was collected is still deleted.
    if (collectEntries(config.get(), pattern, entries) != 0)
        errors.add(makeGitError(tr("%1: failed to read configuration file").arg(path())));
    // Each collected key is deleted on its own, and each failure is reported without stopping the
    // rest.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (git_config_delete_entry(config.get(), it.key().toUtf8().constData()) != 0)
            errors.add(makeGitError(tr("%1: failed to remove %2").arg(path(), it.key())));
    }
}

void GitRepositoryImpl::checkoutHead(const QStringList &paths, QueryAPIErrorList &errors)
{
    std::vector<QByteArray> texts;
    texts.reserve(size_t(paths.size()));
    std::vector<char *> pointers;
    pointers.reserve(size_t(paths.size()));
    // texts is reserved to its final size, so push_back never reallocates it and the pointers
    // taken into its elements stay valid until the checkout.
    for (const QString &item : paths) {
        texts.push_back(item.toUtf8());
        pointers.push_back(texts.back().data());
    }
    git_checkout_options options = GIT_CHECKOUT_OPTIONS_INIT;
    // FORCE overwrites local changes, RECREATE_MISSING brings back deleted files, and
    // DONT_UPDATE_INDEX leaves the index as it is; with a count of 0 no path filter applies.
    options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_RECREATE_MISSING | GIT_CHECKOUT_DONT_UPDATE_INDEX;
    options.paths.strings = pointers.data();
    options.paths.count = pointers.size();
    if (git_checkout_head(m_repository, &options) != 0)
        errors.add(makeGitError(tr("%1: checkout failed").arg(path())));
}

} // namespace tessaly::zel::zelqueryapi
