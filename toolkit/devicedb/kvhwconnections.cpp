/*
 * Reads a connections data file into KvHwConnections with a QXmlStreamReader only. Each Connection
 * element is expanded into repeatCount copies, with "$idx" in the Target texts replaced by the
 * copy's index. The root's default namespace must be the kvdataconnections_v1 one.
 * readConnectionsRoot keeps a running memory estimate across all Connection elements. Before
 * building any copy, readConnection checks both the connection count and that estimate against
 * kMaxConnections and kMaxConnectionsMemory, and it raises an error instead of building.
 */
#include "toolkit/devicedb/kvhwconnections.h"

#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/devicedb/kvlodradatafile.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <algorithm>

namespace velden::config_toolkit::devicedb::viewlodra {

namespace {

const QLatin1String kConnections("Connections");
const QLatin1String kConnection("Connection");
const QLatin1String kTarget("Target");
const QLatin1String kRepeatCount("repeatCount");
const QLatin1String kIndexPlaceholder("$idx");

QString tr(const char *text)
{
    return QCoreApplication::translate("KvHwConnections", text);
}

const KvLodraFileFormat &connectionsFormat()
{
    static const KvLodraFileFormat format{QString(kConnections), {connectionsSchemaPath()}, true};
    return format;
}

const QString &connectionsNamespace()
{
    static const QString xmlns = deviceDbSchemaNamespace(QStringLiteral("kvdataconnections_v1"));
    return xmlns;
}

QString substituted(QString text, const QString &index)
{
    // Replaces every occurrence: "pin$idx_$idx" with index "3" gives "pin3_3".
    return text.replace(kIndexPlaceholder, index);
}

KvDcSignalAttributes expandTarget(const KvDcSignalAttributeTexts &texts, int index)
{
    const QString number = QString::number(index);
    KvDcSignalAttributes target;
    target.block = substituted(texts.block, number);
    // The number fields are substituted first and then parsed, so a text that is still not a
    // decimal int gives 0. For example, "$idx+1" becomes "2+1" and then 0.
    target.inst = substituted(texts.inst, number).toInt(nullptr, 10);
    target.signal = substituted(texts.signal, number);
    target.wire = substituted(texts.wire, number).toInt(nullptr, 10);
    target.connectionIndex = substituted(texts.connectionIndex, number).toInt(nullptr, 10);
    return target;
}

// One Connection element, appended as many times as its repeat count says.
void readConnection(QXmlStreamReader &reader, KvHwConnections &record, qint64 &memory)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    // A missing repeatCount means one copy. A value that is not a decimal int reads as 0, which
    // yields no copies.
    const int repeatCount = attributes.hasAttribute(kRepeatCount)
        ? attributes.value(kRepeatCount).toInt(nullptr, 10)
        : 1;
    std::vector<KvDcSignalAttributeTexts> targets;
    while (reader.readNextStartElement()) {
        if (reader.name() == kTarget)
            targets.push_back(readSignalAttributeTexts(reader, reader.attributes()));
        reader.skipCurrentElement();
    }
    // The targets are read before these checks, so the reader ends past the Connection even when
    // nothing is added.
    if (repeatCount <= 0 || reader.hasError())
        return;
    // Compares against the room left instead of the sum repeatCount + size, which could pass the
    // int range.
    if (repeatCount > kMaxConnections - int(record.connections.size())) {
        reader.raiseError(tr("The repeat count %1 would make more than %2 connections").arg(repeatCount).arg(kMaxConnections));
        return;
    }
    // What the copies build counts, not only their number: a few connections of many or
    // long targets weigh as much.
    const qint64 needed = connectionsMemory(repeatCount, targets);
    if (needed > kMaxConnectionsMemory - memory) {
        reader.raiseError(tr("The repeat count %1 would make connections of more than %2 MiB")
                              .arg(repeatCount)
                              .arg(kMaxConnectionsMemory / (1024 * 1024)));
        return;
    }
    // memory grows only when a Connection is built, so a later one is checked against what earlier
    // ones actually added.
    memory += needed;
    for (int index = 0; index < repeatCount; ++index) {
        std::vector<KvDcSignalAttributes> connection;
        connection.reserve(targets.size());
        for (const KvDcSignalAttributeTexts &texts : targets)
            connection.push_back(expandTarget(texts, index));
        record.connections.push_back(std::move(connection));
    }
}

std::shared_ptr<KvHwConnections> readConnectionsRoot(QXmlStreamReader &reader)
{
    auto record = std::make_shared<KvHwConnections>();
    const QString xmlns = rootDefaultNamespace(reader);
    // Only the v1 namespace is accepted; any other raises an error that names the namespace found.
    if (xmlns != connectionsNamespace()) {
        reader.raiseError(tr("Unsupported version %1").arg(xmlns));
        return record;
    }
    qint64 memory = 0;
    while (reader.readNextStartElement()) {
        if (reader.name() == kConnection)
            readConnection(reader, *record, memory);
        else
            reader.skipCurrentElement();
    }
    return record;
}

} // namespace

qint64 connectionsMemory(qint64 copies, const std::vector<KvDcSignalAttributeTexts> &targets)
{
    if (copies <= 0)
        return 0;
    // A text's share: its header and its UTF-16 units, each "$idx" grown to the digits of
    // the largest index.
    const qint64 digits = QString::number(copies - 1).size();
    const auto text = [digits](const QString &value) -> qint64 {
        if (value.isEmpty())
            return 0;
        const qint64 placeholders = value.count(kIndexPlaceholder);
        // Two bytes per UTF-16 unit, plus one unit for the terminating null. For example,
        // "clk$idx" (7 units) at five digits costs the header plus 2 × (7 + 1 + 1) = 18 bytes.
        return qint64(sizeof(QArrayData)) + 2 * (value.size() + placeholders * std::max<qint64>(0, digits - 4) + 1);
    };
    // Each copy costs its vector plus, per target, one KvDcSignalAttributes and its block and
    // signal strings. inst, wire and connectionIndex become ints and need no text.
    qint64 perCopy = qint64(sizeof(std::vector<KvDcSignalAttributes>));
    for (const KvDcSignalAttributeTexts &target : targets)
        perCopy += qint64(sizeof(KvDcSignalAttributes)) + text(target.block) + text(target.signal);
    // No overflow: copies and the texts are bounded by an int and the file's size.
    return copies * perCopy;
}

const QString &connectionsSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/kvdataconnections_v1.xsd");
    return path;
}

KvResultOrError<std::shared_ptr<KvHwConnections>> loadConnections(const QString &path, bool validate)
{
    // Uses only the stream reader route, unlike the clocks and mux bus loaders.
    return loadLodraDataFile<KvHwConnections>(path, validate, connectionsFormat(), readConnectionsRoot);
}

} // namespace velden::config_toolkit::devicedb::viewlodra
