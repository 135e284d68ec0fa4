// The data files of a studio view: the first byte picks the woundings reader, the
// product links reader or the custom-data reader. Nothing may throw; a failed load
// carries a message and no record.
#include "fuzz/fuzzscratchfile.h"
#include "toolkit/devicedb/kvcustomdatastore.h"
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"
#include "toolkit/devicedb/viewstudio/kvwoundings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velden::config_toolkit::devicedb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString path = kvfuzz::writeScratchFile(QStringLiteral("data.xml"), data + 1, size - 1);
    try {
        switch (data[0] % 3) {
        case 0: {
            const auto result = viewstudio::loadWoundings(path, data[0] % 2 == 1);
            if (result.isError() == result.hasValue() || (result.isError() && result.error().message().isEmpty()))
                std::abort();
            break;
        }
        case 1: {
            const auto result = viewstudio::loadProductLinks(path, false);
            if (!result.isSuccess())
                std::abort();
            for (const viewstudio::KvProductLink &link : result.value()->links) {
                const QString scheme = link.url.scheme();
                if (!link.url.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https"))
                    std::abort();
            }
            break;
        }
        default:
            loadCustomDataFile(path);
            break;
        }
    } catch (...) {
        std::abort();
    }
    return 0;
}
