/*
 * Opens a file from outside the program with POSIX calls, checks it, then either reads it whole or
 * hands it out as a QFile. The constructor opens without blocking and uses fstat on that same
 * descriptor to check that it is a regular file within the bound. It keeps the descriptor, and on
 * any failure it records a status and a reason and closes it. readAll reads straight from the
 * descriptor unless device() has already passed the descriptor to the QFile, in which case it
 * reads through that. After construction, refuse is the only path that changes status and reason.
 */
#include "toolkit/core/kvinputfile.h"

#include <QCoreApplication>
#include <QLocale>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velden::config_toolkit {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KvInputFile", text);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString boundText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
}

} // namespace

KvInputFile::KvInputFile(const QString &path, qint64 maxBytes) : m_path(path), m_maxBytes(maxBytes), m_file(path)
{
    // A name with a NUL byte names no file (it would be cut short at it).
    if (path.isEmpty() || path.contains(QChar(0))) {
        // Reported as Missing with the text of ENOENT, like a path that names nothing.
        m_status = Status::Missing;
        refuse(errnoText(ENOENT));
        return;
    }
    const QByteArray name = QFile::encodeName(path);
    // Without waiting: opening a FIFO for reading would block until a writer came.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // A missing file, or a missing folder along the path, counts as Missing; anything else,
        // such as EACCES or ELOOP, counts as Refused.
        m_status = error == ENOENT || error == ENOTDIR ? Status::Missing : Status::Refused;
        refuse(errnoText(error));
        return;
    }
    struct stat info {};
    // The checks are made on the opened descriptor, not the path, so they apply to the file
    // actually opened even if the path is changed afterwards.
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        // m_status still holds its Refused default here, and refuse leaves it so.
        refuse(errnoText(error));
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        refuse(tr("it is a folder, not a file"));
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        refuse(tr("it is no regular file (a pipe, device or socket)"));
        return;
    }
    // A file of exactly the bound is accepted; one byte more is refused unread.
    if (qint64(info.st_size) > m_maxBytes) {
        ::close(fd);
        refuse(tr("it holds %1 bytes, more than the %2 allowed for this kind of file")
                   .arg(QString::number(qint64(info.st_size)), boundText(m_maxBytes)));
        return;
    }
    m_fd = fd;
    m_size = qint64(info.st_size);
    m_status = Status::Open;
}

KvInputFile::~KvInputFile()
{
    closeDescriptor();
}

void KvInputFile::closeDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QFile &KvInputFile::device()
{
    if (m_fd >= 0) {
        // Cleared before the handover, so that only the QFile owns the descriptor and
        // closeDescriptor never closes it a second time.
        const int fd = m_fd;
        m_fd = -1;
        if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            refuse(m_file.errorString());
        }
    }
    // A second call finds m_fd at -1 and returns the same QFile unchanged.
    return m_file;
}

QString KvInputFile::errorString() const
{
    return isOpen() ? QString() : tr("Cannot read %1: %2.").arg(m_path, m_reason);
}

KvErrorInfo KvInputFile::error() const
{
    return isOpen() ? KvErrorInfo::success() : makeErrorInfo(errorString());
}

void KvInputFile::refuse(const QString &reason)
{
    // A Missing status stays Missing; only an Open file drops to Refused.
    if (m_status == Status::Open)
        m_status = Status::Refused;
    m_reason = reason;
}

KvResultOrError<QByteArray> KvInputFile::readAll()
{
    if (!isOpen())
        return error();
    // Straight from the descriptor unless the file was handed out as a device.
    const bool direct = m_fd >= 0;
    QString failure;
    // Returns the count read, 0 at end of file, or -1 with the failure text set.
    const auto readSome = [&](char *data, qsizetype room) -> qint64 {
        if (!direct) {
            const qint64 count = m_file.read(data, room);
            if (count < 0)
                failure = m_file.errorString();
            return count;
        }
        for (;;) {
            const ssize_t count = ::read(m_fd, data, std::size_t(room));
            // A call interrupted by a signal is retried; any count or any other error ends the
            // attempt.
            if (count >= 0 || errno != EINTR) {
                if (count < 0)
                    failure = errnoText(errno);
                return qint64(count);
            }
        }
    };
    // Closes whichever handle is in use, so a failed read leaves nothing open and isOpen false.
    const auto fail = [&](const QString &reason) {
        refuse(reason);
        if (direct)
            closeDescriptor();
        else
            m_file.close();
        return error();
    };
    // Room for the size found at the open and one byte more, which tells a file that grew; the
    // room grows only while the bound allows.
    const qint64 limit = m_maxBytes + 1;
    // Through the device, only what lies after the current position is expected.
    const qint64 left = direct ? m_size : m_file.size() - m_file.pos();
    // Example with a bound of 1000: a 100-byte file gets a buffer of 101, and reading ends with
    // done 100. If the file has grown to 2000, the buffer fills at 101 and grows to min(1001,
    // 101*2+4096) = 1001, fills again and stops at the limit, and the check below fails it.
    QByteArray bytes(qsizetype(qMin(limit, left + 1)), Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done >= limit)
                break;
            bytes.resize(qsizetype(qMin(limit, qint64(bytes.size()) * 2 + 4096)));
        }
        const qint64 count = readSome(bytes.data() + done, bytes.size() - done);
        if (count < 0)
            return fail(failure);
        if (count == 0)
            break;
        done += qsizetype(count);
    }
    // done can pass the bound only by the one spare byte.
    if (done > m_maxBytes)
        return fail(tr("it grew past the %1 allowed for this kind of file").arg(boundText(m_maxBytes)));
    // Drops the unused room, including the spare byte when the file did not grow or has shrunk.
    bytes.truncate(done);
    return KvResultOrError<QByteArray>(std::move(bytes));
}

QString KvInputFile::realPath() const
{
    if (!isOpen())
        return QString();
    char link[32];
    // The /proc/self/fd link of whichever handle holds the descriptor gives the path the kernel
    // resolved.
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", m_fd >= 0 ? m_fd : m_file.handle());
    // On the stack: a file of a long listing asks this once each.
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target);
    // readlink does not end the text with a NUL; a failure, or a result that fills the whole
    // buffer and may be cut short, gives an empty path.
    if (length <= 0 || std::size_t(length) >= sizeof target)
        return QString();
    return QFile::decodeName(QByteArray::fromRawData(target, qsizetype(length)));
}

KvResultOrError<QByteArray> readInputFile(const QString &path, qint64 maxBytes)
{
    // The descriptor is closed when the file goes out of scope at the return.
    KvInputFile file(path, maxBytes);
    return file.readAll();
}

} // namespace velden::config_toolkit
