#pragma once

#include "toolkit/devicedb/kvlodradatafile.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class QXmlStreamReader;

namespace velden::config_toolkit::devicedb::viewlodra::memory {

/// One memory protection controller: a range of a memory or of an external
/// reservation, with its block size.
class KvHwMpc
{
public:
    struct OfMemory {};
    struct OfReservation {};

    KvHwMpc(OfMemory, QString mpcId, QString memoryId, std::uint64_t memoryOffset, std::uint64_t size,
            std::uint32_t blockSize);
    KvHwMpc(OfReservation, QString mpcId, QString reservationId, std::uint64_t memoryOffset, std::uint64_t size,
            std::uint32_t blockSize);

    /// Whether the offset lies in [memoryOffset, memoryOffset + size).
    bool contains(std::uint64_t offset) const;

    QString mpcId;
    QString memoryId;
    QString reservationId;
    std::uint64_t memoryOffset = 0;
    std::uint64_t size = 0;
    /// The low 32 bits of the file's value.
    std::uint32_t blockSize = 0;
};

/// The controllers of one MPC data file by id; copies share the table.
class KvHwMpcs
{
public:
    QHash<QString, std::shared_ptr<KvHwMpc>> mpcs;

    /// The controllers of a memory id, in no defined order.
    QList<const KvHwMpc *> mpcsOfMemory(const QString &memoryId) const;
    QList<const KvHwMpc *> mpcsOfMemory(const QString &memoryId, std::uint64_t offset) const;
    QList<const KvHwMpc *> mpcsOfReservation(const QString &reservationId) const;
    QList<const KvHwMpc *> mpcsOfReservation(const QString &reservationId, std::uint64_t offset) const;
};

/// ":/dtd/kvdatampc_v1.xsd".
const QString &mpcSchemaPath();

/// Loads an MPC data file (plain or packed), validating it first when asked.
KvResultOrError<std::shared_ptr<KvHwMpcs>> loadMpcs(const QString &path, bool validate);

/// The controllers under the "MemoryProtection" root at which the reader stands.
QHash<QString, std::shared_ptr<KvHwMpc>> readMemoryProtection(QXmlStreamReader &reader);
/// Reads the "Mpc" element at which the reader stands; problems are raised on the
/// reader (the record still comes back).
std::unique_ptr<KvHwMpc> readMpc(QXmlStreamReader &reader);

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
