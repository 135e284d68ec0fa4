#include "toolkit/core/kvfoldertree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velden::config_toolkit {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KvFolderTree", text);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

/// Closes the descriptor when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    /// Closes now; the error number of a failed close, else 0.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

struct Entry
{
    QString name;           // for order and messages; bytes that are not UTF-8 show as U+FFFD
    QByteArray encodedName; // the name on disk
    struct stat info;
};

/// The entries of the open folder without "." and "..", each with the status of the entry itself
/// (a link is not followed), in name order ignoring case; 0, or the error number.
int listFolder(int folder, std::vector<Entry> &entries)
{
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return errno;
    DIR *dir = ::fdopendir(copy);
    if (!dir) {
        const int error = errno;
        ::close(copy);
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent *item = ::readdir(dir);
        if (!item) {
            error = errno;
            break;
        }
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        Entry entry;
        entry.encodedName = QByteArray(item->d_name);
        entry.name = QFile::decodeName(entry.encodedName);
        if (::fstatat(folder, item->d_name, &entry.info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // gone since it was listed
            error = errno;
            break;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (const int order = a.name.compare(b.name, Qt::CaseInsensitive))
            return order < 0;
        return a.name != b.name ? a.name < b.name : a.encodedName < b.encodedName;
    });
    return error;
}

QString specialKind(mode_t mode)
{
    if (S_ISFIFO(mode))
        return tr("it is a FIFO");
    if (S_ISSOCK(mode))
        return tr("it is a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tr("it is a device");
    return tr("it is neither a file, a folder nor a link");
}

/// The real path, every link resolved; empty when the path leads nowhere.
QByteArray realPath(const QByteArray &path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return QByteArray();
    return QByteArray(resolved);
}

QString realPath(const QString &path)
{
    return QFile::decodeName(realPath(QFile::encodeName(path)));
}

bool isSameOrBelow(const QByteArray &path, const QByteArray &folder)
{
    return path == folder || path.startsWith(folder == "/" ? folder : folder + '/');
}

bool isSameOrBelow(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

/// Whether the relative path climbs above the folder it starts in, taken as written.
bool climbsOut(const QByteArray &relative)
{
    int depth = 0;
    for (const QByteArray &part : relative.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part != "..")
            ++depth;
        else if (--depth < 0)
            return true;
    }
    return false;
}

/// Copies one tree. Both sides are walked through open folders and every entry is named by its
/// bytes, so that no entry is looked up through a link and no two names become one.
class TreeCopy
{
public:
    TreeCopy(KvExistingEntry existing, QByteArray sourceRoot)
        : m_existing(existing), m_sourceRoot(std::move(sourceRoot))
    {
    }

    /// Copies what is in the open source folder (at relative inside the root, sourceBytes on
    /// disk) into the open destination folder.
    KvErrorInfo copyFolder(int source, const QByteArray &sourceBytes, const QString &sourcePath,
                           const QByteArray &relative, int destination, const QString &destinationPath)
    {
        std::vector<Entry> entries;
        if (const int error = listFolder(source, entries))
            return makeErrorInfo(tr("Cannot copy %1: %2.").arg(sourcePath, errnoText(error)));
        // Folders first, then the rest; each part in name order.
        std::stable_partition(entries.begin(), entries.end(),
                              [](const Entry &entry) { return S_ISDIR(entry.info.st_mode); });
        for (const Entry &entry : entries) {
            const QString from = joined(sourcePath, entry.name);
            const QString to = joined(destinationPath, entry.name);
            const QByteArray fromBytes = sourceBytes + '/' + entry.encodedName;
            const QByteArray inside = relative.isEmpty() ? entry.encodedName : relative + '/' + entry.encodedName;
            KvErrorInfo result;
            if (S_ISDIR(entry.info.st_mode)) {
                const Descriptor folder(
                    ::openat(source, entry.encodedName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!folder.isValid())
                    return makeErrorInfo(tr("Cannot copy %1: %2.").arg(from, errnoText(errno)));
                Descriptor made;
                result = makeFolder(destination, entry.encodedName, to, made);
                if (result.isSuccess())
                    result = copyFolder(folder.get(), fromBytes, from, inside, made.get(), to);
            } else if (S_ISREG(entry.info.st_mode)) {
                result = copyFile(source, entry, from, destination, to);
            } else if (S_ISLNK(entry.info.st_mode)) {
                result = copyLink(source, entry, from, fromBytes, relative, destination, to);
            } else {
                result = makeErrorInfo(tr("Cannot copy %1: %2.").arg(from, specialKind(entry.info.st_mode)));
            }
            if (result.isError())
                return result;
        }
        return KvErrorInfo::success();
    }

    /// Opens the folder of that name in the open folder, made when missing; a link or anything
    /// else but a folder is refused.
    static KvErrorInfo makeFolder(int parent, const QByteArray &name, const QString &path, Descriptor &folder)
    {
        const KvErrorInfo isLink = makeErrorInfo(tr("Cannot copy to %1: it is a link.").arg(path));
        const KvErrorInfo noFolder = makeErrorInfo(tr("Cannot copy to %1: it is not a folder.").arg(path));
        struct stat info {};
        if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(info.st_mode))
                return isLink;
            if (!S_ISDIR(info.st_mode))
                return noFolder;
        } else if (errno != ENOENT || (::mkdirat(parent, name.constData(), 0777) != 0 && errno != EEXIST)) {
            return makeErrorInfo(tr("Cannot make the folder %1: %2.").arg(path, errnoText(errno)));
        }
        // Whatever stands there now is opened only when it is a folder itself.
        const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == ELOOP
                || (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)))
                return isLink;
            return error == ENOTDIR ? noFolder : makeErrorInfo(tr("Cannot copy to %1: %2.").arg(path, errnoText(error)));
        }
        folder.reset(fd);
        return KvErrorInfo::success();
    }

private:
    /// Makes room for a new file or link of that name in the open folder under the rule for
    /// existing entries.
    KvErrorInfo clearDestination(int folder, const QByteArray &name, const QString &path)
    {
        struct stat info {};
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? KvErrorInfo::success()
                                   : makeErrorInfo(tr("Cannot copy to %1: %2.").arg(path, errnoText(errno)));
        if (S_ISDIR(info.st_mode))
            return makeErrorInfo(tr("Cannot copy to %1: it is a folder.").arg(path));
        if (m_existing == KvExistingEntry::Fail)
            return makeErrorInfo(tr("Cannot copy to %1: it already exists.").arg(path));
        // A link there goes itself; what it names is never written.
        if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT)
            return makeErrorInfo(tr("Cannot replace %1: %2.").arg(path, errnoText(errno)));
        return KvErrorInfo::success();
    }

    KvErrorInfo copyFile(int folder, const Entry &entry, const QString &from, int destination, const QString &to)
    {
        // Not followed, not waited on: the entry may have changed since it was listed.
        const Descriptor input(::openat(folder, entry.encodedName.constData(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!input.isValid())
            return makeErrorInfo(tr("Cannot copy %1: %2.").arg(from, errnoText(errno)));
        struct stat info {};
        if (::fstat(input.get(), &info) != 0)
            return makeErrorInfo(tr("Cannot copy %1: %2.").arg(from, errnoText(errno)));
        if (!S_ISREG(info.st_mode))
            return makeErrorInfo(tr("Cannot copy %1: %2.").arg(from, specialKind(info.st_mode)));
        KvErrorInfo cleared = clearDestination(destination, entry.encodedName, to);
        if (cleared.isError())
            return cleared;
        // A new entry only: whatever took the name since is neither followed nor written.
        Descriptor output(::openat(destination, entry.encodedName.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!output.isValid())
            return makeErrorInfo(tr("Cannot copy %1 to %2: %3.").arg(from, to, errnoText(errno)));
        int error = copyBytes(input.get(), output.get());
        if (error == 0 && ::fchmod(output.get(), info.st_mode & 0777) != 0)
            error = errno;
        const int closeError = output.close();
        if (error == 0)
            error = closeError;
        if (error != 0) {
            ::unlinkat(destination, entry.encodedName.constData(), 0);
            return makeErrorInfo(tr("Cannot copy %1 to %2: %3.").arg(from, to, errnoText(error)));
        }
        return KvErrorInfo::success();
    }

    /// 0, or the error number; a write that takes fewer bytes than given goes on with the rest,
    /// one that takes none fails.
    static int copyBytes(int input, int output)
    {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t got = ::read(input, buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (got == 0)
                return 0;
            ssize_t done = 0;
            while (done < got) {
                const ssize_t written = ::write(output, buffer.data() + done, size_t(got - done));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    return written < 0 ? errno : ENOSPC;
                done += written;
            }
        }
    }

    KvErrorInfo copyLink(int folder, const Entry &entry, const QString &from, const QByteArray &fromBytes,
                         const QByteArray &relative, int destination, const QString &to)
    {
        const KvErrorInfo refused = makeErrorInfo(
            tr("Cannot copy the link %1: only a relative link to a file or folder inside %2 is copied.")
                .arg(from, QFile::decodeName(m_sourceRoot)));
        QByteArray text(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlinkat(folder, entry.encodedName.constData(), text.data(), size_t(text.size()));
        if (length <= 0 || length >= text.size())
            return refused;
        text.truncate(length);
        if (text.startsWith('/'))
            return refused;
        // Its text alone keeps it inside, so the copy names the same entry inside the copy...
        if (climbsOut(relative.isEmpty() ? text : relative + '/' + text))
            return refused;
        // ...and what it leads to in the source, every link on the way resolved, is inside too.
        const QByteArray real = realPath(fromBytes);
        struct stat info {};
        if (real.isEmpty() || !isSameOrBelow(real, m_sourceRoot) || ::stat(real.constData(), &info) != 0
            || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
            return refused;
        KvErrorInfo cleared = clearDestination(destination, entry.encodedName, to);
        if (cleared.isError())
            return cleared;
        if (::symlinkat(text.constData(), destination, entry.encodedName.constData()) != 0)
            return makeErrorInfo(tr("Cannot copy the link %1 to %2: %3.").arg(from, to, errnoText(errno)));
        return KvErrorInfo::success();
    }

    KvExistingEntry m_existing;
    QByteArray m_sourceRoot;
};

void noteFailure(KvErrorInfo &first, const QString &path, int error)
{
    if (first.isSuccess())
        first = makeErrorInfo(tr("Cannot remove %1: %2.").arg(path, errnoText(error)));
}

void removeInside(int folder, const QString &path, KvErrorInfo &first);

/// Removes the entry of the open folder, a folder with everything in it, noting the first
/// failure; a link, or a folder turned into a link meanwhile, goes itself and is never entered.
void removeEntry(int folder, const QByteArray &name, const QString &path, bool isFolder, KvErrorInfo &first)
{
    if (isFolder) {
        const Descriptor inner(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.isValid()) {
            removeInside(inner.get(), path, first);
        } else if (errno == ELOOP || errno == ENOTDIR) {
            isFolder = false;
        } else {
            if (errno != ENOENT)
                noteFailure(first, path, errno);
            return;
        }
    }
    if (::unlinkat(folder, name.constData(), isFolder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
        noteFailure(first, path, errno);
}

/// Removes what is in the open folder, noting the first failure.
void removeInside(int folder, const QString &path, KvErrorInfo &first)
{
    std::vector<Entry> entries;
    if (const int error = listFolder(folder, entries))
        noteFailure(first, path, error);
    for (const Entry &entry : entries)
        removeEntry(folder, entry.encodedName, joined(path, entry.name), S_ISDIR(entry.info.st_mode), first);
}

/// The absolute form of the path with "." and ".." taken as written and no "/" at the end, so that
/// "l/" and "l/." name l itself.
QString cleanAbsolutePath(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

} // namespace

KvErrorInfo copyFolderTree(const QString &source, const QString &destination, KvExistingEntry existing)
{
    const QByteArray sourceBytes = QFile::encodeName(QDir::cleanPath(source));
    const Descriptor root(::open(sourceBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.isValid())
        return makeErrorInfo(tr("Cannot copy %1: %2.").arg(source, errnoText(errno)));
    const QByteArray real = realPath(sourceBytes);
    if (real.isEmpty())
        return makeErrorInfo(tr("Cannot copy %1: %2.").arg(source, errnoText(errno)));
    if (destination.isEmpty())
        return makeErrorInfo(tr("Cannot copy %1: no folder to copy to.").arg(source));
    // The folders above the destination are the caller's; the destination itself must not be a link.
    const QString target = cleanAbsolutePath(destination);
    const QFileInfo targetInfo(target);
    const QString parent = targetInfo.absolutePath();
    if (!QDir().mkpath(parent))
        return makeErrorInfo(tr("Cannot make the folder %1.").arg(parent));
    const Descriptor parentFolder(::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFolder.isValid())
        return makeErrorInfo(tr("Cannot copy to %1: %2.").arg(parent, errnoText(errno)));
    const QString shownDestination = QDir::cleanPath(destination);
    Descriptor top;
    if (targetInfo.fileName().isEmpty()) {
        top.reset(::fcntl(parentFolder.get(), F_DUPFD_CLOEXEC, 0));
    } else {
        KvErrorInfo made = TreeCopy::makeFolder(parentFolder.get(), QFile::encodeName(targetInfo.fileName()),
                                                shownDestination, top);
        if (made.isError())
            return made;
    }
    if (!top.isValid())
        return makeErrorInfo(tr("Cannot copy to %1: %2.").arg(shownDestination, errnoText(errno)));
    TreeCopy copy(existing, real);
    return copy.copyFolder(root.get(), sourceBytes, QDir::cleanPath(source), QByteArray(), top.get(),
                           shownDestination);
}

KvErrorInfo removeFolderTree(const QString &path)
{
    if (path.isEmpty())
        return KvErrorInfo::success();
    const QString shown = QDir::cleanPath(path);
    const QFileInfo target(cleanAbsolutePath(path));
    if (target.fileName().isEmpty())
        return makeErrorInfo(tr("Cannot remove %1: it is the root folder.").arg(shown));
    // The folders above are the caller's; the entry itself is looked at, never followed.
    const Descriptor parent(
        ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid())
        return errno == ENOENT ? KvErrorInfo::success()
                               : makeErrorInfo(tr("Cannot remove %1: %2.").arg(shown, errnoText(errno)));
    const QByteArray name = QFile::encodeName(target.fileName());
    struct stat info {};
    if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? KvErrorInfo::success()
                               : makeErrorInfo(tr("Cannot remove %1: %2.").arg(shown, errnoText(errno)));
    KvErrorInfo first = KvErrorInfo::success();
    removeEntry(parent.get(), name, shown, S_ISDIR(info.st_mode), first);
    return first;
}

bool pathResolvesInside(const QString &path, const QString &folder)
{
    const QString base = realPath(folder);
    if (base.isEmpty() || path.isEmpty())
        return false;
    // The longest part of the path that exists is resolved; the rest is taken as written.
    // Not cleaned first: ".." after a link leads where the link leads, not back where it was.
    const QString absolute = path.startsWith(QLatin1Char('/')) ? path : joined(QDir::currentPath(), path);
    QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList rest;
    while (!parts.isEmpty()) {
        const QString existing = QLatin1Char('/') + parts.join(QLatin1Char('/'));
        struct stat info {};
        if (::lstat(QFile::encodeName(existing).constData(), &info) == 0)
            break;
        rest.prepend(parts.takeLast());
    }
    QString resolved = realPath(QLatin1Char('/') + parts.join(QLatin1Char('/')));
    if (resolved.isEmpty())
        return false;
    for (const QString &part : std::as_const(rest)) {
        if (part == QLatin1String(".."))
            return false;
        if (part != QLatin1String("."))
            resolved = joined(resolved, part);
    }
    return isSameOrBelow(resolved, base);
}

} // namespace velden::config_toolkit
