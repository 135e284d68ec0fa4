/*
 * Turns a part number into its device model by looking for "devicemodels/<MPN>.xml" in each
 * library entry in the given order, loading the first file found and caching the result by part
 * number. The cache and the search share one mutex, so concurrent callers share a single loaded
 * model per part. A file whose declared MPN differs from the one asked for is reported as an error
 * rather than skipped, and no later entry is tried.
 */
#include "backend/kvdevicelibrary.h"

#include "backend/kvtextcheck.h"

#include <QDir>
#include <QFileInfo>

namespace velden::config_hw::server {

using velden::config_toolkit::KvResultOrError;
using velden::config_toolkit::makeErrorInfo;

KvDeviceLibrary::KvDeviceLibrary(std::vector<std::string> libraryPaths)
    : m_paths(std::move(libraryPaths))
{
}

KvResultOrError<KvDeviceModel::Ptr> KvDeviceLibrary::modelFor(const std::string &mpn) const
{
    const QString name = QString::fromStdString(mpn);
    // The part number becomes a file name, so it must not carry a path.
    if (!isPartNumber(mpn))
        return makeErrorInfo(QStringLiteral("\"%1\" is not a valid part number.").arg(name));

    // The lock is held across the file load, so two callers asking for the same part load it only
    // once. Errors are returned without being cached, so a later call searches and loads again.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const auto it = m_models.find(mpn); it != m_models.end())
        return it->second;

    for (const std::string &entry : m_paths) {
        const QFileInfo info(QString::fromStdString(entry));
        // An entry naming a folder is the library folder itself; any other entry, such as a
        // description file, stands for the folder that contains it.
        const QDir folder = info.isDir() ? QDir(info.absoluteFilePath()) : info.absoluteDir();
        const QString candidate = folder.filePath(QStringLiteral("devicemodels/%1.xml").arg(name));
        if (!QFileInfo(candidate).isFile())
            continue;
        auto model = KvDeviceModel::load(candidate);
        if (!model)
            return model.error();
        if (model.value()->mpn() != mpn)
            return makeErrorInfo(QStringLiteral("The device model %1 describes \"%2\", not \"%3\".")
                                     .arg(candidate, QString::fromStdString(model.value()->mpn()), name));
        m_models[mpn] = model.value();
        return model.value();
    }
    return makeErrorInfo(QStringLiteral("No device-support library has a model of \"%1\".").arg(name));
}

} // namespace velden::config_hw::server
