// Feeds arbitrary personality parameter maps to the memory editor's readers of personality
// parameters. The first byte picks the reader; the rest is the map, one "id=value" entry per
// line. A reader must never throw and must keep its promises on every map.

#include "toolkit/core/kvfitchiplocation.h"
#include "toolkit/memory/zelmemoryranges.h"

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velden::base_configurator;
using velden::config_toolkit::fitter::fitlib::KvFitChipLocation;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

QHash<QString, QString> parameterMap(const uint8_t *data, size_t size)
{
    QHash<QString, QString> values;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
}

void readRanges(const QHash<QString, QString> &values)
{
    static const KvFitChipLocation location = KvFitChipLocation::parseCached(QStringLiteral("bootloader[0]"));
    const QList<ZelMemoryRange> ranges = readMemoryRanges(location, values);
    check(ranges.size() <= kMaxMemoryRangeCount);
    for (const ZelMemoryRange &range : ranges)
        check(range.size == 0 || range.offset <= UINT64_MAX - (range.size - 1)); // no span past 2^64 - 1
    ZelMemoryRanges byMemory;
    addMemoryRanges(byMemory, ranges);
    qsizetype filed = 0;
    for (const QList<ZelMemoryRange> &list : std::as_const(byMemory)) {
        filed += list.size();
        for (qsizetype i = 1; i < list.size(); ++i)
            check(list[i - 1].offset <= list[i].offset);
    }
    check(filed == ranges.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Left-out ranges are logged; keep the runs quiet.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    using Reader = void (*)(const QHash<QString, QString> &);
    static const Reader readers[] = {readRanges};
    const Reader reader = readers[data[0] % (sizeof(readers) / sizeof(readers[0]))];
    reader(parameterMap(data + 1, size - 1));
    return 0;
}
