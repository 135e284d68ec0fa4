/*
 * Decompresses one gzip member from memory with zlib, feeding the input in 32 KiB pieces and
 * draining each into a stack buffer of the same size. Output is checked against a limit before
 * each append. Any failure clears the output and reports a GunzipFailure cause through the
 * optional pointer; an empty input succeeds with empty output.
 */
#include "shared/gunzip.h"

#include <zlib.h>

#include <algorithm>

namespace tessaly::zel::shared_toolkit {

namespace {

constexpr qsizetype kChunkSize = 32768;

struct InflateStream
{
    z_stream stream{};
    bool initialised = false;

    // Ends the zlib stream only when inflateInit2 succeeded, on every return path.
    ~InflateStream()
    {
        if (initialised)
            inflateEnd(&stream);
    }
};

bool fail(GunzipFailure *failure, GunzipFailure cause)
{
    if (failure)
        *failure = cause;
    return false;
}

} // namespace

bool gunzip(const QByteArray &input, QByteArray &output)
{
    return gunzip(input, output, kGunzipDefaultOutputLimit, nullptr);
}

bool gunzip(const QByteArray &input, QByteArray &output, qsizetype outputLimit, GunzipFailure *failure)
{
    output.clear();
    if (failure)
        *failure = GunzipFailure::None;
    if (input.isEmpty())
        return true;

    InflateStream z;
    // 16 + 15: a gzip wrapper only, no raw deflate and no zlib header.
    if (inflateInit2(&z.stream, 31) != Z_OK)
        return fail(failure, GunzipFailure::BadData);
    z.initialised = true;

    unsigned char buffer[kChunkSize];
    const auto *bytes = reinterpret_cast<const unsigned char *>(input.constData());
    qsizetype consumed = 0;
    bool memberEnded = false;

    while (consumed < input.size() && !memberEnded) {
        // Example: 70000 input bytes go in as 32768, 32768 and 4464.
        const qsizetype piece = std::min(kChunkSize, input.size() - consumed);
        z.stream.next_in = const_cast<unsigned char *>(bytes + consumed);
        z.stream.avail_in = static_cast<uInt>(piece);
        consumed += piece;

        do {
            z.stream.next_out = buffer;
            z.stream.avail_out = static_cast<uInt>(kChunkSize);
            const int rc = inflate(&z.stream, Z_NO_FLUSH);
            switch (rc) {
            case Z_NEED_DICT:
            case Z_DATA_ERROR:
            case Z_MEM_ERROR:
            case Z_STREAM_ERROR:
                output.clear();
                return fail(failure, GunzipFailure::BadData);
            default:
                break;
            }
            const qsizetype produced = kChunkSize - z.stream.avail_out;
            // Checked before appending, so the output never exceeds the limit: with a limit of 100
            // and 64 bytes held, another 64 fails.
            if (output.size() + produced > outputLimit) {
                output.clear();
                return fail(failure, GunzipFailure::OutputLimit);
            }
            output.append(reinterpret_cast<const char *>(buffer), produced);
            if (rc == Z_STREAM_END) {
                // Bytes after the member are ignored.
                memberEnded = true;
                break;
            }
        } while (z.stream.avail_out == 0);
    }

    // The input ran out before the end of the gzip member.
    if (!memberEnded) {
        output.clear();
        return fail(failure, GunzipFailure::Truncated);
    }
    return true;
}

} // namespace tessaly::zel::shared_toolkit
