#pragma once

#include "shared/packeddatafile.h"

#include <QByteArray>

#include <zlib.h>

#include <stdexcept>

namespace kvtest {

/// One gzip member holding the bytes.
inline QByteArray gzipMember(const QByteArray &plain)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    QByteArray out;
    unsigned char buffer[16384];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    z.avail_in = uInt(plain.size());
    int rc = Z_OK;
    do {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        rc = deflate(&z, Z_FINISH);
        out.append(reinterpret_cast<const char *>(buffer), qsizetype(sizeof buffer - z.avail_out));
    } while (rc == Z_OK);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

/// Combines the first bytes of the stream with the key (its own inverse).
inline QByteArray scramble(QByteArray stream)
{
    const QByteArray &key = tessaly::zel::shared_toolkit::packedDataFileKey();
    for (qsizetype i = 0; i < qMin(stream.size(), key.size()); ++i)
        stream[i] = char(stream.at(i) ^ key.at(i));
    return stream;
}

/// The packed form of the bytes, as the device database ships it.
inline QByteArray packDataFile(const QByteArray &plain)
{
    return tessaly::zel::shared_toolkit::packedDataFileSignature() + scramble(gzipMember(plain));
}

} // namespace kvtest
