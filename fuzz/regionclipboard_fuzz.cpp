// The memory-region clipboard reader over arbitrary bytes: it refuses them or gives a region
// whose values are of their types and within the caps, which the writer writes back the same.

#include "panels/zelregionclipboard.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace velden::base_configurator;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<ZelClipboardRegion> region = readRegionClipboard(bytes);
    if (!region)
        return 0;
    const int defined = velden::config_toolkit::ZelMemoryRegion::kDefinedFlagBits;
    if ((region->editableFields.toInt() & ~defined) != 0 || (region->requiredCapabilities.toInt() & ~defined) != 0)
        std::abort();
    for (const QString *text : {&region->name, &region->guid, &region->domain, &region->description}) {
        if (text->size() > kRegionClipboardMaxTextChars)
            std::abort();
    }
    const std::optional<ZelClipboardRegion> again = readRegionClipboard(writeRegionClipboard(*region));
    if (!again || !(*again == *region))
        std::abort();
    return 0;
}
