/*
 * Guards the git library's initialisation. createGitOperations initialises it through a
 * replaceable function and returns the operations object, while a GitLibraryWarmUp may run the
 * same initialisation earlier on a thread of its own. A warm-up publishes its shared future in
 * file-wide state under a mutex, createGitOperations waits on that future first, and only the
 * publishing object withdraws it. A successful warm-up gives its use of the library back in its
 * destructor, and GitOperationsImpl gives back the one that createGitOperations took.
 */
#include "query/core/content/gitoperations.h"

#include "query/api/queryapierror.h"
#include "query/core/content/gitlibrary.h"
#include "query/core/content/gitoperationsimpl.h"
#include "shared/logginglevels.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>
#include <system_error>

namespace tessaly::zel::zelqueryapi {

namespace {

std::atomic<GitLibraryInit> libraryInit{&git_libgit2_init};

std::mutex warmUpMutex;
// Set together with pendingOwner and cleared only by the warm-up that set it, so the end of an
// older warm-up leaves a newer one's future in place.
std::shared_future<int> pendingWarmUp;
const GitLibraryWarmUp *pendingOwner = nullptr;

void waitForWarmUp()
{
    // Copied under the lock and waited on outside it, so warm-ups can still be created or
    // destroyed during the wait.
    std::shared_future<int> pending;
    {
        const std::lock_guard<std::mutex> lock(warmUpMutex);
        pending = pendingWarmUp;
    }
    if (pending.valid())
        pending.wait();
}

} // namespace

GitRepository::~GitRepository() = default;

GitOperations::~GitOperations() = default;

std::unique_ptr<GitOperations> createGitOperations()
{
    // After a warm-up that failed and gave its use back, this call starts from scratch.
    waitForWarmUp();
    const int code = libraryInit.load()();
    if (code < 0) {
        throw QueryAPIError(shared_toolkit::FATAL,
                            QCoreApplication::translate("GitOperations", "Failed to initialize Git library (%1)")
                                .arg(code));
    }
    return std::make_unique<GitOperationsImpl>();
}

GitLibraryWarmUp::GitLibraryWarmUp()
{
    const GitLibraryInit init = libraryInit.load();
    try {
        // The thread uses the initialiser that was current at construction, even if
        // setGitLibraryInit replaces it later.
        m_result = std::async(std::launch::async, [init] {
                       const int code = init();
                       // The library counts a failed initialisation as a use too.
                       if (code < 0 && init == &git_libgit2_init)
                           git_libgit2_shutdown();
                       return code;
                   }).share();
    } catch (const std::system_error &) {
        return;
    }
    const std::lock_guard<std::mutex> lock(warmUpMutex);
    pendingWarmUp = m_result;
    pendingOwner = this;
}

GitLibraryWarmUp::~GitLibraryWarmUp()
{
    {
        const std::lock_guard<std::mutex> lock(warmUpMutex);
        if (pendingOwner == this) {
            pendingWarmUp = std::shared_future<int>();
            pendingOwner = nullptr;
        }
    }
    // get waits for the thread to end; only a successful initialisation holds a use of the library
    // to give back.
    if (m_result.valid() && m_result.get() >= 0)
        git_libgit2_shutdown();
}

void GitLibraryWarmUp::wait() const
{
    if (m_result.valid())
        m_result.wait();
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
    // git_oid_tostr writes at most sizeof buffer minus one characters and a terminating NUL, so
    // the text always ends inside the buffer.
    char buffer[65] = {};
    git_oid_tostr(buffer, sizeof buffer, oid);
    return QString::fromLatin1(buffer);
}

} // namespace tessaly::zel::zelqueryapi
