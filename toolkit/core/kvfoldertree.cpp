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
    QString name;
    QByteArray encodedName;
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
        const int order = a.name.compare(b.name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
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
QString realPath(const QString &path)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return QString();
    return QFile::decodeName(resolved);
}

bool isSameOrBelow(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

/// Copies one tree; the source is walked through open folders, so that no entry is looked up
/// through a link.
class TreeCopy
{
public:
    TreeCopy(KvExistingEntry existing, QString sourceRoot)
        : m_existing(existing), m_sourceRoot(std::move(sourceRoot))
    {
    }

    /// Copies what is in the open source folder (at relative inside the root) into the
    /// destination folder, which must be a real folder or missing.
    KvErrorInfo copyFolder(int source, const QString &sourcePath, const QString &relative,
                           const QString &destination)
    {
        KvErrorInfo made = makeFolder(destination);
        if (made.isError())
            return made;
        std::vector<Entry> entries;
        if (const int error = listFolder(source, entries))
            return makeErrorInfo(tr("Cannot copy %1: %2.").arg(sourcePath, errnoText(error)));
        // Folders first, then the rest; each part in name order.
        std::stable_partition(entries.begin(), entries.end(),
                              [](const Entry &entry) { return S_ISDIR(entry.info.st_mode); });
        for (const Entry &entry : entries) {
            const QString from = joined(sourcePath, entry.name);
            const QString to = joined(destination, entry.name);
            const QString inside = relative.isEmpty() ? entry.name : relative + QLatin1Char('/') + entry.name;
            KvErrorInfo result;
            if (S_ISDIR(entry.info.st_mode)) {
                const Descriptor folder(
                    ::openat(source, entry.encodedName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!folder.isValid())
                    return makeErrorInfo(tr("Cannot copy %1: %2.").arg(from, errnoText(errno)));
                result = copyFolder(folder.get(), from, inside, to);
            } else if (S_ISREG(entry.info.st_mode)) {
                result = copyFile(source, entry, from, to);
            } else if (S_ISLNK(entry.info.st_mode)) {
                result = copyLink(source, entry, from, relative, to);
            } else {
                result = makeErrorInfo(tr("Cannot copy %1: %2.").arg(from, specialKind(entry.info.st_mode)));
            }
            if (result.isError())
                return result;
        }
        return KvErrorInfo::success();
    }

private:
    /// A missing folder is made; a link or anything else but a folder is refused.
    KvErrorInfo makeFolder(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        struct stat info {};
        if (::lstat(name.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                return KvErrorInfo::success();
            if (S_ISLNK(info.st_mode))
                return makeErrorInfo(tr("Cannot copy to %1: it is a link.").arg(path));
            return makeErrorInfo(tr("Cannot copy to %1: it is not a folder.").arg(path));
        }
        if (errno != ENOENT || ::mkdir(name.constData(), 0777) != 0)
            return makeErrorInfo(tr("Cannot make the folder %1: %2.").arg(path, errnoText(errno)));
        return KvErrorInfo::success();
    }

    /// Makes room for a new file or link at the path under the rule for existing entries.
    KvErrorInfo clearDestination(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0)
            return errno == ENOENT ? KvErrorInfo::success()
                                   : makeErrorInfo(tr("Cannot copy to %1: %2.").arg(path, errnoText(errno)));
        if (S_ISDIR(info.st_mode))
            return makeErrorInfo(tr("Cannot copy to %1: it is a folder.").arg(path));
        if (m_existing == KvExistingEntry::Fail)
            return makeErrorInfo(tr("Cannot copy to %1: it already exists.").arg(path));
        // A link there goes itself; what it names is never written.
        if (::unlink(name.constData()) != 0)
            return makeErrorInfo(tr("Cannot replace %1: %2.").arg(path, errnoText(errno)));
        return KvErrorInfo::success();
    }

    KvErrorInfo copyFile(int folder, const Entry &entry, const QString &from, const QString &to)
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
        KvErrorInfo cleared = clearDestination(to);
        if (cleared.isError())
            return cleared;
        const QByteArray target = QFile::encodeName(to);
        Descriptor output(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!output.isValid())
            return makeErrorInfo(tr("Cannot copy %1 to %2: %3.").arg(from, to, errnoText(errno)));
        int error = copyBytes(input.get(), output.get());
        if (error == 0 && ::fchmod(output.get(), info.st_mode & 0777) != 0)
            error = errno;
        const int closeError = output.close();
        if (error == 0)
            error = closeError;
        if (error != 0) {
            ::unlink(target.constData());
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

    KvErrorInfo copyLink(int folder, const Entry &entry, const QString &from, const QString &relative,
                         const QString &to)
    {
        const KvErrorInfo refused = makeErrorInfo(
            tr("Cannot copy the link %1: only a relative link to a file or folder inside %2 is copied.")
                .arg(from, m_sourceRoot));
        QByteArray text(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlinkat(folder, entry.encodedName.constData(), text.data(), size_t(text.size()));
        if (length <= 0 || length >= text.size())
            return refused;
        text.truncate(length);
        const QString linkText = QFile::decodeName(text);
        if (linkText.startsWith(QLatin1Char('/')))
            return refused;
        // Its text alone keeps it inside, so the copy names the same entry inside the copy...
        const QString spelled =
            QDir::cleanPath(relative.isEmpty() ? linkText : relative + QLatin1Char('/') + linkText);
        if (spelled == QLatin1String("..") || spelled.startsWith(QLatin1String("../")))
            return refused;
        // ...and what it leads to in the source, every link on the way resolved, is inside too.
        const QString real = realPath(from);
        struct stat info {};
        if (real.isEmpty() || !isSameOrBelow(real, m_sourceRoot)
            || ::stat(QFile::encodeName(real).constData(), &info) != 0
            || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
            return refused;
        KvErrorInfo cleared = clearDestination(to);
        if (cleared.isError())
            return cleared;
        if (::symlink(text.constData(), QFile::encodeName(to).constData()) != 0)
            return makeErrorInfo(tr("Cannot copy the link %1 to %2: %3.").arg(from, to, errnoText(errno)));
        return KvErrorInfo::success();
    }

    KvExistingEntry m_existing;
    QString m_sourceRoot;
};

/// Removes what is in the open folder, noting the first failure; links are removed, never
/// entered.
void removeInside(int folder, const QString &path, KvErrorInfo &first)
{
    const auto note = [&first](const QString &entry, int error) {
        if (first.isSuccess())
            first = makeErrorInfo(tr("Cannot remove %1: %2.").arg(entry, errnoText(error)));
    };
    std::vector<Entry> entries;
    if (const int error = listFolder(folder, entries))
        note(path, error);
    for (const Entry &entry : entries) {
        const QString entryPath = joined(path, entry.name);
        const char *name = entry.encodedName.constData();
        if (S_ISDIR(entry.info.st_mode)) {
            const Descriptor inner(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.isValid()) {
                removeInside(inner.get(), entryPath, first);
            } else if (errno == ELOOP || errno == ENOTDIR) {
                // Turned into something else since it was listed: that goes itself.
                if (::unlinkat(folder, name, 0) != 0 && errno != ENOENT)
                    note(entryPath, errno);
                continue;
            } else {
                note(entryPath, errno);
                continue;
            }
            if (::unlinkat(folder, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
                note(entryPath, errno);
            continue;
        }
        if (::unlinkat(folder, name, 0) != 0 && errno != ENOENT)
            note(entryPath, errno);
    }
}

} // namespace

KvErrorInfo copyFolderTree(const QString &source, const QString &destination, KvExistingEntry existing)
{
    const Descriptor root(::open(QFile::encodeName(source).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.isValid())
        return makeErrorInfo(tr("Cannot copy %1: %2.").arg(source, errnoText(errno)));
    const QString real = realPath(source);
    if (real.isEmpty())
        return makeErrorInfo(tr("Cannot copy %1: %2.").arg(source, errnoText(errno)));
    // The folders above the destination are the caller's; the destination itself must not be a link.
    const QString parent = QFileInfo(QDir::cleanPath(QDir(destination).absolutePath())).absolutePath();
    if (!QDir().mkpath(parent))
        return makeErrorInfo(tr("Cannot make the folder %1.").arg(parent));
    TreeCopy copy(existing, real);
    return copy.copyFolder(root.get(), QDir::cleanPath(source), QString(), QDir::cleanPath(destination));
}

KvErrorInfo removeFolderTree(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (path.isEmpty() || ::lstat(name.constData(), &info) != 0) {
        if (path.isEmpty() || errno == ENOENT)
            return KvErrorInfo::success();
        return makeErrorInfo(tr("Cannot remove %1: %2.").arg(path, errnoText(errno)));
    }
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(name.constData()) != 0 && errno != ENOENT)
            return makeErrorInfo(tr("Cannot remove %1: %2.").arg(path, errnoText(errno)));
        return KvErrorInfo::success();
    }
    KvErrorInfo first = KvErrorInfo::success();
    {
        const Descriptor folder(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.isValid())
            return makeErrorInfo(tr("Cannot remove %1: %2.").arg(path, errnoText(errno)));
        removeInside(folder.get(), path, first);
    }
    if (::rmdir(name.constData()) != 0 && errno != ENOENT && first.isSuccess())
        first = makeErrorInfo(tr("Cannot remove %1: %2.").arg(path, errnoText(errno)));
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
