// The lodra data-file loaders (memories, MPC, features, clocks, interrupts, analog
// mux bus, triggers, DSIs, IP blocks, pins, connections) on arbitrary bytes. The first byte picks the loader
// (low bits) and whether to validate (bit 7); the rest is the file. Invariants: no
// crash, a failure carries no value, the plain and the packed file give the same
// result, a memories record written and read again writes the same text, and the loaders that
// read through a SAX2 parse give what the stream reader alone gives on the same bytes.
#include "fuzz/fuzzloadoutcome.h"
#include "fuzz/fuzzpackedfile.h"
#include "shared/packeddatafile.h"
#include "tests/common/kvlodrahwtext.h"
#include "toolkit/devicedb/kvhwamuxbus.h"
#include "toolkit/devicedb/kvhwclocks.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/devicedb/kvhwinterrupts.h"
#include "toolkit/devicedb/kvhwipblocks.h"
#include "toolkit/devicedb/kvhwmemories.h"
#include "toolkit/devicedb/kvhwmpcs.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvhwpldarray.h"
#include "toolkit/devicedb/kvhwtriggers.h"
#include "toolkit/devicedb/kvlodradatafile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra;
using namespace velden::config_toolkit::devicedb::viewlodra::memory;

namespace {

// One temporary folder per process and one fixed file path, so every loader reads the file that
// writeFile has just truncated and refilled.
const QString &filePath()
{
    static QTemporaryDir dir;
    static const QString path = QDir(dir.path()).filePath(QStringLiteral("data.kvdata"));
    return path;
}

// A failed open or a short write aborts, because a loader reading a partial file would make the
// plain-versus-packed and round-trip comparisons meaningless.
void writeFile(const QByteArray &bytes)
{
    QFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// The record's own XML writer produces this text, which is also what the memories round trip in
// the entry point writes back as a file.
QString memoriesText(const KvHwMemories &memories)
{
    QString text;
    QXmlStreamWriter writer(&text);
    memories.write(writer);
    return text;
}

// One line per MPC, then sorted, so the text does not depend on load order. Example: id "a",
// memory "m", no reservation, offset 0, size 16, block size 4 gives "a|m||0|16|4".
QString mpcsText(const KvHwMpcs &mpcs)
{
    QStringList lines;
    for (const auto &mpc : mpcs.mpcs) {
        lines.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                         .arg(mpc->mpcId, mpc->memoryId, mpc->reservationId)
                         .arg(mpc->memoryOffset)
                         .arg(mpc->size)
                         .arg(mpc->blockSize));
        // Each MPC must name exactly one of a memory or a reservation; both empty or both set
        // aborts.
        if (mpc->memoryId.isEmpty() == mpc->reservationId.isEmpty())
            std::abort();
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

// One "name=type1,type2" line per feature, in the order the features container iterates.
QString featuresText(const KvHwFeatures &features)
{
    QStringList lines;
    for (const auto &[name, types] : features.features)
        lines.append(name + QLatin1Char('=') + types.join(QLatin1Char(',')));
    return lines.join(QLatin1Char('\n'));
}

// The outcome text covers success and failure alike; the entry point treats text starting with
// "error " as a failed load.
QString loadMemoriesOutcome(bool validate)
{
    return kvfuzz::loadOutcome(loadMemories(filePath(), validate), memoriesText);
}

QString loadMpcsOutcome(bool validate)
{
    return kvfuzz::loadOutcome(loadMpcs(filePath(), validate), mpcsText);
}

QString loadFeaturesOutcome(bool validate)
{
    return kvfuzz::loadOutcome(loadFeatures(filePath(), validate), featuresText);
}

template <typename T>
QString hwText(const T &record)
{
    return kvtest::recordText(record);
}

// The loader is a template argument, so each instantiation is a plain function that fits the
// std::function<QString(bool)> slot in kLoaders.
template <typename T, KvResultOrError<std::shared_ptr<T>> (*load)(const QString &, bool)>
QString loadHwOutcome(bool validate)
{
    return kvfuzz::loadOutcome(load(filePath(), validate), hwText<T>);
}

// The stream reader's road over the unpacked bytes, validated alike: what a loader that reads
// through a SAX2 parse must give. Empty when the file does not read or the road throws.
template <typename T>
QString streamRoadOutcome(bool validate, const KvLodraFileFormat &format,
                          std::shared_ptr<T> (*readRoot)(QXmlStreamReader &))
{
    // An empty string means "not comparable": either the file could not be read into content or
    // the stream road threw.
    QByteArray content;
    if (readLodraDataFile(filePath(), content).isError())
        return QString();
    try {
        return kvfuzz::loadOutcome(readLodraContent<T>(filePath(), content, validate, validate, format, readRoot),
                                   hwText<T>);
    } catch (...) {
        return QString();
    }
}

// The loader's outcome must equal the stream reader's outcome whenever the stream road gives one;
// an empty streamed result skips the comparison, and the loader's outcome is returned either way.
template <typename T, KvResultOrError<std::shared_ptr<T>> (*load)(const QString &, bool),
          std::shared_ptr<T> (*readRoot)(QXmlStreamReader &), const KvLodraFileFormat &(*format)()>
QString loadLikeStreamRoad(bool validate)
{
    const QString outcome = loadHwOutcome<T, load>(validate);
    const QString streamed = streamRoadOutcome<T>(validate, format(), readRoot);
    if (!streamed.isEmpty() && streamed != outcome)
        std::abort();
    return outcome;
}

// Adapts readers that fill an existing record to the readRoot shape: a default record is created
// and then filled in place.
template <typename T, typename Read>
std::shared_ptr<T> readInto(QXmlStreamReader &reader, Read read)
{
    auto record = std::make_shared<T>();
    read(reader, *record);
    return record;
}

std::shared_ptr<KvHwClocks> readClocksRoot(QXmlStreamReader &reader)
{
    return readInto<KvHwClocks>(reader, readClockLayout);
}

std::shared_ptr<KvHwInterrupts> readInterruptsRoot(QXmlStreamReader &reader)
{
    return readInto<KvHwInterrupts>(reader, [](QXmlStreamReader &r, KvHwInterrupts &x) { x.interrupts = readInterruptLayout(r); });
}

std::shared_ptr<KvHwAmuxBus> readAmuxBusRoot(QXmlStreamReader &reader)
{
    // This reader returns the bus by value, so it is wrapped directly instead of going through
    // readInto.
    return std::make_shared<KvHwAmuxBus>(readAmuxBus(reader));
}

std::shared_ptr<KvHwPldArray> readPldArrayRoot(QXmlStreamReader &reader)
{
    return readInto<KvHwPldArray>(reader, [](QXmlStreamReader &r, KvHwPldArray &x) { x.dsis = readDsiLayout(r); });
}

std::shared_ptr<KvHwIpBlocks> readIpBlocksRoot(QXmlStreamReader &reader)
{
    return readInto<KvHwIpBlocks>(reader, [](QXmlStreamReader &r, KvHwIpBlocks &x) { x.blocks = readIpBlocks(r); });
}

std::shared_ptr<KvHwPins> readPinsRoot(QXmlStreamReader &reader)
{
    return readInto<KvHwPins>(reader, readPins);
}

std::shared_ptr<KvHwFeatures> readFeaturesRoot(QXmlStreamReader &reader)
{
    return readInto<KvHwFeatures>(reader, [](QXmlStreamReader &r, KvHwFeatures &x) { x.features = readDeviceFeatures(r); });
}

// Formats are function-local statics, built once on first use. Clocks accept three schema paths,
// triggers and pins two, the others one, and triggers is the only format whose last field is true.
const KvLodraFileFormat &clocksFormat()
{
    static const KvLodraFileFormat format{QStringLiteral("ClockLayout"),
                                          {clocksSchemaPath(1), clocksSchemaPath(2), clocksSchemaPath(3)}, false};
    return format;
}

const KvLodraFileFormat &interruptsFormat()
{
    static const KvLodraFileFormat format{QStringLiteral("InterruptLayout"), {interruptsSchemaPath()}, false};
    return format;
}

const KvLodraFileFormat &amuxBusFormat()
{
    static const KvLodraFileFormat format{QStringLiteral("AmuxBus"), {amuxBusSchemaPath()}, false};
    return format;
}

const KvLodraFileFormat &triggersFormat()
{
    static const KvLodraFileFormat format{QStringLiteral("TriggerLayout"), {triggersSchemaPath(1), triggersSchemaPath(2)},
                                          true};
    return format;
}

const KvLodraFileFormat &dsisFormat()
{
    static const KvLodraFileFormat format{QStringLiteral("DSILayout"), {dsisSchemaPath()}, false};
    return format;
}

const KvLodraFileFormat &ipBlocksFormat()
{
    static const KvLodraFileFormat format{QStringLiteral("IpBlocks"), {ipBlocksSchemaPath()}, false};
    return format;
}

const KvLodraFileFormat &pinsFormat()
{
    static const KvLodraFileFormat format{QStringLiteral("Pins"), {pinsSchemaPath(1), pinsSchemaPath(2)}, false};
    return format;
}

// Features are compared by hand because their text comes from featuresText, not hwText. A read
// failure or a throw returns the loader's outcome unchecked, but unlike loadLikeStreamRoad an
// empty streamed text is still compared.
QString loadFeaturesLikeStreamRoad(bool validate)
{
    static const KvLodraFileFormat format{QStringLiteral("DeviceFeatures"), {featuresSchemaPath()}, false};
    const QString outcome = loadFeaturesOutcome(validate);
    QByteArray content;
    if (readLodraDataFile(filePath(), content).isError())
        return outcome;
    QString streamed;
    try {
        streamed = kvfuzz::loadOutcome(
            readLodraContent<KvHwFeatures>(filePath(), content, validate, validate, format, readFeaturesRoot), featuresText);
    } catch (...) {
        return outcome;
    }
    if (streamed != outcome)
        std::abort();
    return outcome;
}

// memories marks the only loader whose outcome text is writer output that can be fed back in as a
// file.
struct Loader
{
    std::function<QString(bool)> load;
    bool memories;
};

// The position in this table is what the first byte selects. Example: 0x8D keeps its low seven
// bits, 13, and 13 % 11 = 2 picks the features loader, with bit 7 turning validation on.
const Loader kLoaders[] = {
    {loadMemoriesOutcome, true},
    {loadMpcsOutcome, false},
    {loadFeaturesLikeStreamRoad, false},
    {loadLikeStreamRoad<KvHwClocks, loadClocks, readClocksRoot, clocksFormat>, false},
    {loadLikeStreamRoad<KvHwInterrupts, loadInterrupts, readInterruptsRoot, interruptsFormat>, false},
    {loadLikeStreamRoad<KvHwAmuxBus, loadAmuxBus, readAmuxBusRoot, amuxBusFormat>, false},
    {loadLikeStreamRoad<KvHwTriggers, loadTriggers, readTriggerLayout, triggersFormat>, false},
    {loadLikeStreamRoad<KvHwPldArray, loadPldArray, readPldArrayRoot, dsisFormat>, false},
    {loadLikeStreamRoad<KvHwIpBlocks, loadIpBlocks, readIpBlocksRoot, ipBlocksFormat>, false},
    {loadLikeStreamRoad<KvHwPins, loadPins, readPinsRoot, pinsFormat>, false},
    {loadHwOutcome<KvHwConnections, loadConnections>, false},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const Loader &loader = kLoaders[(data[0] & 0x7F) % (sizeof kLoaders / sizeof kLoaders[0])];
    const bool validate = (data[0] & 0x80) != 0;
    // Everything after the selector byte is the file content.
    const QByteArray plain(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    writeFile(plain);
    const QString fromPlain = loader.load(validate);
    // Plain bytes that happen to start with the signature are no plain form of themselves.
    if (!plain.startsWith(tessaly::zel::shared_toolkit::packedDataFileSignature())) {
        // The same bytes in packed form must give exactly the same outcome text as the plain file.
        writeFile(kvfuzz::packedDataFile(plain));
        if (loader.load(validate) != fromPlain)
            std::abort();
    }

    // What the writer makes of a record reads back as the same record.
    if (loader.memories && !fromPlain.startsWith(QLatin1String("error "))) {
        // The memories writer's text replaces the file and is reloaded without validation; any
        // difference from the first outcome aborts.
        writeFile(fromPlain.toUtf8());
        if (loader.load(false) != fromPlain)
            std::abort();
    }
    return 0;
}
