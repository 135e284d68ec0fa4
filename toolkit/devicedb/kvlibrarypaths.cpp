#include "toolkit/devicedb/kvlibrarypaths.h"

#include <QDir>
#include <QFileInfo>

namespace velden::config_toolkit::devicedb {

QString canonicalPathAllowingMissing(const QString &path)
{
    QString existing = QFileInfo(path).absoluteFilePath();
    QStringList missing;
    int links = 0;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        if (info.isSymLink()) {
            // A link that leads nowhere yet counts where it leads, not where it stands: the file
            // may appear there before it is opened. As many links as the system follows.
            if (++links > 40)
                return QString();
            existing = info.symLinkTarget();
            continue;
        }
        const QString parent = info.path();
        if (parent == existing)
            return QString();
        missing.prepend(info.fileName());
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    if (missing.isEmpty())
        return canonical;
    return QDir::cleanPath(canonical + QLatin1Char('/') + missing.join(QLatin1Char('/')));
}

QStringList canonicalFolders(const QStringList &folders)
{
    QStringList result;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty())
            result.append(canonical);
    }
    return result;
}

bool isInsideFolders(const QString &path, const QStringList &canonicalFolders)
{
    const QString canonical = canonicalPathAllowingMissing(path);
    if (canonical.isEmpty())
        return false;
    for (const QString &folder : canonicalFolders) {
        if (canonical == folder)
            return true;
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (canonical.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace velden::config_toolkit::devicedb
