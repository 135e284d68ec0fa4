/*
 * Manages the "<design>.lock" file that marks which server serves a design, using raw POSIX calls
 * so that O_EXCL creation, flock and inode checks can decide who owns it. A server first calls
 * claim, which creates the lock empty or takes over one judged stale. It then calls publish, which
 * swaps in the full text through a temporary file. At the end it calls release. Between claim and
 * release the object keeps one descriptor open on the file at the lock path, flocked, and that
 * held flock is what tells later claimants the file is alive.
 */
#include "backend/kvserverlock.h"

#include "platform/kvhostinfo.h"
#include "platform/kvprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velden::config_hw::server {

namespace {

// A lock that stays empty longer than this belongs to a server that died while starting.
constexpr time_t kStartingGraceSeconds = 5;
// claim stops reading once it holds at least this many bytes, so a huge file cannot grow the
// buffer much past this size.
constexpr std::size_t kMaxLockBytes = 64 * 1024;

std::string errnoText(const char *what, int err)
{
    return std::string(what) + ": " + std::strerror(err);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Loops over partial writes and retries after EINTR; a failed or zero-byte write makes it return
// false.
bool writeAll(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

KvServerLock::KvServerLock(const QString &designPath)
    : m_designPath(resolvedDesignPath(designPath))
    , m_lockPath(m_designPath + QStringLiteral(".lock"))
{
}

// Fallbacks in order: the canonical path of an existing file, then the canonical folder joined
// with the name, then the cleaned absolute path. For example, "/x/../b/new.design" with /b
// existing and no file yet gives "/b/new.design".
QString KvServerLock::resolvedDesignPath(const QString &designPath)
{
    const QFileInfo info(designPath);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = info.absoluteDir().canonicalPath();
    if (!folder.isEmpty())
        return QDir(folder).filePath(info.fileName());
    return QDir::cleanPath(info.absoluteFilePath());
}

mode_t KvServerLock::lockMode() const
{
    // A new design has no mode yet: the usual one, narrowed by the umask.
    struct stat design {};
    if (::stat(QFile::encodeName(m_designPath).constData(), &design) != 0)
        return 0644;
    // Example: a design of mode 0640 gives 0440|0200 = 0640; one of 0444 gives 0644. open then
    // narrows the result by the umask.
    return (design.st_mode & 0444) | 0200;
}

KvServerLock::~KvServerLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

KvServerLock::Claim KvServerLock::claim(std::string *detail)
{
    const QByteArray path = QFile::encodeName(m_lockPath);
    // Up to three rounds, each starting with an exclusive create; a round that deletes a stale
    // lock loops back to try the create again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, lockMode());
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            m_fd = fd;
            return Claim::Claimed;
        }
        if (errno != EEXIST) {
            *detail = errnoText("cannot create the lock file", errno);
            return Claim::Failed;
        }

        const int existing = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (existing < 0) {
            // The lock vanished between the failed create and this open, so the next round can
            // create it.
            if (errno == ENOENT)
                continue;
            *detail = errnoText("cannot open the lock file", errno);
            return Claim::Failed;
        }
        struct stat st {};
        if (::fstat(existing, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(existing);
            *detail = "the lock path is not a regular file";
            return Claim::Failed;
        }
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(existing, buffer, sizeof(buffer))) > 0 && text.size() < kMaxLockBytes;)
            text.append(buffer, std::size_t(n));

        // An empty lock younger than the grace period belongs to a server still starting; an older
        // one falls through to the takeover below.
        if (text.empty()) {
            if (std::time(nullptr) - st.st_mtime < kStartingGraceSeconds) {
                ::close(existing);
                *detail = "another server is starting for this design";
                return Claim::Busy;
            }
        } else {
            const std::optional<Entry> entry = parse(text);
            if (!entry) {
                ::close(existing);
                *detail = "the lock file is not in the lock format";
                return Claim::Unreadable;
            }
            if (!velden::platform::sameHostName(entry->hostname, velden::platform::hostName())) {
                ::close(existing);
                *detail = "the design is locked by host " + entry->hostname;
                return Claim::ForeignHost;
            }
            // A lock naming this very process is not counted as busy.
            if (entry->pid != static_cast<unsigned long>(::getpid())
                && velden::platform::isProcessRunning(static_cast<long long>(entry->pid))) {
                ::close(existing);
                *detail = "process " + std::to_string(entry->pid) + " serves this design";
                return Claim::Busy;
            }
        }

        // Stale by its content; take it over only if nobody holds it and it is still the same file.
        if (::flock(existing, LOCK_EX | LOCK_NB) != 0) {
            ::close(existing);
            *detail = "another server holds the lock file";
            return Claim::Busy;
        }
        struct stat now {};
        // Compares device and inode so that a lock another server created after this one was
        // opened is not deleted.
        if (::stat(path.constData(), &now) == 0 && sameFile(now, st))
            ::unlink(path.constData());
        ::close(existing);
    }
    *detail = "the lock file keeps changing";
    return Claim::Busy;
}

bool KvServerLock::publish(const std::string &text, std::string *error)
{
    if (m_fd < 0) {
        *error = "the design is not claimed";
        return false;
    }
    const QByteArray path = QFile::encodeName(m_lockPath);
    const QByteArray temp = path + ".tmp";
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, lockMode());
    if (fd < 0) {
        *error = errnoText("cannot create the temporary lock file", errno);
        return false;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (!writeAll(fd, text) || ::fsync(fd) != 0 || ::rename(temp.constData(), path.constData()) != 0) {
        *error = errnoText("cannot write the lock file", errno);
        ::close(fd);
        ::unlink(temp.constData());
        return false;
    }
    ::close(m_fd);
    m_fd = fd;
    return true;
}

void KvServerLock::release()
{
    if (m_fd < 0)
        return;
    const QByteArray path = QFile::encodeName(m_lockPath);
    struct stat mine {};
    struct stat current {};
    // Deletes only when the held descriptor and the path name the same file, leaving a lock
    // another server has since taken over.
    if (::fstat(m_fd, &mine) == 0 && ::stat(path.constData(), &current) == 0 && sameFile(mine, current))
        ::unlink(path.constData());
    ::close(m_fd);
    m_fd = -1;
}

std::string KvServerLock::lockText(const std::string &hostname, long pid, const std::string &pipe,
                                   const std::vector<std::string> &libraries, const std::string &username)
{
    std::string libs;
    for (const std::string &library : libraries)
        libs += library + ";";
    // Example: libraries {"a", "b"} give "LIBRARIES=a;b;", each name ended by a semicolon.
    return "HOSTNAME=" + hostname + "\nPID=" + std::to_string(pid) + "\nPIPE=" + pipe + "\nLIBRARIES=" + libs
           + "\nUSERNAME=" + username + "\n";
}

std::optional<KvServerLock::Entry> KvServerLock::parse(const std::string &text)
{
    Entry entry;
    std::string::size_type start = 0;
    while (start < text.size()) {
        // Splits on CR or LF, so the empty piece between a CR and an LF has no '=' and is skipped;
        // unknown keys are ignored and a repeated key keeps its last value.
        std::string::size_type end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "HOSTNAME") {
            entry.hostname = value;
        } else if (key == "PIPE") {
            entry.pipe = value;
        } else if (key == "PID") {
            unsigned long pid = 0;
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), pid);
            // A value that does not start with digits or exceeds 32 bits becomes 0. For example,
            // "PID=-1" fails to parse and "PID=4294967296" is too large, so either makes the entry
            // invalid.
            entry.pid = (ec == std::errc() && ptr != value.data() && pid <= 0xffffffffUL) ? pid : 0;
        }
    }
    if (entry.hostname.empty() || entry.pid == 0 || entry.pipe.empty())
        return std::nullopt;
    return entry;
}

} // namespace velden::config_hw::server
