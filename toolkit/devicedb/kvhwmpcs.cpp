/*
 * Reads memory protection controller records from an XML data file into a hash keyed by controller
 * id. It then answers lookups by memory id or reservation id, optionally narrowed to the
 * controllers whose range covers an offset. loadMpcs passes the root name, the schema and
 * readMpcRoot to loadLodraDataFile, and readMemoryProtection hands each "Mpc" child to readMpc.
 * Problems are raised on the QXmlStreamReader, which ends the element loop. Each lookup scans the
 * whole hash, so results come in hash order.
 */
#include "toolkit/devicedb/kvhwmpcs.h"

#include "toolkit/core/kvxmlattributes.h"

#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb::viewlodra::memory {

namespace {

const QLatin1String kMemoryProtection("MemoryProtection");
const QLatin1String kMpc("Mpc");
const QLatin1String kMpcId("mpcId");
const QLatin1String kMemoryId("memoryId");
const QLatin1String kReservationId("reservationId");
const QLatin1String kMemoryOffset("memoryOffset");
const QLatin1String kSize("size");
const QLatin1String kBlockSize("blockSize");

const KvLodraFileFormat &mpcFormat()
{
    static const KvLodraFileFormat format{QString(kMemoryProtection), {mpcSchemaPath()}, false};
    return format;
}

// Returns raw pointers to records owned by the hash's shared pointers, so they stay valid only
// while some copy of the table still holds them; an empty hash or no match gives an empty list.
template <typename Match>
QList<const KvHwMpc *> select(const QHash<QString, std::shared_ptr<KvHwMpc>> &mpcs, Match match)
{
    QList<const KvHwMpc *> result;
    for (const auto &mpc : mpcs) {
        if (match(*mpc))
            result.append(mpc.get());
    }
    return result;
}

std::shared_ptr<KvHwMpcs> readMpcRoot(QXmlStreamReader &reader)
{
    auto record = std::make_shared<KvHwMpcs>();
    record->mpcs = readMemoryProtection(reader);
    return record;
}

} // namespace

// The tag picks which id is filled; the other stays a null QString, and that is how the memory and
// reservation lookups tell the two kinds apart.
KvHwMpc::KvHwMpc(OfMemory, QString mpcId, QString memoryId, std::uint64_t memoryOffset, std::uint64_t size,
                 std::uint32_t blockSize)
    : mpcId(std::move(mpcId)), memoryId(std::move(memoryId)), memoryOffset(memoryOffset), size(size), blockSize(blockSize)
{
}

KvHwMpc::KvHwMpc(OfReservation, QString mpcId, QString reservationId, std::uint64_t memoryOffset,
                 std::uint64_t size, std::uint32_t blockSize)
    : mpcId(std::move(mpcId))
    , reservationId(std::move(reservationId))
    , memoryOffset(memoryOffset)
    , size(size)
    , blockSize(blockSize)
{
}

bool KvHwMpc::contains(std::uint64_t offset) const
{
    // Tests the lower bound first and then compares the distance, so memoryOffset + size is never
    // computed and cannot overflow. With memoryOffset 0x1000 and size 0x100, 0x10FF gives 0xFF
    // (inside) and 0x1100 gives 0x100 (outside); size 0 contains nothing.
    return offset >= memoryOffset && offset - memoryOffset < size;
}

QList<const KvHwMpc *> KvHwMpcs::mpcsOfMemory(const QString &memoryId) const
{
    return select(mpcs, [&](const KvHwMpc &mpc) { return mpc.memoryId == memoryId; });
}

QList<const KvHwMpc *> KvHwMpcs::mpcsOfMemory(const QString &memoryId, std::uint64_t offset) const
{
    return select(mpcs, [&](const KvHwMpc &mpc) { return mpc.memoryId == memoryId && mpc.contains(offset); });
}

QList<const KvHwMpc *> KvHwMpcs::mpcsOfReservation(const QString &reservationId) const
{
    return select(mpcs, [&](const KvHwMpc &mpc) { return mpc.reservationId == reservationId; });
}

QList<const KvHwMpc *> KvHwMpcs::mpcsOfReservation(const QString &reservationId, std::uint64_t offset) const
{
    return select(mpcs,
                  [&](const KvHwMpc &mpc) { return mpc.reservationId == reservationId && mpc.contains(offset); });
}

const QString &mpcSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/kvdatampc_v1.xsd");
    return path;
}

KvResultOrError<std::shared_ptr<KvHwMpcs>> loadMpcs(const QString &path, bool validate)
{
    return loadLodraDataFile<KvHwMpcs>(path, validate, mpcFormat(), readMpcRoot);
}

QHash<QString, std::shared_ptr<KvHwMpc>> readMemoryProtection(QXmlStreamReader &reader)
{
    QHash<QString, std::shared_ptr<KvHwMpc>> mpcs;
    while (reader.readNextStartElement()) {
        if (reader.name() != kMpc) {
            reader.skipCurrentElement();
            continue;
        }
        std::unique_ptr<KvHwMpc> mpc = readMpc(reader);
        // After an error, readNextStartElement returns false, so the first failing Mpc also ends
        // the loop and its record is not stored.
        if (mpc && !reader.hasError()) {
            // The key is copied first because the insert arguments may be evaluated in either
            // order, and one of them empties mpc.
            const QString id = mpc->mpcId;
            // A later controller of the same id replaces the earlier one.
            mpcs.insert(id, std::shared_ptr<KvHwMpc>(std::move(mpc)));
        }
    }
    return mpcs;
}

std::unique_ptr<KvHwMpc> readMpc(QXmlStreamReader &reader)
{
    QString mpcId = requiredAttribute(reader, kMpcId);
    QString memoryId = attributeValueOr(reader, kMemoryId, QStringView()).toString();
    QString reservationId = attributeValueOr(reader, kReservationId, QStringView()).toString();
    requireExactlyOneOf(reader, kMpc, kMemoryId, memoryId, kReservationId, reservationId);
    const std::uint64_t memoryOffset = requiredUInt64Attribute(reader, kMemoryOffset);
    const std::uint64_t size = requiredUInt64Attribute(reader, kSize);
    // A file value of 0x100000040 becomes 0x40.
    const auto blockSize = std::uint32_t(requiredUInt64Attribute(reader, kBlockSize));
    // Moves the reader to this Mpc's end element so the caller's loop resumes at the next sibling;
    // any children are ignored.
    if (!reader.hasError())
        reader.skipCurrentElement();

    // When memoryId is given, the memory form is built and any reservationId is dropped. Otherwise
    // the reservation form is built, with an empty id when neither attribute was given.
    if (memoryId.isEmpty()) {
        return std::make_unique<KvHwMpc>(KvHwMpc::OfReservation{}, std::move(mpcId), std::move(reservationId),
                                         memoryOffset, size, blockSize);
    }
    return std::make_unique<KvHwMpc>(KvHwMpc::OfMemory{}, std::move(mpcId), std::move(memoryId), memoryOffset, size,
                                     blockSize);
}

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
