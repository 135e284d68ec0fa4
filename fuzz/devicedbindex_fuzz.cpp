// The catalog's index sources: an info.xml (first byte even) or a library's props.json
// with its devicedb index (first byte odd). Nothing may throw, and every indexed part
// folder stays inside the library.
#include "fuzz/fuzzscratchfile.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/devicedb/kvdccatalog.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0) {
        readInfoXml(kvfuzz::writeScratchFile(QStringLiteral("info.xml"), data + 1, size - 1));
        return 0;
    }
    const QDir scratch(kvfuzz::scratchFolder().path());
    static const bool folders = scratch.mkpath(QStringLiteral("lib/devices"));
    if (!folders)
        std::abort();
    kvfuzz::writeScratchFile(QStringLiteral("lib/props.json"), data + 1, size - 1);
    const QString root = scratch.filePath(QStringLiteral("lib"));
    KvDeviceLibraries libraries(0, {});
    libraries.addLibrary(QDir(root), QStringLiteral("fuzz"), KvVersion(1));
    try {
        KvDcCatalog catalog(libraries);
        const KvDcCatalog::Index &index = catalog.loadIndex();
        for (const auto &[key, entry] : index) {
            if (entry.partFolder != root && !entry.partFolder.startsWith(root + QLatin1Char('/')))
                std::abort();
        }
        // A copy: loading the part removes its key from the index.
        if (!index.empty())
            catalog.findPart(QString(index.begin()->first));
    } catch (...) {
        std::abort();
    }
    return 0;
}
