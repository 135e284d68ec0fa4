/*
 * Path, file-identity and URL helpers for the query core. File identity and times come from POSIX
 * stat and Linux statx, so a single call gives device, inode, modification and birth time. The
 * remaining functions are plain text transforms on paths, URLs and names, and repoNameFromUrl uses
 * chopTrailing.
 */
#include "query/core/pathhelpers.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace tessaly::zel::zelqueryapi {

namespace {
// Device and inode name one file-system entry however the path is spelled. stat follows symbolic
// links, so a link and its target give the same pair. The result is nullopt when the path cannot
// be read with stat, for example when it does not exist.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

// The canonical path resolves links and "..", but it is empty for a missing file. In that case the
// absolute path, which is only cleaned as text, is used instead.
QString canonicalOrAbsolute(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}
} // namespace

bool isSameFile(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const auto first = fileIdentity(a);
    const auto second = fileIdentity(b);
    // Identity decides only when both entries exist. When either one is missing, the path
    // comparison below decides, so two missing paths are equal only when they normalize to the
    // same text.
    if (first && second)
        return *first == *second;
    return canonicalOrAbsolute(a) == canonicalOrAbsolute(b);
}

std::optional<FileTimes> fileTimes(const QString &path)
{
    struct statx info;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_TYPE | STATX_MTIME | STATX_BTIME, &info) != 0)
        return std::nullopt;
    // Whole seconds become milliseconds and the nanosecond part is truncated: tv_sec 5 with
    // tv_nsec 999999999 gives 5999.
    const auto msecs = [](const struct statx_timestamp &time) {
        return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
    };
    FileTimes times;
    times.modified = msecs(info.stx_mtime);
    // statx sets this bit only when the file system reports a birth time; otherwise born keeps its
    // -1 default.
    if (info.stx_mask & STATX_BTIME)
        times.born = msecs(info.stx_btime);
    times.isFile = S_ISREG(info.stx_mode);
    return times;
}

QStringList pathSegments(const QString &path, bool absolute)
{
    // In absolute mode a relative path is resolved against the current working directory.
    // cleanPath removes "." parts and doubled slashes and resolves "..": "a//b/../c" gives ["a",
    // "c"].
    const QString full = absolute ? QFileInfo(path).absoluteFilePath() : QDir::cleanPath(path);
    return full.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString repoNameFromUrl(const QUrl &url)
{
    if (url.scheme() == QLatin1String("zel")) {
        // For example, a decoded fragment "abcd//repo" gives "repo".
        QString name = url.fragment(QUrl::FullyDecoded).mid(4);
        if (name.startsWith(QLatin1String("//")))
            name.remove(0, 2);
        return name;
    }
    // Trailing slashes are removed first, so "/org/repo.git/" still loses ".git". Then the last
    // segment is taken: that path gives "repo", and a path with no slash is returned whole.
    QString path = chopTrailing(url.path(QUrl::FullyDecoded), QLatin1Char('/'));
    if (path.endsWith(QLatin1String(".git")))
        path.chop(4);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QUrl manifestUrlFromText(const QString &text, const QDir &baseDirectory)
{
    const QString trimmed = text.trimmed();
    // Only these two prefixes stay network URLs. TolerantMode accepts small mistakes such as
    // unescaped blanks.
    if (trimmed.startsWith(QLatin1String("http:")) || trimmed.startsWith(QLatin1String("https:")))
        return QUrl(trimmed, QUrl::TolerantMode);
    QString path = trimmed;
    if (path.startsWith(QLatin1String("file://")))
        path = QUrl(path).toLocalFile();
    return QUrl::fromLocalFile(QDir::cleanPath(baseDirectory.absoluteFilePath(path)));
}

QString stripTargetPrefix(const QString &name)
{
    static const QLatin1String prefix("TARGET_");
    return name.startsWith(prefix) ? name.mid(prefix.size()) : name;
}

QString chopTrailing(const QString &text, QChar character)
{
    qsizetype end = text.size();
    // With '/', "a///" stops at size 1 and gives "a"; a text made only of '/' gives an empty
    // string.
    while (end > 0 && text.at(end - 1) == character)
        --end;
    return text.left(end);
}

} // namespace tessaly::zel::zelqueryapi
