/*
 * Decides whether an absolute path lies inside a folder, first by comparing cleaned text and then
 * by comparing canonical paths, so a link below the folder that points out of it is refused.
 */
#include "toolkit/bsp/kvbsppaths.h"

#include <QDir>
#include <QFileInfo>

namespace velden::config_toolkit {

namespace {

bool atOrBelow(const QString &root, const QString &path)
{
    // The added slash keeps "/a/bc" from counting as below "/a/b".
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

bool liesInFolder(const QString &folder, const QString &path)
{
    const QString root = QDir::cleanPath(folder);
    const QString cleaned = QDir::cleanPath(path);
    if (root.isEmpty() || !atOrBelow(root, cleaned))
        return false;
    // What does not exist yet is made below its nearest existing part: that one decides.
    QString existing = cleaned;
    // For example, with folder "/t" and missing "/t/x/y.c" and "/t/x", the loop climbs to "/t" and
    // stops at the folder's length.
    while (existing.size() > root.size() && !QFileInfo::exists(existing))
        existing = QFileInfo(existing).absolutePath();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return !canonicalRoot.isEmpty() && !canonical.isEmpty() && atOrBelow(canonicalRoot, canonical);
}

} // namespace velden::config_toolkit
