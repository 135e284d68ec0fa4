/*
 * Writes a file's bytes so they can land only inside an owner folder. The owner and the target's
 * parent are resolved, the parent is checked to lie inside the owner, and then the folders are
 * walked down by descriptor from the owner without following links, creating missing ones when
 * asked. The bytes go to a temporary file in the final folder, are synced and size-checked, and
 * are renamed over the target. On any failure the temporary file is removed and the target keeps
 * its old content. A process-wide test limit makes writes stop as if the disk were full.
 */
#include "toolkit/core/kvcheckedwriter.h"

#include "toolkit/core/kvcheckedwriter_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velden::config_toolkit {

namespace {

// -1 means no limit; only KvCheckedWriterShortWriteForTests changes it, and the atomic lets a test
// and a writer use it without a lock.
std::atomic<qint64> g_shortWriteLimit{-1};

QString tr(const char *text)
{
    return QCoreApplication::translate("KvCheckedWriter", text);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// Closes the descriptor when it goes.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Closes any held descriptor before taking the new one; the folder walk uses this to step down
    // one level at a time.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Hands the descriptor out without closing it, so the caller can close it itself and check the
    // result.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

/// Writes every byte or says why not; the test seam's limit acts like a full disk.
int writeAll(int fd, const QByteArray &bytes)
{
    const qint64 limit = g_shortWriteLimit.load();
    qsizetype done = 0;
    while (done < bytes.size()) {
        qsizetype chunk = bytes.size() - done;
        if (limit >= 0) {
            if (done >= limit)
                return ENOSPC;
            chunk = std::min<qsizetype>(chunk, qsizetype(limit - done));
        }
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(chunk));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            return errno;
        else if (n == 0)
            return EIO;
    }
    return 0;
}

// The slash prefix keeps sibling names out: with owner /a/b, the path /a/b/c is inside but /a/bc
// is not.
bool isInside(const QString &resolved, const QString &ownerResolved)
{
    if (resolved == ownerResolved)
        return true;
    const QString prefix = ownerResolved.endsWith(QLatin1Char('/')) ? ownerResolved : ownerResolved + QLatin1Char('/');
    return resolved.startsWith(prefix);
}

} // namespace

namespace checkedwriter {

KvErrorInfo writeFailure(const QString &path, const QString &reason)
{
    return makeErrorInfo(tr("Cannot write %1: %2.").arg(path, reason));
}

bool isPlainFileName(const QString &name)
{
    // Refuses names that would step to another folder or be cut short at a NUL in the system
    // calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

KvErrorInfo writeInFolder(int folderFd, const QString &fileName, const QString &targetPath, const QByteArray &bytes,
                          LinkAtTarget linkAtTarget, int permissions)
{
    if (!isPlainFileName(fileName))
        return writeFailure(targetPath, tr("the name is no plain file name"));
    const QByteArray name = QFile::encodeName(fileName);

    // What stands at the target decides before anything is written.
    mode_t keptMode = 0;
    bool keepMode = false;
    struct stat existing {};
    // AT_SYMLINK_NOFOLLOW examines a link itself. When links are allowed, the rename below
    // replaces the link entry and not the file it points to.
    if (::fstatat(folderFd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(existing.st_mode)) {
            if (linkAtTarget == LinkAtTarget::Refuse)
                return writeFailure(targetPath, tr("it is a link"));
        } else if (!S_ISREG(existing.st_mode)) {
            return writeFailure(targetPath, tr("it is no regular file"));
        } else {
            // AT_EACCESS checks with the effective IDs, the ones the rename and write act under.
            if (::faccessat(folderFd, name.constData(), W_OK, AT_EACCESS) != 0)
                return writeFailure(targetPath, tr("the file is not writable"));
            // Only the permission bits: never set-user-ID or set-group-ID on new bytes.
            keptMode = existing.st_mode & 0777;
            keepMode = true;
        }
    } else if (errno != ENOENT) {
        return writeFailure(targetPath, errnoText(errno));
    }

    // Explicit permissions win over the existing file's bits and are limited to the permission
    // bits.
    if (permissions >= 0) {
        keptMode = mode_t(permissions) & 0777;
        keepMode = true;
    }
    // Private until its bits are set, when it gets bits other than the umask's.
    const mode_t createMode = keepMode ? 0600 : 0666;
    // A short name of its own, so that any name the target may have leaves room for it.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray temp;
    Descriptor out;
    // O_EXCL with O_NOFOLLOW only ever opens a file this call created. A name collision draws a
    // new name, up to 100 times, and any other error stops at once.
    for (int attempt = 0; attempt < 100 && !out.isValid(); ++attempt) {
        temp = ".kv-tmp-";
        for (int i = 0; i < 12; ++i)
            temp += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters)) - 1)];
        out.reset(::openat(folderFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode));
        if (!out.isValid() && errno != EEXIST)
            return writeFailure(targetPath, errnoText(errno));
    }
    if (!out.isValid())
        return writeFailure(targetPath, errnoText(EEXIST));

    int error = 0;
    // fchmod sets the exact bits regardless of the umask, before any byte is written.
    if (keepMode && ::fchmod(out.get(), keptMode) != 0)
        error = errno;
    if (!error)
        error = writeAll(out.get(), bytes);
    if (!error && ::fsync(out.get()) != 0)
        error = errno;
    // What the disk holds must be every byte, whatever the writes said.
    struct stat written {};
    if (!error && ::fstat(out.get(), &written) != 0)
        error = errno;
    if (!error && written.st_size != bytes.size())
        error = ENOSPC;
    // The close result counts as well, since a write error may first show up there.
    if (::close(out.release()) != 0 && !error)
        error = errno;
    // Until this rename the target is untouched; the rename swaps the new content in as a whole.
    if (!error && ::renameat(folderFd, temp.constData(), folderFd, name.constData()) != 0)
        error = errno;
    if (error) {
        ::unlinkat(folderFd, temp.constData(), 0);
        return writeFailure(targetPath, errnoText(error));
    }
    // The new name reaches the disk too; a folder that cannot be synced loses nothing written.
    ::fsync(folderFd);
    return KvErrorInfo::success();
}

} // namespace checkedwriter

KvErrorInfo writeCheckedFile(const QString &ownerFolder, const QString &path, const QByteArray &bytes)
{
    return writeCheckedFile(ownerFolder, path, bytes, KvCheckedWriteOptions());
}

KvErrorInfo writeCheckedFile(const QString &ownerFolder, const QString &path, const QByteArray &bytes,
                             const KvCheckedWriteOptions &options)
{
    using checkedwriter::writeFailure;
    // Both checks run before any path is looked at, so an empty argument never reaches the file
    // system.
    if (path.isEmpty())
        return writeFailure(path, tr("no file name"));
    if (ownerFolder.isEmpty())
        return writeFailure(path, tr("no folder owns it"));

    // Split without cleaning, so that "link/.." means what the system makes of it.
    const QString absolute = QDir::isRelativePath(path) ? QDir::currentPath() + QLatin1Char('/') + path : path;
    // Example: "/out/gen/a.h" has its last slash at 8, giving file "a.h" and parent "/out/gen";
    // for "/a.h" the slash is at 0 and the parent is "/".
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    const QString fileName = absolute.mid(slash + 1);
    const QString parent = slash == 0 ? QStringLiteral("/") : absolute.left(slash);
    if (!checkedwriter::isPlainFileName(fileName))
        return writeFailure(path, tr("the name is no plain file name"));

    const QFileInfo ownerInfo(ownerFolder);
    // Empty when the owner does not exist; a path that exists but is no folder is refused by
    // isDir.
    const QString ownerResolved = ownerInfo.canonicalFilePath();
    if (ownerResolved.isEmpty() || !ownerInfo.isDir())
        return writeFailure(path, tr("the folder %1 does not exist").arg(ownerFolder));

    // The parent with links resolved; with createParents, its missing tail is made below.
    QString resolved = QFileInfo(parent).canonicalFilePath();
    // Without createParents a missing parent fails at once. Otherwise the walk climbs to the
    // nearest existing folder and rebuilds the path from its canonical form. Example with /own
    // existing: "/own/new/sub" collects new and sub and ends as "/own/new/sub".
    if (resolved.isEmpty()) {
        if (!options.createParents)
            return writeFailure(path, tr("the folder %1 does not exist").arg(parent));
        QStringList missing;
        QString existing = parent;
        while (resolved.isEmpty()) {
            const qsizetype cut = existing.lastIndexOf(QLatin1Char('/'));
            if (cut < 0)
                return writeFailure(path, tr("the folder %1 does not exist").arg(parent));
            const QString part = existing.mid(cut + 1);
            // A ".." in the missing part has no folder to resolve against, so it is refused rather
            // than guessed.
            if (part == QLatin1String(".."))
                return writeFailure(path, tr("the folder %1 does not exist").arg(parent));
            if (!part.isEmpty() && part != QLatin1String("."))
                missing.prepend(part);
            existing = cut == 0 ? QStringLiteral("/") : existing.left(cut);
            resolved = QFileInfo(existing).canonicalFilePath();
        }
        for (const QString &part : std::as_const(missing))
            resolved += (resolved.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + part;
    }
    // Checked before anything is created, so a path leading outside the owner makes no folders.
    if (!isInside(resolved, ownerResolved))
        return writeFailure(path, tr("it lies outside %1").arg(ownerFolder));

    // Walk down from the owner without following any link, so a folder swapped for a link on
    // the way is refused too.
    Descriptor folder(::open(QFile::encodeName(ownerResolved).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return writeFailure(path, errnoText(errno));
    // The folders below the owner, such as [new, sub] for owner /own and resolved /own/new/sub;
    // each is opened with O_NOFOLLOW.
    const QStringList parts = resolved.mid(ownerResolved.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QByteArray name = QFile::encodeName(part);
        int fd = ::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && options.createParents) {
            // EEXIST is accepted, since another writer may have made the folder in between; it is
            // then opened without following links like any other.
            if (::mkdirat(folder.get(), name.constData(), 0777) != 0 && errno != EEXIST)
                return writeFailure(path, errnoText(errno));
            fd = ::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            const int error = errno;
            struct stat info {};
            // O_NOFOLLOW on a link gives ELOOP, and the fstatat catches a link reported with
            // another error.
            if (error == ELOOP
                || (::fstatat(folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)))
                return writeFailure(path, tr("the folder %1 is a link").arg(part));
            if (error == ENOTDIR)
                return writeFailure(path, tr("%1 is no folder").arg(part));
            return writeFailure(path, errnoText(error));
        }
        folder.reset(fd);
    }
    // A link standing at the target is always refused on this path.
    return checkedwriter::writeInFolder(folder.get(), fileName, path, bytes, checkedwriter::LinkAtTarget::Refuse,
                                       options.permissions);
}

// Stores the new limit and keeps the old one, which the destructor restores, so nested seams
// unwind in order.
KvCheckedWriterShortWriteForTests::KvCheckedWriterShortWriteForTests(qint64 limit)
    : m_previous(g_shortWriteLimit.exchange(limit))
{
}

KvCheckedWriterShortWriteForTests::~KvCheckedWriterShortWriteForTests()
{
    g_shortWriteLimit.store(m_previous);
}

} // namespace velden::config_toolkit
