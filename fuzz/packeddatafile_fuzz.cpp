// Packed data-file reading and gzip inflation on arbitrary bytes.
#include "shared/gunzip.h"
#include "shared/packeddatafile.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::shared_toolkit;

namespace {
constexpr qsizetype kLimit = 16 * 1024 * 1024;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    // Odd first byte: the rest follows the signature, so the gzip path runs.
    QByteArray file = (data[0] & 1) ? packedDataFileSignature() + input : input;
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    const auto result = readPackedDataFile(&buffer, kLimit);
    if (result.hasValue() == result.error().isError())
        std::abort();
    if (result.hasValue()) {
        if (result.value().size() > kLimit)
            std::abort();
        // A plain file comes back unchanged.
        if (!file.startsWith(packedDataFileSignature()) && result.value() != file)
            std::abort();
    }

    QByteArray out;
    GunzipFailure failure = GunzipFailure::None;
    const bool ok = gunzip(input, out, kLimit, &failure);
    if (ok != (failure == GunzipFailure::None) || (!ok && !out.isEmpty()) || out.size() > kLimit)
        std::abort();
    return 0;
}
