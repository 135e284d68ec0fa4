#pragma once

#include "toolkit/core/kvhwmemorycapability.h"
#include "toolkit/devicedb/zeltypesafeid.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace velden::config_toolkit::devicedb::viewlodra::memory {

/// A memory of a device ("PhysicalMemory" or "ExternalMemory" of the memories file).
class KvHwMemoryBase : public std::enable_shared_from_this<KvHwMemoryBase>
{
public:
    using id_type = ZelTypeSafeId<KvHwMemoryBase>;

    KvHwMemoryBase() = default;
    virtual ~KvHwMemoryBase();

    /// Writes the memory's whole element.
    virtual void writeElement(QXmlStreamWriter &writer) const = 0;
    /// Reads the attributes of the element at which the reader stands; problems
    /// are raised on the reader.
    virtual void read(QXmlStreamReader &reader);
    /// Writes the attributes into the element open on the writer.
    virtual void write(QXmlStreamWriter &writer) const;

    id_type memoryId;
    QString displayName;
    QString description;
    std::uint64_t size = 0;
    std::uint32_t eraseSize = 1;
    KvHwMemoryCapabilities capabilities;
    /// The shown name: displayName, or the id when that is empty.
    QString name;

protected:
    KvHwMemoryBase(const KvHwMemoryBase &) = default;
    KvHwMemoryBase &operator=(const KvHwMemoryBase &) = default;
};

/// A memory of the chip itself.
class KvHwPhysicalMemory : public KvHwMemoryBase
{
public:
    KvHwPhysicalMemory() = default;
    KvHwPhysicalMemory(const KvHwPhysicalMemory &) = default;
    ~KvHwPhysicalMemory() override;

    void writeElement(QXmlStreamWriter &writer) const override;

    /// Replaces the memory's capabilities with the flags of the "Capabilities"
    /// element at which the reader stands.
    static void setCapabilities(KvHwMemoryBase &memory, QXmlStreamReader &reader);
    void setSize(std::uint64_t newSize) { size = newSize; }
    /// A copy of this memory with another size.
    std::unique_ptr<KvHwPhysicalMemory> withSize(std::uint64_t newSize) const;
};

/// A memory outside the chip, seen through an external reservation.
class KvHwExternalMemory : public KvHwMemoryBase
{
public:
    KvHwExternalMemory() = default;
    KvHwExternalMemory(const KvHwExternalMemory &) = default;
    ~KvHwExternalMemory() override;

    void writeElement(QXmlStreamWriter &writer) const override;
    void read(QXmlStreamReader &reader) override;
    void write(QXmlStreamWriter &writer) const override;

    QString reservationId;
    /// Where the memory starts inside the reservation.
    std::uint64_t offset = 0;
};

/// An address range kept for external memories.
struct KvHwExternalReservation
{
    QString reservationId;
    std::uint64_t size = 0;

    void write(QXmlStreamWriter &writer) const;
};

// Each reader takes the reader on the element's start and leaves it on its end;
// none when the reader has an error afterwards.
std::unique_ptr<KvHwPhysicalMemory> readPhysicalMemory(QXmlStreamReader &reader);
std::unique_ptr<KvHwExternalMemory> readExternalMemory(QXmlStreamReader &reader);
std::unique_ptr<KvHwExternalReservation> readExternalReservation(QXmlStreamReader &reader);

} // namespace velden::config_toolkit::devicedb::viewlodra::memory

Q_DECLARE_METATYPE(velden::config_toolkit::devicedb::viewlodra::memory::KvHwMemoryBase::id_type)
