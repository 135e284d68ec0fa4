#include "toolkit/devicedb/kvhwmemories.h"

#include "toolkit/core/kvhwcoreref.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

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
            description = reader.readElementText().trimmed();
        } else if (name == kPhysicalMemory) {
            insertMemory(memories, readPhysicalMemory(reader));
        } else if (name == kExternalMemory) {
            insertMemory(memories, readExternalMemory(reader));
        } else if (name == kExternalReservation) {
            if (auto reservation = readExternalReservation(reader)) {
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
        if (!reader.hasError())
            busMasters.insert(KvHwCoreId(core.type(), core.index()), core.viewId());
    }
    return busMasters;
}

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
        std::stable_sort(viewIds.begin(), viewIds.end());
        for (const QString &id : std::as_const(viewIds))
            memoryViews.value(id)->write(writer);
        writer.writeEndElement();
    }

    if (!busMasters.isEmpty()) {
        writer.writeStartElement(kBusMasters);
        QList<KvHwCoreId> cores = busMasters.keys();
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
    return loadLodraDataFile<KvHwMemories>(path, validate, memoriesFormat(), readMemories);
}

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
    memories.write(writer);
}

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
