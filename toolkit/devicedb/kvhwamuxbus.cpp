/*
 * Reads the analog mux bus data file into a KvHwAmuxBus by two routes that build the same record.
 * readAmuxBus and its helpers walk a QXmlStreamReader and raise errors on it. AmuxBusSaxReader
 * follows SAX2 start and end events by depth and gives up on the same problems. loadAmuxBus hands
 * both, with the format from amuxBusFormat, to loadLodraDataFileWithSax. On both routes unknown
 * elements are skipped, a segment's pads and connections are keyed so that duplicates fail, and a
 * bus ID must be exactly one character.
 */
#include "toolkit/devicedb/kvhwamuxbus.h"

#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb::viewlodra {

namespace {

const QLatin1String kAmuxBus("AmuxBus");
const QLatin1String kSegments("Segments");
const QLatin1String kSegment("Segment");
const QLatin1String kPad("Pad");
const QLatin1String kConnection("Connection");
const QLatin1String kSwitches("Switches");
const QLatin1String kSwitch("Switch");
const QLatin1String kName("name");
const QLatin1String kNumber("number");

QString tr(const char *text)
{
    return QCoreApplication::translate("KvHwAmuxBus", text);
}

const KvLodraFileFormat &amuxBusFormat()
{
    // Built once, on the first call, and kept for the program's life, so callers may hold the
    // returned reference.
    static const KvLodraFileFormat format{QString(kAmuxBus), {amuxBusSchemaPath()}, false};
    return format;
}

std::shared_ptr<KvHwAmuxBus> readAmuxBusRoot(QXmlStreamReader &reader)
{
    // Wraps the stream route's result in the shared pointer that the loader's root callback
    // returns.
    return std::make_shared<KvHwAmuxBus>(readAmuxBus(reader));
}

KvHwAmuxSegment readSegment(QXmlStreamReader &reader)
{
    KvHwAmuxSegment segment;
    const QXmlStreamAttributes attributes = reader.attributes();
    segment.name = attributes.value(kName).toString();
    const QStringView bus = attributes.value(QLatin1String("bus"));
    // Exactly one UTF-16 unit is accepted: bus="A" stores 65, while an empty or two-letter value
    // raises an error and leaves bus at 0.
    if (bus.size() == 1)
        segment.bus = bus.front().toLatin1();
    else
        reader.raiseError(tr("Invalid bus ID %1").arg(bus.toString()));
    segment.define = attributes.value(QLatin1String("define")).toString();

    // readNextStartElement returns false at the Segment's end tag, which leaves the caller's loop
    // ready for the next sibling.
    while (reader.readNextStartElement()) {
        if (reader.name() == kPad) {
            const QXmlStreamAttributes pad = reader.attributes();
            // A missing or non-numeric number reads as 0, so two such pads collide and count as a
            // duplicate.
            const int number = pad.value(kNumber).toInt(nullptr, 10);
            // try_emplace keeps the first pad; a repeat raises an error instead of overwriting it.
            if (!segment.pads.try_emplace(number, pad.value(kName).toString()).second)
                reader.raiseError(tr("Duplicate AMUX segment pad %1").arg(number));
        } else if (reader.name() == kConnection) {
            const QXmlStreamAttributes connection = reader.attributes();
            KvDcSignalAttributes end = readSignalAttributes(reader, connection);
            const QString name = connection.value(kName).toString();
            if (!segment.connections.try_emplace(name, std::move(end)).second)
                reader.raiseError(tr("Duplicate AMUX connection %1").arg(name));
        }
        // Every child's remaining content is skipped, whether or not it was recognised, so the
        // next call starts at a sibling.
        reader.skipCurrentElement();
    }
    return segment;
}

std::vector<KvHwAmuxSegment> readSegments(QXmlStreamReader &reader)
{
    std::vector<KvHwAmuxSegment> segments;
    while (reader.readNextStartElement()) {
        if (reader.name() == kSegment)
            segments.push_back(readSegment(reader));
        else
            reader.skipCurrentElement();
    }
    return segments;
}

std::vector<KvHwAmuxSwitch> readSwitches(QXmlStreamReader &reader)
{
    std::vector<KvHwAmuxSwitch> switches;
    while (reader.readNextStartElement()) {
        if (reader.name() == kSwitch) {
            const QXmlStreamAttributes a = reader.attributes();
            // Absent attributes give empty strings. The braces follow KvHwAmuxSwitch's field
            // order, with number first.
            const auto text = [&a](const char *name) { return a.value(QLatin1String(name)).toString(); };
            switches.push_back({a.value(kNumber).toInt(nullptr, 10), text("register"), text("leftA"),
                                text("leftAMask"), text("leftB"), text("leftBMask"), text("rightA"),
                                text("rightAMask"), text("rightB"), text("rightBMask")});
        }
        reader.skipCurrentElement();
    }
    return switches;
}

// The analog mux bus file from a SAX2 parse, as readAmuxBusRoot reads it; gives up where that raises.
class AmuxBusSaxReader : public KvLodraSaxReader
{
public:
    std::shared_ptr<KvHwAmuxBus> take() { return std::move(m_record); }

protected:
    // Depth is 1 at the root, 2 for a Segments or Switches list, 3 for a Segment or Switch, and
    // deeper for a segment's pads and connections. m_list carries which list is open down from
    // depth 2.
    void start(int depth, QStringView name, const xc::Attributes &attributes) override
    {
        switch (depth) {
        case 1:
            // m_record is created only here, and the deeper cases dereference it.
            if (name != kAmuxBus || !versionAtMost(attributes, 1))
                giveUp();
            else
                m_record = std::make_shared<KvHwAmuxBus>();
            return;
        case 2:
            // A second list replaces the first.
            m_list = name == kSegments ? List::Segments : name == kSwitches ? List::Switches : List::None;
            if (m_list == List::Segments)
                m_record->segments.clear();
            else if (m_list == List::Switches)
                m_record->switches.clear();
            else
                skipElement();
            return;
        case 3:
            if (m_list == List::Segments && name == kSegment) {
                // Returns before skipElement, so the segment's pads and connections still arrive
                // at depth 4.
                startSegment(attributes);
                return;
            }
            if (m_list == List::Switches && name == kSwitch)
                addSwitch(attributes);
            skipElement();
            return;
        default:
            // A segment's pads and connections, none of their content.
            skipElement();
            if (name == kPad)
                addPad(attributes);
            else if (name == kConnection)
                addConnection(attributes);
            return;
        }
    }

    void end(int depth) override
    {
        if (depth == 3)
            m_record->segments.push_back(std::move(m_segment));
    }

private:
    enum class List { None, Segments, Switches };

    void startSegment(const xc::Attributes &attributes)
    {
        // Resets the segment's maps, which the move at the previous end left in an unspecified
        // state.
        m_segment = KvHwAmuxSegment();
        m_segment.name = text(attributes, u"name");
        // Uses the same one-character rule as readSegment, but gives up where readSegment raises
        // an error.
        const QStringView bus = view(value(attributes, u"bus"));
        if (bus.size() == 1)
            m_segment.bus = bus.front().toLatin1();
        else
            giveUp();
        m_segment.define = text(attributes, u"define");
    }

    void addPad(const xc::Attributes &attributes)
    {
        // A repeated pad number gives up, where readSegment raises an error.
        if (!m_segment.pads.try_emplace(number(attributes, u"number"), text(attributes, u"name")).second)
            giveUp();
    }

    void addConnection(const xc::Attributes &attributes)
    {
        KvDcSignalAttributes end;
        // If readSignal rejects the attributes, the short-circuit skips the insert and gives up. A
        // repeated connection name also gives up.
        if (!readSignal(attributes, end)
            || !m_segment.connections.try_emplace(text(attributes, u"name"), std::move(end)).second)
            giveUp();
    }

    void addSwitch(const xc::Attributes &a)
    {
        m_record->switches.push_back({number(a, u"number"), text(a, u"register"), text(a, u"leftA"),
                                      text(a, u"leftAMask"), text(a, u"leftB"), text(a, u"leftBMask"),
                                      text(a, u"rightA"), text(a, u"rightAMask"), text(a, u"rightB"),
                                      text(a, u"rightBMask")});
    }

    // Built at the root, filled as elements arrive and moved out by take.
    std::shared_ptr<KvHwAmuxBus> m_record;
    List m_list = List::None;
    // The segment being read between its start and end at depth 3.
    KvHwAmuxSegment m_segment;
};

} // namespace

const QString &amuxBusSchemaPath()
{
    // The lambda runs once, on the first call, so the schema resources are registered before the
    // path is first handed out.
    static const QString path = [] {
        ensureDeviceDbSchemaResources();
        return QStringLiteral(":/dtd/kvdataamuxbus_v1.xsd");
    }();
    return path;
}

KvResultOrError<std::shared_ptr<KvHwAmuxBus>> loadAmuxBus(const QString &path, bool validate)
{
    return loadLodraDataFileWithSax<KvHwAmuxBus, AmuxBusSaxReader>(path, validate, amuxBusFormat(), readAmuxBusRoot);
}

KvHwAmuxBus readAmuxBus(QXmlStreamReader &reader)
{
    KvHwAmuxBus bus;
    // When the check fails, an empty bus comes back.
    if (!checkXmlVersion(reader, 1))
        return bus;
    while (reader.readNextStartElement()) {
        // A later Segments or Switches list replaces the earlier one, as on the SAX route.
        if (reader.name() == kSegments)
            bus.segments = readSegments(reader);
        else if (reader.name() == kSwitches)
            bus.switches = readSwitches(reader);
        else
            reader.skipCurrentElement();
    }
    return bus;
}

} // namespace velden::config_toolkit::devicedb::viewlodra
