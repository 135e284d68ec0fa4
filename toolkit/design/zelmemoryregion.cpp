/*
 * Converts memory regions between ZelMemoryRegion and the back end's rpc::MemoryRegion, and orders
 * and queries them. Cores sit in a set ordered by natural id comparison, so naturally equal ids
 * collapse into one core. Reading maps core ids to the device's cores or to placeholder cores,
 * parses the location id and keeps any text that does not parse. Writing sends cores in set order
 * and masks the flag bits. Unsigned address and size travel as signed 64-bit values with the same
 * bits.
 */
#include "toolkit/design/zelmemoryregion.h"

#include "rpc/gen/configurator_types.h"
#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/core/kvstringutils.h"

#include <algorithm>
#include <cstring>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;
using fitter::fitlib::KvFitChipLocation;
using fitter::fitlib::KvFitChipLocationParseException;

namespace {

// Registered when the file's statics are initialized, for use in QVariant and queued connections.
[[maybe_unused]] const int registeredRegionType = qRegisterMetaType<ZelMemoryRegion>();
[[maybe_unused]] const int registeredRegionListType = qRegisterMetaType<QList<ZelMemoryRegion>>();

// The wire carries signed 64-bit numbers; the bit pattern is the unsigned value.
std::uint64_t unsignedFromWire(std::int64_t value)
{
    // The conversion is modulo 2^64, so -1 from the wire becomes 18446744073709551615.
    return static_cast<std::uint64_t>(value);
}

std::int64_t signedForWire(std::uint64_t value)
{
    // memcpy copies the bits without an out-of-range conversion, so 9223372036854775808 (2^63)
    // goes out as -9223372036854775808.
    std::int64_t result = 0;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

// A core the device does not list: only its id is known.
KvDcCore unknownCore(const QString &id)
{
    KvDcCore core;
    core.name = id;
    core.displayName = id;
    return core;
}

// -1, 0 or 1 as the natural order of the two texts.
int naturalOrder(const QString &a, const QString &b)
{
    const int c = naturalCompare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

template <typename T>
int plainOrder(const T &a, const T &b)
{
    // Only operator< is needed, so equal values give 0 without operator==.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

bool KvDcCoreNaturalLess::operator()(const KvDcCore &a, const KvDcCore &b) const
{
    return compareNamesNaturally(a, b) < 0;
}

ZelMemoryRegion::ZelMemoryRegion(QString memoryIdValue, KvDcCoreSet coreSet, QString nameValue,
                                 std::uint64_t addressValue, std::uint64_t sizeValue, QString guidValue,
                                 int editableFieldBits, int capabilityBits, QString descriptionText,
                                 QString protectionText, std::optional<KvFitChipLocation> chipLocation)
    : memoryId(std::move(memoryIdValue))
    , cores(std::move(coreSet))
    , name(std::move(nameValue))
    , address(addressValue)
    , size(sizeValue)
    , guid(std::move(guidValue))
    , editableFields(editableFieldBits)
    , requiredCapabilities(capabilityBits)
    , description(std::move(descriptionText))
    , protection(std::move(protectionText))
    , location(std::move(chipLocation))
{
}

bool ZelMemoryRegion::operator<(const ZelMemoryRegion &other) const
{
    // The keys are compared in this order and the first non-zero one decides. Two regions with the
    // same memoryId and addresses 0x1000 and 0x2000 are ordered by address alone. Every key is
    // computed even when the first one decides.
    const int keys[] = {
        naturalOrder(memoryId, other.memoryId),
        plainOrder(address, other.address),
        naturalOrder(guid, other.guid),
        naturalOrder(name, other.name),
        plainOrder(size, other.size),
        plainOrder(editableFields, other.editableFields),
        plainOrder(requiredCapabilities, other.requiredCapabilities),
        naturalOrder(description, other.description),
        naturalOrder(protection, other.protection),
    };
    for (int key : keys) {
        if (key != 0)
            return key < 0;
    }
    // When all keys are equal neither region is less, so regions that differ only in cores,
    // location or unparsed id sort as equivalent.
    return false;
}

bool ZelMemoryRegion::hasCore(const KvDcCore &core) const
{
    // The set's comparator does the lookup, so a core whose id is naturally equal counts even if
    // its other fields differ.
    return cores.count(core) != 0;
}

bool ZelMemoryRegion::hasAnyCore(const KvDcCoreSet &wanted) const
{
    // An empty wanted set gives false.
    for (const KvDcCore &core : wanted) {
        if (hasCore(core))
            return true;
    }
    return false;
}

bool ZelMemoryRegion::hasAllCores(const KvDcCoreSet &wanted) const
{
    // An empty wanted set gives true.
    for (const KvDcCore &core : wanted) {
        if (!hasCore(core))
            return false;
    }
    return true;
}

rpc::MemoryRegion ZelMemoryRegion::toRpc() const
{
    rpc::MemoryRegion result;
    result.__set_guid(guid.toStdString());
    result.__set_name(name.toStdString());
    result.__set_memoryId(memoryId.toStdString());
    result.__set_address(signedForWire(address));
    result.__set_size(signedForWire(size));
    std::vector<std::string> coreIds;
    // Ids go out in the set's natural order, not in the order they were read.
    coreIds.reserve(cores.size());
    for (const KvDcCore &core : cores)
        coreIds.push_back(core.name.toStdString());
    result.__set_cores(coreIds);
    // Bits above the seven defined ones are dropped, so 511 goes out as 127.
    result.__set_editableFields(static_cast<rpc::MemoryEditableField::type>(editableFields & kDefinedFlagBits));
    result.__set_requiredCapabilities(
        static_cast<rpc::MemoryCapability::type>(requiredCapabilities & kDefinedFlagBits));
    result.__set_description(description.toStdString());
    result.__set_protection(protection.toStdString());
    // A parsed location wins, and the unparsed text is sent only when there is none. With neither,
    // the field stays unset.
    if (location)
        result.__set_locationId(location->locationText().toStdString());
    else if (unparsedLocationId)
        result.__set_locationId(unparsedLocationId->toStdString());
    return result;
}

ZelMemoryRegion memoryRegionFromRpc(const std::vector<KvDcCore> &deviceCores, const rpc::MemoryRegion &region)
{
    KvDcCoreSet cores;
    // Each id is matched by exact equality against the device's list, one linear search per id.
    for (const std::string &rpcId : region.cores) {
        const QString id = QString::fromStdString(rpcId);
        const auto known = std::find_if(deviceCores.cbegin(), deviceCores.cend(),
                                        [&id](const KvDcCore &core) { return core.name == id; });
        // An id naturally equal to one already assigned adds nothing.
        cores.insert(known != deviceCores.cend() ? *known : unknownCore(id));
    }

    std::optional<KvFitChipLocation> location;
    std::optional<QString> unparsedLocationId;
    // An unset locationId leaves both the location and the unparsed text empty. Text the parser
    // rejects is kept as it stands, so the region is still read.
    if (region.__isset.locationId) {
        const QString text = QString::fromStdString(region.locationId);
        try {
            location = KvFitChipLocation::parseCached(text);
        } catch (const KvFitChipLocationParseException &) {
            unparsedLocationId = text;
        }
    }

    // Flags are masked as in toRpc, so a round trip keeps only the defined bits.
    ZelMemoryRegion result(QString::fromStdString(region.memoryId), std::move(cores),
                           QString::fromStdString(region.name), unsignedFromWire(region.address),
                           unsignedFromWire(region.size), QString::fromStdString(region.guid),
                           int(region.editableFields) & ZelMemoryRegion::kDefinedFlagBits,
                           int(region.requiredCapabilities) & ZelMemoryRegion::kDefinedFlagBits,
                           QString::fromStdString(region.description), QString::fromStdString(region.protection),
                           std::move(location));
    // The constructor has no parameter for it, so it is set afterwards.
    result.unparsedLocationId = std::move(unparsedLocationId);
    return result;
}

QList<ZelMemoryRegion> memoryRegionsFromRpc(const std::vector<KvDcCore> &deviceCores,
                                            const std::vector<rpc::MemoryRegion> &regions)
{
    QList<ZelMemoryRegion> result;
    result.reserve(qsizetype(regions.size()));
    for (const rpc::MemoryRegion &region : regions)
        result.append(memoryRegionFromRpc(deviceCores, region));
    return result;
}

std::vector<rpc::MemoryRegion> memoryRegionsToRpc(const QList<ZelMemoryRegion> &regions)
{
    std::vector<rpc::MemoryRegion> result;
    result.reserve(size_t(regions.size()));
    for (const ZelMemoryRegion &region : regions)
        result.push_back(region.toRpc());
    return result;
}

} // namespace velden::config_toolkit
