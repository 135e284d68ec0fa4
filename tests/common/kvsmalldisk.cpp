/*
 * Mounts a 1 MiB tmpfs on a folder for the object's lifetime. The constructor records whether the
 * mount succeeded instead of failing.
 */
#include "tests/common/kvsmalldisk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sys/mount.h>

namespace kvtest {

KvSmallDisk::KvSmallDisk(const QString &mountPoint) : m_mountPoint(mountPoint)
{
    m_mounted = QDir().mkpath(mountPoint)
                && ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m") == 0;
}

KvSmallDisk::~KvSmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
}

bool KvSmallDisk::fillToLastBlock() const
{
    QFile fill(m_mountPoint + QStringLiteral("/filler"));
    if (!fill.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'x');
    // Writes 4 KiB blocks until a write comes up short or a flush fails; true means only that the
    // file opened.
    while (fill.write(block) == block.size() && fill.flush()) {
    }
    return true;
}

} // namespace kvtest
