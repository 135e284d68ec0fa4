#pragma once

#include "toolkit/core/kvfitchiplocation.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/memory/zelprotectiondomainparameterdata.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <utility>

namespace velden::base_configurator {

/// One window of a memory as the memory views show it: the region fields describe the
/// window (its view address and the part of the memory it shows), the rest the view entry.
struct ZelMemoryViewRegion : config_toolkit::ZelMemoryRegion
{
    /// The mapId of the view entry that forms the window.
    QString mapId;
    /// The ids of the memory views that map the window.
    QSet<QString> views;
    std::uint64_t mapOffset = 0;
    QString suffix;
    int capabilitiesAdd = 0;
    int capabilitiesRemove = 0;
    /// (the memory's capabilities | capabilitiesAdd) & ~capabilitiesRemove.
    int capabilities = 0;
};

/// A user region placed on one view region, for the address views.
struct ZelRegionItem
{
    QString guid;
    QString name;
    QString memoryId;
    /// The view region's address.
    std::uint64_t viewBase = 0;
    /// The view address of the region's first byte.
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    QString protection;
    QString mapId;
};

/// A memory range that a personality of the design reserves, as an offset and size inside
/// its memory.
struct ZelMemoryRange
{
    /// The location of the personality that defines the range.
    config_toolkit::fitter::fitlib::KvFitChipLocation location;
    QString memoryId;
    QString name;
    QString description;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

/// The ranges of a device by memory id, each list ascending by offset.
using ZelMemoryRanges = QMap<QString, QList<ZelMemoryRange>>;

/// A memory range placed on one view region, for the address views.
struct ZelMemoryRangeItem
{
    QString name;
    QString memoryId;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
};

/// A covered part of a memory: the first covered offset and the offset after the last.
using ZelCoveredRange = std::pair<std::uint64_t, std::uint64_t>;

/// The protection domains of the design by a text (their domain id or instance id).
using ZelProtectionDomains = QMap<QString, config_toolkit::memory::ZelProtectionDomainParameterData>;

/// One register of a peripheral protection personality.
struct ZelProtectionRegister
{
    /// The domain the register is assigned to.
    QString domainId;
    /// The key of the protected peripheral location.
    QString locationKey;
    QString registerKey;

    bool operator==(const ZelProtectionRegister &other) const
    {
        return domainId == other.domainId && locationKey == other.locationKey && registerKey == other.registerKey;
    }
};

/// The security of an address; the values are the codes the address views use.
enum class ZelSecurityAttribute : int {
    S = 0,
    NS = 1,
    NSC = 2,
    X = 3,
};

/// An address range with a security attribute: a core's address range of the device data or
/// a SAU region of the design.
struct ZelSecurityRange
{
    std::uint64_t start = 0;
    /// The last address (start + size - 1; start - 1 for size 0, which covers nothing).
    std::uint64_t end = 0;
    std::uint64_t size = 0;
    ZelSecurityAttribute attribute = ZelSecurityAttribute::S;

    bool operator==(const ZelSecurityRange &other) const
    {
        return start == other.start && end == other.end && size == other.size && attribute == other.attribute;
    }
};
using ZelCoreAddressRange = ZelSecurityRange;
using ZelSauRegion = ZelSecurityRange;

/// A peripheral location that a PPC guards.
struct ZelPpcLocation
{
    QString key;
    QString peri;
    QString associated;
};

/// One register of a PPC.
struct ZelPpcRegister
{
    QString key;
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    QString locationKey;
};

/// The PPC description of a device.
struct ZelPpcData
{
    QMap<QString, ZelPpcLocation> locations;
    QMap<QString, ZelPpcRegister> registers;
    /// The keys of registers, ascending by the registers' address.
    QStringList registerKeys;
};

/// The rights of one protection context in a domain.
struct ZelContextAccess
{
    QString contextKey;
    bool read = false;
    bool write = false;
    bool nonSecure = false;

    bool operator==(const ZelContextAccess &other) const
    {
        return contextKey == other.contextKey && read == other.read && write == other.write
               && nonSecure == other.nonSecure;
    }
};

/// A PPC register of a domain, with the core's contexts that the domain lets reach it.
struct ZelPeripheralAccessItem
{
    QStringList contextKeys;
    config_toolkit::memory::ZelProtectionDomainParameterData domain;
    QString registerKey;
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    QString locationKey;
};

/// The part of a domain's region that one memory protection controller covers, with the
/// domain's rights per protection context of the core.
struct ZelBusMasterAccessItem
{
    config_toolkit::memory::ZelProtectionDomainParameterData domain;
    ZelRegionItem region;
    QList<ZelContextAccess> contextAccess;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

} // namespace velden::base_configurator
