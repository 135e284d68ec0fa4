// The studio view's connections, MPC locations and module package files.

#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include "toolkit/devicedb/kvhwconnections.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvpinpackage.h"
#include "toolkit/devicedb/viewstudio/kvhwmpclocations.h"

#include <QDir>
#include <QFileInfo>

namespace velden::config_toolkit::devicedb::viewstudio {

template <typename T>
KvDataFileResult<T> KvStudioView::cachedDataFile(DataFileCache<T> &cache, const std::optional<QString> &path,
                                                 const KvDataFileLoader<T> &loader)
{
    if (cache.result)
        return *cache.result;
    // Stored first, so that a load is never started twice.
    cache.result = KvDataFileResult<T>{};
    KvDataFileResult<T> result;
    cache.record = loadOptionalDataFile<T>(path, validateDataFiles, loader, result.named, result.error);
    result.data = cache.record.get();
    cache.result = result;
    return result;
}

KvDataFileResult<viewlodra::KvHwConnections> KvStudioView::getConnections()
{
    std::optional<QString> path;
    if (!connectionsCache.result) {
        const QString file = QDir(viewFolder).absoluteFilePath(QStringLiteral("connections.kvdata"));
        if (QFileInfo(file).isFile())
            path = file;
    }
    return cachedDataFile<viewlodra::KvHwConnections>(connectionsCache, path, viewlodra::loadConnections);
}

KvDataFileResult<KvHwMpcLocations> KvStudioView::getMpcLocations()
{
    load();
    return cachedDataFile<KvHwMpcLocations>(mpcLocationsCache, elements.mpcLocationsFile, loadMpcLocations);
}

KvDataFileResult<KvPinPackage> KvStudioView::getModulePackage(const QString &name, const viewlodra::KvHwPins &pins)
{
    std::optional<QString> path;
    if (const std::optional<StringMap> &modules = getModuleFiles()) {
        if (const auto found = modules->find(name); found != modules->end())
            path = found->second;
    }
    return modulePackages.get(name, path, &pins);
}

} // namespace velden::config_toolkit::devicedb::viewstudio
