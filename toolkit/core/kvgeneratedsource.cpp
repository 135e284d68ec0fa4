#include "toolkit/core/kvgeneratedsource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velden::config_toolkit {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KvGeneratedSource", text);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// Closes the descriptor when it goes.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

const QString &generatedSourceFolderName()
{
    static const QString name = QStringLiteral("GeneratedSource");
    return name;
}

KvErrorInfo writeGeneratedFile(const QString &baseFolder, const QString &fileName, const QByteArray &bytes)
{
    const QString folderPath = QDir(baseFolder).filePath(generatedSourceFolderName());
    const QString targetPath = QDir(folderPath).filePath(fileName);
    const auto failure = [](const QString &path, const QString &reason) {
        return makeErrorInfo(tr("Cannot write %1: %2.").arg(path, reason));
    };
    if (!isPlainFileName(fileName))
        return failure(targetPath, tr("the name is no plain file name"));

    Descriptor base;
    base.fd = ::open(QFile::encodeName(baseFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base.fd < 0)
        return failure(folderPath, errnoText(errno));

    // Made here, or else found: a link or a file in its place is never followed.
    const QByteArray folderName = QFile::encodeName(generatedSourceFolderName());
    const bool created = ::mkdirat(base.fd, folderName.constData(), 0755) == 0;
    if (!created && errno != EEXIST)
        return failure(folderPath, errnoText(errno));
    Descriptor folder;
    folder.fd = ::openat(base.fd, folderName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder.fd < 0) {
        const int error = errno;
        struct stat info {};
        if (::fstatat(base.fd, folderName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            return failure(folderPath, tr("it is a link, not a folder of the design"));
        if (error == ENOTDIR)
            return failure(folderPath, tr("it is no folder"));
        return failure(folderPath, errnoText(error));
    }
    // Whatever the process's umask, a new folder is open to read like the design's other folders.
    if (created)
        ::fchmod(folder.fd, 0755);

    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray temp;
    Descriptor out;
    for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
        QString name = QLatin1Char('.') + fileName + QStringLiteral(".tmp-");
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters)) - 1)]);
        temp = QFile::encodeName(name);
        out.fd = ::openat(folder.fd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (out.fd < 0 && errno != EEXIST)
            return failure(targetPath, errnoText(errno));
    }
    if (out.fd < 0)
        return failure(targetPath, errnoText(EEXIST));

    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && !error;) {
        const ssize_t n = ::write(out.fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = EIO;
    }
    if (!error && ::fsync(out.fd) != 0)
        error = errno;
    if (::close(out.fd) != 0 && !error)
        error = errno;
    out.fd = -1;
    if (!error
        && ::renameat(folder.fd, temp.constData(), folder.fd, QFile::encodeName(fileName).constData()) != 0)
        error = errno;
    if (error) {
        ::unlinkat(folder.fd, temp.constData(), 0);
        return failure(targetPath, errnoText(error));
    }
    return KvErrorInfo::success();
}

} // namespace velden::config_toolkit
