#pragma once

#include "toolkit/core/kvhwmemorycapability.h"

#include <QString>

#include <cstdint>
#include <memory>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace velden::config_toolkit {

/// One window of a memory view (element "Map"): size bytes of the memory memoryId,
/// or of the external reservation reservationId, from offset, seen at address.
struct KvHwMemoryMapping
{
    QString mapId;
    QString memoryId;
    QString reservationId;
    std::uint64_t offset = 0;
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    QString suffix;
    KvHwMemoryCapabilities capabilitiesAdd;
    KvHwMemoryCapabilities capabilitiesRemove;

    friend bool operator==(const KvHwMemoryMapping &a, const KvHwMemoryMapping &b)
    {
        return a.mapId == b.mapId && a.memoryId == b.memoryId && a.reservationId == b.reservationId
            && a.offset == b.offset && a.address == b.address && a.size == b.size && a.suffix == b.suffix
            && a.capabilitiesAdd == b.capabilitiesAdd && a.capabilitiesRemove == b.capabilitiesRemove;
    }
    friend bool operator!=(const KvHwMemoryMapping &a, const KvHwMemoryMapping &b) { return !(a == b); }
};

/// Reads the "Map" element at which the reader stands; none when the reader has an
/// error afterwards (also one raised before the call).
std::unique_ptr<KvHwMemoryMapping> readMemoryMap(QXmlStreamReader &reader);
/// Writes the mapping as a "Map" element.
void writeMemoryMap(const KvHwMemoryMapping &mapping, QXmlStreamWriter &writer);

} // namespace velden::config_toolkit
