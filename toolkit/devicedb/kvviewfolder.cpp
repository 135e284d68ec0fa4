/*
 * Finds the version folder of a named view under a part folder and requires a view.xml in it;
 * createBaseView wraps this for the "base" view.
 */
#include "toolkit/devicedb/kvviewfolder.h"

#include "toolkit/core/kvfileutils.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace velden::config_toolkit::devicedb {

const QString &viewXmlFileName()
{
    static const QString name = QStringLiteral("view.xml");
    return name;
}

KvResultOrError<QDir> findViewFolder(const QDir &partFolder, const QString &viewName, const KvVersion &maxVersion)
{
    KvResultOrError<QDir> found = findSupportedVersionFolder(partFolder, viewName, QLatin1Char('_'), maxVersion, false);
    if (found.isError())
        return found.error();
    const QDir &folder = found.value();
    // The folder is accepted only when view.xml exists in it; otherwise the error names the
    // folder's absolute path.
    if (QFileInfo::exists(folder.absoluteFilePath(viewXmlFileName())))
        return folder;
    return makeErrorInfo(
        QCoreApplication::translate("KvViewFolder", "No view.xml file found in view folder. %1").arg(folder.absolutePath()));
}

std::unique_ptr<KvBaseView> createBaseView(const QString &partFolder, const void *nextView, bool /*validate*/)
{
    // Any error, including a missing view.xml, gives null; version 0 is the highest accepted.
    const KvResultOrError<QDir> folder = findViewFolder(QDir(partFolder), QStringLiteral("base"), KvVersion(0));
    if (folder.isError())
        return nullptr;
    return std::make_unique<KvBaseView>(KvBaseView{folder.value().absolutePath(), nextView});
}

} // namespace velden::config_toolkit::devicedb
