// The data files of a studio view beside its view.xml.

#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include "toolkit/devicedb/viewstudio/kvipconnectivityreader.h"
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"
#include "toolkit/devicedb/viewstudio/kvwoundings.h"

#include <QDir>
#include <QFileInfo>

namespace velden::config_toolkit::devicedb::viewstudio {

// Asks ipConnectivityCache for the map. The path comes lazily from getConnectivityFile, and
// validateDataFiles is passed through. loadIpConnectivityMap is wrapped as the loader, so the file
// is only read when the cache calls it.
KvDataFileResult<KvIpConnectivityMap> KvStudioView::getIpConnectivity()
{
    return ipConnectivityCache.get([this] { return getConnectivityFile(); }, validateDataFiles,
                                   KvDataFileLoader<KvIpConnectivityMap>(loadIpConnectivityMap));
}

KvDataFileResult<KvUddWoundingResourceMap> KvStudioView::getWoundings()
{
    return woundingsCache.get([this] { return getWoundingFile(); }, validateDataFiles,
                              KvDataFileLoader<KvUddWoundingResourceMap>(loadWoundings));
}

KvDataFileResult<KvProductLinks> KvStudioView::getProductLinks()
{
    // Resolves productLinksFileName() against the view folder and gives no path when nothing is
    // there or the entry is not a regular file (a directory, say), so the cache gets nullopt
    // instead of a path it cannot load.
    const auto path = [this]() -> std::optional<QString> {
        const QString file = QDir(viewFolder).absoluteFilePath(productLinksFileName());
        if (!QFileInfo(file).isFile())
            return std::nullopt;
        return file;
    };
    return productLinksCache.get(path, validateDataFiles, KvDataFileLoader<KvProductLinks>(loadProductLinks));
}

// Loads the connectivity file directly instead of through ipConnectivityCache. The present flag
// and the error info are filled by loadOptionalDataFile but then dropped, so only the returned
// pointer reaches the caller.
std::shared_ptr<KvIpConnectivityMap> KvStudioView::loadIpConnectivity()
{
    bool present = false;
    KvErrorInfo error = KvErrorInfo::success();
    return loadOptionalDataFile<KvIpConnectivityMap>(getConnectivityFile(), validateDataFiles,
                                                     loadIpConnectivityMap, present, error);
}

} // namespace velden::config_toolkit::devicedb::viewstudio
