#include "query/api/bspinstance.h"

#include <QFileInfo>

namespace tessaly::zel::zelqueryapi {

namespace {

/// The parent folder of a clean absolute path; empty at the root. Missing folders are passed
/// over, so a path that is not made yet still finds its BSP.
QString parentPath(const QString &path)
{
    const QFileInfo info(path);
    const QString parent = info.path();
    return parent == path ? QString() : parent;
}

bool isRoot(const QString &path)
{
    return QDir(path).isRoot();
}

} // namespace

QString findBspDirectory(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QString start = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString makefile;
    for (QString current = start; !current.isEmpty() && !isRoot(current); current = parentPath(current)) {
        const QString name = QFileInfo(current).fileName();
        if (name.startsWith(QLatin1String("TARGET_"))) {
            makefile = name.mid(7) + QLatin1String(".mk");
            break;
        }
    }
    if (makefile.isEmpty())
        return QString();
    for (QString current = start; !current.isEmpty() && !isRoot(current); current = parentPath(current)) {
        if (QFileInfo(current + QLatin1String("/bsp.mk")).isFile()
            || QFileInfo(current + QLatin1Char('/') + makefile).isFile())
            return current;
    }
    return QString();
}

} // namespace tessaly::zel::zelqueryapi
