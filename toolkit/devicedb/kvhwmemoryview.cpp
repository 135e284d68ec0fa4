/*
 * Keeps one bus master's address windows in three indexes that addMap fills together. m_byId owns
 * the windows through shared pointers, while m_byAddress and m_byTarget hold raw pointers into
 * them. Lookups go by id, by the window containing an address, or by memory or reservation id.
 * readMemoryView builds a view from a "MemoryView" element and raises an error on a repeated map
 * id. write() emits the windows sorted by address and then by id.
 */
#include "toolkit/devicedb/kvhwmemoryview.h"

#include "toolkit/core/kvxmlattributes.h"

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace velden::config_toolkit::devicedb::viewlodra::memory {

namespace {

const QLatin1String kMemoryView("MemoryView");
const QLatin1String kViewId("viewId");
const QLatin1String kMap("Map");

} // namespace

KvHwMemoryView::KvHwMemoryView(QString viewId) : m_viewId(std::move(viewId)) {}

KvHwMemoryView::KvHwMemoryView(QString viewId, const QList<std::shared_ptr<KvHwMemoryViewMap>> &maps)
    : m_viewId(std::move(viewId))
{
    for (const auto &map : maps)
        addMap(map);
}

bool KvHwMemoryView::addMap(std::shared_ptr<KvHwMemoryViewMap> map)
{
    if (!map || m_byId.contains(map->mapId))
        return false;
    // The raw pointer is taken before map is moved into m_byId; the object it points to stays the
    // same.
    const KvHwMemoryViewMap *window = map.get();
    m_byId.insert(window->mapId, std::move(map));
    // A later window with the same start address replaces the earlier one in this index only.
    // m_byId still owns both, which is why write() goes through allWindows.
    m_byAddress.insert(window->address, window);
    // A window with both a memory id and a reservation id gets two entries in the shared target
    // index.
    if (!window->memoryId.isEmpty())
        m_byTarget.insert(window->memoryId, window);
    if (!window->reservationId.isEmpty())
        m_byTarget.insert(window->reservationId, window);
    return true;
}

const KvHwMemoryViewMap *KvHwMemoryView::findMap(const QString &mapId) const
{
    const auto it = m_byId.constFind(mapId);
    return it == m_byId.cend() ? nullptr : it->get();
}

const KvHwMemoryViewMap *KvHwMemoryView::findMapAtAddress(std::uint64_t address) const
{
    // Take windows at 0x1000 (size 0x100) and 0x2000. For address 0x1080, upperBound gives 0x2000,
    // the step back gives 0x1000, and 0x80 < 0x100 is a hit. For 0x500, upperBound is the first
    // entry, so the result is null.
    auto it = m_byAddress.upperBound(address);
    if (it == m_byAddress.cbegin())
        return nullptr;
    --it;
    const KvHwMemoryViewMap *window = it.value();
    // By subtraction, so that a window reaching the end of the address space works.
    return address - window->address < window->size ? window : nullptr;
}

QList<const KvHwMemoryViewMap *> KvHwMemoryView::windowsOfMemory(const QString &memoryId) const
{
    // Both lookups query the same multi-hash, so a memory id equal to a reservation id returns the
    // windows of both.
    return m_byTarget.values(memoryId);
}

QList<const KvHwMemoryViewMap *> KvHwMemoryView::windowsOfReservation(const QString &reservationId) const
{
    return m_byTarget.values(reservationId);
}

QList<const KvHwMemoryViewMap *> KvHwMemoryView::allWindows() const
{
    QList<const KvHwMemoryViewMap *> windows;
    windows.reserve(m_byId.size());
    for (const auto &map : m_byId)
        windows.append(map.get());
    // The id tie-break makes the order independent of the hash order of m_byId.
    std::sort(windows.begin(), windows.end(), [](const KvHwMemoryViewMap *a, const KvHwMemoryViewMap *b) {
        if (a->address != b->address)
            return a->address < b->address;
        return a->mapId < b->mapId;
    });
    return windows;
}

void KvHwMemoryView::write(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(kMemoryView);
    writer.writeAttribute(kViewId, m_viewId);
    // Every window, also those that share a start address with another.
    const QList<const KvHwMemoryViewMap *> windows = allWindows();
    for (const KvHwMemoryViewMap *window : windows)
        writeMemoryMap(*window, writer);
    writer.writeEndElement();
}

std::unique_ptr<KvHwMemoryView> readMemoryView(QXmlStreamReader &reader)
{
    // A missing viewId raises an error but still builds the view; the final check turns that into
    // null.
    auto view = std::make_unique<KvHwMemoryView>(requiredAttribute(reader, kViewId));
    while (reader.readNextStartElement()) {
        if (reader.name() != kMap) {
            reader.skipCurrentElement();
            continue;
        }
        std::unique_ptr<KvHwMemoryViewMap> map = readMemoryMap(reader);
        // A failed map read has already raised its error, and readNextStartElement then returns
        // false, which ends the loop.
        if (!map)
            continue;
        // The id is copied because map is moved into addMap, while the message still needs it.
        const QString mapId = map->mapId;
        if (!view->addMap(std::shared_ptr<KvHwMemoryViewMap>(std::move(map)))) {
            reader.raiseError(
                QCoreApplication::translate("KvHwMemoryView", "Duplicate map ID: \"%1\"").arg(mapId));
        }
    }
    if (reader.hasError())
        return nullptr;
    return view;
}

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
