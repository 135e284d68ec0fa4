#pragma once

#include "toolkit/core/kvhwmemorymapping.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QString>

#include <cstdint>
#include <memory>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace velden::config_toolkit::devicedb::viewlodra::memory {

/// One window of a memory view: a range of a memory or reservation at a bus address.
using KvHwMemoryViewMap = velden::config_toolkit::KvHwMemoryMapping;

/// The address map that one bus master sees ("MemoryView"): windows by id (owning),
/// by start address (one per address, the one added last) and by memory or
/// reservation id.
class KvHwMemoryView
{
public:
    KvHwMemoryView() = default;
    explicit KvHwMemoryView(QString viewId);
    /// Adds the windows in list order; a window whose id is taken is left out.
    KvHwMemoryView(QString viewId, const QList<std::shared_ptr<KvHwMemoryViewMap>> &maps);

    const QString &viewId() const { return m_viewId; }

    /// False, and nothing changes, when a window with the same id is there.
    bool addMap(std::shared_ptr<KvHwMemoryViewMap> map);

    const KvHwMemoryViewMap *findMap(const QString &mapId) const;
    /// The window that begins closest below or at the address, when it holds the address.
    const KvHwMemoryViewMap *findMapAtAddress(std::uint64_t address) const;
    /// Memory and reservation ids share one index; the order is not defined.
    QList<const KvHwMemoryViewMap *> windowsOfMemory(const QString &memoryId) const;
    QList<const KvHwMemoryViewMap *> windowsOfReservation(const QString &reservationId) const;

    /// The windows in ascending address order, one per address.
    const QMap<std::uint64_t, const KvHwMemoryViewMap *> &windowsByAddress() const { return m_byAddress; }
    /// Every window, in address order and then by id.
    QList<const KvHwMemoryViewMap *> allWindows() const;
    qsizetype windowCount() const { return m_byId.size(); }

    /// Writes the view as a "MemoryView" element with every window.
    void write(QXmlStreamWriter &writer) const;

private:
    QString m_viewId;
    QMap<std::uint64_t, const KvHwMemoryViewMap *> m_byAddress;
    QHash<QString, std::shared_ptr<KvHwMemoryViewMap>> m_byId;
    QMultiHash<QString, const KvHwMemoryViewMap *> m_byTarget;
};

/// Reads the "MemoryView" element at which the reader stands; none when the reader
/// has an error afterwards (a repeated map id raises one).
std::unique_ptr<KvHwMemoryView> readMemoryView(QXmlStreamReader &reader);

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
