/*
 * Picks and prepares the per-user runtime folder: XDG_RUNTIME_DIR when it is a private folder of
 * the effective user, else a uid-named folder under /tmp. ensurePrivateDirectory creates it if
 * needed and then checks it through a descriptor opened without following links.
 */
#include "platform/kvruntimedir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velden::platform {

namespace {

std::string describe(const std::string &path, const std::string &why)
{
    return "Runtime folder \"" + path + "\" " + why + ".";
}

} // namespace

bool isUsableXdgRuntimeDir(const std::string &path)
{
    if (path.empty() || path.front() != '/')
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // 077 covers every group and other permission bit, so only a mode such as 0700 passes.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::string runtimeDirectoryPathFor(const std::string &xdgRuntimeDir, const std::string &fallbackBase)
{
    if (isUsableXdgRuntimeDir(xdgRuntimeDir)) {
        std::string base = xdgRuntimeDir;
        // Trailing slashes are stripped but a lone "/" is kept: "/run/user/5/" becomes
        // "/run/user/5" before the subfolder is added.
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        return base + "/" + kRuntimeSubfolder;
    }
    // An empty fallback means /tmp; for uid 1000 the result is "/tmp/tarnhold-1000".
    std::string base = fallbackBase.empty() ? std::string("/tmp") : fallbackBase;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/tarnhold-" + std::to_string(::geteuid());
}

std::string runtimeDirectoryPath()
{
    const char *xdg = std::getenv("XDG_RUNTIME_DIR");
    return runtimeDirectoryPathFor(xdg ? std::string(xdg) : std::string(), "/tmp");
}

KvPlatformResult<std::string> ensurePrivateDirectory(const std::string &path)
{
    using R = KvPlatformResult<std::string>;
    if (path.empty() || path.front() != '/')
        return R::failure(describe(path, "is not an absolute path"), std::make_error_code(std::errc::invalid_argument));

    // An existing entry is accepted here and judged below; mode 0700 applies only to a folder made
    // now, and the umask can only narrow it.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        const int err = errno;
        return R::failure(describe(path, std::string("cannot be created: ") + std::strerror(err)), errnoCode(err));
    }

    // Open without following a symlink and check what was opened, so the
    // answer holds for the folder itself and not for a swapped-in link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat lst {};
        // lstat tells a symbolic link apart from other open failures, so the message names the
        // link.
        if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
            return R::failure(describe(path, "is a symbolic link"), errnoCode(ELOOP));
        if (err == ENOTDIR)
            return R::failure(describe(path, "is not a directory"), errnoCode(err));
        return R::failure(describe(path, std::string("cannot be opened: ") + std::strerror(err)), errnoCode(err));
    }
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    // errno is saved before close, which could overwrite it.
    const int statErr = errno;
    ::close(fd);
    if (rc != 0)
        return R::failure(describe(path, std::string("cannot be examined: ") + std::strerror(statErr)), errnoCode(statErr));
    // These checks use what fstat saw through the descriptor, not a fresh lookup of the path.
    if (!S_ISDIR(st.st_mode))
        return R::failure(describe(path, "is not a directory"), errnoCode(ENOTDIR));
    if (st.st_uid != ::geteuid())
        return R::failure(describe(path, "is not owned by the current user"), errnoCode(EPERM));
    if ((st.st_mode & 077) != 0)
        return R::failure(describe(path, "is open to other users"), errnoCode(EPERM));
    return path;
}

KvPlatformResult<std::string> ensureRuntimeDirectory()
{
    return ensurePrivateDirectory(runtimeDirectoryPath());
}

} // namespace velden::platform
