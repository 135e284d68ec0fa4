/*
 * Locates a part's QSPI view folder and its view.xml; nothing in the file is parsed.
 */
#include "toolkit/devicedb/kvqspiview.h"

#include "toolkit/devicedb/kvviewfolder.h"

#include <QDir>
#include <QFileInfo>

namespace velden::config_toolkit::devicedb::viewqspi {

std::optional<QString> KvQspiView::getViewFile() const
{
    const QFileInfo file(QDir(path), viewXmlFileName());
    // Checked on each call, so a file removed after creation gives none.
    if (!file.isFile())
        return std::nullopt;
    return file.filePath();
}

std::unique_ptr<KvQspiView> createQspiView(const QString &partFolder, KvQspiView *nextView)
{
    const KvResultOrError<QDir> folder = findViewFolder(QDir(partFolder), QStringLiteral("qspi"), KvVersion(1));
    // An error and an empty result both give null.
    if (folder.isError() || !folder.hasValue())
        return nullptr;
    return std::make_unique<KvQspiView>(folder.value().absolutePath(), nextView);
}

} // namespace velden::config_toolkit::devicedb::viewqspi
