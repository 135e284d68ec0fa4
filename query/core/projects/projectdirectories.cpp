/*
 * Tells project folders apart by the build files they hold.
 */
#include "query/core/projects/projectdirectories.h"

#include <QFileInfo>

namespace tessaly::zel::zelqueryapi {

bool isApplicationDirectory(const QDir &directory)
{
    const QStringList files = directory.entryList(QDir::Files);
    for (const QString &name : files) {
        if (name.compare(QLatin1String("makefile"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The prefix test is case sensitive; the test for the make file goes through QFileInfo::exists.
bool isBspDirectory(const QDir &directory)
{
    if (!directory.exists())
        return false;
    const QString name = directory.dirName();
    if (!name.startsWith(QLatin1String("TARGET_")))
        return false;
    // mid(7) drops the seven characters of "TARGET_": "TARGET_ABC" looks for "ABC.mk" first and
    // then for "bsp.mk".
    if (QFileInfo::exists(directory.filePath(name.mid(7) + QStringLiteral(".mk"))))
        return true;
    return QFileInfo::exists(directory.filePath(QStringLiteral("bsp.mk")));
}

} // namespace tessaly::zel::zelqueryapi
