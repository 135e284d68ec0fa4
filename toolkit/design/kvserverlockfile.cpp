/*
 * Reads and interprets the lock file a server writes beside its design. pathFor derives the lock's
 * name; read polls until a non-empty file appears, loads it through readWholeFile and turns the
 * text into a record with parse, helped by splitLines and parsePid, and isValid decides whether
 * that record is usable. isSameHost, isStale and hasLibraries, built on isProcessRunning and
 * samePath, let a caller decide whether the named server can be joined. serialize writes the same
 * line format that parse reads.
 */
#include "toolkit/design/kvserverlockfile.h"

#include "platform/kvhostinfo.h"
#include "platform/kvprocess.h"

#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velden::config_hw::client {

namespace fs = std::filesystem;

namespace {

// CR and LF both end a line and empty lines are dropped, so CRLF, LF and stray blank lines give
// the same list.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string current;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!current.empty())
                lines.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

// Like std::stoul in base 10 (leading white space and a plus sign skipped, digits
// up to the first other character) but without exceptions: 0 for no digits, a
// minus sign, or a value beyond 32 bits.
std::uint32_t parsePid(const std::string &value)
{
    std::size_t i = 0;
    // White space here is a space or any of tab, LF, VT, FF and CR, as isspace has it in the C
    // locale.
    while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r')))
        ++i;
    if (i < value.size() && value[i] == '+')
        ++i;
    std::uint64_t result = 0;
    bool digits = false;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        digits = true;
        result = result * 10 + static_cast<unsigned>(value[i] - '0');
        // Checked after every digit, so the 64-bit value stays below ten times the 32-bit maximum
        // plus 9 and cannot wrap; "4294967296" gives 0, "12ab" gives 12.
        if (result > std::numeric_limits<std::uint32_t>::max())
            return 0;
    }
    return digits ? static_cast<std::uint32_t>(result) : 0;
}

HardwareConfigClientError lockError(std::errc code, const fs::path &lockPath)
{
    return HardwareConfigClientError(std::make_error_code(code), std::string(), lockPath.string());
}

} // namespace

fs::path ServerLockFile::pathFor(const fs::path &designPath)
{
    // The server names its lock after the resolved design path: every path of one
    // file (a symbolic link, "..") must find the one server.
    std::error_code ec;
    fs::path lock = fs::weakly_canonical(designPath, ec);
    // A failed or empty resolution falls back to the path as given, so a lock name is always
    // produced.
    if (ec || lock.empty())
        lock = designPath;
    // Appending extends the file name itself instead of adding a path element: "/d/board.cfg"
    // gives "/d/board.cfg.lock".
    lock += ".lock";
    return lock;
}

ServerLockFile ServerLockFile::parse(const std::string &text)
{
    ServerLockFile record;
    for (const std::string &line : splitLines(text)) {
        // Only the first '=' separates key and value, so values may contain '='; lines without one
        // and unknown keys are ignored, and a repeated key keeps its last value.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        if (key == "HOSTNAME") {
            record.hostname = std::move(value);
        } else if (key == "PID") {
            record.pid = parsePid(value);
        } else if (key == "PIPE") {
            record.pipe = std::move(value);
        } else if (key == "USERNAME") {
            record.username = std::move(value);
        } else if (key == "LIBRARIES") {
            std::size_t start = 0;
            // The ';' that serialize writes after every path leaves an empty last piece, which is
            // skipped, as are empty pieces between separators: "a;;b;" yields a and b.
            while (start <= value.size()) {
                const auto semi = value.find(';', start);
                const auto piece = value.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
                if (!piece.empty())
                    record.libraries.emplace_back(piece);
                if (semi == std::string::npos)
                    break;
                start = semi + 1;
            }
        }
    }
    return record;
}

bool ServerLockFile::isValid() const
{
    // Username and libraries are not required; a PID that parsePid rejected is 0 and fails here.
    return !hostname.empty() && pid != 0 && !pipe.empty();
}

ClientResult<ServerLockFile> ServerLockFile::read(const fs::path &lockPath, int budgetMs)
{
    using Clock = std::chrono::steady_clock;
    // A negative budget counts as zero, and with a zero budget the first look already meets the
    // deadline, which gives the single look.
    const auto deadline = Clock::now() + std::chrono::milliseconds(budgetMs < 0 ? 0 : budgetMs);
    bool sawEmptyFile = false;

    for (;;) {
        std::error_code ec;
        const fs::file_status status = fs::status(lockPath, ec);
        bool ready = false;
        bool foundEmpty = false;
        // A missing file is expected while the server starts; any other status failure ends the
        // wait.
        if (ec && ec != std::errc::no_such_file_or_directory)
            return HardwareConfigClientError(ec, std::string(), lockPath.string());
        if (!ec && fs::is_regular_file(status)) {
            std::error_code sizeEc;
            const auto size = fs::file_size(lockPath, sizeEc);
            // A size that cannot be read counts as ready, leaving readWholeFile to report the
            // problem.
            if (sizeEc || size > 0)
                ready = true;
            else
                foundEmpty = true;
        } else if (!ec && status.type() != fs::file_type::not_found) {
            // Anything neither regular nor missing ends the wait: a folder as EISDIR, other kinds
            // as ENOENT.
            return lockError(fs::is_directory(status) ? std::errc::is_a_directory
                                                      : std::errc::no_such_file_or_directory,
                             lockPath);
        }

        if (ready)
            break;
        // A lock once seen empty that then disappears is reported as missing at once instead of
        // being waited for again; one still empty keeps being polled.
        if (sawEmptyFile && !foundEmpty)
            return lockError(std::errc::no_such_file_or_directory, lockPath);
        sawEmptyFile = sawEmptyFile || foundEmpty;
        const auto now = Clock::now();
        if (now >= deadline)
            return lockError(foundEmpty ? std::errc::timed_out : std::errc::no_such_file_or_directory, lockPath);
        // Polls every 10 ms, with the last sleep cut to the time remaining.
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(10), deadline - now));
    }

    std::error_code timeEc;
    const auto writeTime = fs::last_write_time(lockPath, timeEc);
    if (timeEc)
        return HardwareConfigClientError(timeEc, std::string(), lockPath.string());
    auto bytes = readWholeFile(lockPath);
    if (!bytes)
        return bytes.error();
    ServerLockFile record = parse(bytes.value());
    // A file that exists but lacks host, PID or pipe is reported as LockFileReadFailed, not as a
    // missing lock.
    if (!record.isValid())
        return HardwareConfigClientError(HardwareConfigClientErrc::LockFileReadFailed, "format not recognized",
                                         lockPath.string());
    // path and lastWriteTime are set only here, so a record from parse alone leaves them empty.
    record.path = lockPath;
    record.lastWriteTime = writeTime;
    return record;
}

bool ServerLockFile::isSameHost() const
{
    const std::string local = platform::hostName();
    // An empty local host name never matches, so such a lock is treated as foreign.
    return !local.empty() && platform::sameHostName(local, hostname);
}

bool ServerLockFile::isStale() const
{
    // A lock from another host is never reported stale, since only local processes are checked.
    return isSameHost() && !isProcessRunning(pid);
}

bool ServerLockFile::hasLibraries(const std::vector<fs::path> &requested) const
{
    // Lists of different lengths never match, so a repeated path must appear equally often on both
    // sides; two empty lists match.
    if (requested.size() != libraries.size())
        return false;
    std::vector<bool> used(libraries.size(), false);
    for (const fs::path &want : requested) {
        bool matched = false;
        for (std::size_t i = 0; i < libraries.size(); ++i) {
            // Each lock entry can match only one requested path; the first unused match is taken.
            if (!used[i] && samePath(want, libraries[i])) {
                used[i] = true;
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
    }
    return true;
}

std::string ServerLockFile::serialize() const
{
    std::string text;
    text += "HOSTNAME=" + hostname + "\n";
    text += "PID=" + std::to_string(pid) + "\n";
    text += "PIPE=" + pipe + "\n";
    text += "LIBRARIES=";
    // Every path, the last included, is followed by ';'; parse skips the empty piece this leaves.
    for (const fs::path &library : libraries)
        text += library.string() + ";";
    text += "\n";
    text += "USERNAME=" + username + "\n";
    return text;
}

ClientResult<std::string> readWholeFile(const fs::path &path, std::size_t maxBytes)
{
    auto failure = [&path](int err) {
        return HardwareConfigClientError(std::error_code(err, std::generic_category()), std::string(), path.string());
    };

    int fd = -1;
    int lastErr = 0;
    // Up to 10 opens with 100 ms before each retry, about 900 ms of waiting at most; the last
    // errno is reported when all fail.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Non-blocking, so a FIFO swapped in at the path cannot stall the open.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0)
            break;
        lastErr = errno;
    }
    if (fd < 0)
        return failure(lastErr);

    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder gives EISDIR and any other non-regular kind ENOENT; when fstat itself failed,
        // the zeroed mode selects errno instead, and EIO replaces an errno of 0.
        const int err = !S_ISREG(st.st_mode) && st.st_mode != 0 ? (S_ISDIR(st.st_mode) ? EISDIR : ENOENT) : errno;
        ::close(fd);
        return failure(err ? err : EIO);
    }

    std::string bytes;
    char block[4096];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof(block));
        if (n < 0) {
            // An interrupted read is retried; any other error closes the descriptor and is
            // returned.
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return failure(err);
        }
        if (n == 0)
            break;
        // Checked before appending, so a file of exactly maxBytes is read and one byte more fails
        // with EFBIG.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            return failure(EFBIG);
        }
        bytes.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool isProcessRunning(std::uint32_t pid)
{
    // The 32-bit id is widened for the platform call, so it is never truncated.
    return platform::isProcessRunning(static_cast<long long>(pid));
}

bool samePath(const fs::path &a, const fs::path &b)
{
    std::error_code ec;
    // equivalent fails when either path does not exist; that case and a negative answer fall
    // through to comparing lexically normal forms, so "/a/b/../c" equals "/a/c" even when neither
    // exists.
    if (fs::equivalent(a, b, ec) && !ec)
        return true;
    auto normal = [](const fs::path &p) {
        fs::path n = p.lexically_normal();
        // "/a/b/" and "/a/b" name the same folder.
        if (!n.has_filename() && n.has_relative_path())
            n = n.parent_path();
        return n;
    };
    return normal(a) == normal(b);
}

} // namespace velden::config_hw::client
