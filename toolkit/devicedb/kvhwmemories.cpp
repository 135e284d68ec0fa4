/*
 * Reads and writes the memories data file: physical and external memories with their capabilities,
 * external reservations, memory views built of maps, and bus-master cores mapped to view ids.
 * loadMemories parses with MemoriesSaxReader, with readMemories as the QXmlStreamReader path; both
 * give their five parts to the KvHwMemories constructor. MemoriesSaxReader records which top-level
 * list it is in and builds the current memory, view and map across start and end callbacks,
 * collecting text for Description and Capability elements. KvHwMemories::write emits the same
 * layout, sorting views and bus masters so that the output does not follow container order.
 */
#include "toolkit/devicedb/kvhwmemories.h"

#include "toolkit/core/kvhwcoreref.h"
#include "toolkit/core/kvhwmemorycapability.h"
#include "toolkit/core/kvxmlattributes.h"
#include "toolkit/devicedb/kvhwmemory.h"
#include "toolkit/devicedb/kvhwmemoryview.h"
#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QHash>
#include <QStringView>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace velden::config_toolkit::devicedb::viewlodra::memory {

namespace {

const QLatin1String kMemories("Memories");
const QLatin1String kPhysicalMemories("PhysicalMemories");
const QLatin1String kDescription("Description");
const QLatin1String kPhysicalMemory("PhysicalMemory");
const QLatin1String kExternalMemory("ExternalMemory");
const QLatin1String kExternalReservation("ExternalReservation");
const QLatin1String kMemoryViews("MemoryViews");
const QLatin1String kMemoryView("MemoryView");
const QLatin1String kBusMasters("BusMasters");
const QLatin1String kCore("Core");

// The highest xml_version accepted on reading, and the one written.
constexpr int kHighestVersion = 1;

const KvLodraFileFormat &memoriesFormat()
{
    static const KvLodraFileFormat format{QString(kMemories), {memoriesSchemaPath()}, false};
    return format;
}

// Qt writes a carriage return in text as it is, which a reader takes for a line
// feed; a character reference keeps it.
void writeTextElementExactly(QXmlStreamWriter &writer, QLatin1String name, const QString &text)
{
    writer.writeStartElement(name);
    const QStringList parts = text.split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            writer.writeEntityReference(QStringLiteral("#13"));
        if (!parts.at(i).isEmpty())
            writer.writeCharacters(parts.at(i));
    }
    writer.writeEndElement();
}

template <typename Memory>
void insertMemory(KvHwMemoryMap &memories, std::unique_ptr<Memory> memory)
{
    // A memory that could not be read comes back null and is dropped.
    if (!memory)
        return;
    const QString id = memory->memoryId.text();
    // A repeated id keeps the first memory.
    memories.insert(id, std::shared_ptr<KvHwMemoryBase>(std::move(memory)));
}

void readPhysicalMemories(QXmlStreamReader &reader, QString &description, KvHwMemoryMap &memories,
                          KvHwReservationMap &reservations)
{
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == kDescription) {
            // The last Description wins; its text is trimmed.
            description = reader.readElementText().trimmed();
        } else if (name == kPhysicalMemory) {
            insertMemory(memories, readPhysicalMemory(reader));
        } else if (name == kExternalMemory) {
            insertMemory(memories, readExternalMemory(reader));
        } else if (name == kExternalReservation) {
            if (auto reservation = readExternalReservation(reader)) {
                // The id is copied first because the reservation is moved into the shared_ptr in
                // the same call, and argument order is unspecified.
                const QString id = reservation->reservationId;
                reservations.insert(id, std::shared_ptr<KvHwExternalReservation>(std::move(reservation)));
            }
        } else {
            reader.skipCurrentElement();
        }
    }
}

KvHwMemoryViews readMemoryViews(QXmlStreamReader &reader)
{
    KvHwMemoryViews views;
    while (reader.readNextStartElement()) {
        if (reader.name() != kMemoryView) {
            reader.skipCurrentElement();
            continue;
        }
        if (auto view = readMemoryView(reader)) {
            // The id is copied before the view is moved, for the same reason as with reservations.
            const QString id = view->viewId();
            views.insert(id, std::shared_ptr<KvHwMemoryView>(std::move(view)));
        }
    }
    return views;
}

KvHwBusMasterViews readBusMasters(QXmlStreamReader &reader)
{
    KvHwBusMasterViews busMasters;
    while (reader.readNextStartElement()) {
        if (reader.name() != kCore) {
            reader.skipCurrentElement();
            continue;
        }
        const KvHwCoreRef core = readMemoryCore(reader);
        // A core whose reading raised an error is not added.
        if (!reader.hasError())
            busMasters.insert(KvHwCoreId(core.type(), core.index()), core.viewId());
    }
    return busMasters;
}

// Strings by their text, so that equal texts read again share one string.
class StringPool
{
public:
    /// The text as a string (null when it is null); a non-empty text seen before gives its string.
    QString get(QStringView text)
    {
        // Empty and null texts are not pooled: a null text stays null and an empty one stays
        // empty.
        if (text.isEmpty())
            return text.toString();
        // Allocated only on the first non-empty text, at 256 slots.
        if (m_slots.empty())
            m_slots.resize(256);
        // With 256 slots the hash is masked with 255; on a filled slot the search moves one slot
        // on, wrapping at the end.
        std::size_t slot = qHash(text) & (m_slots.size() - 1);
        while (!m_slots[slot].isNull()) {
            if (m_slots[slot] == text)
                return m_slots[slot];
            slot = (slot + 1) & (m_slots.size() - 1);
        }
        QString string = text.toString();
        m_slots[slot] = string;
        // At most half full, so that a search ends soon.
        if (++m_count * 2 > m_slots.size())
            grow();
        return string;
    }

private:
    void grow()
    {
        // The doubled empty table takes the place of the old one, and each string is placed again
        // because the mask has changed.
        std::vector<QString> old(m_slots.size() * 2);
        old.swap(m_slots);
        for (QString &string : old) {
            if (string.isNull())
                continue;
            std::size_t slot = qHash(string) & (m_slots.size() - 1);
            while (!m_slots[slot].isNull())
                slot = (slot + 1) & (m_slots.size() - 1);
            m_slots[slot] = std::move(string);
        }
    }

    std::vector<QString> m_slots;
    std::size_t m_count = 0;
};

// The memories file from a SAX2 parse, as readMemories reads it; gives up where that raises.
class MemoriesSaxReader : public KvLodraSaxReader
{
public:
    std::shared_ptr<KvHwMemories> take()
    {
        // Null only when no root element was started; otherwise all five parts are moved out, so a
        // second call gets them empty.
        if (!m_started)
            return nullptr;
        return std::make_shared<KvHwMemories>(std::move(m_description), std::move(m_memories),
                                              std::move(m_reservations), std::move(m_views), std::move(m_busMasters));
    }

    void characters(const XMLCh *const chars, const XMLSize_t length) override
    {
        // Text reaches the reader in one or more pieces; all of them are appended while a text
        // element is open, the XMLCh units read as UTF-16.
        if (m_collecting)
            m_text.append(QStringView(reinterpret_cast<const char16_t *>(chars), qsizetype(length)));
    }

protected:
    void start(int depth, QStringView name, const xc::Attributes &attributes) override
    {
        // Text elements have no elements inside.
        if (m_collecting) {
            giveUp();
            return;
        }
        if (depth == 1) {
            bool ok = false;
            // A missing or non-decimal xml_version leaves ok false and gives up, as does a version
            // above kHighestVersion.
            const int version = view(value(attributes, u"xml_version")).toInt(&ok, 10);
            if (name != kMemories || !ok || version > kHighestVersion)
                giveUp();
            m_started = true;
            return;
        }
        if (depth == 2) {
            // Chosen at each depth-2 element and consulted by every deeper start and end inside
            // it.
            m_list = name == kPhysicalMemories ? List::Physical
                : name == kMemoryViews         ? List::Views
                : name == kBusMasters          ? List::BusMasters
                                               : List::None;
            // Views and bus masters are reset, so a second list of either replaces the first,
            // while PhysicalMemories lists keep adding, as readMemories does.
            if (m_list == List::Views)
                m_views = KvHwMemoryViews();
            else if (m_list == List::BusMasters)
                m_busMasters = KvHwBusMasterViews();
            else if (m_list == List::None)
                skipElement();
            return;
        }
        switch (m_list) {
        case List::Physical:
            startInPhysical(depth, name, attributes);
            return;
        case List::Views:
            startInViews(depth, name, attributes);
            return;
        case List::BusMasters:
            // A Core is read entirely from its attributes; its content is skipped.
            if (name == kCore)
                addBusMaster(attributes);
            skipElement();
            return;
        case List::None:
            return;
        }
    }

    void end(int depth) override
    {
        // While collecting, this end is the text element's own: Capability text is added as flags
        // to the current set, Description text replaces the description.
        if (m_collecting) {
            m_collecting = false;
            if (m_capabilityText)
                m_capabilities |= capability(m_text.trimmed());
            else
                m_description = m_text.trimmed();
            return;
        }
        // Ends of the root and of the lists need no work.
        if (depth <= 2)
            return;
        if (m_list == List::Physical)
            endInPhysical(depth);
        else if (m_list == List::Views)
            endInViews(depth);
    }

private:
    enum class List { None, Physical, Views, BusMasters };

    // Opens a Description (false) or Capability (true) text element; characters fills m_text until
    // end closes it.
    void collectText(bool capability)
    {
        m_collecting = true;
        m_capabilityText = capability;
        // Keeps the buffer for the next text.
        m_text.truncate(0);
    }

    // depth 3: the memories, reservations and description; 4: a memory's lists; 5: their flags.
    void startInPhysical(int depth, QStringView name, const xc::Attributes &attributes)
    {
        if (depth == 3) {
            if (name == kDescription) {
                collectText(false);
            } else if (name == kPhysicalMemory) {
                // Held until the end of its element at depth 3, where endInPhysical inserts it.
                m_memory = std::make_unique<KvHwPhysicalMemory>();
                readMemory(*m_memory, attributes);
            } else if (name == kExternalMemory) {
                auto memory = std::make_unique<KvHwExternalMemory>();
                readMemory(*memory, attributes);
                memory->reservationId = required(attributes, u"reservationId");
                memory->offset = numberAttribute(attributes, u"offset");
                m_memory = std::move(memory);
            } else if (name == kExternalReservation) {
                auto reservation = std::make_shared<KvHwExternalReservation>();
                reservation->reservationId = required(attributes, u"reservationId");
                reservation->size = numberAttribute(attributes, u"size");
                // Inserted only when no missing attribute or bad number has given up so far.
                if (!gaveUp()) {
                    const QString id = reservation->reservationId;
                    m_reservations.insert(id, std::move(reservation));
                }
                skipElement();
            } else {
                skipElement();
            }
        } else if (depth == 4 && name == QLatin1String("Capabilities")) {
            // A memory's Capabilities list starts an empty set; each Capability adds its flags,
            // and the list's end copies the set onto the memory.
            m_capabilities = KvHwMemoryCapabilities();
        } else if (depth == 5 && name == QLatin1String("Capability")) {
            collectText(true);
        } else {
            skipElement();
        }
    }

    void endInPhysical(int depth)
    {
        if (depth == 3) {
            // Description, ExternalReservation and skipped elements leave m_memory null, so their
            // ends insert nothing.
            if (m_memory)
                insertMemory(m_memories, std::move(m_memory));
            m_memory.reset();
        } else if (depth == 4) {
            m_memory->capabilities = m_capabilities;
        }
    }

    // depth 3: the views; 4: their maps; 5: a map's lists; 6: their flags.
    void startInViews(int depth, QStringView name, const xc::Attributes &attributes)
    {
        if (depth == 3 && name == kMemoryView) {
            // The view collects each Map as that Map ends and is stored when the view ends.
            m_view = std::make_unique<KvHwMemoryView>(required(attributes, u"viewId"));
        } else if (depth == 4 && name == QLatin1String("Map")) {
            readMap(attributes);
        } else if (depth == 5 && (name == QLatin1String("CapabilitiesAdd") || name == QLatin1String("CapabilitiesRemove"))) {
            m_capabilities = KvHwMemoryCapabilities();
            // Says which of the map's two sets the end at depth 5 fills.
            m_addList = name == QLatin1String("CapabilitiesAdd");
        } else if (depth == 6 && name == QLatin1String("Capability")) {
            collectText(true);
        } else {
            skipElement();
        }
    }

    void endInViews(int depth)
    {
        if (depth == 3) {
            // The id is copied before the view is moved, as in readMemoryViews.
            const QString id = m_view->viewId();
            m_views.insert(id, std::shared_ptr<KvHwMemoryView>(std::move(m_view)));
        } else if (depth == 4) {
            // A map the view refuses in addMap gives up.
            if (!m_view->addMap(std::move(m_map)))
                giveUp();
        } else if (depth == 5) {
            if (m_addList)
                m_map->capabilitiesAdd = m_capabilities;
            else
                m_map->capabilitiesRemove = m_capabilities;
        }
    }

    void readMemory(KvHwMemoryBase &memory, const xc::Attributes &attributes)
    {
        static constexpr const char16_t *kNames[] = {u"memoryId", u"displayName", u"description", u"size",
                                                     u"eraseSize"};
        // Each kNames entry is looked up at once; found holds the values in kNames order, null
        // where absent.
        const auto found = values(attributes, kNames);
        memory.memoryId = KvHwMemoryBase::id_type(required(found[0]));
        memory.displayName = required(found[1]);
        // The display name, or the memory id when the display name is empty.
        memory.name = memory.displayName.isEmpty() ? memory.memoryId.text() : memory.displayName;
        memory.description = required(found[2]);
        memory.size = numberAttribute(found[3]);
        const XMLCh *erase = found[4];
        // Absent, the erase size is 1; present, it must fit 32 bits or number gives up.
        memory.eraseSize = erase ? std::uint32_t(number(view(erase), std::numeric_limits<std::uint32_t>::max())) : 1;
    }

    void readMap(const xc::Attributes &attributes)
    {
        static constexpr const char16_t *kNames[] = {u"mapId",   u"memoryId", u"reservationId", u"offset",
                                                     u"address", u"size",     u"suffix"};
        const auto found = values(attributes, kNames);
        m_map = std::make_shared<KvHwMemoryViewMap>();
        // Every view names the same memories and map ids again: equal texts share one string.
        m_map->mapId = found[0] ? m_strings.get(view(found[0])) : required(found[0]);
        m_map->memoryId = m_strings.get(view(found[1]));
        m_map->reservationId = m_strings.get(view(found[2]));
        m_map->offset = numberAttribute(found[3]);
        m_map->address = numberAttribute(found[4]);
        m_map->size = numberAttribute(found[5]);
        m_map->suffix = required(found[6]);
        // Exactly one of the two.
        if (m_map->memoryId.isEmpty() == m_map->reservationId.isEmpty())
            giveUp();
    }

    void addBusMaster(const xc::Attributes &attributes)
    {
        // The type is uppercased before it keys the core.
        const QString type = required(attributes, u"type").toUpper();
        const QString indexText = required(attributes, u"index");
        const QString viewId = required(attributes, u"viewId");
        bool ok = false;
        // Base 0 reads "0x2" as 2 and "010" as 8; an index above the int maximum gives up.
        const qulonglong index = indexText.toULongLong(&ok, 0);
        if (!ok || index > qulonglong(std::numeric_limits<int>::max()))
            giveUp();
        // Also returns when a required attribute was missing, so no partial core is added.
        if (gaveUp())
            return;
        const KvHwCoreRef core(type, int(index), viewId);
        m_busMasters.insert(KvHwCoreId(core.type(), core.index()), core.viewId());
    }

    QString required(const xc::Attributes &attributes, const char16_t *name)
    {
        // A required attribute looked up by name.
        return required(value(attributes, name));
    }

    // The value of a required attribute; gives up when it is absent (null).
    QString required(const XMLCh *found)
    {
        if (!found)
            giveUp();
        return view(found).toString();
    }

    // As convertUInt64Attribute: base 0, at most maximum, the schemas' form when validated.
    std::uint64_t number(QStringView text, std::uint64_t maximum = UINT64_MAX)
    {
        bool ok = false;
        // A number read by hand already has the schemas' form.
        bool schemaForm = false;
        const std::uint64_t result = unsignedNumber(text, &ok, &schemaForm);
        if (!ok || result > maximum || (strictNumbers() && !schemaForm && !isSchemaNumber(text))) {
            giveUp();
            return 0;
        }
        return result;
    }

    // A required attribute read as number() reads it.
    std::uint64_t numberAttribute(const xc::Attributes &attributes, const char16_t *name)
    {
        return numberAttribute(value(attributes, name));
    }

    std::uint64_t numberAttribute(const XMLCh *found)
    {
        if (!found) {
            giveUp();
            return 0;
        }
        return number(view(found));
    }

    // A capability list as memoryCapabilityFromString reads it; a file repeats a few lists many times.
    KvHwMemoryCapabilities capability(const QString &text)
    {
        // The cache is keyed by the trimmed text, so a list seen before skips
        // memoryCapabilityFromString.
        const auto known = m_capabilityLists.constFind(text);
        if (known != m_capabilityLists.cend())
            return *known;
        const KvHwMemoryCapabilities flags = memoryCapabilityFromString(text);
        m_capabilityLists.insert(text, flags);
        return flags;
    }

    // Set by the root's start, even when that start gave up.
    bool m_started = false;
    List m_list = List::None;
    QString m_description;
    KvHwMemoryMap m_memories;
    KvHwReservationMap m_reservations;
    KvHwMemoryViews m_views;
    KvHwBusMasterViews m_busMasters;
    // The memory being read, from its start at depth 3 to its end.
    std::unique_ptr<KvHwMemoryBase> m_memory;
    std::unique_ptr<KvHwMemoryView> m_view;
    // The map being read, from its start at depth 4 until the view takes it at its end.
    std::shared_ptr<KvHwMemoryViewMap> m_map;
    // The set being collected, shared by a memory's Capabilities list and a map's add and remove
    // lists.
    KvHwMemoryCapabilities m_capabilities;
    bool m_addList = false;
    bool m_collecting = false;
    bool m_capabilityText = false;
    // The open text element's content; its capacity is kept between elements.
    QString m_text;
    QHash<QString, KvHwMemoryCapabilities> m_capabilityLists;
    StringPool m_strings;
};

} // namespace

KvHwMemories::KvHwMemories(QString description, KvHwMemoryMap memories, KvHwReservationMap reservations,
                           KvHwMemoryViews memoryViews, KvHwBusMasterViews busMasters)
    : description(std::move(description))
    , memories(std::move(memories))
    , reservations(std::move(reservations))
    , memoryViews(std::move(memoryViews))
    , busMasters(std::move(busMasters))
{
}

// Writes a whole document: default namespace, Memories root with xml_version, then
// PhysicalMemories always (the description only when non-empty, memories and reservations in ids()
// order), MemoryViews and BusMasters only when non-empty.
void KvHwMemories::write(QXmlStreamWriter &writer) const
{
    writer.writeStartDocument();
    writer.writeDefaultNamespace(memoriesNamespace());
    writer.writeStartElement(kMemories);
    writer.writeAttribute(QStringLiteral("xml_version"), QString::number(kHighestVersion));

    writer.writeStartElement(kPhysicalMemories);
    if (!description.isEmpty())
        writeTextElementExactly(writer, kDescription, description);
    for (const QString &id : memories.ids())
        memories.find(id)->writeElement(writer);
    for (const QString &id : reservations.ids())
        reservations.find(id)->write(writer);
    writer.writeEndElement();

    if (!memoryViews.isEmpty()) {
        writer.writeStartElement(kMemoryViews);
        QList<QString> viewIds = memoryViews.keys();
        // Views are written in id order, whatever order keys() gives.
        std::stable_sort(viewIds.begin(), viewIds.end());
        for (const QString &id : std::as_const(viewIds))
            memoryViews.value(id)->write(writer);
        writer.writeEndElement();
    }

    if (!busMasters.isEmpty()) {
        writer.writeStartElement(kBusMasters);
        QList<KvHwCoreId> cores = busMasters.keys();
        // Ordered by type, then index: (CM,1), (CA,0), (CM,0) are written as (CA,0), (CM,0),
        // (CM,1).
        std::stable_sort(cores.begin(), cores.end(), [](const KvHwCoreId &a, const KvHwCoreId &b) {
            if (a.type() != b.type())
                return a.type() < b.type();
            return a.index() < b.index();
        });
        for (const KvHwCoreId &core : std::as_const(cores))
            writeMemoryCore(KvHwCoreRef(core.type(), core.index(), busMasters.value(core)), writer);
        writer.writeEndElement();
    }

    writer.writeEndElement();
    writer.writeEndDocument();
}

ZelDeviceMemoryData KvHwMemories::toDeviceMemoryData() const
{
    // Hands on the same five parts that the constructor took.
    return ZelDeviceMemoryData(description, memories, reservations, memoryViews, busMasters);
}

const QString &memoriesSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/kvdatamemories_v1.xsd");
    return path;
}

const QString &memoriesNamespace()
{
    static const QString xmlns = QStringLiteral("http://schemas.tessaly.example/xsd/kvdatamemories_v1");
    return xmlns;
}

KvResultOrError<std::shared_ptr<KvHwMemories>> loadMemories(const QString &path, bool validate)
{
    return loadLodraDataFileWithSax<KvHwMemories, MemoriesSaxReader>(path, validate, memoriesFormat(), readMemories);
}

// Null when the version check fails or when any read, including a nested one, raised an error; a
// later MemoryViews or BusMasters list replaces an earlier one, while PhysicalMemories lists add
// up.
std::shared_ptr<KvHwMemories> readMemories(QXmlStreamReader &reader)
{
    if (!checkXmlVersion(reader, kHighestVersion))
        return nullptr;

    QString description;
    KvHwMemoryMap memories;
    KvHwReservationMap reservations;
    KvHwMemoryViews views;
    KvHwBusMasterViews busMasters;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == kPhysicalMemories)
            readPhysicalMemories(reader, description, memories, reservations);
        else if (name == kMemoryViews)
            views = readMemoryViews(reader);
        else if (name == kBusMasters)
            busMasters = readBusMasters(reader);
        else
            reader.skipCurrentElement();
    }
    if (reader.hasError())
        return nullptr;
    return std::make_shared<KvHwMemories>(std::move(description), std::move(memories), std::move(reservations),
                                          std::move(views), std::move(busMasters));
}

void writeMemories(const KvHwMemories &memories, QXmlStreamWriter &writer)
{
    // Same output as KvHwMemories::write.
    memories.write(writer);
}

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
