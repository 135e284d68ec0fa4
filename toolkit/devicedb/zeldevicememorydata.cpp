/*
 * Answers address queries over one device's memories, reservations and views. A physical memory is
 * seen through the view windows filed under its own id, while an external memory sits at an offset
 * inside a reservation and is seen through that reservation's windows. mapAddress turns a memory
 * byte into bus addresses and locateAddress turns a bus address back into a memory byte, both
 * through the same windows. Every sum goes through addWithoutWrap, so a location near the top of
 * the 64-bit range gives no address rather than a wrapped one. withExternalMemories builds a new
 * value and leaves this one as it is.
 */
#include "toolkit/devicedb/zeldevicememorydata.h"

#include "toolkit/core/kvdccore.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace velden::config_toolkit::devicedb::viewlodra::memory {

namespace {

// The cache is filled from the map's ids in their order the first time it is empty; an empty map
// leaves it empty, so such a map is walked again on each call.
template <typename T>
QList<QString> cachedIds(const KvInsertionOrderedMap<T> &map, QList<QString> &cache)
{
    if (cache.isEmpty()) {
        cache.reserve(map.size());
        for (const QString &id : map.ids())
            cache.append(id);
    }
    return cache;
}

// a + b, or false when the sum leaves the address space.
bool addWithoutWrap(std::uint64_t a, std::uint64_t b, std::uint64_t &sum)
{
    // Compared as a bound so the check itself cannot wrap: with a = max - 10 and b = 11, 11 > 10
    // gives false and sum is left untouched.
    if (b > std::numeric_limits<std::uint64_t>::max() - a)
        return false;
    sum = a + b;
    return true;
}

} // namespace

ZelDeviceMemoryData::ZelDeviceMemoryData() = default;

ZelDeviceMemoryData::ZelDeviceMemoryData(QString description, KvHwMemoryMap memories,
                                         KvHwReservationMap reservations, KvHwMemoryViews views,
                                         KvHwBusMasterViews busMasterViews)
    : m_description(std::move(description))
    , m_memories(std::move(memories))
    , m_reservations(std::move(reservations))
    , m_views(std::move(views))
    , m_busMasterViews(std::move(busMasterViews))
{
}

ZelDeviceMemoryData::ZelDeviceMemoryData(const ZelDeviceMemoryData &other) = default;
ZelDeviceMemoryData::ZelDeviceMemoryData(ZelDeviceMemoryData &&other) noexcept = default;
ZelDeviceMemoryData &ZelDeviceMemoryData::operator=(const ZelDeviceMemoryData &other) = default;
ZelDeviceMemoryData &ZelDeviceMemoryData::operator=(ZelDeviceMemoryData &&other) noexcept = default;
ZelDeviceMemoryData::~ZelDeviceMemoryData() = default;

KvHwMemoryBase *ZelDeviceMemoryData::findMemory(const QString &memoryId) const
{
    return m_memories.find(memoryId);
}

KvHwPhysicalMemory *ZelDeviceMemoryData::findPhysicalMemory(const QString &memoryId) const
{
    // Null both for an unknown id and for a memory of another kind.
    return dynamic_cast<KvHwPhysicalMemory *>(findMemory(memoryId));
}

KvHwExternalMemory *ZelDeviceMemoryData::findExternalMemory(const QString &memoryId) const
{
    return dynamic_cast<KvHwExternalMemory *>(findMemory(memoryId));
}

KvHwExternalReservation *ZelDeviceMemoryData::findExternalReservation(const QString &reservationId) const
{
    return m_reservations.find(reservationId);
}

QList<QString> ZelDeviceMemoryData::memoryIds() const
{
    // The cache is mutable so that this const query can fill it.
    return cachedIds(m_memories, m_memoryIdCache);
}

QList<QString> ZelDeviceMemoryData::reservationIds() const
{
    return cachedIds(m_reservations, m_reservationIdCache);
}

KvHwMemoryView *ZelDeviceMemoryData::findMemoryView(const QString &viewId) const
{
    const auto it = m_views.constFind(viewId);
    return it == m_views.cend() ? nullptr : it->get();
}

KvHwMemoryView *ZelDeviceMemoryData::memoryViewOfCore(const KvDcCore &core) const
{
    // An unknown core gives an empty view id from value(), which finds a view only if one is filed
    // under the empty id.
    return findMemoryView(m_busMasterViews.value(coreIdOfCore(core)));
}

KvHwMemoryView *ZelDeviceMemoryData::memoryViewOfCoreDefinition(const KvDcCoreDefinition &definition) const
{
    return findMemoryView(m_busMasterViews.value(coreIdFromDefinition(definition)));
}

QList<std::uint64_t> ZelDeviceMemoryData::mapAddress(const QString &viewId, const ZelMemoryLocation &location) const
{
    QList<std::uint64_t> addresses;
    const KvHwMemoryView *view = findMemoryView(viewId);
    if (!view)
        return addresses;

    // A physical memory is looked up by memory id. An external memory whose reservation exists is
    // first moved to its place inside the reservation and looked up by reservation id. Any other
    // id leaves the window list empty, so the result has no addresses.
    std::uint64_t offset = location.offset;
    QList<const KvHwMemoryViewMap *> windows;
    if (findPhysicalMemory(location.memoryId)) {
        windows = view->windowsOfMemory(location.memoryId);
    } else if (const KvHwExternalMemory *external = findExternalMemory(location.memoryId);
               external && findExternalReservation(external->reservationId)) {
        // Its place inside the reservation; beyond the address space it is seen nowhere.
        if (!addWithoutWrap(offset, external->offset, offset))
            return addresses;
        windows = view->windowsOfReservation(external->reservationId);
    }

    for (const KvHwMemoryViewMap *window : std::as_const(windows)) {
        // A window covers the offsets from window->offset up to window->offset + size; the check
        // subtracts so that it cannot wrap. For example, a window with offset 0x100, size 0x80 and
        // address 0x2000 maps offset 0x140 to 0x2040.
        if (offset < window->offset || offset - window->offset >= window->size)
            continue;
        std::uint64_t address = 0;
        if (addWithoutWrap(window->address, offset - window->offset, address))
            addresses.append(address);
    }
    // One byte can be seen through several windows, so the addresses are put in ascending order.
    std::stable_sort(addresses.begin(), addresses.end());
    return addresses;
}

bool ZelDeviceMemoryData::windowShowsMemory(const QString &memoryId, const KvHwMemoryView &view,
                                            const KvHwMemoryViewMap &window) const
{
    // The window must belong to the memory itself, or, for a reservation window, to the
    // reservation that the external memory sits in.
    if (!window.reservationId.isEmpty()) {
        const KvHwExternalMemory *external = findExternalMemory(memoryId);
        if (!external || external->reservationId != window.reservationId)
            return false;
    } else if (window.memoryId != memoryId) {
        return false;
    }
    // The memory's first byte must then map to an address inside this very window, since other
    // windows of the view may show it too.
    const QList<std::uint64_t> addresses = mapAddress(view.viewId(), ZelMemoryLocation{memoryId, 0});
    return std::any_of(addresses.cbegin(), addresses.cend(), [&window](std::uint64_t address) {
        return address >= window.address && address - window.address < window.size;
    });
}

ZelMemoryLocation ZelDeviceMemoryData::locateAddress(const QString &viewId, std::uint64_t address) const
{
    const KvHwMemoryView *view = findMemoryView(viewId);
    if (!view)
        return {};
    const KvHwMemoryViewMap *window = view->findMapAtAddress(address);
    if (!window)
        return {};
    std::uint64_t offset = 0;
    // The offset is the distance into the window plus the window's own offset: a window at 0x2000
    // with offset 0x100 turns address 0x2040 into offset 0x140.
    if (!addWithoutWrap(address - window->address, window->offset, offset))
        return {};

    if (const KvHwPhysicalMemory *memory = findPhysicalMemory(window->memoryId)) {
        if (offset < memory->size)
            return {window->memoryId, offset};
        return {};
    }
    if (!findExternalReservation(window->reservationId))
        return {};
    // The external memory of the reservation that holds the offset is searched in insertion order,
    // so the first one covering it wins where several overlap.
    const QList<QString> ids = memoryIds();
    for (const QString &id : ids) {
        const KvHwExternalMemory *external = findExternalMemory(id);
        if (external && external->reservationId == window->reservationId && offset >= external->offset
            && offset - external->offset < external->size) {
            return {id, offset - external->offset};
        }
    }
    return {};
}

KvResultOrError<ZelDeviceMemoryData>
ZelDeviceMemoryData::withExternalMemories(const QList<std::shared_ptr<KvHwMemoryBase>> &memories) const
{
    // Only external memories join the copy. An id already taken, in the map or earlier in the
    // list, ends the call with an error and no partial copy.
    KvHwMemoryMap extended = m_memories;
    for (const auto &memory : memories) {
        auto external = std::dynamic_pointer_cast<KvHwExternalMemory>(memory);
        if (!external)
            continue;
        const QString id = external->memoryId.text();
        if (!extended.insert(id, std::move(external))) {
            return makeErrorInfo(
                QCoreApplication::translate("ZelDeviceMemoryData", "Duplicate memory ID \"%1\"").arg(id));
        }
    }
    return ZelDeviceMemoryData(m_description, std::move(extended), m_reservations, m_views, m_busMasterViews);
}

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
