#pragma once

#include <QChar>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tessaly::zel::zelqueryapi {

/// Equal texts, else the same file-system entry (device and inode), else equal canonical
/// (existing) or absolute (missing) paths.
bool isSameFile(const QString &a, const QString &b);

/// A file's times in milliseconds since the epoch; born is -1 where the file system records none.
struct FileTimes
{
    qint64 modified = 0;
    qint64 born = -1;
    bool isFile = false;
};

/// The times of the file (links followed), read with one status call; nullopt when it does not exist.
std::optional<FileTimes> fileTimes(const QString &path);

/// The path made absolute (or only cleaned), split at "/" without empty parts.
QStringList pathSegments(const QString &path, bool absolute);

/// The bare repository name of a URL: with or without ".git" or trailing "/" alike. For the
/// suite's "zel" scheme, the fragment after its first four characters and a following "//".
QString repoNameFromUrl(const QUrl &url);

/// "http:" and "https:" texts as they are; anything else (also "file://") the file URL of the
/// absolute path, relative paths resolved against the base folder.
QUrl manifestUrlFromText(const QString &text, const QDir &baseDirectory);

/// The name without a leading "TARGET_".
QString stripTargetPrefix(const QString &name);

/// The text without its whole trailing run of the character.
QString chopTrailing(const QString &text, QChar character);

} // namespace tessaly::zel::zelqueryapi
