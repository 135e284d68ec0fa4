// Chip-location parsing, ordering and range expansion on arbitrary text.
#include "toolkit/core/kvfitchiplocation.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velden::config_toolkit::fitter::fitlib;

// Each input makes many small string allocations; a small quarantine keeps the
// process well below the memory level at which the fuzzer keeps purging. No allocation stacks,
// as for every target (fuzzsanitizeroptions.cpp).
extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=0:quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const auto result = KvFitChipLocation::parse(text);
    if (result.hasValue() == result.error().isError())
        std::abort();
    if (result.hasValue()) {
        const KvFitChipLocation &location = result.value();
        const int count = location.segmentCount();
        if (location.segmentIndices().size() != count || location.locationText() != text)
            std::abort();

        // Rebuilding the path from its parts parses back to the same parts.
        KvFitChipLocation rebuilt;
        for (int i = 0; i < count; ++i)
            rebuilt = KvFitChipLocation(location.segmentName(i), location.segmentIndex(i), rebuilt);
        const auto again = KvFitChipLocation::parse(rebuilt.locationText());
        if (!again.hasValue() || again.value().segmentNames() != location.segmentNames()
            || again.value().segmentIndices() != location.segmentIndices())
            std::abort();

        const KvFitChipLocation parent = location.parent();
        if (count > 0 && (parent.segmentCount() != count - 1 || !(parent < location) || location < parent))
            std::abort();
        if (location < location)
            std::abort();
        (void)location.segmentName(count);
        (void)location.segmentIndex(-1);
    } else {
        try {
            KvFitChipLocation thrown(text);
            std::abort();
        } catch (const KvFitChipLocationParseException &) {
        }
    }

    const std::vector<QString> expanded = expandLocationRanges(text);
    if (expanded.size() > 1024 + size)
        std::abort();
    return 0;
}
