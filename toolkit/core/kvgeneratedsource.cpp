#include "toolkit/core/kvgeneratedsource.h"

#include "toolkit/core/kvcheckedwriter_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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
    if (!checkedwriter::isPlainFileName(fileName))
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

    // A link at the target is replaced by the new file, never written through.
    return checkedwriter::writeInFolder(folder.fd, fileName, targetPath, bytes, checkedwriter::LinkAtTarget::Replace);
}

} // namespace velden::config_toolkit
