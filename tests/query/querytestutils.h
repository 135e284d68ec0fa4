#pragma once

#include <QFile>
#include <QString>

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

} // namespace querytest

