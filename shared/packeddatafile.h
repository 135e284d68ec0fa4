#pragma once

#include "shared/gunzip.h"
#include "toolkit/core/kverrorinfo.h"

#include <QByteArray>

class QIODevice;

namespace tessaly::zel::shared_toolkit {

using velden::config_toolkit::KvResultOrError;

/// The 19 bytes that open a packed data file.
const QByteArray &packedDataFileSignature();
/// The 7 bytes combined with the start of the gzip stream of a packed data file.
const QByteArray &packedDataFileKey();

/// The XML bytes of a plain or packed data file, read from the device's current
/// position to its end. The device stays open. Unpacking stops with an error
/// beyond outputLimit bytes.
KvResultOrError<QByteArray> readPackedDataFile(QIODevice *device, qsizetype outputLimit = kGunzipDefaultOutputLimit);

} // namespace tessaly::zel::shared_toolkit
