/*
 * Reads a triggers layout file into KvHwTriggers: groups, each with its trigger inputs and, per
 * output, its targets. readTriggerLayout walks a QXmlStreamReader that stands at the root, and
 * TriggersSaxReader builds the same record from SAX callbacks by tracking element depth.
 * loadTriggers hands both readers, the file format and the validate flag to
 * loadLodraDataFileWithSax. The root's default namespace picks the layout. Version 1 holds
 * TriggerGroup elements directly under the root, while version 2 wraps them in Peri elements whose
 * inst is copied into each group.
 */
#include "toolkit/devicedb/kvhwtriggers.h"

#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/devicedb/kvdcsignalattributes.h"
#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb::viewlodra {

namespace {

const QLatin1String kTriggerLayout("TriggerLayout");
const QLatin1String kPeri("Peri");
const QLatin1String kTriggerGroup("TriggerGroup");
const QLatin1String kInputs("Inputs");
const QLatin1String kInput("Input");
const QLatin1String kOutputs("Outputs");
const QLatin1String kOutput("Output");
const QLatin1String kTarget("Target");
const QLatin1String kNumber("number");

QString tr(const char *text)
{
    return QCoreApplication::translate("KvHwTriggers", text);
}

int intAttribute(const QXmlStreamReader &reader, QLatin1String name)
{
    // Base 10 with no ok flag, so a missing or non-numeric attribute reads as 0.
    return reader.attributes().value(name).toInt(nullptr, 10);
}

const KvLodraFileFormat &triggersFormat()
{
    // Root name, both schema paths (version 1 first), and true so that the root is found by its
    // namespace.
    static const KvLodraFileFormat format{QString(kTriggerLayout), {triggersSchemaPath(1), triggersSchemaPath(2)},
                                          true};
    return format;
}

// The namespaces of the two versions; compared as text, so no schema is parsed
// when the file is not validated.
const QString &namespaceOfVersion(int version)
{
    static const QString v1 = deviceDbSchemaNamespace(QStringLiteral("kvdatatriggers_v1"));
    static const QString v2 = deviceDbSchemaNamespace(QStringLiteral("kvdatatriggers_v2"));
    return version == 1 ? v1 : v2;
}

// An Input or Target; a number of -1 takes the element's own.
KvHwTriggerSignal readTriggerSignal(QXmlStreamReader &reader, int number)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    KvHwTriggerSignal signal;
    // Targets pass their output's number, so Output number="3" with two Target children gives two
    // signals numbered 3; inputs pass -1 and keep their own.
    signal.number = number == -1 ? attributes.value(kNumber).toInt(nullptr, 10) : number;
    const KvDcSignalAttributes end = readSignalAttributes(reader, attributes);
    signal.block = end.block;
    signal.inst = end.inst;
    signal.signal = end.signal;
    signal.wire = end.wire;
    signal.connectionIndex = end.connectionIndex;
    const QStringView triggerOn = attributes.value(QLatin1String("trigger_on"));
    bool ok = false;
    signal.triggerOn = triggerTypeFromString(triggerOn, &ok);
    // The error does not stop this element: the signal is still returned, with BOTH as its trigger
    // type. The loops above stop because the reader now has an error.
    if (!ok)
        reader.raiseError(tr("Unrecognized trigger type %1").arg(triggerOn.toString()));
    signal.define = attributes.value(QLatin1String("define")).toString();
    // Leaves the reader past the element's end tag; any child content is ignored.
    reader.skipCurrentElement();
    return signal;
}

std::vector<KvHwTriggerSignal> readInputs(QXmlStreamReader &reader)
{
    std::vector<KvHwTriggerSignal> inputs;
    while (reader.readNextStartElement()) {
        if (reader.name() == kInput)
            inputs.push_back(readTriggerSignal(reader, -1));
        else
            reader.skipCurrentElement();
    }
    return inputs;
}

std::vector<std::vector<KvHwTriggerSignal>> readOutputs(QXmlStreamReader &reader)
{
    std::vector<std::vector<KvHwTriggerSignal>> outputs;
    while (reader.readNextStartElement()) {
        if (reader.name() != kOutput) {
            reader.skipCurrentElement();
            continue;
        }
        // Read once per Output and given to each of its Targets.
        const int number = intAttribute(reader, kNumber);
        std::vector<KvHwTriggerSignal> targets;
        while (reader.readNextStartElement()) {
            if (reader.name() == kTarget)
                targets.push_back(readTriggerSignal(reader, number));
            else
                reader.skipCurrentElement();
        }
        // An Output without Targets still adds an empty entry, so index i stays the i-th Output
        // element.
        outputs.push_back(std::move(targets));
    }
    return outputs;
}

KvHwTriggerGroup readTriggerGroup(QXmlStreamReader &reader, int periInst)
{
    KvHwTriggerGroup group;
    const QXmlStreamAttributes attributes = reader.attributes();
    const QStringView type = attributes.value(QLatin1String("type"));
    bool ok = false;
    group.type = triggerGroupTypeFromString(type, &ok);
    if (!ok)
        reader.raiseError(tr("Unrecognized trigger group type %1").arg(type.toString()));
    group.name = attributes.value(QLatin1String("name")).toString();
    group.number = attributes.value(kNumber).toInt(nullptr, 10);
    group.periInst = periInst;
    // A second Inputs or Outputs list assigns over the first. The SAX reader clears the list to
    // match.
    while (reader.readNextStartElement()) {
        if (reader.name() == kInputs)
            group.inputs = readInputs(reader);
        else if (reader.name() == kOutputs)
            group.outputs = readOutputs(reader);
        else
            reader.skipCurrentElement();
    }
    return group;
}

void readTriggerGroups(QXmlStreamReader &reader, int periInst, std::vector<KvHwTriggerGroup> &groups)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == kTriggerGroup)
            groups.push_back(readTriggerGroup(reader, periInst));
        else
            reader.skipCurrentElement();
    }
}

} // namespace

std::shared_ptr<KvHwTriggers> readTriggerLayout(QXmlStreamReader &reader)
{
    auto triggers = std::make_shared<KvHwTriggers>();
    const QString xmlns = rootDefaultNamespace(reader);
    // Any other namespace, including none, gives an empty record with the error raised on the
    // reader.
    if (xmlns != namespaceOfVersion(1) && xmlns != namespaceOfVersion(2)) {
        reader.raiseError(tr("Unsupported trigger layout schema version: %1").arg(xmlns));
        return triggers;
    }
    if (xmlns == namespaceOfVersion(1)) {
        // Version 1 has no Peri elements, so each group's periInst stays 0.
        readTriggerGroups(reader, 0, triggers->groups);
        return triggers;
    }
    while (reader.readNextStartElement()) {
        if (reader.name() == kPeri)
            readTriggerGroups(reader, intAttribute(reader, QLatin1String("inst")), triggers->groups);
        else
            reader.skipCurrentElement();
    }
    return triggers;
}

namespace {

// The triggers file from a SAX2 parse, as readTriggerLayout reads it; gives up where that raises.
class TriggersSaxReader : public KvLodraSaxReader
{
public:
    // Null when startRoot gave up before creating the record.
    std::shared_ptr<KvHwTriggers> take() { return std::move(m_record); }

protected:
    void start(int depth, QStringView name, const xc::Attributes &attributes) override
    {
        // Depth 1 is the root; it decides the version and therefore m_groupDepth.
        if (depth == 1) {
            startRoot(name);
            return;
        }
        // Version 2 holds its groups in Peri elements.
        if (depth == 2 && m_groupDepth == 3) {
            if (name == kPeri)
                m_periInst = number(attributes, u"inst");
            else
                skipElement();
            return;
        }
        // Levels are counted from the group depth. In version 2, TriggerGroup is at depth 3 (level
        // 0), Inputs at 4 (level 1), Input at 5 (level 2), and Target at 7 (level 3, under Outputs
        // at 4 and Output at 5).
        const int level = depth - m_groupDepth;
        if (level == 0) {
            if (name == kTriggerGroup)
                startGroup(attributes);
            else
                skipElement();
        } else if (level == 1) {
            m_section = name == kInputs ? Section::Inputs : name == kOutputs ? Section::Outputs : Section::None;
            // A second list replaces the first.
            if (m_section == Section::Inputs)
                m_group.inputs.clear();
            else if (m_section == Section::Outputs)
                m_group.outputs.clear();
            else
                skipElement();
        } else if (level == 2) {
            if (m_section == Section::Inputs) {
                if (name == kInput)
                    m_group.inputs.push_back(triggerSignal(attributes, -1));
                // Only the Input's attributes are used, so its content is skipped.
                skipElement();
            } else if (name == kOutput) {
                m_outputNumber = number(attributes, kNumberText);
                // Opens the output's target list before its Targets arrive, so an Output without
                // Targets keeps its place, as in readOutputs.
                m_group.outputs.emplace_back();
            } else {
                skipElement();
            }
        } else {
            // The targets of an output, none of their content.
            if (name == kTarget)
                m_group.outputs.back().push_back(triggerSignal(attributes, m_outputNumber));
            skipElement();
        }
    }

    void end(int depth) override
    {
        // Only TriggerGroup elements reach end at this depth, because other elements at level 0
        // are skipped and skipped elements get no end call.
        if (depth == m_groupDepth)
            m_record->groups.push_back(std::move(m_group));
    }

private:
    enum class Section { None, Inputs, Outputs };
    static constexpr const char16_t *kNumberText = u"number";

    void startRoot(QStringView name)
    {
        // The layout follows the default namespace declared on the root; a prefixed root
        // may declare another than its own.
        if (name != kTriggerLayout || elementPrefixed()) {
            giveUp();
            return;
        }
        const QStringView xmlns = elementNamespace();
        if (xmlns == namespaceOfVersion(1))
            m_groupDepth = 2;
        else if (xmlns == namespaceOfVersion(2))
            m_groupDepth = 3;
        else {
            giveUp();
            return;
        }
        m_record = std::make_shared<KvHwTriggers>();
    }

    void startGroup(const xc::Attributes &attributes)
    {
        // Starts from a fresh group, since the previous one was moved into the record at its end.
        m_group = KvHwTriggerGroup();
        bool ok = false;
        m_group.type = triggerGroupTypeFromString(view(value(attributes, u"type")), &ok);
        if (!ok)
            giveUp();
        m_group.name = text(attributes, u"name");
        m_group.number = number(attributes, kNumberText);
        // m_periInst holds the inst of the Peri currently open; in version 1 the group gets 0.
        m_group.periInst = m_groupDepth == 3 ? m_periInst : 0;
    }

    KvHwTriggerSignal triggerSignal(const xc::Attributes &attributes, int outputNumber)
    {
        KvHwTriggerSignal signal;
        // Same numbering rule as readTriggerSignal: -1 means the Input's own number attribute.
        signal.number = outputNumber == -1 ? number(attributes, kNumberText) : outputNumber;
        KvDcSignalAttributes end;
        // readSignal fails unless block and signal are non-empty, inst and wire are integers, and
        // connectionIndex is either absent or an integer.
        if (!readSignal(attributes, end))
            giveUp();
        signal.block = std::move(end.block);
        signal.inst = end.inst;
        signal.signal = std::move(end.signal);
        signal.wire = end.wire;
        signal.connectionIndex = end.connectionIndex;
        bool ok = false;
        signal.triggerOn = triggerTypeFromString(view(value(attributes, u"trigger_on")), &ok);
        if (!ok)
            giveUp();
        signal.define = text(attributes, u"define");
        return signal;
    }

    std::shared_ptr<KvHwTriggers> m_record;
    /// The depth of the TriggerGroup elements: 2 in version 1, 3 in version 2.
    int m_groupDepth = 2;
    // Set at each Peri start and read by every group inside it.
    int m_periInst = 0;
    Section m_section = Section::None;
    // Set by each Output and given to its Targets.
    int m_outputNumber = 0;
    KvHwTriggerGroup m_group;
};

} // namespace

QString triggersSchemaPath(int version)
{
    // Registers the schema resources before a resource path is handed out.
    ensureDeviceDbSchemaResources();
    static const QString v1 = QStringLiteral(":/dtd/kvdatatriggers_v1.xsd");
    static const QString v2 = QStringLiteral(":/dtd/kvdatatriggers_v2.xsd");
    return version == 1 ? v1 : v2;
}

KvResultOrError<std::shared_ptr<KvHwTriggers>> loadTriggers(const QString &path, bool validate)
{
    return loadLodraDataFileWithSax<KvHwTriggers, TriggersSaxReader>(path, validate, triggersFormat(),
                                                                       readTriggerLayout);
}

KvHwTriggerGroupType triggerGroupTypeFromString(QStringView text, bool *ok)
{
    *ok = true;
    if (text == QLatin1String("ONE_TO_ONE"))
        return KvHwTriggerGroupType::ONE_TO_ONE;
    if (text == QLatin1String("MUX"))
        return KvHwTriggerGroupType::MUX;
    if (text == QLatin1String("OTHER"))
        return KvHwTriggerGroupType::OTHER;
    *ok = false;
    // The fallback values match the defaults of the record fields; callers must check *ok to tell
    // them apart from a real match.
    return KvHwTriggerGroupType::MUX;
}

KvHwTriggerType triggerTypeFromString(QStringView text, bool *ok)
{
    *ok = true;
    if (text == QLatin1String("EDGE"))
        return KvHwTriggerType::EDGE;
    if (text == QLatin1String("LEVEL"))
        return KvHwTriggerType::LEVEL;
    if (text == QLatin1String("BOTH"))
        return KvHwTriggerType::BOTH;
    *ok = false;
    return KvHwTriggerType::BOTH;
}

} // namespace velden::config_toolkit::devicedb::viewlodra
