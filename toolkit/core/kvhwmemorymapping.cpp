/*
 * Reads and writes the "Map" element of a memory view as a KvHwMemoryMapping. Reading takes the
 * attributes first and requires exactly one of memoryId and reservationId. It then walks the
 * children, taking the capability lists to add and to remove and skipping any other element.
 * Writing mirrors this: it leaves out an empty id and any capability list with no flags, and
 * writes the numbers in radix 16.
 */
#include "toolkit/core/kvhwmemorymapping.h"

#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/kvxmlattributes.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace velden::config_toolkit {

namespace {

const QLatin1String kMap("Map");
const QLatin1String kMapId("mapId");
const QLatin1String kMemoryId("memoryId");
const QLatin1String kReservationId("reservationId");
const QLatin1String kOffset("offset");
const QLatin1String kAddress("address");
const QLatin1String kSize("size");
const QLatin1String kSuffix("suffix");
const QLatin1String kCapabilitiesAdd("CapabilitiesAdd");
const QLatin1String kCapabilitiesRemove("CapabilitiesRemove");

} // namespace

std::unique_ptr<KvHwMemoryMapping> readMemoryMap(QXmlStreamReader &reader)
{
    auto mapping = std::make_unique<KvHwMemoryMapping>();
    mapping->mapId = requiredAttribute(reader, kMapId);
    // Optional here because the exactly-one rule below decides which of the two ids must be
    // present.
    mapping->memoryId = attributeValueOr(reader, kMemoryId, QStringView()).toString();
    mapping->reservationId = attributeValueOr(reader, kReservationId, QStringView()).toString();
    mapping->offset = requiredUInt64Attribute(reader, kOffset);
    mapping->address = requiredUInt64Attribute(reader, kAddress);
    mapping->size = requiredUInt64Attribute(reader, kSize);
    mapping->suffix = requiredAttribute(reader, kSuffix);

    requireExactlyOneOf(reader, kMap, kMemoryId, mapping->memoryId, kReservationId, mapping->reservationId);

    // Children are read only when the attributes were sound, so a failed element is not walked
    // further.
    if (!reader.hasError()) {
        // The loop ends at the Map's end tag, which leaves the reader there for the caller.
        while (reader.readNextStartElement()) {
            // A repeated list replaces the one read before it; the two are not merged.
            if (reader.name() == kCapabilitiesAdd)
                mapping->capabilitiesAdd = readCapabilityList(reader);
            else if (reader.name() == kCapabilitiesRemove)
                mapping->capabilitiesRemove = readCapabilityList(reader);
            else
                reader.skipCurrentElement();
        }
    }

    if (reader.hasError())
        return nullptr;
    return mapping;
}

void writeMemoryMap(const KvHwMemoryMapping &mapping, QXmlStreamWriter &writer)
{
    writer.writeStartElement(kMap);
    writer.writeAttribute(kMapId, mapping.mapId);
    if (!mapping.memoryId.isEmpty())
        writer.writeAttribute(kMemoryId, mapping.memoryId);
    if (!mapping.reservationId.isEmpty())
        writer.writeAttribute(kReservationId, mapping.reservationId);
    // Offset and address pass a width of 8 to the radix-16 formatting, and size passes 0.
    writer.writeAttribute(kOffset, formatNumberWithRadix(mapping.offset, 16, 8));
    writer.writeAttribute(kAddress, formatNumberWithRadix(mapping.address, 16, 8));
    writer.writeAttribute(kSize, formatNumberWithRadix(mapping.size, 16, 0));
    writer.writeAttribute(kSuffix, mapping.suffix);
    // An empty flag set writes no element, and reading that back leaves the default empty set, so
    // the round trip still compares equal.
    if (mapping.capabilitiesAdd) {
        writer.writeStartElement(kCapabilitiesAdd);
        writeCapabilityList(writer, mapping.capabilitiesAdd);
        writer.writeEndElement();
    }
    if (mapping.capabilitiesRemove) {
        writer.writeStartElement(kCapabilitiesRemove);
        writeCapabilityList(writer, mapping.capabilitiesRemove);
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

} // namespace velden::config_toolkit
