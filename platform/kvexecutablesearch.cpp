#include "platform/kvexecutablesearch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace velden::platform {

namespace {

bool trustedOwner(uid_t uid, uid_t user)
{
    return uid == user || uid == 0;
}

std::string_view parentOf(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

KvPlatformStatus refuse(std::string_view path, const std::string &why, int err = EPERM)
{
    return KvPlatformStatus::failure("\"" + std::string(path) + "\" " + why + ".", errnoCode(err));
}

// The path with every link resolved into real; the refusal when that fails.
std::optional<KvPlatformStatus> resolve(const std::string &path, std::string &real)
{
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        const int err = errno;
        return refuse(path, std::string("cannot be resolved: ") + std::strerror(err), err);
    }
    real = resolved;
    std::free(resolved);
    return std::nullopt;
}

} // namespace

// One check of a path. With a checker, the walk up stops at a folder the checker found trusted
// before and tells it the folders that passed, and a path that lies below such a folder without
// a link on the way is its own real path.
struct KvTrustWalk
{
    explicit KvTrustWalk(KvTrustChecker *checker) : m_checker(checker), m_user(::geteuid()) {}

    // The folder and every folder above it: owned by the user or root; the folder itself not
    // writable by group or others, those above only when sticky.
    KvPlatformStatus checkFolders(std::string_view folder)
    {
        std::vector<std::string_view> passed;
        bool immediate = true;
        for (;;) {
            if (known(folder, immediate))
                break;
            struct stat dst {};
            if (!examine(folder, dst)) {
                const int err = errno;
                return refuse(folder, std::string("cannot be examined: ") + std::strerror(err), err);
            }
            if (!S_ISDIR(dst.st_mode))
                return refuse(folder, "is not a folder", ENOTDIR);
            if (!trustedOwner(dst.st_uid, m_user))
                return refuse(folder, "belongs to another user");
            const bool openToOthers = (dst.st_mode & (S_IWGRP | S_IWOTH)) != 0;
            if (openToOthers && (immediate || !(dst.st_mode & S_ISVTX)))
                return refuse(folder, "is writable by other users");
            if (m_checker)
                passed.push_back(folder);
            if (folder == "/")
                break;
            folder = parentOf(folder);
            immediate = false;
        }
        // Only a walk that reached the root or a trusted folder vouches for what it passed.
        for (std::size_t i = 0; i < passed.size(); ++i)
            remember(passed[i], i == 0);
        return platformSuccess();
    }

    // The file the path finally leads to, and the folders holding it.
    KvPlatformStatus checkFile(const std::string &path, bool executable)
    {
        if (path.empty())
            return refuse(path, executable ? "is not a program" : "is not a file", ENOENT);

        std::string real;
        if (auto refused = resolve(path, real))
            return *refused;

        struct stat st {};
        if (!examine(real, st)) {
            const int err = errno;
            return refuse(path, std::string("cannot be examined: ") + std::strerror(err), err);
        }
        if (!S_ISREG(st.st_mode))
            return refuse(path, "is not a regular file", EACCES);
        if (executable && (::access(real.c_str(), X_OK) != 0 || (st.st_mode & 0111) == 0))
            return refuse(path, "is not executable", EACCES);
        if (!trustedOwner(st.st_uid, m_user))
            return refuse(path, "belongs to another user");
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return refuse(path, "is writable by other users");

        return checkFolders(parentOf(real));
    }

    KvPlatformStatus checkFolder(const std::string &path)
    {
        if (path.empty())
            return refuse(path, "is not a folder", ENOENT);
        std::string real;
        if (auto refused = resolve(path, real))
            return *refused;
        return checkFolders(real);
    }

private:
    // Whether the checker found the folder trusted before, in the place it has in this walk.
    bool known(std::string_view folder, bool immediate) const
    {
        if (!m_checker)
            return false;
        const auto found = m_checker->m_trusted.find(folder);
        return found != m_checker->m_trusted.end() && (found->second || !immediate);
    }

    void remember(std::string_view folder, bool immediate)
    {
        const auto found = m_checker->m_trusted.find(folder);
        if (found != m_checker->m_trusted.end()) {
            found->second = found->second || immediate;
            return;
        }
        m_checker->m_names.emplace_back(folder);
        m_checker->m_trusted.emplace(m_checker->m_names.back(), immediate);
    }

    // The path with every link resolved into real; the refusal when that fails.
    std::optional<KvPlatformStatus> resolve(const std::string &path, std::string &real)
    {
        if (resolvesToItself(path)) {
            real = path;
            return std::nullopt;
        }
        m_examined.clear();
        return platform::resolve(path, real);
    }

    // Whether the path is a folder the checker found trusted followed by plain names of entries
    // none of which is a link: then it is its own real path, as the folder's is. The entries'
    // lstat results are kept, as they are their stat results too.
    bool resolvesToItself(const std::string &path)
    {
        if (!m_checker || path.empty() || path.front() != '/')
            return false;
        std::string_view folder = path;
        while (!known(folder, false)) {
            if (folder == "/")
                return false;
            folder = parentOf(folder);
        }
        if (folder.size() == path.size())
            return true;
        std::string entry = path;
        std::size_t start = folder == "/" ? 1 : folder.size() + 1;
        for (;;) {
            const std::size_t slash = path.find('/', start);
            const std::size_t end = slash == std::string::npos ? path.size() : slash;
            const std::string_view name = std::string_view(path).substr(start, end - start);
            if (name.empty() || name == "." || name == "..")
                return false;
            const bool last = end == path.size();
            if (!last)
                entry[end] = '\0';
            struct stat st {};
            const bool examined = ::lstat(entry.c_str(), &st) == 0;
            if (!last)
                entry[end] = '/';
            if (!examined || S_ISLNK(st.st_mode) || (!last && !S_ISDIR(st.st_mode)))
                return false;
            m_examined.emplace_back(end, st);
            if (last)
                break;
            start = end + 1;
        }
        m_examinedPath = std::move(entry);
        return true;
    }

    // The stat of a path, from what resolving it found when it did.
    bool examine(std::string_view path, struct stat &st)
    {
        for (const auto &[length, result] : m_examined) {
            if (path == std::string_view(m_examinedPath).substr(0, length)) {
                st = result;
                return true;
            }
        }
        return ::stat(std::string(path).c_str(), &st) == 0;
    }

    KvTrustChecker *m_checker;
    uid_t m_user;
    // What resolving found: the lstat of the leading parts of the path, by their length.
    std::string m_examinedPath;
    std::vector<std::pair<std::size_t, struct stat>> m_examined;
};

KvPlatformStatus checkTrustedExecutable(const std::string &path)
{
    return KvTrustWalk(nullptr).checkFile(path, true);
}

KvPlatformStatus checkTrustedFile(const std::string &path)
{
    return KvTrustWalk(nullptr).checkFile(path, false);
}

KvPlatformStatus checkTrustedFolder(const std::string &path)
{
    return KvTrustWalk(nullptr).checkFolder(path);
}

KvPlatformStatus KvTrustChecker::checkFolder(const std::string &path)
{
    return KvTrustWalk(this).checkFolder(path);
}

KvPlatformStatus KvTrustChecker::checkFile(const std::string &path)
{
    return KvTrustWalk(this).checkFile(path, false);
}

KvPlatformStatus KvTrustChecker::checkExecutable(const std::string &path)
{
    return KvTrustWalk(this).checkFile(path, true);
}

KvPlatformResult<std::string> findExecutableInSearchPath(const std::string &name, const std::string &searchPath)
{
    using R = KvPlatformResult<std::string>;
    if (name.empty() || name.find('/') != std::string::npos)
        return R::failure("\"" + name + "\" is not a bare program name.", std::make_error_code(std::errc::invalid_argument));

    std::string lastRefusal;
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        const auto end = searchPath.find(':', start);
        const std::string entry = searchPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? searchPath.size() + 1 : end + 1;
        if (entry.empty() || entry.front() != '/')
            continue;
        const std::string candidate = (entry.back() == '/' ? entry : entry + "/") + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const auto trusted = checkTrustedExecutable(candidate);
        if (trusted)
            return candidate;
        lastRefusal = trusted.errorMessage();
    }
    if (!lastRefusal.empty())
        return R::failure("No trusted \"" + name + "\" found; " + lastRefusal, errnoCode(EPERM));
    return R::failure("\"" + name + "\" was not found.", errnoCode(ENOENT));
}

KvPlatformResult<std::string> findExecutable(const std::string &name)
{
    const char *path = std::getenv("PATH");
    return findExecutableInSearchPath(name, path ? std::string(path) : std::string());
}

} // namespace velden::platform
