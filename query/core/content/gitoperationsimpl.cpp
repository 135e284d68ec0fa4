/*
 * Implements the library-backed GitOperations: it opens and clones repositories into
 * GitRepositoryImpl objects and writes a temporary global configuration. That configuration
 * includes the user's global one and adds one safe.directory entry for each given directory the
 * user's does not list yet, with paths compared in canonical form. Its changes are made while the
 * file is locked and reach the disk only through the commit at the end. Problems and notes for the
 * user go into the error list, and the destructor releases the library use that
 * createGitOperations took.
 */
#include "query/core/content/gitoperationsimpl.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/content/gitcommandtext.h"
#include "query/core/content/gitlibrary.h"
#include "query/core/content/gitpathchecks.h"
#include "query/core/content/gitrepositoryimpl.h"
#include "shared/logginglevels.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <set>

namespace tessaly::zel::zelqueryapi {

using shared_toolkit::ERROR;
using shared_toolkit::INFO;
using shared_toolkit::WARNING;

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("GitOperations", text);
}

QueryAPIError codeError(int severity, const char *text, int code)
{
    return QueryAPIError(severity, tr(text).arg(code));
}

// A safe.directory value as it is compared: its canonical path, or the text for a missing path.
QString comparablePath(const QString &path)
{
    // canonicalFilePath is empty for a path that does not exist, so a missing directory is
    // compared by its text as written, while existing ones compare equal through links and "." or
    // ".." parts.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

GitOperationsImpl::~GitOperationsImpl()
{
    // Gives back the library use that createGitOperations took before making this object.
    git_libgit2_shutdown();
}

std::unique_ptr<GitRepository> GitOperationsImpl::open(const QDir &directory, QueryAPIErrorList &errors)
{
    const QString path = directory.absolutePath();
    git_repository *repository = nullptr;
    if (git_repository_open(&repository, path.toUtf8().constData()) < 0) {
        errors.add(makeGitError(tr("%1: Failed to open Git repository").arg(path)));
        return nullptr;
    }
    // The repository object owns the handle from here on and frees it.
    return std::make_unique<GitRepositoryImpl>(repository);
}

std::unique_ptr<GitRepository> GitOperationsImpl::clone(const QString &url, const QString &localPath,
                                                        QueryAPIErrorList &errors)
{
    // A source starting with "-" is refused before the library sees it.
    if (isOptionLike(url)) {
        errors.add(QueryAPIError(ERROR, optionLikeRefusal(tr("the clone source"), url)));
        return nullptr;
    }
    git_repository *repository = nullptr;
    if (git_clone(&repository, url.toUtf8().constData(), localPath.toUtf8().constData(), nullptr) < 0) {
        errors.add(makeGitError(tr("%1: Failed to clone Git repository").arg(withoutUrlCredentials(url))));
        return nullptr;
    }
    return std::make_unique<GitRepositoryImpl>(repository);
}

bool GitOperationsImpl::createTemporaryGlobalConfig(const QString &filePath, const QStringList &repositoryDirectories,
                                                    QueryAPIErrorList &errors)
{
    git_buf globalPath = GIT_BUF_INIT;
    const auto freePath = qScopeGuard([&globalPath] { git_buf_dispose(&globalPath); });
    GitConfigPtr global;
    QSet<QString> knownSafe;

    // 1. The user's global configuration and the directories it already marks as safe.
    int code = git_config_find_global(&globalPath);
    // A missing global configuration is only noted; knownSafe stays empty, so every given
    // directory counts as fresh.
    if (code == GIT_ENOTFOUND) {
        errors.add(QueryAPIError(INFO, tr("Current global Git configuration not found.")));
    } else if (code < 0) {
        errors.add(codeError(ERROR, "Failed to retrieve the current global Git configuration. Error code: %1.", code));
        return false;
    } else {
        git_config *opened = nullptr;
        // global takes whatever handle the call gave, even on failure; a failed read is only a
        // warning and leaves knownSafe empty.
        code = git_config_open_ondisk(&opened, globalPath.ptr);
        global.reset(opened);
        if (code < 0) {
            errors.add(codeError(WARNING, "Failed to read the current global Git configuration. Error code: %1.", code));
        } else {
            const auto collect = [](const git_config_entry *entry, void *payload) -> int {
                // Each existing value is stored in comparable form, so that step 5 matches the
                // given directories against it the same way.
                static_cast<QSet<QString> *>(payload)->insert(comparablePath(gitText(entry->value)));
                return 0;
            };
            code = git_config_foreach_match(global.get(), "^safe\\.directory$", collect, &knownSafe);
            if (code < 0) {
                errors.add(codeError(ERROR, "Error processing the current global Git configuration. Error code: %1.",
                                     code));
                return false;
            }
        }
    }

    // 2. The temporary file as a configuration of its own.
    const QByteArray file = filePath.toUtf8();
    git_config *opened = nullptr;
    code = git_config_open_ondisk(&opened, file.constData());
    GitConfigPtr temporary(opened);
    // Only GIT_ENOTFOUND leads to a new configuration; an existing temporary file is opened and
    // extended, and its entries are kept.
    if (code == GIT_ENOTFOUND) {
        // temporary still holds what the failed open gave and frees it at the reset below.
        opened = nullptr;
        if ((code = git_config_new(&opened)) < 0) {
            errors.add(codeError(ERROR, "Error creating the temporary global Git configuration file. Error code: %1.",
                                 code));
            return false;
        }
        temporary.reset(opened);
        // The empty configuration gets the file as its global-level backend, so the lock and the
        // writes below go to that path even though it does not exist yet.
        code = git_config_add_file_ondisk(temporary.get(), file.constData(), GIT_CONFIG_LEVEL_GLOBAL, nullptr, 0);
        if (code < 0) {
            errors.add(codeError(ERROR, "Error reading the temporary global Git configuration file. Error code: %1.",
                                 code));
            return false;
        }
    } else if (code < 0) {
        errors.add(codeError(ERROR, "Error handling the temporary global Git configuration file. Error code: %1.",
                             code));
        return false;
    }

    // 3. Every change below is written at once by the commit.
    git_transaction *locked = nullptr;
    // The lock is taken on the temporary file's backend, and the owning pointer releases it when
    // this call returns.
    code = git_config_lock(&locked, temporary.get());
    const GitTransactionPtr transaction(locked);
    if (code < 0) {
        errors.add(codeError(ERROR, "Cannot lock the temporary global Git configuration file. Error code: %1", code));
        return false;
    }

    // 4. The user's own settings keep applying.
    if (globalPath.size > 0) {
        // Only when a global file was found; a failure here is a warning, and the safe.directory
        // entries are still written.
        code = git_config_set_string(temporary.get(), "include.path", globalPath.ptr);
        if (code < 0) {
            errors.add(codeError(WARNING,
                                 "Error setting the include path of the temporary global Git configuration. "
                                 "Error code: %1.",
                                 code));
        }
    }

    // 5. The directories not yet marked, each once and in one order.
    std::set<QString> fresh;
    // std::set drops duplicates, including two spellings of one existing directory that share a
    // canonical path, and keeps the entries sorted, so the file and the messages list them in the
    // same order.
    for (const QString &directory : repositoryDirectories) {
        const QString path = comparablePath(directory);
        if (!knownSafe.contains(path))
            fresh.insert(path);
    }

    // 6. One entry per directory: the value pattern matches an equal entry only.
    for (const QString &directory : fresh) {
        // Escaping makes the path a literal regular expression anchored at both ends, so
        // set_multivar replaces only a value equal to it and appends otherwise; running again on
        // the same temporary file adds no second copy. A "." or "+" in the path, for example, is
        // matched as that character.
        const QByteArray pattern = (QLatin1Char('^') + QRegularExpression::escape(directory) + QLatin1Char('$')).toUtf8();
        code = git_config_set_multivar(temporary.get(), "safe.directory", pattern.constData(),
                                       directory.toUtf8().constData());
        if (code < 0) {
            errors.add(codeError(WARNING, "Error setting the temporary global Git configuration multivalue. "
                                          "Error code: %1.",
                                 code));
        }
    }

    // 7. Tell the user what was marked and how to mark it for good.
    if (!fresh.empty()) {
        // The notes go in as INFO entries: one introduction, one line per directory, one more
        // explanation, then one git command per directory.
        errors.add(QueryAPIError(
            INFO, tr("We've detected that some local repositories related to Orvane packs are not marked as safe in "
                     "your global Git configuration. \nTo prevent potential issues when running Git commands on these "
                     "repositories, we've created a temporary Git configuration that marks them as safe.\nYour "
                     "original global Git configuration has not been changed.\nYou can disable the use of this "
                     "temporary configuration by turning off the 'Git safe.directory configuration' Orvane setting.\n"
                     "The following Git repositories from installed Orvane packs have been marked as safe in this "
                     "temporary configuration:")));
        for (const QString &directory : fresh)
            errors.add(QueryAPIError(INFO, QStringLiteral(" - ") + directory));
        errors.add(QueryAPIError(
            INFO, tr("This temporary Git configuration will only apply for as long as this program is running. If you "
                     "would like to permanently add these repos to your Git configuration you can run the following "
                     "commands:")));
        for (const QString &directory : fresh)
            errors.add(QueryAPIError(INFO, QStringLiteral("git config --global --add safe.directory ") + directory));
    }

    // 8. Write the file.
    if ((code = git_transaction_commit(transaction.get())) < 0) {
        errors.add(codeError(ERROR, "Error writing the temporary global Git configuration on the disk. Error code: %1.",
                             code));
        return false;
    }
    return true;
}

} // namespace tessaly::zel::zelqueryapi
