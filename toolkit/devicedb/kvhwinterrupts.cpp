#include "toolkit/devicedb/kvhwinterrupts.h"

#include "shared/xmlutils.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb::viewlodra {

namespace {

const QLatin1String kInterruptLayout("InterruptLayout");
const QLatin1String kInterrupt("Interrupt");

const KvLodraFileFormat &interruptsFormat()
{
    static const KvLodraFileFormat format{QString(kInterruptLayout), {interruptsSchemaPath()}, false};
    return format;
}

std::shared_ptr<KvHwInterrupts> readInterruptsRoot(QXmlStreamReader &reader)
{
    auto record = std::make_shared<KvHwInterrupts>();
    record->interrupts = readInterruptLayout(reader);
    return record;
}

} // namespace

const QString &interruptsSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/kvdatainterrupts_v1.xsd");
    return path;
}

KvResultOrError<std::shared_ptr<KvHwInterrupts>> loadInterrupts(const QString &path, bool validate)
{
    return loadLodraDataFile<KvHwInterrupts>(path, validate, interruptsFormat(), readInterruptsRoot);
}

std::map<int, KvHwInterrupt> readInterruptLayout(QXmlStreamReader &reader)
{
    std::map<int, KvHwInterrupt> interrupts;
    if (!checkXmlVersion(reader, 1))
        return interrupts;
    while (reader.readNextStartElement()) {
        if (reader.name() == kInterrupt) {
            const QXmlStreamAttributes attributes = reader.attributes();
            const int number = attributes.value(QLatin1String("number")).toInt(nullptr, 10);
            KvHwInterrupt interrupt;
            interrupt.deepSleep = tessaly::zel::shared_toolkit::xml_utils::parseBoolAttribute(
                attributes.value(QLatin1String("deep_sleep")));
            interrupt.signal = readSignalAttributes(reader, attributes);
            if (!interrupts.try_emplace(number, std::move(interrupt)).second) {
                reader.raiseError(
                    QCoreApplication::translate("KvHwInterrupts", "Duplicate interrupt %1").arg(number));
            }
        }
        reader.skipCurrentElement();
    }
    return interrupts;
}

} // namespace velden::config_toolkit::devicedb::viewlodra
