/*
 * Serves the memory editor for one device of an open design. It joins the device's memory
 * description, loaded through a ZelMemoryModel, with the regions, ranges and personalities kept by
 * the design file manager. Expensive reads (memory data, regions, ranges, protection-domain
 * locations and design domain data) are cached in members and dropped together by clearCache,
 * which callers use to refresh after an edit. Region edits go out through sendRegions, addressed
 * to the design's memory location. View regions come from each core's memory view, merged by map
 * id, and give the base addresses for region and range items.
 */
#include "toolkit/memory/zelmemoryeditormodel.h"

#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvbreadthfirstwalk.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvhwmpcs.h"
#include "toolkit/memory/zelmemorymodel.h"
#include "toolkit/memory/zelmemorymodelmaker.h"
#include "toolkit/memory/zelmemoryranges.h"
#include "toolkit/memory/zelregionrules.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace velden::base_configurator {

using namespace config_toolkit;
using config_toolkit::devicedb::viewlodra::memory::KvHwExternalMemory;
using config_toolkit::devicedb::viewlodra::memory::KvHwMemoryBase;
using config_toolkit::devicedb::viewlodra::memory::KvHwMemoryView;
using config_toolkit::devicedb::viewlodra::memory::KvHwMemoryViewMap;
using config_toolkit::devicedb::viewlodra::memory::KvHwMpc;
using config_toolkit::devicedb::viewlodra::memory::ZelMemoryLocation;
using config_toolkit::fitter::fitlib::KvFitChipLocation;
using config_toolkit::fitter::fitlib::KvFitChipLocationParseException;

namespace {

// The Secure capability as an int, for masking the int capability fields below.
constexpr int kSecure = int(KvHwMemoryCapability::Secure);

/// base + offset, or none when the sum passes 2^64 - 1.
std::optional<std::uint64_t> addWithin(std::uint64_t base, std::uint64_t offset)
{
    // Example: base 2^64 - 16 with offset 32 gives none, where plain addition would wrap to 16.
    if (offset > UINT64_MAX - base)
        return std::nullopt;
    return base + offset;
}

ZelMemoryViewRegion makeViewRegion(const KvHwMemoryBase &memory, const KvHwMemoryView &view,
                                   const KvHwMemoryViewMap &window, const KvDcCore &core)
{
    ZelMemoryViewRegion region;
    region.memoryId = memory.memoryId;
    region.cores.insert(core);
    region.name = window.mapId;
    region.address = window.address;
    // Example: window size 0x1000 with offset 0x400 shows 0xC00 bytes, then capped at the memory's
    // size. An offset not below the size shows nothing.
    const std::uint64_t shown = window.size > window.offset ? window.size - window.offset : 0;
    region.size = std::min(shown, memory.size);
    region.guid.clear();
    region.editableFields = 0;
    region.requiredCapabilities = 0;
    region.mapId = window.mapId;
    region.views.insert(view.viewId());
    region.mapOffset = window.offset;
    region.suffix = window.suffix;
    region.capabilitiesAdd = int(window.capabilitiesAdd);
    region.capabilitiesRemove = int(window.capabilitiesRemove);
    // Added bits go in before removed bits come out, so a bit that is both added and removed ends
    // cleared. Example: memory 0b001, add 0b010, remove 0b001 gives 0b010.
    region.capabilities = (int(memory.capabilities) | region.capabilitiesAdd) & ~region.capabilitiesRemove;
    return region;
}

} // namespace

bool ZelMemoryEditorModel::NaturalLess::operator()(const QString &a, const QString &b) const
{
    return naturalCompare(a, b) < 0;
}

ZelMemoryEditorModel::ZelMemoryEditorModel(IZelDesignFileManager *designFileManager, QString deviceId)
    : m_designFileManager(designFileManager)
    , m_deviceId(std::move(deviceId))
{
    // When the device is not found, m_memoryModel stays null and memoryData answers null.
    if (KvDcDevice *found = device())
        m_memoryModel = memory::appZelMemoryModel(found, QFileInfo(m_designFileManager->fileName()));
}

ZelMemoryEditorModel::ZelMemoryEditorModel(IZelDesignFileManager *designFileManager, QString deviceId,
                                           std::shared_ptr<memory::ZelMemoryModel> memoryModel)
    : m_designFileManager(designFileManager)
    , m_deviceId(std::move(deviceId))
    , m_memoryModel(std::move(memoryModel))
{
}

ZelMemoryEditorModel::~ZelMemoryEditorModel() = default;

const ZelMemoryEditorModel::ZelDeviceMemoryData *ZelMemoryEditorModel::memoryData()
{
    // A cached result is returned even when it is the empty data left by a failed load.
    if (m_memoryData)
        return &*m_memoryData;
    if (!m_memoryModel)
        return nullptr;
    KvResultOrError<ZelDeviceMemoryData> loaded = m_memoryModel->loadMemoryData();
    if (loaded.isError() || !loaded.hasValue()) {
        // After a failed load only this call returns null; later calls return the empty cached
        // data and do not load again until clearCache.
        m_memoryData.emplace();
        qCCritical(lcLocal).noquote() << tr("Failed to load memories.") + QStringLiteral(" \"%1\"").arg(loaded.error().message());
        return nullptr;
    }
    m_memoryData = std::move(loaded).value();
    return &*m_memoryData;
}

QString ZelMemoryEditorModel::memoryDataDescription()
{
    const ZelDeviceMemoryData *data = memoryData();
    return data ? data->description() : QString();
}

QList<const ZelMemoryEditorModel::KvHwMemoryBase *> ZelMemoryEditorModel::physicalMemories()
{
    QList<const KvHwMemoryBase *> memories;
    const ZelDeviceMemoryData *data = memoryData();
    if (!data)
        return memories;
    // Follows the order of memoryIds and skips ids that have no memory.
    for (const QString &id : data->memoryIds()) {
        if (const KvHwMemoryBase *memory = data->findMemory(id))
            memories.append(memory);
    }
    return memories;
}

const ZelMemoryEditorModel::KvHwMemoryBase *ZelMemoryEditorModel::findMemory(const QString &memoryId)
{
    const ZelDeviceMemoryData *data = memoryData();
    return data ? data->findMemory(memoryId) : nullptr;
}

std::uint64_t ZelMemoryEditorModel::memorySize(const QString &memoryId)
{
    const KvHwMemoryBase *memory = findMemory(memoryId);
    // An unknown memory and a zero-size memory both give 0.
    return memory ? memory->size : 0;
}

ZelMemoryEditorModel::KvDcDevice *ZelMemoryEditorModel::device() const
{
    if (!m_designFileManager)
        return nullptr;
    // Resolves the design's device id to its part number and then to the catalog entry. A miss is
    // logged at every call, and cores and plainCore call this each time.
    const QString mpn = m_designFileManager->device(m_deviceId).mpn();
    IKvDcCatalog *catalog = m_designFileManager->deviceCatalog();
    KvDcDevice *found = catalog ? catalog->findDevice(mpn) : nullptr;
    if (!found)
        qCCritical(lcLocal).noquote() << tr("Cannot load memories. Device not found.") + QStringLiteral(" \"%1\"").arg(mpn);
    return found;
}

ZelMemoryEditorModel::CoreMap ZelMemoryEditorModel::cores() const
{
    CoreMap map;
    const KvDcDevice *found = device();
    if (!found)
        return map;
    const KvResultOrError<std::vector<KvDcCore>> &list = found->getCores();
    if (list.isError() || !list.hasValue())
        return map;
    for (const KvDcCore &core : list.value()) {
        // Keyed by core name; the first core with a given name wins.
        if (!map.contains(core.name))
            map.insert(core.name, core);
    }
    return map;
}

std::optional<KvDcCore> ZelMemoryEditorModel::plainCore(const KvDcCore &core) const
{
    // A core whose define equals its name is its own plain core; otherwise the core named by its
    // define is searched for.
    if (core.define == core.name)
        return core;
    const KvDcDevice *found = device();
    if (!found)
        return std::nullopt;
    const KvResultOrError<std::vector<KvDcCore>> &list = found->getCores();
    if (list.isError() || !list.hasValue())
        return std::nullopt;
    const auto plain = std::find_if(list.value().begin(), list.value().end(),
                                    [&core](const KvDcCore &candidate) { return candidate.name == core.define; });
    if (plain == list.value().end())
        return std::nullopt;
    return *plain;
}

const QList<ZelMemoryRegion> &ZelMemoryEditorModel::memoryRegions()
{
    if (m_regions)
        return *m_regions;
    // Emplaced before the reads, so a closed design or a failed read caches an empty list until
    // clearCache.
    m_regions.emplace();
    if (!m_designFileManager)
        return *m_regions;
    const KvResultOrError<QList<ZelMemoryRegion>> regions = m_designFileManager->getMemoryRegions(m_deviceId);
    if (!regions.isError() && regions.hasValue())
        *m_regions = regions.value();
    return *m_regions;
}

KvErrorInfo ZelMemoryEditorModel::addMemoryRegion(const ZelMemoryRegion &region)
{
    // A single new region goes through the same path as an update.
    return sendRegions({region});
}

KvErrorInfo ZelMemoryEditorModel::updateMemoryRegions(const QList<ZelMemoryRegion> &regions)
{
    return sendRegions(regions);
}

KvErrorInfo ZelMemoryEditorModel::removeMemoryRegions(const QStringList &locations)
{
    QList<ZelMemoryRegion> regions;
    for (const QString &text : locations) {
        ZelMemoryRegion removal;
        try {
            // A location that does not parse is skipped silently while the rest are still sent. A
            // removal entry carries only its location.
            removal.location = KvFitChipLocation::parseCached(text);
        } catch (const KvFitChipLocationParseException &) {
            continue;
        }
        removal.guid.clear();
        removal.editableFields = 0;
        regions.append(removal);
    }
    return sendRegions(regions);
}

KvErrorInfo ZelMemoryEditorModel::sendRegions(QList<ZelMemoryRegion> regions)
{
    if (!m_designFileManager)
        return makeErrorInfo(tr("Unable to set memory regions: the design is closed."));
    const QString memoryLocation = memoryLocationId();
    // The target carries the device id and the memory location id; its other fields are left
    // empty.
    auto target = std::make_unique<KvLocationInfoLocation>(m_designFileManager->device(m_deviceId).id(), memoryLocation,
                                                           QString(), QString(), QString());
    return m_designFileManager->setMemoryRegions(m_deviceId, std::move(target), std::move(regions));
}

QString ZelMemoryEditorModel::memoryLocationId()
{
    return m_designFileManager ? m_designFileManager->getMemoryLocation(m_deviceId).id() : QString();
}

bool ZelMemoryEditorModel::isMemoryLocation(const QString &locationId)
{
    // The manager check keeps an empty locationId from matching the empty id returned for a closed
    // design.
    return m_designFileManager && locationId == memoryLocationId();
}

bool ZelMemoryEditorModel::hasMemoryPersonality()
{
    if (!m_designFileManager)
        return false;
    const QString memoryLocation = memoryLocationId();
    return m_designFileManager->hasInstantiatedPersonality(m_deviceId, memoryLocation);
}

QList<ZelMemoryViewRegion> ZelMemoryEditorModel::memoryViewRegions(const QString &memoryId)
{
    QList<ZelMemoryViewRegion> regions;
    const ZelDeviceMemoryData *data = memoryData();
    const KvHwMemoryBase *memory = data ? data->findMemory(memoryId) : nullptr;
    if (!memory)
        return regions;
    const bool secureMemory = int(memory->capabilities) & kSecure;
    const CoreMap coreMap = cores();
    for (const KvDcCore &core : coreMap) {
        const KvHwMemoryView *view = data->memoryViewOfCore(core);
        if (!view)
            continue;
        for (const KvHwMemoryViewMap *window : view->allWindows()) {
            // An added Secure bit outweighs a removed one here; the capabilities below weigh
            // the other way, as the memories files mean them.
            const bool secureWindow = (int(window->capabilitiesAdd) & kSecure)
                                      || (secureMemory && !(int(window->capabilitiesRemove) & kSecure));
            // A window that works out as secure is hidden from cores that are not secure.
            if (secureWindow && !core.secure)
                continue;
            if (!data->windowShowsMemory(memoryId, *view, *window))
                continue;
            // Regions merge by map id: the first core's window fixes the address and size, and
            // later cores only add themselves and their view.
            const auto found = std::find_if(regions.begin(), regions.end(), [window](const ZelMemoryViewRegion &r) {
                return r.mapId == window->mapId;
            });
            if (found == regions.end()) {
                regions.append(makeViewRegion(*memory, *view, *window, core));
            } else {
                found->cores.insert(core);
                found->views.insert(view->viewId());
            }
        }
    }
    return regions;
}

std::optional<std::uint64_t> ZelMemoryEditorModel::viewAddressOfRegion(const ZelMemoryViewRegion &region,
                                                                       std::uint64_t offset)
{
    const ZelDeviceMemoryData *data = memoryData();
    if (!data)
        return std::nullopt;
    // In id order, so that views that disagree give the same answer on every call.
    QStringList views(region.views.cbegin(), region.views.cend());
    views.sort();
    for (const QString &viewId : std::as_const(views)) {
        const KvHwMemoryView *view = data->findMemoryView(viewId);
        const KvHwMemoryViewMap *window = view ? view->findMap(region.mapId) : nullptr;
        if (!window)
            continue;
        // mapAddress may give several addresses. The test is written as a difference so that
        // address + size cannot overflow; with a window at 0x1000 of size 0x100, 0x10FF is
        // accepted and 0x1100 is not.
        for (const std::uint64_t address : data->mapAddress(viewId, ZelMemoryLocation{region.memoryId, offset})) {
            if (address >= window->address && address - window->address < window->size)
                return address;
        }
    }
    return std::nullopt;
}

QList<ZelRegionItem> ZelMemoryEditorModel::regionItems(const QList<ZelMemoryViewRegion> &viewRegions)
{
    QList<ZelRegionItem> items;
    const QList<ZelMemoryRegion> &regions = memoryRegions();
    for (const ZelMemoryViewRegion &view : viewRegions) {
        // A view region with neither address nor size yields no items.
        if (view.address == 0 && view.size == 0)
            continue;
        for (const ZelMemoryRegion &region : regions) {
            if (region.memoryId != view.memoryId)
                continue;
            // The region's address is taken as an offset from the view region's address. A region
            // therefore yields one item per view region of its memory, and a sum past 2^64 - 1
            // drops it.
            const std::optional<std::uint64_t> start = addWithin(view.address, region.address);
            if (!start)
                continue;
            items.append(ZelRegionItem{region.guid, region.name, view.memoryId, view.address, *start, region.size,
                                       region.protection, view.mapId});
        }
    }
    return items;
}

ZelMemoryEditorModel::CoreMap ZelMemoryEditorModel::coresSeeingMemory(const QString &memoryId)
{
    CoreMap seeing;
    // Cores seen through several windows appear once, keyed by name.
    for (const ZelMemoryViewRegion &region : memoryViewRegions(memoryId)) {
        for (const KvDcCore &core : region.cores)
            seeing.insert(core.name, core);
    }
    return seeing;
}

QList<ZelMemoryRegion> ZelMemoryEditorModel::overlappingRegions(const ZelMemoryRange &range)
{
    return regionsMeetingRange(memoryRegions(), range);
}

bool ZelMemoryEditorModel::viewHasMemoryWithAttributes(const QString &memoryId, const KvDcCore &core, int mask)
{
    const ZelDeviceMemoryData *data = memoryData();
    if (!data)
        return false;
    const KvHwMemoryView *view = data->memoryViewOfCore(core);
    const KvHwMemoryBase *memory = data->findMemory(memoryId);
    if (!view || !memory)
        return false;
    const KvHwExternalMemory *external = data->findExternalMemory(memoryId);
    const QList<const KvHwMemoryViewMap *> windows =
        external ? view->windowsOfReservation(external->reservationId) : view->windowsOfMemory(memoryId);
    // A zero mask asks only whether some window shows the memory.
    if (mask == 0)
        return !windows.isEmpty();
    const int own = int(memory->capabilities);
    return std::any_of(windows.cbegin(), windows.cend(), [&](const KvHwMemoryViewMap *window) {
        // Here the added bits outweigh the removed ones.
        const int seen = (own & ~int(window->capabilitiesRemove)) | int(window->capabilitiesAdd);
        return (mask & seen) == mask;
    });
}

QMap<QString, QString> ZelMemoryEditorModel::locationDisplayNames()
{
    QMap<QString, QString> names;
    if (!m_designFileManager)
        return names;
    walkBreadthFirst(m_designFileManager->getAvailableLocations(m_deviceId), [&names](const KvLocationInfo &location) {
        // A later location with the same id replaces the earlier display name.
        names.insert(location.id(), location.displayName());
        return false;
    });
    return names;
}

bool ZelMemoryEditorModel::mpcCoveredRanges(const QString &memoryId, std::uint64_t offset, std::uint64_t size,
                                            const KvHwMpcs &controllers, QList<ZelCoveredRange> &out)
{
    // Cleared first, so a false return always leaves out empty.
    out.clear();
    // The offset after the span must be a number too.
    if (size == 0 || offset > UINT64_MAX - size)
        return false;
    // Controllers of an external memory are found through its reservation when none are listed for
    // the memory itself.
    QList<const KvHwMpc *> list = controllers.mpcsOfMemory(memoryId);
    if (list.isEmpty()) {
        const ZelDeviceMemoryData *data = memoryData();
        if (const KvHwExternalMemory *external = data ? data->findExternalMemory(memoryId) : nullptr)
            list = controllers.mpcsOfReservation(external->reservationId);
    }

    // Example: offset 0x100 with size 0x100 gives end 0x200 and last 0x1FF.
    const std::uint64_t end = offset + size;
    const std::uint64_t last = end - 1;
    std::vector<ZelCoveredRange> collected;
    for (const KvHwMpc *controller : std::as_const(list)) {
        const bool holdsFirst = controller->contains(offset);
        const bool holdsLast = controller->contains(last);
        // Such a controller ends before the span's last byte, or starts after its first, so
        // neither sum below can pass the span's end.
        if (holdsFirst && holdsLast) {
            out = {ZelCoveredRange(offset, end)};
            return true;
        }
        // Example: a controller at offset 0 of size 0x180 against the span above adds (0x100,
        // 0x180). A controller inside the span that holds neither end adds nothing.
        if (holdsFirst)
            collected.emplace_back(offset, controller->memoryOffset + controller->size);
        else if (holdsLast)
            collected.emplace_back(controller->memoryOffset, end);
    }
    if (collected.empty())
        return false;

    // Ordered by start, so the merge below meets the ranges left to right.
    std::sort(collected.begin(), collected.end());
    ZelCoveredRange current = collected.front();
    for (std::size_t i = 1; i < collected.size(); ++i) {
        const ZelCoveredRange &next = collected[i];
        // Ends are exclusive: a range that starts where the current one ends continues it.
        if (current.second < next.first) {
            out.append(current);
            current = next;
        } else {
            current.second = std::max(current.second, next.second);
        }
    }
    out.append(current);
    // True even when gaps remain between the merged ranges; out lists the covered parts only.
    return true;
}

const ZelMemoryRanges &ZelMemoryEditorModel::memoryRanges()
{
    if (m_memoryRanges)
        return *m_memoryRanges;
    m_memoryRanges.emplace();
    if (!m_designFileManager)
        return *m_memoryRanges;
    // Only enabled locations carrying the memory-ranges behavior contribute.
    const QStringList locations = m_designFileManager->getEnabledLocationsWithBehavior(m_deviceId, memoryRangesBehavior());
    for (const QString &locationId : locations) {
        const KvResultOrError<KvPersonality> personality =
            m_designFileManager->getInstantiatedPersonality(m_deviceId, locationId);
        // A location without an instantiated personality contributes nothing.
        if (personality.isError() || !personality.hasValue())
            continue;
        KvFitChipLocation location;
        try {
            location = KvFitChipLocation::parseCached(locationId);
        } catch (const KvFitChipLocationParseException &e) {
            qCWarning(lcLocal).noquote()
                << QStringLiteral("The memory ranges of \"%1\" are left out: %2").arg(locationId, QString::fromUtf8(e.what()));
            continue;
        }
        // Each location's ranges come from its personality's parameter values and are merged into
        // the cache.
        addMemoryRanges(*m_memoryRanges, readMemoryRanges(location, personality.value().parameterValues()));
    }
    return *m_memoryRanges;
}

QList<ZelMemoryRangeItem> ZelMemoryEditorModel::memoryRangeItems(const QList<ZelMemoryViewRegion> &viewRegions)
{
    QList<ZelMemoryRangeItem> items;
    const ZelMemoryRanges &ranges = memoryRanges();
    for (const ZelMemoryViewRegion &view : viewRegions) {
        if (view.address == 0 && view.size == 0)
            continue;
        const auto list = ranges.find(view.memoryId);
        if (list == ranges.end())
            continue;
        for (const ZelMemoryRange &range : *list) {
            // Range offsets are relative to the view region's address; a sum past 2^64 - 1 drops
            // that range.
            if (const std::optional<std::uint64_t> start = addWithin(view.address, range.offset))
                items.append(ZelMemoryRangeItem{range.name, view.memoryId, *start, range.size});
        }
    }
    return items;
}

ZelMemoryEditorModel::LocationMap ZelMemoryEditorModel::locationsWithPersonalities(const QStringList &names)
{
    LocationMap locations;
    if (!m_designFileManager)
        return locations;
    std::vector<KvLocationInfo> found;
    m_designFileManager->findPersonalityLocations(m_deviceId, names, found, false);
    for (const KvLocationInfo &location : found)
        locations.emplace(location.id(), location);
    return locations;
}

const ZelMemoryEditorModel::LocationMap &ZelMemoryEditorModel::protectionDomainLocations()
{
    // Searched once and kept until clearCache.
    if (!m_protectionDomainLocations)
        m_protectionDomainLocations = locationsWithPersonalities({QStringLiteral("protection_domain")});
    return *m_protectionDomainLocations;
}

void ZelMemoryEditorModel::clearCache()
{
    // Every cached read is dropped together, so the next call of each getter reads the design
    // again.
    m_memoryRanges.reset();
    m_regions.reset();
    m_memoryData.reset();
    m_protectionDomainLocations.reset();
    // Design data too: an edited domain or SAU personality shows at the next refresh.
    m_domainsById.reset();
    m_domainsByInstance.reset();
    m_sauRegions.clear();
}

} // namespace velden::base_configurator
