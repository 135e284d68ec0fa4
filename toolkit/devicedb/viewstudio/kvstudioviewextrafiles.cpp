// The studio view's connections, MPC locations and module package files.

#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include "toolkit/devicedb/kvhwconnections.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvpinpackage.h"
#include "toolkit/devicedb/viewstudio/kvhwmpclocations.h"

#include <QDir>
#include <QFileInfo>

namespace velden::config_toolkit::devicedb::viewstudio {

KvDataFileResult<viewlodra::KvHwConnections> KvStudioView::getConnections()
{
    // The file name is fixed and resolved against the view folder. Nullopt is returned when it is
    // missing or is not a regular file.
    const auto pathOf = [this]() -> std::optional<QString> {
        const QString file = QDir(viewFolder).absoluteFilePath(QStringLiteral("connections.kvdata"));
        if (QFileInfo(file).isFile())
            return file;
        return std::nullopt;
    };
    return connectionsCache.get(pathOf, validateDataFiles, viewlodra::loadConnections);
}

KvDataFileResult<KvHwMpcLocations> KvStudioView::getMpcLocations()
{
    // load() runs first because the path lambda reads elements.mpcLocationsFile, which is only set
    // once the view's Mpc location has been read into the members.
    load();
    return mpcLocationsCache.get([this] { return elements.mpcLocationsFile; }, validateDataFiles, loadMpcLocations);
}

KvDataFileResult<KvPinPackage> KvStudioView::getModulePackage(const QString &name, const viewlodra::KvHwPins &pins)
{
    // The path stays nullopt when the module files are unknown or the name is not listed.
    // modulePackages.get is still called with the name and the pins in that case.
    std::optional<QString> path;
    if (const std::optional<StringMap> &modules = getModuleFiles()) {
        if (const auto found = modules->find(name); found != modules->end())
            path = found->second;
    }
    return modulePackages.get(name, path, &pins);
}

} // namespace velden::config_toolkit::devicedb::viewstudio
