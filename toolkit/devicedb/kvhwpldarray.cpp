/*
 * Reads a DSI layout data file into a map from DSI number to its connections. Each connection is
 * keyed by connection type and bit and collects the signal ends found there. loadPldArray hands
 * loadLodraDataFileWithSax both a stream path (readDsiLayout to readDsi to readConnections) and
 * PldArraySaxReader over a SAX2 parse. In both, the first DSI of a number is kept and a type must
 * match an enumerator name exactly. Where the stream path raises, the SAX path gives up.
 * operator<< prints a type by its name.
 */
#include "toolkit/devicedb/kvhwpldarray.h"

#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QXmlStreamReader>


namespace velden::config_toolkit::devicedb::viewlodra {

namespace {

const QLatin1String kDsiLayout("DSILayout");
const QLatin1String kDsi("DSI");
const QLatin1String kConnections("Connections");
const QLatin1String kConnection("Connection");

const QMetaEnum &connectionTypeEnum()
{
    static const QMetaEnum metaEnum = QMetaEnum::fromType<KvHwDsi::ConnectionType>();
    return metaEnum;
}

// Exact names only: QMetaEnum::keyToValue would also take scope-qualified ones.
int connectionTypeFromString(QStringView text)
{
    const QMetaEnum &metaEnum = connectionTypeEnum();
    // A linear scan over the enumerator keys: "OUT_T" gives 2, while "out_t" or "" give -1.
    for (int i = 0; i < metaEnum.keyCount(); ++i) {
        if (text == QLatin1String(metaEnum.key(i)))
            return metaEnum.value(i);
    }
    return -1;
}

const KvLodraFileFormat &dsisFormat()
{
    static const KvLodraFileFormat format{QString(kDsiLayout), {dsisSchemaPath()}, false};
    return format;
}

std::shared_ptr<KvHwPldArray> readPldArrayRoot(QXmlStreamReader &reader)
{
    auto record = std::make_shared<KvHwPldArray>();
    record->dsis = readDsiLayout(reader);
    return record;
}

// Connections with the same type and bit append to one vector in document order. Two IN_P bit-3
// entries give the key {IN_P, 3} with two ends; a missing or non-decimal bit counts as 0.
std::map<KvHwDsi::ConnectionKey, std::vector<KvDcSignalAttributes>> readConnections(QXmlStreamReader &reader)
{
    std::map<KvHwDsi::ConnectionKey, std::vector<KvDcSignalAttributes>> connections;
    while (reader.readNextStartElement()) {
        if (reader.name() == kConnection) {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QStringView typeText = attributes.value(QLatin1String("type"));
            const int type = connectionTypeFromString(typeText);
            // Once the error is raised, the next readNextStartElement returns false, so the list
            // stops after this entry.
            if (type < 0) {
                reader.raiseError(QCoreApplication::translate("KvHwPldArray", "Unrecognized connection_type %1")
                                      .arg(typeText.toString()));
            }
            const int bit = attributes.value(QLatin1String("bit")).toInt(nullptr, 10);
            KvDcSignalAttributes end = readSignalAttributes(reader, attributes);
            connections[{KvHwDsi::ConnectionType(type), bit}].push_back(std::move(end));
        }
        // Runs for matching and other children alike, leaving the reader at the child's end
        // element before the next sibling.
        reader.skipCurrentElement();
    }
    return connections;
}

KvHwDsi readDsi(QXmlStreamReader &reader)
{
    KvHwDsi dsi;
    dsi.number = reader.attributes().value(QLatin1String("number")).toInt(nullptr, 10);
    while (reader.readNextStartElement()) {
        // A later Connections list replaces the earlier one, as the SAX reader does by clearing.
        if (reader.name() == kConnections)
            dsi.connections = readConnections(reader);
        else
            reader.skipCurrentElement();
    }
    return dsi;
}

// The DSI file from a SAX2 parse, as readPldArrayRoot reads it; gives up where that raises.
class PldArraySaxReader : public KvLodraSaxReader
{
public:
    std::shared_ptr<KvHwPldArray> take() { return std::move(m_record); }

protected:
    void start(int depth, QStringView name, const xc::Attributes &attributes) override
    {
        switch (depth) {
        case 1:
            // Accepts only a "DSILayout" root with a version of at most 1. Otherwise m_record
            // stays null and take() returns null.
            if (name != kDsiLayout || !versionAtMost(attributes, 1))
                giveUp();
            else
                m_record = std::make_shared<KvHwPldArray>();
            return;
        case 2:
            if (name == kDsi) {
                m_dsi = KvHwDsi();
                m_dsi.number = number(attributes, u"number");
            } else {
                skipElement();
            }
            return;
        case 3:
            // A second list replaces the first.
            if (name == kConnections)
                m_dsi.connections.clear();
            else
                skipElement();
            return;
        default:
            // The Connection's attributes are still read below even though its content is skipped.
            skipElement();
            if (name == kConnection)
                addConnection(attributes);
            return;
        }
    }

    void end(int depth) override
    {
        // The first DSI of a number stays.
        if (depth == 2) {
            // The number is copied because m_dsi is moved in the same call. try_emplace leaves an
            // existing entry in place, which matches readDsiLayout.
            const int number = m_dsi.number;
            m_record->dsis.try_emplace(number, std::move(m_dsi));
        }
    }

private:
    void addConnection(const xc::Attributes &attributes)
    {
        // An unknown type or an unreadable signal stores nothing and ends the parse.
        const int type = connectionTypeFromString(view(value(attributes, u"type")));
        KvDcSignalAttributes end;
        if (type < 0 || !readSignal(attributes, end)) {
            giveUp();
            return;
        }
        m_dsi.connections[{KvHwDsi::ConnectionType(type), number(attributes, u"bit")}].push_back(std::move(end));
    }

    // m_dsi is the DSI being built between its start and end callbacks.
    std::shared_ptr<KvHwPldArray> m_record;
    KvHwDsi m_dsi;
};

} // namespace

std::ostream &operator<<(std::ostream &stream, KvHwDsi::ConnectionType type)
{
    // valueToKey returns null outside the enumeration, so ConnectionType(1) prints "OUT_P" and
    // ConnectionType(7) prints "7".
    if (const char *name = connectionTypeEnum().valueToKey(int(type)))
        return stream << name;
    return stream << int(type);
}

const QString &dsisSchemaPath()
{
    // The lambda runs once, on the first call, so ensureDeviceDbSchemaResources runs before the
    // path is first returned.
    static const QString path = [] {
        ensureDeviceDbSchemaResources();
        return QStringLiteral(":/dtd/kvdatadsis_v1.xsd");
    }();
    return path;
}

KvResultOrError<std::shared_ptr<KvHwPldArray>> loadPldArray(const QString &path, bool validate)
{
    return loadLodraDataFileWithSax<KvHwPldArray, PldArraySaxReader>(path, validate, dsisFormat(), readPldArrayRoot);
}

std::map<int, KvHwDsi> readDsiLayout(QXmlStreamReader &reader)
{
    std::map<int, KvHwDsi> dsis;
    // When checkXmlVersion fails, the result is an empty map.
    if (!checkXmlVersion(reader, 1))
        return dsis;
    while (reader.readNextStartElement()) {
        if (reader.name() == kDsi) {
            KvHwDsi dsi = readDsi(reader);
            const int number = dsi.number;
            dsis.try_emplace(number, std::move(dsi));
        } else {
            reader.skipCurrentElement();
        }
    }
    return dsis;
}

} // namespace velden::config_toolkit::devicedb::viewlodra
