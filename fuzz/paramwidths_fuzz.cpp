// The stored "paramwidths" value comes from the user's settings file, which anything may
// have written: decoding arbitrary bytes must never crash, and a table it accepts must
// read back unchanged after it is written again.
#include "app/kvconfiguratormainwindow.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QHash<QString, int> widths = velden::base_configurator::decodeParamWidths(bytes);
    if (velden::base_configurator::decodeParamWidths(velden::base_configurator::encodeParamWidths(widths)) != widths)
        std::abort();
    return 0;
}
