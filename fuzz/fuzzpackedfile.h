#pragma once

// The packed form of a data file for fuzz targets that compare a reader's result on
// the plain and the packed form of the same bytes.

#include "shared/packeddatafile.h"

#include <QByteArray>

#include <zlib.h>

#include <cstdlib>

namespace kvfuzz {

/// The signature, then a gzip member whose first bytes are combined with the key.
inline QByteArray packedDataFile(const QByteArray &plain)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    QByteArray out(qsizetype(deflateBound(&z, uLong(plain.size())) + 32), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    const QByteArray &key = tessaly::zel::shared_toolkit::packedDataFileKey();
    for (qsizetype i = 0; i < qMin(out.size(), key.size()); ++i)
        out[i] = char(out.at(i) ^ key.at(i));
    return tessaly::zel::shared_toolkit::packedDataFileSignature() + out;
}

} // namespace kvfuzz
