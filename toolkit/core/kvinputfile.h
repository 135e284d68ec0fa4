#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace velden::config_toolkit {

/// The most bytes read from one file of each kind that comes from outside the program: from a
/// library, a tools folder, a settings folder, a design folder or the command line. Each lies far
/// above the largest real file of its kind, and a larger file is refused before it is read.
namespace kvinputbound {
constexpr qint64 kMiB = 1024 * 1024;
/// "settings.json": a few dozen settings.
constexpr qint64 kSettings = 16 * kMiB;
/// "props.json", registry files and tool descriptions: a few hundred entries at most.
constexpr qint64 kProperties = 16 * kMiB;
/// Response files: a few lines of arguments.
constexpr qint64 kResponseFile = 16 * kMiB;
/// Small description files: "version.xml", "devicesupport.xml", a part's "info.xml", product
/// links and view "presentation" files (a few lines each).
constexpr qint64 kDescription = 4 * kMiB;
/// Device-database data files and views, plain or packed, and memory-export results and their
/// caches (the same memories format): a real one holds some megabytes. The unpacked content of a
/// packed file has its own cap.
constexpr qint64 kDataFile = 128 * kMiB;
/// Design files, read by the client (their root element only) and by the stand-in.
constexpr qint64 kDesign = 64 * kMiB;
} // namespace kvinputbound

/// A file from outside the program opened for reading under the rules every reader of such files
/// follows: opened without waiting (a FIFO or a device never blocks the open), its links followed,
/// and taken only when what it finally names is a regular file of at most the bound of its kind.
/// Anything else is refused at once with a message naming the file and the reason.
class KvInputFile
{
public:
    /// Open, refused, or missing (nothing at the path, or a link that leads nowhere).
    enum class Status { Open, Missing, Refused };

    KvInputFile(const QString &path, qint64 maxBytes);
    ~KvInputFile();
    KvInputFile(const KvInputFile &) = delete;
    KvInputFile &operator=(const KvInputFile &) = delete;

    Status status() const { return m_status; }
    bool isOpen() const { return m_status == Status::Open; }
    const QString &path() const { return m_path; }
    /// Why the file is not open ("No such file or directory", "it is a folder, not a file", ...),
    /// for readers whose messages have a form of their own; empty when open.
    const QString &reason() const { return m_reason; }
    /// "Cannot read <path>: <reason>." when not open; empty when open.
    QString errorString() const;
    KvErrorInfo error() const;

    /// The open file, at its start; its file name is path().
    QFile &device();
    /// The whole file; never more than the bound, also when the file grew since it was opened.
    KvResultOrError<QByteArray> readAll();
    /// The real path of the opened file, its links resolved; empty when not open.
    QString realPath() const;

private:
    /// A file opened on a descriptor keeps no name of its own: this one answers the path.
    class NamedFile : public QFile
    {
    public:
        explicit NamedFile(const QString &name) : m_name(name) {}
        QString fileName() const override { return m_name; }

    private:
        QString m_name;
    };

    void refuse(const QString &reason);
    void closeDescriptor();

    QString m_path;
    qint64 m_maxBytes;
    /// The descriptor opened and checked; the QFile takes it over only when device() is asked
    /// for, so that a whole read costs no more system calls than the check and the reads.
    int m_fd = -1;
    qint64 m_size = 0;
    NamedFile m_file;
    Status m_status = Status::Refused;
    QString m_reason;
};

/// Reads the whole file from outside under the rules of KvInputFile.
KvResultOrError<QByteArray> readInputFile(const QString &path, qint64 maxBytes);

} // namespace velden::config_toolkit
