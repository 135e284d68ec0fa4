/*
 * Reads and writes the memory elements of a memories file. Physical and external memories share
 * the attribute handling of KvHwMemoryBase, and the external kind adds a reservation id and an
 * offset. readMemoryElement drives reading: the object's read() takes the attributes on the start
 * element, then a loop walks the children up to the element's end. Problems are raised on the
 * QXmlStreamReader and checked once at the end, so a failed read returns null. Writing mirrors
 * this: writeMemoryElement opens the element, lets write() add the attributes, then nests a
 * "Capabilities" child.
 */
#include "toolkit/devicedb/kvhwmemory.h"

#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/kvxmlattributes.h"

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace velden::config_toolkit::devicedb::viewlodra::memory {

namespace {

const QLatin1String kPhysicalMemory("PhysicalMemory");
const QLatin1String kExternalMemory("ExternalMemory");
const QLatin1String kExternalReservation("ExternalReservation");
const QLatin1String kCapabilities("Capabilities");
const QLatin1String kMemoryId("memoryId");
const QLatin1String kDisplayName("displayName");
const QLatin1String kDescription("description");
const QLatin1String kSize("size");
const QLatin1String kEraseSize("eraseSize");
const QLatin1String kReservationId("reservationId");
const QLatin1String kOffset("offset");

// The memory's attributes, then its "Capabilities" children; other children are skipped.
template <typename Memory>
std::unique_ptr<Memory> readMemoryElement(QXmlStreamReader &reader)
{
    auto memory = std::make_unique<Memory>();
    // read() is virtual, so for an external memory this also picks up reservationId and offset.
    // The attributes must be read here, before readNextStartElement moves the reader off the start
    // element.
    memory->read(reader);
    // Runs until the element's end token or an error, which leaves the reader on the end. A second
    // "Capabilities" child replaces the flags of the first.
    while (reader.readNextStartElement()) {
        if (reader.name() == kCapabilities)
            KvHwPhysicalMemory::setCapabilities(*memory, reader);
        else
            reader.skipCurrentElement();
    }
    // One check covers errors raised by read() and any raised while reading the children.
    if (reader.hasError())
        return nullptr;
    return memory;
}

void writeMemoryElement(const KvHwMemoryBase &memory, QLatin1String elementName, QXmlStreamWriter &writer)
{
    writer.writeStartElement(elementName);
    memory.write(writer);
    // The "Capabilities" element is always written, even when the memory has no flags.
    writer.writeStartElement(kCapabilities);
    writeCapabilityList(writer, memory.capabilities);
    writer.writeEndElement();
    writer.writeEndElement();
}

} // namespace

KvHwMemoryBase::~KvHwMemoryBase() = default;

void KvHwMemoryBase::read(QXmlStreamReader &reader)
{
    memoryId = id_type(requiredAttribute(reader, kMemoryId));
    displayName = requiredAttribute(reader, kDisplayName);
    // name is derived and never written back. For example, memoryId "flash0" with an empty
    // displayName gives name "flash0", while write() still emits the empty displayName.
    name = displayName.isEmpty() ? memoryId.text() : displayName;
    description = requiredAttribute(reader, kDescription);
    size = requiredUInt64Attribute(reader, kSize);

    // eraseSize is optional and reads as 1 when absent. The text is converted with the uint32
    // maximum as its limit before being narrowed.
    const QString eraseText = attributeValueOr(reader, kEraseSize, u"1").toString();
    eraseSize = std::uint32_t(convertUInt64Attribute(reader, eraseText, std::numeric_limits<std::uint32_t>::max()));
}

void KvHwMemoryBase::write(QXmlStreamWriter &writer) const
{
    writer.writeAttribute(kMemoryId, memoryId.text());
    writer.writeAttribute(kDisplayName, displayName);
    writer.writeAttribute(kDescription, description);
    writer.writeAttribute(kSize, formatNumberWithRadix(size, 16, 0));
    // Written in decimal, unlike size and offset, which are written in base 16.
    writer.writeAttribute(kEraseSize, QString::number(eraseSize));
}

KvHwPhysicalMemory::~KvHwPhysicalMemory() = default;

void KvHwPhysicalMemory::writeElement(QXmlStreamWriter &writer) const
{
    writeMemoryElement(*this, kPhysicalMemory, writer);
}

void KvHwPhysicalMemory::setCapabilities(KvHwMemoryBase &memory, QXmlStreamReader &reader)
{
    // Assigns, so existing flags are replaced rather than merged.
    memory.capabilities = readCapabilityList(reader);
}

std::unique_ptr<KvHwPhysicalMemory> KvHwPhysicalMemory::withSize(std::uint64_t newSize) const
{
    // The copy keeps id, name, capabilities and every other field; only size differs.
    auto copy = std::make_unique<KvHwPhysicalMemory>(*this);
    copy->setSize(newSize);
    return copy;
}

KvHwExternalMemory::~KvHwExternalMemory() = default;

void KvHwExternalMemory::writeElement(QXmlStreamWriter &writer) const
{
    writeMemoryElement(*this, kExternalMemory, writer);
}

void KvHwExternalMemory::read(QXmlStreamReader &reader)
{
    // The common attributes come first, and any error they raise stays on the reader alongside
    // errors from the two fields below.
    KvHwMemoryBase::read(reader);
    reservationId = requiredAttribute(reader, kReservationId);
    offset = requiredUInt64Attribute(reader, kOffset);
}

void KvHwExternalMemory::write(QXmlStreamWriter &writer) const
{
    KvHwMemoryBase::write(writer);
    writer.writeAttribute(kReservationId, reservationId);
    writer.writeAttribute(kOffset, formatNumberWithRadix(offset, 16, 8));
}

void KvHwExternalReservation::write(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(kExternalReservation);
    writer.writeAttribute(kReservationId, reservationId);
    writer.writeAttribute(kSize, formatNumberWithRadix(size, 16, 0));
    writer.writeEndElement();
}

std::unique_ptr<KvHwPhysicalMemory> readPhysicalMemory(QXmlStreamReader &reader)
{
    return readMemoryElement<KvHwPhysicalMemory>(reader);
}

std::unique_ptr<KvHwExternalMemory> readExternalMemory(QXmlStreamReader &reader)
{
    return readMemoryElement<KvHwExternalMemory>(reader);
}

std::unique_ptr<KvHwExternalReservation> readExternalReservation(QXmlStreamReader &reader)
{
    auto reservation = std::make_unique<KvHwExternalReservation>();
    reservation->reservationId = requiredAttribute(reader, kReservationId);
    reservation->size = requiredUInt64Attribute(reader, kSize);
    // A reservation's children are not read, so the rest of the element is skipped to leave the
    // reader on its end. No skip is attempted once an error is raised; the second check also
    // catches errors from the skip.
    if (!reader.hasError())
        reader.skipCurrentElement();
    if (reader.hasError())
        return nullptr;
    return reservation;
}

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
