// The memory editor model's protection questions: domains, bus masters and contexts, the
// security attribution of the cores, the PPC data and the access items of the address views.
#include "toolkit/memory/zelmemoryeditormodel.h"

#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/devicedb/kvcustomdatastore.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvhwmpcs.h"
#include "toolkit/memory/zelprotectionreaders.h"
#include "toolkit/memory/zelsecurityattribution.h"

#include <QRegularExpression>

#include <algorithm>

namespace velden::base_configurator {

using namespace config_toolkit;
using config_toolkit::devicedb::KvCustomDataEntries;
using config_toolkit::devicedb::KvCustomDataIndex;
using config_toolkit::devicedb::viewlodra::memory::KvHwMpcs;

namespace {

// Path of one attribute of a keyed custom-data element. For example, the arguments "BusMaster",
// "M0" and "core" give /BusMaster[@key="M0"]/@core.
const QString kKeyedAttribute = QStringLiteral("/%1[@key=\"%2\"]/@%3");

/// The keys the index lists under the path; none when it lacks the path.
QStringList indexKeys(const KvCustomDataIndex &index, const QString &path)
{
    // The index maps an element path to the keys of its elements. A path the device data lacks
    // gives an empty list, so the loops over it do nothing.
    const auto found = index.find(path);
    return found == index.end() ? QStringList() : found->second;
}

// The text stored at the path. It is none when the entries lack the path, so callers can tell a
// missing attribute from an empty one.
std::optional<QString> entry(const KvCustomDataEntries &entries, const QString &path)
{
    const auto found = entries.find(path);
    return found == entries.end() ? std::nullopt : std::optional<QString>(found->second.toString());
}

/// A number in C notation (0x hexadecimal, leading 0 octal, else decimal).
std::optional<std::uint64_t> readNumber(const std::optional<QString> &text)
{
    // A missing entry passes through as none. This way a missing value and an unreadable value
    // fail in the same way.
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Base 0 picks the base from the prefix. "0x20" reads as 32, "020" as 16 and "20" as 20. Text
    // that does not read as a number gives none.
    const std::uint64_t value = text->toULongLong(&ok, 0);
    return ok ? std::optional<std::uint64_t>(value) : std::nullopt;
}

// Looks up the flag of the context whose key is a decimal index. "3" gives flags[3]; "8", "x" and
// "" give none, because only the eight slots 0 to 7 exist.
std::optional<bool> contextFlag(const QString &contextKey, const std::array<bool, 8> &flags)
{
    bool ok = false;
    const uint index = contextKey.toUInt(&ok, 10);
    if (!ok || index >= flags.size())
        return std::nullopt;
    return flags[index];
}

} // namespace

// Builds one SAU range for each "enableN" key whose value parses as true, from "base_addrN",
// "sizeN" and "attributeN". Other keys, and disabled entries, are skipped. The order follows the
// hash, so the caller has to sort. A missing or unreadable number, or an attribute other than
// NON_SECURE or NON_SECURE_CALLABLE, fails the whole read.
std::optional<QList<ZelSauRegion>> readSauRegions(const QHash<QString, QString> &values)
{
    static const QRegularExpression enableFlag(QStringLiteral("^enable([0-9]+)$"));
    QList<ZelSauRegion> regions;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QRegularExpressionMatch match = enableFlag.match(it.key());
        if (!match.hasMatch() || !parseBool(it.value()))
            continue;
        const QString number = match.captured(1);
        const std::optional<std::uint64_t> start = readNumber(values.value(QStringLiteral("base_addr%1").arg(number)));
        const std::optional<std::uint64_t> size = readNumber(values.value(QStringLiteral("size%1").arg(number)));
        const QString attribute = values.value(QStringLiteral("attribute%1").arg(number));
        const bool nonSecure = attribute == QLatin1String("NON_SECURE");
        // For example, enable1 = true with attribute1 = "SECURE", or with no base_addr1, makes the
        // whole personality unreadable rather than skipping that one entry.
        if (!start || !size || (!nonSecure && attribute != QLatin1String("NON_SECURE_CALLABLE")))
            return std::nullopt;
        regions.append(makeSecurityRange(*start, *size, nonSecure ? ZelSecurityAttribute::NS : ZelSecurityAttribute::NSC));
    }
    return regions;
}

// Collects each register N whose "regN_valid" is true and whose "regN" names a domain in the map.
// The location key and register key come from "regN_locationKey" and "regKeyN".
QList<ZelProtectionRegister> readProtectionRegisters(const QHash<QString, QString> &values,
                                                     const ZelProtectionDomains &domains)
{
    static const QRegularExpression validFlag(QStringLiteral("^reg([0-9]+)_valid$"));
    // In register order, so that the list does not follow the hash.
    std::vector<std::pair<QString, QString>> valid;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QRegularExpressionMatch match = validFlag.match(it.key());
        if (match.hasMatch() && parseBool(it.value()))
            valid.emplace_back(match.captured(1), it.key());
    }
    // The flag keys are ordered naturally, so "reg2_valid" comes before "reg10_valid". A plain
    // string sort would put them the other way round.
    std::sort(valid.begin(), valid.end(),
              [](const auto &a, const auto &b) { return naturalCompare(a.second, b.second) < 0; });
    QList<ZelProtectionRegister> registers;
    for (const auto &[number, flag] : valid) {
        const QString domainId = values.value(QStringLiteral("reg%1").arg(number));
        // A register with no domain, or with a domain id that has no configured domain, is left
        // out. Only registers of known domains reach the callers.
        if (domainId.isEmpty() || !domains.contains(domainId))
            continue;
        registers.append({domainId, values.value(QStringLiteral("reg%1_locationKey").arg(number)),
                          values.value(QStringLiteral("regKey%1").arg(number))});
    }
    return registers;
}

// Reads the AddressRange elements under the core element. That element is keyed by the core's
// display text, not by its name. Each range needs a start, a size and one of the attributes S, NS,
// NSC or X. A single bad range fails the whole list, so the caller gets no partial list.
std::optional<QList<ZelCoreAddressRange>> readCoreAddressRanges(const KvCustomDataIndex &index,
                                                               const KvCustomDataEntries &entries,
                                                               const QString &coreDisplayText)
{
    static const QMap<QString, ZelSecurityAttribute> attributes = {{QStringLiteral("S"), ZelSecurityAttribute::S},
                                                                   {QStringLiteral("NS"), ZelSecurityAttribute::NS},
                                                                   {QStringLiteral("NSC"), ZelSecurityAttribute::NSC},
                                                                   {QStringLiteral("X"), ZelSecurityAttribute::X}};
    const QString ranges =
        QStringLiteral("/%1[@key=\"%2\"]/%3").arg(QStringLiteral("Core"), coreDisplayText, QStringLiteral("AddressRange"));
    QList<ZelCoreAddressRange> list;
    for (const QString &key : indexKeys(index, ranges)) {
        const QString range = ranges + QStringLiteral("[@key=\"%1\"]").arg(key);
        const std::optional<std::uint64_t> start = readNumber(entry(entries, range + QStringLiteral("/@start")));
        const std::optional<std::uint64_t> size = readNumber(entry(entries, range + QStringLiteral("/@size")));
        const std::optional<QString> attribute = entry(entries, range + QStringLiteral("/@attribute"));
        if (!start || !size || !attribute || !attributes.contains(*attribute))
            return std::nullopt;
        list.append(makeSecurityRange(*start, *size, attributes.value(*attribute)));
    }
    return list;
}

// Reads the device-wide PPC_LOCATION entries (peri, associated) and PPC_REGISTER entries (address,
// size, locationKey), each by element key. Any missing attribute, or a number that does not read,
// fails the whole data.
std::optional<ZelPpcData> readPpcData(const KvCustomDataIndex &index, const KvCustomDataEntries &entries)
{
    ZelPpcData data;
    const QString location = QStringLiteral("PPC_LOCATION");
    for (const QString &key : indexKeys(index, QStringLiteral("/%1").arg(location))) {
        const std::optional<QString> peri = entry(entries, kKeyedAttribute.arg(location, key, QStringLiteral("peri")));
        const std::optional<QString> associated =
            entry(entries, kKeyedAttribute.arg(location, key, QStringLiteral("associated")));
        if (!peri || !associated)
            return std::nullopt;
        data.locations.insert(key, ZelPpcLocation{key, *peri, *associated});
    }
    const QString element = QStringLiteral("PPC_REGISTER");
    for (const QString &key : indexKeys(index, QStringLiteral("/%1").arg(element))) {
        const std::optional<std::uint64_t> address =
            readNumber(entry(entries, kKeyedAttribute.arg(element, key, QStringLiteral("address"))));
        const std::optional<std::uint64_t> size =
            readNumber(entry(entries, kKeyedAttribute.arg(element, key, QStringLiteral("size"))));
        const std::optional<QString> locationKey =
            entry(entries, kKeyedAttribute.arg(element, key, QStringLiteral("locationKey")));
        if (!address || !size || !locationKey)
            return std::nullopt;
        data.registers.insert(key, ZelPpcRegister{key, *address, *size, *locationKey});
    }
    // QMap keys come out sorted by key. The stable sort by address keeps that key order for
    // registers that share an address.
    data.registerKeys = data.registers.keys();
    std::stable_sort(data.registerKeys.begin(), data.registerKeys.end(), [&data](const QString &a, const QString &b) {
        return data.registers.value(a).address < data.registers.value(b).address;
    });
    return data;
}

// Asks the design for the instantiated personality of each location, in the map's natural id
// order. Locations that give an error or have no personality are skipped. Without a design-file
// manager the list is empty.
QList<KvPersonality> ZelMemoryEditorModel::personalitiesOfLocations(const LocationMap &locations)
{
    QList<KvPersonality> personalities;
    if (!m_designFileManager)
        return personalities;
    for (const auto &[id, location] : locations) {
        KvResultOrError<KvPersonality> personality = m_designFileManager->getInstantiatedPersonality(m_deviceId, id);
        if (!personality.isError() && personality.hasValue())
            personalities.append(std::move(personality).value());
    }
    return personalities;
}

// Names in the order of the device's core list. A missing device, or a core list that fails, gives
// an empty vector.
std::vector<QString> ZelMemoryEditorModel::coreNames() const
{
    std::vector<QString> names;
    const KvDcDevice *found = device();
    if (!found)
        return names;
    const KvResultOrError<std::vector<KvDcCore>> &list = found->getCores();
    if (list.isError() || !list.hasValue())
        return names;
    for (const KvDcCore &core : list.value())
        names.push_back(core.name);
    return names;
}

// Bus masters are matched by the "core" attribute against the plain core's name. A secure twin
// therefore gets the same masters as its plain core. An element with no "core" attribute never
// matches.
std::optional<QStringList> ZelMemoryEditorModel::busMasters(const KvDcCore &core) const
{
    const KvDcDevice *found = device();
    if (!found)
        return std::nullopt;
    const std::optional<KvDcCore> plain = plainCore(core);
    if (!plain)
        return std::nullopt;
    const QString element = QStringLiteral("BusMaster");
    QStringList keys;
    for (const QString &key : indexKeys(found->getCustomDataIndex(), QStringLiteral("/%1").arg(element))) {
        if (entry(found->getCustomDataEntries(), kKeyedAttribute.arg(element, key, QStringLiteral("core")))
            == plain->name)
            keys.append(key);
    }
    return keys;
}

// A context belongs when any entry of its comma-separated "bus_master_ids" equals one of the given
// master keys. For example, "M0,M2" matches the keys {M2}. Contexts without that attribute are
// skipped.
std::optional<QStringList> ZelMemoryEditorModel::protectionContexts(const QStringList &busMasterKeys) const
{
    const KvDcDevice *found = device();
    if (!found)
        return std::nullopt;
    const QString element = QStringLiteral("ProtectionContext");
    QStringList keys;
    for (const QString &key : indexKeys(found->getCustomDataIndex(), QStringLiteral("/%1").arg(element))) {
        const std::optional<QString> ids =
            entry(found->getCustomDataEntries(), kKeyedAttribute.arg(element, key, QStringLiteral("bus_master_ids")));
        if (!ids)
            continue;
        const QStringList parts = ids->split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (std::any_of(parts.cbegin(), parts.cend(), [&](const QString &part) { return busMasterKeys.contains(part); }))
            keys.append(key);
    }
    return keys;
}

// Read once and kept until clearCache. The returned reference stays valid until then.
const ZelProtectionDomains &ZelMemoryEditorModel::protectionDomains()
{
    if (!m_domainsById)
        m_domainsById = readProtectionDomains(true);
    return *m_domainsById;
}

const ZelProtectionDomains &ZelMemoryEditorModel::protectionDomainsByInstance()
{
    if (!m_domainsByInstance)
        m_domainsByInstance = readProtectionDomains(false);
    return *m_domainsByInstance;
}

// Builds one domain for each personality of the protection-domain locations. The display name
// comes from the location record, or is the location id when the record is missing. The aliases
// come from the design. By domain id, QMap insert replaces an earlier entry, so the location that
// is later in natural id order wins.
ZelProtectionDomains ZelMemoryEditorModel::readProtectionDomains(bool byDomainId)
{
    ZelProtectionDomains domains;
    const std::vector<QString> names = coreNames();
    const LocationMap &locations = protectionDomainLocations();
    for (const KvPersonality &personality : personalitiesOfLocations(locations)) {
        const QString locationId = personality.locationId();
        const auto location = locations.find(locationId);
        const QString display = location == locations.end() ? locationId : location->second.displayName();
        const QStringList aliases =
            m_designFileManager ? m_designFileManager->getAliases(m_deviceId, locationId) : QStringList();
        ZelProtectionDomainParameterData domain =
            memory::makeProtectionDomainParameterData(personality, names, display, aliases);
        // By domain id a later location replaces an earlier one and an empty id is left out.
        const QString key = byDomainId ? domain.domainId : personality.instanceId();
        // Keyed by instance id, every personality is kept, even one with an empty domain id.
        if (!byDomainId || !key.isEmpty())
            domains.insert(key, std::move(domain));
    }
    return domains;
}

// Joins the valid registers of every "protection_ppc" personality, in location order, filtered by
// the domains keyed by domain id. An unreadable personality only adds nothing, so a list is always
// returned.
std::optional<QList<ZelProtectionRegister>> ZelMemoryEditorModel::protectionRegisters()
{
    QList<ZelProtectionRegister> registers;
    const QList<KvPersonality> personalities =
        personalitiesOfLocations(locationsWithPersonalities({QStringLiteral("protection_ppc")}));
    const ZelProtectionDomains &domains = protectionDomains();
    for (const KvPersonality &personality : personalities)
        registers.append(readProtectionRegisters(personality.parameterValues(), domains));
    return registers;
}

// Cached under the plain core's name, so a secure twin and its plain core share one entry. A
// failed read is not cached: it gives an empty list now and is retried on the next call.
QList<ZelCoreAddressRange> ZelMemoryEditorModel::coreAddressRanges(const KvDcCore &core)
{
    const std::optional<KvDcCore> plain = plainCore(core);
    if (!plain)
        return {};
    if (const auto cached = m_addressRanges.find(plain->name); cached != m_addressRanges.end())
        return cached->second;
    const KvDcDevice *found = device();
    if (!found)
        return {};
    const std::optional<QList<ZelCoreAddressRange>> list =
        readCoreAddressRanges(found->getCustomDataIndex(), found->getCustomDataEntries(), plain->displayName);
    if (!list)
        return {};
    m_addressRanges.emplace(plain->name, *list);
    return *list;
}

// Cached under the asked core's own name, not its plain core's. A personality counts for this core
// when its "sau_core_type" (letter case aside) and its decimal "sau_core_idx" pick this core.
// Personalities with empty or unreadable values are skipped.
QList<ZelSauRegion> ZelMemoryEditorModel::sauRegions(const KvDcCore &core)
{
    if (const auto cached = m_sauRegions.find(core.name); cached != m_sauRegions.end())
        return cached->second;
    const QList<KvPersonality> personalities =
        personalitiesOfLocations(locationsWithPersonalities({QStringLiteral("protection_sau")}));
    const CoreMap coreMap = cores();
    QList<ZelSauRegion> regions;
    bool failed = false;
    for (const KvPersonality &personality : personalities) {
        const QString type = personality.parameterValue(QStringLiteral("sau_core_type"));
        const QString indexText = personality.parameterValue(QStringLiteral("sau_core_idx"));
        if (type.isEmpty() || indexText.isEmpty())
            continue;
        bool ok = false;
        const int index = indexText.toInt(&ok, 10);
        if (!ok)
            continue;
        // CoreMap is ordered by id, so when several cores share a type and index, the first by id
        // owns the personality.
        const auto owner = std::find_if(coreMap.cbegin(), coreMap.cend(), [&](const KvDcCore &candidate) {
            return candidate.type.toUpper() == type.toUpper() && candidate.index == index;
        });
        if (owner == coreMap.cend() || naturalCompare(owner->name, core.name) != 0)
            continue;
        const std::optional<QList<ZelSauRegion>> read = readSauRegions(personality.parameterValues());
        if (!read)
            failed = true;
        else
            regions.append(*read);
    }
    // One unreadable personality drops all regions of the core and leaves nothing cached, so the
    // next call reads again.
    if (failed)
        return {};
    // Sorts the regions gathered from all owning personalities and removes overlaps before they
    // are cached.
    normaliseSauRegions(regions);
    m_sauRegions.emplace(core.name, regions);
    return regions;
}

// The PPC data is the same for the whole device, but it is cached under each plain core's name. So
// each plain core reads it once. A failed read is not cached.
std::optional<ZelPpcData> ZelMemoryEditorModel::ppcRegions(const KvDcCore &core)
{
    const std::optional<KvDcCore> plain = plainCore(core);
    if (!plain)
        return std::nullopt;
    if (const auto cached = m_ppcData.find(plain->name); cached != m_ppcData.end())
        return cached->second;
    const KvDcDevice *found = device();
    if (!found)
        return std::nullopt;
    std::optional<ZelPpcData> data = readPpcData(found->getCustomDataIndex(), found->getCustomDataEntries());
    if (data)
        m_ppcData.emplace(plain->name, *data);
    return data;
}

// For each domain in domain-id order, and each protection register naming it, the item lists the
// core's contexts whose enabled flag is set. That list may be empty. A register key missing from
// the PPC data, or a context key that is not an index below 8, fails the whole result. For
// example, contexts "0" and "1" with pcEnabled[0] true and pcEnabled[1] false give ["0"].
std::optional<QList<ZelPeripheralAccessItem>> ZelMemoryEditorModel::peripheralAccessItems(const KvDcCore &core)
{
    const std::optional<QStringList> masters = busMasters(core);
    const std::optional<QStringList> contexts = masters ? protectionContexts(*masters) : std::nullopt;
    const std::optional<ZelPpcData> ppc = ppcRegions(core);
    if (!contexts || !ppc)
        return std::nullopt;
    const ZelProtectionDomains &domains = protectionDomains();
    const std::optional<QList<ZelProtectionRegister>> registers = protectionRegisters();
    if (!registers)
        return std::nullopt;
    QList<ZelPeripheralAccessItem> items;
    for (auto domain = domains.cbegin(); domain != domains.cend(); ++domain) {
        for (const ZelProtectionRegister &protection : *registers) {
            if (protection.domainId != domain.key())
                continue;
            const auto ppcRegister = ppc->registers.constFind(protection.registerKey);
            if (ppcRegister == ppc->registers.cend())
                return std::nullopt;
            QStringList contextKeys;
            for (const QString &context : *contexts) {
                const std::optional<bool> access = contextAccessFlag(context, domain.value());
                if (!access)
                    return std::nullopt;
                if (*access)
                    contextKeys.append(context);
            }
            items.append(ZelPeripheralAccessItem{contextKeys, domain.value(), ppcRegister->key, ppcRegister->address,
                                                 ppcRegister->size, ppcRegister->locationKey});
        }
    }
    return items;
}

// Uses the device's memory protection controllers. There is no result without a device, or when
// its controller list fails or is absent.
std::optional<QList<ZelBusMasterAccessItem>>
ZelMemoryEditorModel::busMasterAccessItems(const KvDcCore &core, const QList<ZelMemoryViewRegion> &viewRegions)
{
    const KvDcDevice *found = device();
    if (!found)
        return std::nullopt;
    const KvResultOrError<KvHwMpcs> &mpcs = found->getMpcs();
    if (mpcs.isError() || !mpcs.hasValue())
        return std::nullopt;
    return busMasterAccessItems(core, viewRegions, mpcs.value());
}

// Region items are grouped by their protection text, which holds the domain id. A domain joins
// only when at least one of the core's contexts has a read, write or non-secure flag set. Its
// regions are then cut to the parts the controllers cover.
std::optional<QList<ZelBusMasterAccessItem>>
ZelMemoryEditorModel::busMasterAccessItems(const KvDcCore &core, const QList<ZelMemoryViewRegion> &viewRegions,
                                           const KvHwMpcs &controllers)
{
    const std::optional<QStringList> masters = busMasters(core);
    const std::optional<QStringList> contexts = masters ? protectionContexts(*masters) : std::nullopt;
    if (!contexts)
        return std::nullopt;
    // Regions name their domain by its domain id, as the region dialog stores it.
    const ZelProtectionDomains &domains = protectionDomains();
    QMap<QString, QList<ZelRegionItem>> groups;
    for (const ZelRegionItem &item : regionItems(viewRegions))
        groups[item.protection].append(item);

    QList<ZelBusMasterAccessItem> items;
    for (auto domain = domains.cbegin(); domain != domains.cend(); ++domain) {
        QList<ZelContextAccess> access;
        for (const QString &context : *contexts) {
            const std::optional<bool> read = contextReadFlag(context, domain.value());
            const std::optional<bool> write = contextWriteFlag(context, domain.value());
            const std::optional<bool> nonSecure = contextNonSecureFlag(context, domain.value());
            // A context key that is not an index below 8 makes the whole result none, not just
            // that context.
            if (!read || !write || !nonSecure)
                return std::nullopt;
            if (*read || *write || *nonSecure)
                access.append(ZelContextAccess{context, *read, *write, *nonSecure});
        }
        if (access.isEmpty())
            continue;
        for (const ZelRegionItem &region : groups.value(domain.key())) {
            QList<ZelCoveredRange> covered;
            // The view address is turned into a memory offset, and each covered part is turned
            // back into the view. For example, viewBase 0x10000000, start 0x10000400 and size
            // 0x200 ask about offsets 0x400 to 0x600. A covered part 0x400 to 0x500 gives an item
            // at 0x10000400 of size 0x100. A region with nothing covered adds no item.
            mpcCoveredRanges(region.memoryId, region.start - region.viewBase, region.size, controllers, covered);
            for (const ZelCoveredRange &range : std::as_const(covered))
                items.append(ZelBusMasterAccessItem{domain.value(), region, access, region.viewBase + range.first,
                                                    range.second - range.first});
        }
    }
    return items;
}

// Reads the pcRead slot of the context index. The write, non-secure and access variants below do
// the same on pcWrite, pcNonSecure and pcEnabled.
std::optional<bool> ZelMemoryEditorModel::contextReadFlag(const QString &contextKey,
                                                          const ZelProtectionDomainParameterData &domain)
{
    return contextFlag(contextKey, domain.pcRead);
}

std::optional<bool> ZelMemoryEditorModel::contextWriteFlag(const QString &contextKey,
                                                           const ZelProtectionDomainParameterData &domain)
{
    return contextFlag(contextKey, domain.pcWrite);
}

std::optional<bool> ZelMemoryEditorModel::contextNonSecureFlag(const QString &contextKey,
                                                               const ZelProtectionDomainParameterData &domain)
{
    return contextFlag(contextKey, domain.pcNonSecure);
}

std::optional<bool> ZelMemoryEditorModel::contextAccessFlag(const QString &contextKey,
                                                            const ZelProtectionDomainParameterData &domain)
{
    return contextFlag(contextKey, domain.pcEnabled);
}

} // namespace velden::base_configurator
