#pragma once

// A real full disk for the writers' tests: a 1 MiB tmpfs mounted on a folder of the test's own.

#include <QString>

namespace kvtest {

class KvSmallDisk
{
public:
    /// Mounts the tmpfs on the folder (made as needed); isMounted() tells whether the machine let it.
    explicit KvSmallDisk(const QString &mountPoint);
    KvSmallDisk(const KvSmallDisk &) = delete;
    KvSmallDisk &operator=(const KvSmallDisk &) = delete;
    ~KvSmallDisk();

    bool isMounted() const { return m_mounted; }
    /// Writes the file "filler" until the disk has no block left.
    bool fillToLastBlock() const;

private:
    QString m_mountPoint;
    bool m_mounted = false;
};

} // namespace kvtest
