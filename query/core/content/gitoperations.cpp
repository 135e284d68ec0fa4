#include "query/core/content/gitoperations.h"

#include "query/api/queryapierror.h"
#include "query/core/content/gitlibrary.h"
#include "query/core/content/gitoperationsimpl.h"
#include "shared/logginglevels.h"

#include <QCoreApplication>

#include <atomic>

namespace tessaly::zel::zelqueryapi {

namespace {

std::atomic<GitLibraryInit> libraryInit{&git_libgit2_init};

} // namespace

GitRepository::~GitRepository() = default;

GitOperations::~GitOperations() = default;

std::unique_ptr<GitOperations> createGitOperations()
{
    const int code = libraryInit.load()();
    if (code < 0) {
        throw QueryAPIError(shared_toolkit::FATAL,
                            QCoreApplication::translate("GitOperations", "Failed to initialize Git library (%1)")
                                .arg(code));
    }
    return std::make_unique<GitOperationsImpl>();
}

GitLibraryInit setGitLibraryInit(GitLibraryInit init)
{
    return libraryInit.exchange(init ? init : &git_libgit2_init);
}

QueryAPIError makeGitError(const QString &message)
{
    QString text = message;
    if (const git_error *error = git_error_last(); error && error->message) {
        text += QStringLiteral(": ") + QString::fromUtf8(error->message);
        // Read once: a later failure without a message of its own must not repeat this one.
        git_error_clear();
    }
    return QueryAPIError(shared_toolkit::ERROR, text);
}

QString gitOidText(const git_oid *oid)
{
    if (!oid)
        return QString();
    char buffer[65] = {};
    git_oid_tostr(buffer, sizeof buffer, oid);
    return QString::fromLatin1(buffer);
}

} // namespace tessaly::zel::zelqueryapi
