// The lodra data-file loaders (memories, MPC, features, clocks, interrupts, analog
// mux bus, triggers, DSIs, IP blocks, pins, connections) on arbitrary bytes. The first byte picks the loader
// (low bits) and whether to validate (bit 7); the rest is the file. Invariants: no
// crash, a failure carries no value, the plain and the packed file give the same
// result, and a memories record written and read again writes the same text.
#include "fuzz/fuzzloadoutcome.h"
#include "fuzz/fuzzpackedfile.h"
#include "shared/packeddatafile.h"
#include "tests/common/kvlodrahwtext.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/devicedb/kvhwmemories.h"
#include "toolkit/devicedb/kvhwmpcs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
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

const QString &filePath()
{
    static QTemporaryDir dir;
    static const QString path = QDir(dir.path()).filePath(QStringLiteral("data.kvdata"));
    return path;
}

void writeFile(const QByteArray &bytes)
{
    QFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

QString memoriesText(const KvHwMemories &memories)
{
    QString text;
    QXmlStreamWriter writer(&text);
    memories.write(writer);
    return text;
}

QString mpcsText(const KvHwMpcs &mpcs)
{
    QStringList lines;
    for (const auto &mpc : mpcs.mpcs) {
        lines.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                         .arg(mpc->mpcId, mpc->memoryId, mpc->reservationId)
                         .arg(mpc->memoryOffset)
                         .arg(mpc->size)
                         .arg(mpc->blockSize));
        if (mpc->memoryId.isEmpty() == mpc->reservationId.isEmpty())
            std::abort();
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

QString featuresText(const KvHwFeatures &features)
{
    QStringList lines;
    for (const auto &[name, types] : features.features)
        lines.append(name + QLatin1Char('=') + types.join(QLatin1Char(',')));
    return lines.join(QLatin1Char('\n'));
}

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

template <typename T, KvResultOrError<std::shared_ptr<T>> (*load)(const QString &, bool)>
QString loadHwOutcome(bool validate)
{
    return kvfuzz::loadOutcome(load(filePath(), validate), hwText<T>);
}

struct Loader
{
    std::function<QString(bool)> load;
    bool memories;
};

const Loader kLoaders[] = {
    {loadMemoriesOutcome, true},
    {loadMpcsOutcome, false},
    {loadFeaturesOutcome, false},
    {loadHwOutcome<KvHwClocks, loadClocks>, false},
    {loadHwOutcome<KvHwInterrupts, loadInterrupts>, false},
    {loadHwOutcome<KvHwAmuxBus, loadAmuxBus>, false},
    {loadHwOutcome<KvHwTriggers, loadTriggers>, false},
    {loadHwOutcome<KvHwPldArray, loadPldArray>, false},
    {loadHwOutcome<KvHwIpBlocks, loadIpBlocks>, false},
    {loadHwOutcome<KvHwPins, loadPins>, false},
    {loadHwOutcome<KvHwConnections, loadConnections>, false},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const Loader &loader = kLoaders[(data[0] & 0x7F) % (sizeof kLoaders / sizeof kLoaders[0])];
    const bool validate = (data[0] & 0x80) != 0;
    const QByteArray plain(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    writeFile(plain);
    const QString fromPlain = loader.load(validate);
    // Plain bytes that happen to start with the signature are no plain form of themselves.
    if (!plain.startsWith(tessaly::zel::shared_toolkit::packedDataFileSignature())) {
        writeFile(kvfuzz::packedDataFile(plain));
        if (loader.load(validate) != fromPlain)
            std::abort();
    }

    // What the writer makes of a record reads back as the same record.
    if (loader.memories && !fromPlain.startsWith(QLatin1String("error "))) {
        writeFile(fromPlain.toUtf8());
        if (loader.load(false) != fromPlain)
            std::abort();
    }
    return 0;
}
