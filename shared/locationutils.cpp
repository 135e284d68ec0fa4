/*
 * Compares and normalises file locations: URLs with the file scheme are compared ignoring case and
 * canonicalised to the on-disk letter case, while other texts pass through. pathWithFileSystemCase
 * walks an absolute path one component at a time, asking fileSystemEntryName for the stored
 * spelling of each name below the prefix already resolved. Two small kind predicates are kept here
 * too.
 */
#include "shared/locationutils.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace tessaly::zel::shared_toolkit {

namespace {
bool isFileUrl(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("file");
}
} // namespace

bool sameLocation(const QString &a, const QString &b)
{
    if (isFileUrl(QUrl(a, QUrl::TolerantMode)) && isFileUrl(QUrl(b, QUrl::TolerantMode)))
        return a.compare(b, Qt::CaseInsensitive) == 0;
    return a == b;
}

QString canonicalLocationUrl(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!isFileUrl(url))
        return text;
    QString path = url.toLocalFile();
    const QString stored = pathWithFileSystemCase(path);
    // The stored spelling replaces the path only when it differs by case alone; when a component
    // is missing, stored is empty and the path is kept as given.
    if (!stored.isEmpty() && stored.compare(path, Qt::CaseInsensitive) == 0)
        path = stored;
    // canonicalFilePath is empty for a path that does not exist, so the result is empty rather
    // than the input.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    return QUrl::fromLocalFile(canonical).toString();
}

QString pathWithFileSystemCase(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The root leaves no components after the split, so "/" is returned directly.
    if (parts.isEmpty())
        return QStringLiteral("/");

    // Unix paths start at the root; there are no drive letters to normalise. The file system
    // is case-sensitive, so each step searches below the names already found.
    QString result;
    for (const QString &part : parts) {
        const QString name = fileSystemEntryName(result + QLatin1Char('/') + part);
        if (name.isEmpty())
            return QString();
        result += QLatin1Char('/') + name;
    }
    return result;
}

QString fileSystemEntryName(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A path ending in "/", "." or ".." has no entry name to look up.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    const QDir parent(info.absolutePath());
    // Names are compared literally: wildcard characters in the path select nothing.
    const QStringList entries =
        parent.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // An exact match wins, so with "Readme" and "README" both present, "README" stays "README";
    // otherwise the first case-insensitive match in unsorted directory order is taken.
    if (entries.contains(name))
        return name;
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return QString();
}

bool kindAllowed(int kind, bool first, bool second)
{
    if (kind == 0)
        return first;
    if (kind == 1)
        return second;
    return false;
}

bool kindIsOne(int n)
{
    return n == 1;
}

} // namespace tessaly::zel::shared_toolkit
