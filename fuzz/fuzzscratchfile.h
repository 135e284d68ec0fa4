#pragma once

// A scratch folder for fuzz targets whose readers take a file path: each input is written to
// a file in it, replacing the previous one.

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kvfuzz {

/// The process's scratch folder, made on first use and kept until the process ends.
inline const QTemporaryDir &scratchFolder()
{
    static const QTemporaryDir *dir = new QTemporaryDir;
    return *dir;
}

/// Writes the bytes to the named file of the scratch folder (aborting when that fails) and
/// returns its path.
inline QString writeScratchFile(const QString &name, const std::uint8_t *data, std::size_t size)
{
    const QString path = scratchFolder().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

} // namespace kvfuzz
