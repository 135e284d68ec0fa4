#include "query/api/bspinstance.h"

#include <QFileInfo>

namespace tessaly::zel::zelqueryapi {

QString findBspDirectory(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (true) {
        const QFileInfo info(current);
        if (info.fileName().startsWith(QLatin1String("TARGET_"))
            && QFileInfo(current + QLatin1String("/bsp.mk")).isFile())
            return current;
        const QString parent = info.path();
        if (parent == current || parent.isEmpty())
            return QString();
        current = parent;
    }
}

} // namespace tessaly::zel::zelqueryapi
