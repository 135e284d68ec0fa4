#include "toolkit/devicedb/kvhwtriggers.h"

#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/devicedb/kvdcsignalattributes.h"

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
    return reader.attributes().value(name).toInt(nullptr, 10);
}

const KvLodraFileFormat &triggersFormat()
{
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
    if (!ok)
        reader.raiseError(tr("Unrecognized trigger type %1").arg(triggerOn.toString()));
    signal.define = attributes.value(QLatin1String("define")).toString();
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
        const int number = intAttribute(reader, kNumber);
        std::vector<KvHwTriggerSignal> targets;
        while (reader.readNextStartElement()) {
            if (reader.name() == kTarget)
                targets.push_back(readTriggerSignal(reader, number));
            else
                reader.skipCurrentElement();
        }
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

std::shared_ptr<KvHwTriggers> readTriggersRoot(QXmlStreamReader &reader)
{
    auto triggers = std::make_shared<KvHwTriggers>();
    const QString xmlns = rootDefaultNamespace(reader);
    if (xmlns != namespaceOfVersion(1) && xmlns != namespaceOfVersion(2)) {
        reader.raiseError(tr("Unsupported trigger layout schema version: %1").arg(xmlns));
        return triggers;
    }
    if (xmlns == namespaceOfVersion(1)) {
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

} // namespace

QString triggersSchemaPath(int version)
{
    ensureDeviceDbSchemaResources();
    static const QString v1 = QStringLiteral(":/dtd/kvdatatriggers_v1.xsd");
    static const QString v2 = QStringLiteral(":/dtd/kvdatatriggers_v2.xsd");
    return version == 1 ? v1 : v2;
}

KvResultOrError<std::shared_ptr<KvHwTriggers>> loadTriggers(const QString &path, bool validate)
{
    return loadLodraDataFile<KvHwTriggers>(path, validate, triggersFormat(), readTriggersRoot);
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
