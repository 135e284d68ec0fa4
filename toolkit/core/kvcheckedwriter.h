#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace velden::config_toolkit {

/// How writeCheckedFile treats the folders above the target.
struct KvCheckedWriteOptions
{
    /// Creates missing folders between the owner folder and the target (0777 less the umask),
    /// each one checked like the target's folder; without it a missing folder is an error.
    bool createParents = false;
    /// The permission bits (0777) of the written file, set before any byte is written (e.g. 0600 for
    /// a file that holds a password); -1 keeps an existing target's bits and gives a new file
    /// 0666 less the umask.
    int permissions = -1;
};

/// Writes the bytes as the file at path, a temporary file beside it renamed over it, so that a
/// failed write leaves the old file as it was and no temporary file behind. Refused with a message
/// naming the file: a link or anything but a regular file at the target, a target whose folder,
/// with links resolved, lies outside the owner folder (resolved too), a missing folder, and a
/// write that did not store every byte (a full disk). Every byte is flushed to the disk before
/// the rename. An existing target's permission bits (0777, never set-user-ID or set-group-ID) are
/// kept unless the options set them. The temporary file has a short name of its own, so that any
/// legal target name can be written.
KvErrorInfo writeCheckedFile(const QString &ownerFolder, const QString &path, const QByteArray &bytes);
KvErrorInfo writeCheckedFile(const QString &ownerFolder, const QString &path, const QByteArray &bytes,
                             const KvCheckedWriteOptions &options);

/// While it lives, the checked writer stores at most `limit` bytes per file and then fails like a
/// full disk (ENOSPC); for tests of the short-write road.
class KvCheckedWriterShortWriteForTests
{
public:
    explicit KvCheckedWriterShortWriteForTests(qint64 limit);
    ~KvCheckedWriterShortWriteForTests();
    KvCheckedWriterShortWriteForTests(const KvCheckedWriterShortWriteForTests &) = delete;
    KvCheckedWriterShortWriteForTests &operator=(const KvCheckedWriterShortWriteForTests &) = delete;

private:
    qint64 m_previous;
};

} // namespace velden::config_toolkit
