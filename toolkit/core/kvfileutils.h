#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvversion.h"

#include <QByteArray>
#include <QChar>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QFileDevice;
class QLockFile;
QT_END_NAMESPACE

namespace velden::config_toolkit {

/// Sorted sub-folder names by absolute folder path; an empty holder is filled on first use.
using KvFolderListingCache = std::optional<QHash<QString, QStringList>>;

/// The lock file the back end keeps beside a design: the design path with ".lock" appended.
QString lockFilePath(const QString &designPath);

/// Takes an exclusive lock on the path (500 ms wait); the lock lasts as long as the returned object.
KvResultOrError<std::unique_ptr<QLockFile>> acquireLockFile(const QString &lockPath);

/// Writes the content only when the file's content differs; true when written.
/// The write goes through the checked writer (writeCheckedFile) with the owner folder,
/// missing folders below it created, so a failed write leaves the old file as it was.
KvResultOrError<bool> writeFileIfChanged(const QString &ownerFolder, const QString &path, const QByteArray &content);
/// As above, with the file's own folder (created when missing) as the owner.
KvResultOrError<bool> writeFileIfChanged(const QString &path, const QByteArray &content);

/// As writeFileIfChanged, for a text encoded as UTF-8 with native line ends.
KvResultOrError<bool> writeTextFileIfChanged(const QString &path, const QString &text);

/// The device's error string, prefixed with its file name unless it already names it.
QString ioDeviceErrorText(const QFileDevice &device);

/// Whether the file name ends with the extension (a leading '.' is added when missing).
bool hasFileExtension(const QString &fileName, const QString &extension, Qt::CaseSensitivity cs);

/// "^<name><separator>N.N[.N[.N]]<suffix>$" with every part matched literally.
QRegularExpression versionedNameRegex(const QString &name, QChar separator, const QString &suffix);

/// The newest sub-folder "<name>" or "<name><separator><version>" whose version the limit admits;
/// with fallBackToNewest, the newest of all when none is admitted.
KvResultOrError<QDir> findSupportedVersionFolder(const QDir &folder, const QString &name, QChar separator,
                                                 const KvVersion &limit, bool fallBackToNewest,
                                                 KvFolderListingCache *cache = nullptr);

/// The newest file "<base>.<ext>" or "<base><separator><version>.<ext>" whose version the limit
/// admits, else the newest of all.
KvResultOrError<QFileInfo> scanVersionedFolders(const QDir &folder, const QString &fileName, QChar separator,
                                                const KvVersion &limit);

} // namespace velden::config_toolkit
