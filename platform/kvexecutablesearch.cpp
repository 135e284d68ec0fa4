#include "platform/kvexecutablesearch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace velden::platform {

namespace {

bool trustedOwner(uid_t uid)
{
    return uid == ::geteuid() || uid == 0;
}

std::string parentOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

KvPlatformStatus refuse(const std::string &path, const std::string &why, int err = EPERM)
{
    return KvPlatformStatus::failure("\"" + path + "\" " + why + ".", errnoCode(err));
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

// The folder and every folder above it: owned by the user or root; the folder itself not
// writable by group or others, those above only when sticky.
KvPlatformStatus checkFolders(std::string folder)
{
    bool immediate = true;
    for (;;) {
        struct stat dst {};
        if (::stat(folder.c_str(), &dst) != 0) {
            const int err = errno;
            return refuse(folder, std::string("cannot be examined: ") + std::strerror(err), err);
        }
        if (!S_ISDIR(dst.st_mode))
            return refuse(folder, "is not a folder", ENOTDIR);
        if (!trustedOwner(dst.st_uid))
            return refuse(folder, "belongs to another user");
        const bool openToOthers = (dst.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (openToOthers && (immediate || !(dst.st_mode & S_ISVTX)))
            return refuse(folder, "is writable by other users");
        if (folder == "/")
            break;
        folder = parentOf(folder);
        immediate = false;
    }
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
    if (::stat(real.c_str(), &st) != 0) {
        const int err = errno;
        return refuse(path, std::string("cannot be examined: ") + std::strerror(err), err);
    }
    if (!S_ISREG(st.st_mode))
        return refuse(path, "is not a regular file", EACCES);
    if (executable && (::access(real.c_str(), X_OK) != 0 || (st.st_mode & 0111) == 0))
        return refuse(path, "is not executable", EACCES);
    if (!trustedOwner(st.st_uid))
        return refuse(path, "belongs to another user");
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(path, "is writable by other users");

    return checkFolders(parentOf(real));
}

} // namespace

KvPlatformStatus checkTrustedExecutable(const std::string &path)
{
    return checkFile(path, true);
}

KvPlatformStatus checkTrustedFile(const std::string &path)
{
    return checkFile(path, false);
}

KvPlatformStatus checkTrustedFolder(const std::string &path)
{
    if (path.empty())
        return refuse(path, "is not a folder", ENOENT);
    std::string real;
    if (auto refused = resolve(path, real))
        return *refused;
    return checkFolders(real);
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
