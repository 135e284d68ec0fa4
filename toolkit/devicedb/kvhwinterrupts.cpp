/*
 * Reads an interrupts data file into a map from interrupt number to its signal and deep-sleep
 * flag, by one of two paths. loadInterrupts hands the format, InterruptsSaxReader and
 * readInterruptsRoot to loadLodraDataFileWithSax, while readInterruptLayout walks a
 * QXmlStreamReader. The SAX reader mirrors readInterruptLayout: the root at depth 1 creates the
 * record, each Interrupt child at depth 2 adds one entry, and take hands the record over. Both
 * paths reject a repeated interrupt number.
 */
#include "toolkit/devicedb/kvhwinterrupts.h"

#include "shared/xmlutils.h"
#include "toolkit/devicedb/kvlodrasaxread.h"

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

// The interrupts file from a SAX2 parse, as readInterruptsRoot reads it; gives up where that raises.
class InterruptsSaxReader : public KvLodraSaxReader
{
public:
    // Moves the record out, so a second call returns null; it is also null when the root was
    // rejected.
    std::shared_ptr<KvHwInterrupts> take() { return std::move(m_record); }

protected:
    void start(int depth, QStringView name, const xc::Attributes &attributes) override
    {
        if (depth == 1) {
            if (name != kInterruptLayout || !versionAtMost(attributes, 1))
                giveUp();
            else
                m_record = std::make_shared<KvHwInterrupts>();
            return;
        }
        // Only the root's children are read, none of their content.
        skipElement();
        if (name != kInterrupt)
            return;
        KvHwInterrupt interrupt;
        interrupt.deepSleep =
            tessaly::zel::shared_toolkit::xml_utils::parseBoolAttribute(view(value(attributes, u"deep_sleep")));
        // The signal is read first, so bad signal attributes give up before anything is inserted;
        // try_emplace keeps the first interrupt for a number, and its false result gives up.
        if (!readSignal(attributes, interrupt.signal)
            || !m_record->interrupts.try_emplace(number(attributes, u"number"), std::move(interrupt)).second)
            giveUp();
    }

    void end(int) override {}

private:
    std::shared_ptr<KvHwInterrupts> m_record;
};

} // namespace

const QString &interruptsSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/kvdatainterrupts_v1.xsd");
    return path;
}

KvResultOrError<std::shared_ptr<KvHwInterrupts>> loadInterrupts(const QString &path, bool validate)
{
    return loadLodraDataFileWithSax<KvHwInterrupts, InterruptsSaxReader>(path, validate, interruptsFormat(),
                                                                           readInterruptsRoot);
}

std::map<int, KvHwInterrupt> readInterruptLayout(QXmlStreamReader &reader)
{
    std::map<int, KvHwInterrupt> interrupts;
    if (!checkXmlVersion(reader, 1))
        return interrupts;
    while (reader.readNextStartElement()) {
        if (reader.name() == kInterrupt) {
            const QXmlStreamAttributes attributes = reader.attributes();
            // toInt with base 10 gives 0 for a missing or non-decimal number, so two such
            // interrupts collide on key 0 and the second is a duplicate.
            const int number = attributes.value(QLatin1String("number")).toInt(nullptr, 10);
            KvHwInterrupt interrupt;
            interrupt.deepSleep = tessaly::zel::shared_toolkit::xml_utils::parseBoolAttribute(
                attributes.value(QLatin1String("deep_sleep")));
            interrupt.signal = readSignalAttributes(reader, attributes);
            // After raiseError, readNextStartElement returns false, so the loop ends at the first
            // duplicate.
            if (!interrupts.try_emplace(number, std::move(interrupt)).second) {
                reader.raiseError(
                    QCoreApplication::translate("KvHwInterrupts", "Duplicate interrupt %1").arg(number));
            }
        }
        // Moves past the element's end tag so the next readNextStartElement finds the next
        // sibling, whatever the element held.
        reader.skipCurrentElement();
    }
    return interrupts;
}

} // namespace velden::config_toolkit::devicedb::viewlodra
