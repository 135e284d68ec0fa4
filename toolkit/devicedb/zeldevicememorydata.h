#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvhwcorekey.h"
#include "toolkit/devicedb/kvhwmemory.h"
#include "toolkit/devicedb/kvhwmemoryview.h"
#include "toolkit/devicedb/kvinsertionorderedmap.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace velden::config_toolkit {
struct KvDcCore;
struct KvDcCoreDefinition;
} // namespace velden::config_toolkit

namespace velden::config_toolkit::devicedb::viewlodra::memory {

/// The bus master key of a memory view: upper-cased core type and core index.
using KvHwCoreId = velden::config_toolkit::KvHwCoreKey;

using KvHwMemoryMap = KvInsertionOrderedMap<KvHwMemoryBase>;
using KvHwReservationMap = KvInsertionOrderedMap<KvHwExternalReservation>;
using KvHwMemoryViews = QHash<QString, std::shared_ptr<KvHwMemoryView>>;
using KvHwBusMasterViews = QHash<KvHwCoreId, QString>;

/// A byte of a memory: its id and the offset inside it.
struct ZelMemoryLocation
{
    QString memoryId;
    std::uint64_t offset = 0;

    friend bool operator==(const ZelMemoryLocation &a, const ZelMemoryLocation &b)
    {
        return a.memoryId == b.memoryId && a.offset == b.offset;
    }
    friend bool operator!=(const ZelMemoryLocation &a, const ZelMemoryLocation &b) { return !(a == b); }
};

/// The memories of one device, their views and the view of each bus master, with
/// the address queries of the memory screens. Copies share the records. Pointers
/// handed out live as long as a value sharing the records.
class ZelDeviceMemoryData
{
public:
    ZelDeviceMemoryData();
    ZelDeviceMemoryData(QString description, KvHwMemoryMap memories, KvHwReservationMap reservations,
                        KvHwMemoryViews views, KvHwBusMasterViews busMasterViews);
    ZelDeviceMemoryData(const ZelDeviceMemoryData &other);
    ZelDeviceMemoryData(ZelDeviceMemoryData &&other) noexcept;
    ZelDeviceMemoryData &operator=(const ZelDeviceMemoryData &other);
    ZelDeviceMemoryData &operator=(ZelDeviceMemoryData &&other) noexcept;
    ~ZelDeviceMemoryData();

    const QString &description() const { return m_description; }
    const KvHwMemoryMap &memories() const { return m_memories; }
    const KvHwReservationMap &reservations() const { return m_reservations; }
    const KvHwMemoryViews &views() const { return m_views; }
    const KvHwBusMasterViews &busMasterViews() const { return m_busMasterViews; }

    KvHwMemoryBase *findMemory(const QString &memoryId) const;
    KvHwPhysicalMemory *findPhysicalMemory(const QString &memoryId) const;
    KvHwExternalMemory *findExternalMemory(const QString &memoryId) const;
    KvHwExternalReservation *findExternalReservation(const QString &reservationId) const;
    /// The ids in insertion order (cached on first use).
    QList<QString> memoryIds() const;
    QList<QString> reservationIds() const;

    KvHwMemoryView *findMemoryView(const QString &viewId) const;
    KvHwMemoryView *memoryViewOfCore(const KvDcCore &core) const;
    KvHwMemoryView *memoryViewOfCoreDefinition(const KvDcCoreDefinition &definition) const;

    /// The bus addresses, ascending, at which the byte is seen in the view.
    QList<std::uint64_t> mapAddress(const QString &viewId, const ZelMemoryLocation &location) const;
    /// Whether the first byte of the memory is seen through the window of the view.
    bool windowShowsMemory(const QString &memoryId, const KvHwMemoryView &view, const KvHwMemoryViewMap &window) const;
    /// The memory byte seen at the bus address; an empty id when there is none.
    ZelMemoryLocation locateAddress(const QString &viewId, std::uint64_t address) const;

    /// A copy with the external memories of the list added (other kinds are skipped);
    /// an error for an id that is taken.
    KvResultOrError<ZelDeviceMemoryData> withExternalMemories(const QList<std::shared_ptr<KvHwMemoryBase>> &memories) const;

private:
    QString m_description;
    KvHwMemoryMap m_memories;
    KvHwReservationMap m_reservations;
    KvHwMemoryViews m_views;
    KvHwBusMasterViews m_busMasterViews;
    mutable QList<QString> m_memoryIdCache;
    mutable QList<QString> m_reservationIdCache;
};

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
