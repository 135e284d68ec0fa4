/*
 * Loads a data file that is either stored as is or packed: a fixed signature, then gzip data whose
 * first bytes are XORed with a short key. readPackedDataFile reads a signature-length head through
 * readInto, returns plain files unchanged, and otherwise unscrambles and inflates the rest within
 * an output limit. Failures come back as translated error infos, and the two accessors return the
 * same constants used here.
 */
#include "shared/packeddatafile.h"

#include "shared/gunzip.h"
#include "shared/sharedtoolkit.h"

#include <QCoreApplication>
#include <QIODevice>

namespace tessaly::zel::shared_toolkit {

namespace {

const QByteArray g_signature = QByteArrayLiteral("NORRAWEAVERDATAFILE");
const QByteArray g_key = QByteArray("\x5A\xC3\x17\x8E\x64\xB9\x2D", 7);

QString tr(const char *text)
{
    return QCoreApplication::translate("PackedDataFile", text);
}

// Appends up to maxSize bytes (all when negative); false on a read error.
bool readInto(QIODevice *device, QByteArray &target, qint64 maxSize)
{
    qint64 remaining = maxSize;
    while (remaining != 0) {
        // Straight into the target: what the device says it holds (the rest of a file) in one
        // piece, else 64 KiB at a time.
        const qint64 available = device->bytesAvailable();
        // With maxSize 10 and 4 bytes available, 4 are read, remaining drops to 6 and the loop
        // runs again; a device reporting nothing available gets 64 KiB requests.
        qint64 want = available > 0 ? available : qint64(65536);
        if (remaining > 0)
            want = qMin(want, remaining);
        const qsizetype old = target.size();
        target.resize(old + qsizetype(want));
        const qint64 got = device->read(target.data() + old, want);
        // Shrinks back to what was actually read, so a short or failed read leaves no unfilled
        // tail; on error the bytes from earlier passes stay appended.
        target.resize(old + qsizetype(qMax<qint64>(got, 0)));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (remaining > 0)
            remaining -= got;
    }
    return true;
}

} // namespace

const QByteArray &packedDataFileSignature()
{
    return g_signature;
}

const QByteArray &packedDataFileKey()
{
    return g_key;
}

KvResultOrError<QByteArray> readPackedDataFile(QIODevice *device, qsizetype outputLimit)
{
    using velden::config_toolkit::makeErrorInfo;

    if (!device || !device->isReadable())
        return makeErrorInfo(tr("File is not open for reading."));

    QByteArray head;
    if (!readInto(device, head, g_signature.size()))
        return makeErrorInfo(tr("File failed to read: %1").arg(device->errorString()));

    // A file shorter than the signature or with another head is taken as unpacked: a 5-byte file
    // yields those 5 bytes with success.
    if (head != g_signature) {
        if (!readInto(device, head, -1))
            return makeErrorInfo(tr("File failed to read: %1").arg(device->errorString()));
        return KvResultOrError<QByteArray>(successErrorInfo(), std::move(head));
    }

    QByteArray packed;
    if (!readInto(device, packed, -1))
        return makeErrorInfo(tr("File failed to read: %1").arg(device->errorString()));

    // Only the first key-length bytes are scrambled; a packed body shorter than the key is XORed
    // up to its own length.
    const qsizetype scrambled = qMin(packed.size(), g_key.size());
    for (qsizetype i = 0; i < scrambled; ++i)
        packed[i] = char(packed.at(i) ^ g_key.at(i));

    QByteArray xml;
    GunzipFailure failure = GunzipFailure::None;
    if (!gunzip(packed, xml, outputLimit, &failure)) {
        // Only the output limit gets its own message; bad and truncated data share the generic
        // one.
        if (failure == GunzipFailure::OutputLimit)
            return makeErrorInfo(
                tr("File failed to decompress: the unpacked data exceeds %1 bytes.").arg(outputLimit));
        return makeErrorInfo(tr("File failed to decompress."));
    }
    return KvResultOrError<QByteArray>(successErrorInfo(), std::move(xml));
}

} // namespace tessaly::zel::shared_toolkit
