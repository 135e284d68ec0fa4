/*
 * Reads a device clock layout file, versions 1 to 3, into KvHwClocks by two routes that build the
 * same record: readClockLayout with its read* helpers on a QXmlStreamReader, and ClocksSaxReader
 * on SAX2 events. Root clocks are keyed by a sysclk signal end made from each Root's signal and
 * wire. Each Peri holds groups of divider types and output connections. In version 1 the Peri
 * itself is the single group, numbered -1; later versions nest numbered Group elements. mergePeri
 * folds each Peri's groups into per-instance maps, so Peri elements that share an inst add up, and
 * the first group of a number wins.
 */
#include "toolkit/devicedb/kvhwclocks.h"

#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb::viewlodra {

namespace {

const QLatin1String kClockLayout("ClockLayout");
const QLatin1String kRoots("Roots");
const QLatin1String kRoot("Root");
const QLatin1String kPeri("Peri");
const QLatin1String kGroup("Group");
const QLatin1String kDividers("Dividers");
const QLatin1String kType("Type");
const QLatin1String kOutputs("Outputs");
const QLatin1String kConnection("Connection");

constexpr int kHighestVersion = 3;

QString tr(const char *text)
{
    return QCoreApplication::translate("KvHwClocks", text);
}

// A number attribute: 0 when absent or not a decimal int, without a message.
int intAttribute(const QXmlStreamReader &reader, QLatin1String name)
{
    return reader.attributes().value(name).toInt(nullptr, 10);
}

const KvLodraFileFormat &clocksFormat()
{
    // One schema for each supported version, 1 to 3, built once on the first call.
    static const KvLodraFileFormat format{QString(kClockLayout),
                                          {clocksSchemaPath(1), clocksSchemaPath(2), clocksSchemaPath(3)}, false};
    return format;
}

std::shared_ptr<KvHwClocks> readClocksRoot(QXmlStreamReader &reader)
{
    auto clocks = std::make_shared<KvHwClocks>();
    readClockLayout(reader, *clocks);
    return clocks;
}

void mergePeri(KvHwClocks &clocks, int instance, std::map<int, KvHwClockGroup> groups)
{
    // operator[] creates the instance's maps on first use, so a Peri with inst="2" and no groups
    // still leaves empty entries under 2.
    auto &dividers = clocks.dividers[instance];
    auto &outputs = clocks.outputs[instance];
    for (auto &[number, group] : groups) {
        // The first group of a number stays.
        if (dividers.count(number))
            continue;
        // Dividers and outputs are inserted together, so both maps always hold the same group
        // numbers for an instance.
        dividers.emplace(number, std::move(group.dividers));
        outputs.emplace(number, std::move(group.outputs));
    }
}

// The clocks file from a SAX2 parse, as readClocksRoot reads it; gives up where that raises.
class ClocksSaxReader : public KvLodraSaxReader
{
public:
    std::shared_ptr<KvHwClocks> take() { return std::move(m_record); }

protected:
    // Depth is 1 at the root and 2 for a Roots or Peri area. m_area carries which area is open,
    // and m_groupDepth says where groups sit inside a Peri.
    void start(int depth, QStringView name, const xc::Attributes &attributes) override
    {
        if (depth == 1) {
            if (name != kClockLayout || !versionAtMost(attributes, kHighestVersion)) {
                giveUp();
                return;
            }
            // Versions 0 and below have no layout of their own: read as version 1.
            m_groupDepth = qMax(1, number(attributes, u"xml_version")) == 1 ? 2 : 3;
            m_record = std::make_shared<KvHwClocks>();
            return;
        }
        if (depth == 2) {
            startArea(name, attributes);
            return;
        }
        if (m_area == Area::Roots) {
            startInRoots(depth, name, attributes);
            return;
        }
        // Within a Peri: a version 1 Peri is its one group; later versions hold numbered groups.
        const int level = depth - m_groupDepth;
        if (level == 0) {
            if (name == kGroup) {
                m_groupNumber = number(attributes, u"number");
                // Clears the group that the previous end moved out, so no lists carry over.
                m_group = KvHwClockGroup();
            } else {
                skipElement();
            }
        } else if (level == 1) {
            m_section = name == kDividers ? Section::Dividers : name == kOutputs ? Section::Outputs : Section::None;
            // A second list replaces the first.
            if (m_section == Section::Dividers)
                m_group.dividers.clear();
            else if (m_section == Section::Outputs)
                m_group.outputs.clear();
            else
                skipElement();
        } else {
            // Items carry only attributes, so their content is skipped before they are recorded.
            skipElement();
            // The values follow KvHwClockDividerType's order: int_size, fract_size, count.
            if (m_section == Section::Dividers && name == kType)
                m_group.dividers.push_back({number(attributes, u"int_size"), number(attributes, u"fract_size"),
                                            number(attributes, u"count")});
            else if (m_section == Section::Outputs && name == kConnection)
                addOutput(attributes);
        }
    }

    void end(int depth) override
    {
        if (m_area == Area::Roots) {
            if (depth == 3) {
                // A Root ends at depth 3. Its gathered connections go in under a key built like
                // readRootClocks' key, and a repeated signal and wire gives up.
                KvDcSignalAttributes key{QStringLiteral("sysclk"), 0, std::move(m_rootSignal), m_rootWire, -1};
                if (!m_record->roots.try_emplace(std::move(key), std::move(m_connections)).second)
                    giveUp();
            }
            return;
        }
        // This is the end of the group's element: the Peri itself in version 1, keyed -1, or a
        // Group in later versions, keyed by its number.
        if (depth == m_groupDepth) {
            // The first group of a number stays.
            m_groups.try_emplace(m_groupDepth == 2 ? -1 : m_groupNumber, std::move(m_group));
        }
        // The Peri's end merges its groups. Because m_groups is moved out here, startArea clears
        // it for the next Peri.
        if (depth == 2)
            mergePeri(*m_record, m_instance, std::move(m_groups));
    }

private:
    enum class Area { Roots, Peri };
    enum class Section { None, Dividers, Outputs };

    void startArea(QStringView name, const xc::Attributes &attributes)
    {
        if (name == kRoots) {
            // A second Roots replaces the first.
            m_area = Area::Roots;
            m_record->roots.clear();
        } else if (name == kPeri) {
            m_area = Area::Peri;
            // A missing or non-numeric inst takes whatever number returns; every Peri with the
            // same value merges into one instance.
            m_instance = number(attributes, u"inst");
            m_groups.clear();
            m_group = KvHwClockGroup();
        } else {
            skipElement();
        }
    }

    void startInRoots(int depth, QStringView name, const xc::Attributes &attributes)
    {
        if (depth == 3) {
            if (name == kRoot) {
                // The signal and wire are kept until the Root ends, when they form the key.
                m_rootSignal = text(attributes, u"signal");
                m_rootWire = number(attributes, u"wire");
                m_connections.clear();
            } else {
                skipElement();
            }
            return;
        }
        // A root's connections, none of their content.
        skipElement();
        if (name == kConnection) {
            KvDcSignalAttributes end;
            // A signal end that readSignal rejects gives up, where readClockConnections has no
            // such check.
            if (!readSignal(attributes, end))
                giveUp();
            m_connections.push_back(std::move(end));
        }
    }

    void addOutput(const xc::Attributes &attributes)
    {
        KvDcSignalAttributes end;
        // A signal that fails to read, or a repeated output number, gives up, where
        // readClockOutputs raises an error.
        if (!readSignal(attributes, end)
            || !m_group.outputs.try_emplace(number(attributes, u"number"), std::move(end)).second)
            giveUp();
    }

    std::shared_ptr<KvHwClocks> m_record;
    /// The depth of a group: 2 (the Peri itself) in version 1, 3 in later versions.
    int m_groupDepth = 2;
    Area m_area = Area::Roots;
    Section m_section = Section::None;
    QString m_rootSignal;
    int m_rootWire = 0;
    // The connections of the Root being read, moved into roots at its end.
    std::vector<KvDcSignalAttributes> m_connections;
    int m_instance = 0;
    int m_groupNumber = 0;
    KvHwClockGroup m_group;
    // The groups of the Peri being read, keyed as mergePeri expects.
    std::map<int, KvHwClockGroup> m_groups;
};

} // namespace

const QString &clocksSchemaPath(int version)
{
    static const QString v1 = QStringLiteral(":/dtd/kvdataclocks_v1.xsd");
    static const QString v2 = QStringLiteral(":/dtd/kvdataclocks_v2.xsd");
    static const QString v3 = QStringLiteral(":/dtd/kvdataclocks_v3.xsd");
    return version == 1 ? v1 : version == 2 ? v2 : v3;
}

KvResultOrError<std::shared_ptr<KvHwClocks>> loadClocks(const QString &path, bool validate)
{
    return loadLodraDataFileWithSax<KvHwClocks, ClocksSaxReader>(path, validate, clocksFormat(), readClocksRoot);
}

void readClockLayout(QXmlStreamReader &reader, KvHwClocks &clocks)
{
    if (!checkXmlVersion(reader, kHighestVersion))
        return;
    // Versions 0 and below have no layout of their own: read as version 1.
    const int version = qMax(1, intAttribute(reader, QLatin1String("xml_version")));
    while (reader.readNextStartElement()) {
        if (reader.name() == kRoots) {
            // A later Roots element replaces the earlier one whole, rather than adding to it.
            clocks.roots = readRootClocks(reader);
        } else if (reader.name() == kPeri) {
            const int instance = intAttribute(reader, QLatin1String("inst"));
            std::map<int, KvHwClockGroup> groups;
            // Version 1 reads the Peri's own children as its only group; later versions read its
            // Group children.
            if (version == 1)
                groups.emplace(-1, readClockGroup(reader));
            else
                groups = readClockGroups(reader);
            // Merged per Peri, so a second Peri with the same inst only adds group numbers not yet
            // present.
            mergePeri(clocks, instance, std::move(groups));
        } else {
            reader.skipCurrentElement();
        }
    }
}

KvHwClocks::Roots readRootClocks(QXmlStreamReader &reader)
{
    KvHwClocks::Roots roots;
    while (reader.readNextStartElement()) {
        if (reader.name() != kRoot) {
            reader.skipCurrentElement();
            continue;
        }
        const QString signal = reader.attributes().value(QLatin1String("signal")).toString();
        const int wire = intAttribute(reader, QLatin1String("wire"));
        // readClockConnections reads up to the Root's end tag, so the loop moves on to the next
        // sibling.
        std::vector<KvDcSignalAttributes> connections = readClockConnections(reader);
        KvDcSignalAttributes key{QStringLiteral("sysclk"), 0, signal, wire, -1};
        // On a repeated signal and wire, an error is raised but the loop goes on, and the first
        // Root's connections stay.
        if (!roots.try_emplace(std::move(key), std::move(connections)).second)
            reader.raiseError(tr("Duplicate root clock %1[%2]").arg(signal).arg(wire));
    }
    return roots;
}

std::vector<KvDcSignalAttributes> readClockConnections(QXmlStreamReader &reader)
{
    std::vector<KvDcSignalAttributes> connections;
    while (reader.readNextStartElement()) {
        if (reader.name() == kConnection)
            connections.push_back(readSignalAttributes(reader, reader.attributes()));
        reader.skipCurrentElement();
    }
    return connections;
}

std::map<int, KvHwClockGroup> readClockGroups(QXmlStreamReader &reader)
{
    std::map<int, KvHwClockGroup> groups;
    while (reader.readNextStartElement()) {
        if (reader.name() != kGroup) {
            reader.skipCurrentElement();
            continue;
        }
        const int number = intAttribute(reader, QLatin1String("number"));
        KvHwClockGroup group = readClockGroup(reader);
        // A repeated group number is dropped silently, unlike a repeated output number, which
        // raises an error.
        groups.try_emplace(number, std::move(group));
    }
    return groups;
}

KvHwClockGroup readClockGroup(QXmlStreamReader &reader)
{
    KvHwClockGroup group;
    while (reader.readNextStartElement()) {
        // A later Dividers or Outputs list replaces the earlier one.
        if (reader.name() == kDividers)
            group.dividers = readDividerTypes(reader);
        else if (reader.name() == kOutputs)
            group.outputs = readClockOutputs(reader);
        else
            reader.skipCurrentElement();
    }
    return group;
}

std::vector<KvHwClockDividerType> readDividerTypes(QXmlStreamReader &reader)
{
    std::vector<KvHwClockDividerType> types;
    while (reader.readNextStartElement()) {
        if (reader.name() == kType) {
            types.push_back({intAttribute(reader, QLatin1String("int_size")),
                             intAttribute(reader, QLatin1String("fract_size")),
                             intAttribute(reader, QLatin1String("count"))});
        }
        reader.skipCurrentElement();
    }
    return types;
}

KvHwClocks::Outputs readClockOutputs(QXmlStreamReader &reader)
{
    KvHwClocks::Outputs outputs;
    while (reader.readNextStartElement()) {
        if (reader.name() == kConnection) {
            const int number = intAttribute(reader, QLatin1String("number"));
            KvDcSignalAttributes end = readSignalAttributes(reader, reader.attributes());
            // A repeated output number raises an error, and the first connection stays.
            if (!outputs.try_emplace(number, std::move(end)).second)
                reader.raiseError(tr("Duplicate clock output connection %1").arg(number));
        }
        reader.skipCurrentElement();
    }
    return outputs;
}

} // namespace velden::config_toolkit::devicedb::viewlodra
