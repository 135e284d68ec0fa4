#pragma once

#include "query/api/queryapierrorlist.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace querytest {

/// The permission bits of the entry; -1 when it cannot be read.
inline int fileMode(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

/// Whether a folder made read-only refuses writes here (not for root).
inline bool readOnlyFolderRefusesWrites(const QString &folder)
{
    ::chmod(QFile::encodeName(folder).constData(), 0500);
    const bool refuses = ::access(QFile::encodeName(folder).constData(), W_OK) != 0;
    return refuses;
}

/// The what() text of the std::runtime_error the call throws; "<nothing thrown>" when none.
inline std::string thrownText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "<nothing thrown>";
}

/// "<severity>:<message>" of every entry, in order.
inline QStringList entries(const tessaly::zel::zelqueryapi::QueryAPIErrorList &errors)
{
    QStringList out;
    for (const auto &error : errors)
        out.append(QString::number(error.severity()) + QLatin1Char(':') + error.message());
    return out;
}

/// The message of every entry, in order.
inline QStringList messages(const tessaly::zel::zelqueryapi::QueryAPIErrorList &errors)
{
    QStringList out;
    for (const auto &error : errors)
        out.append(error.message());
    return out;
}

/// Takes away the process's right to write into the folder for the life of the object: the
/// folder becomes read-only, and root runs as another user meanwhile.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder) : m_folder(QFile::encodeName(folder))
    {
        ::chmod(m_folder.constData(), 0555);
        if (::geteuid() == 0)
            m_switched = ::seteuid(65534) == 0;
        m_active = ::faccessat(AT_FDCWD, m_folder.constData(), W_OK, AT_EACCESS) != 0;
    }
    ~ReadOnlyFolder()
    {
        if (m_switched)
            static_cast<void>(::seteuid(0));
        ::chmod(m_folder.constData(), 0700);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;
    bool isActive() const { return m_active; }

private:
    QByteArray m_folder;
    bool m_switched = false;
    bool m_active = false;
};

/// Limits the size of files this process writes, so that a write fails half-way (as on a
/// full disk) for any user; the old limit is back when the object goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    bool isActive() const { return m_active; }

private:
    rlimit m_old{};
    bool m_active = false;
};

} // namespace querytest

