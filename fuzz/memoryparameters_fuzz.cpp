// Feeds arbitrary personality parameter maps to the memory editor's readers of personality
// parameters and custom data. The first byte picks the reader; the rest is the map, one
// "id=value" entry per line (for the custom data: "/path=key,key" index entries and
// "/path/@attribute=value" entries). A reader must never throw and must keep its promises
// on every map.

#include "toolkit/core/kvfitchiplocation.h"
#include "toolkit/memory/zelmemoryranges.h"
#include "toolkit/memory/zelprotectiondomainparameterdata.h"
#include "toolkit/memory/zelprotectionreaders.h"
#include "toolkit/memory/zelsecurityattribution.h"

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace velden::base_configurator;
using velden::config_toolkit::fitter::fitlib::KvFitChipLocation;

namespace {

// Aborting turns any broken promise into a crash that libFuzzer reports, and the input that caused
// it is saved.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Each line is split at its first '=', so "a=b=c" gives id "a" with value "b=c". Lines with no '='
// or with '=' first (an empty id) are dropped, and a later line with the same id replaces the
// earlier one.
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
    // Static, so the location text is parsed once per process rather than on every input.
    static const KvFitChipLocation location = KvFitChipLocation::parseCached(QStringLiteral("bootloader[0]"));
    const QList<ZelMemoryRange> ranges = readMemoryRanges(location, values);
    check(ranges.size() <= kMaxMemoryRangeCount);
    for (const ZelMemoryRange &range : ranges)
        check(range.size == 0 || range.offset <= UINT64_MAX - (range.size - 1)); // no span past 2^64 - 1
    // Filing the ranges by memory must keep every range exactly once, and each memory's list must
    // be ordered by offset.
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

void readDomain(const QHash<QString, QString> &values)
{
    // Two cores are offered, so a domain can never list more than two accessible cores.
    const std::vector<QString> cores{QStringLiteral("CORE_NAME_CM33_0"), QStringLiteral("CORE_NAME_CM33_0_S")};
    const velden::config_toolkit::memory::ZelProtectionDomainParameterData domain(values, cores, QStringLiteral("Domain"),
                                                                                  {});
    // The attribute is held to 0, 1 or 2.
    check(domain.cmseAttribute >= 0 && domain.cmseAttribute <= 2);
    check(domain.accessibleCores.size() <= qsizetype(cores.size()));
}

// Ranges have inclusive ends, so start 0x1000 with end 0x1FFF is size 0x1000. Each range must be
// non-empty, and each must start after the previous one ends, which means they are sorted and do
// not overlap.
void checkApart(const QList<ZelSecurityRange> &ranges)
{
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        check(ranges[i].size != 0 && ranges[i].end - ranges[i].start + 1 == ranges[i].size);
        check(i == 0 || ranges[i - 1].end < ranges[i].start);
    }
}

void readSau(const QHash<QString, QString> &values)
{
    std::optional<QList<ZelSauRegion>> regions = readSauRegions(values);
    // An empty optional means the map gave no SAU regions, so there is nothing to check.
    if (!regions)
        return;
    normaliseSauRegions(*regions);
    checkApart(*regions);
    // Combining the regions with themselves over the whole 64-bit space must cover it from 0 to
    // UINT64_MAX with no gap at either end.
    const QList<ZelSecurityRange> combined = combineSecurityAttribution(*regions, *regions, 0, UINT64_MAX);
    check(!combined.isEmpty() && combined.first().start == 0 && combined.last().end == UINT64_MAX);
}

void readRegisters(const QHash<QString, QString> &values)
{
    ZelProtectionDomains domains;
    // Only "D1" and "D2" exist, so every register read must name one of them.
    domains.insert(QStringLiteral("D1"), {});
    domains.insert(QStringLiteral("D2"), {});
    for (const ZelProtectionRegister &r : readProtectionRegisters(values, domains))
        check(domains.contains(r.domainId));
}

void readCustomData(const QHash<QString, QString> &values)
{
    velden::config_toolkit::devicedb::KvCustomDataIndex index;
    velden::config_toolkit::devicedb::KvCustomDataEntries entries;
    // Keys holding "/@" are attribute entries. Any other key is an index entry, and its value is
    // split at ',' into the keys it lists.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().contains(QLatin1String("/@")))
            entries.emplace(it.key(), it.value());
        else
            index[it.key()] = it.value().split(QLatin1Char(','));
    }
    // A core's address ranges can be no more than the index lists for that core's AddressRange
    // path.
    if (const std::optional<QList<ZelCoreAddressRange>> ranges = readCoreAddressRanges(index, entries, QStringLiteral("c")))
        check(ranges->size() <= index[QStringLiteral("/Core[@key=\"c\"]/AddressRange")].size());
    if (const std::optional<ZelPpcData> ppc = readPpcData(index, entries)) {
        // Every register key must have a register, and the keys must run in ascending address
        // order.
        check(ppc->registerKeys.size() == ppc->registers.size());
        for (qsizetype i = 1; i < ppc->registerKeys.size(); ++i)
            check(ppc->registers.value(ppc->registerKeys[i - 1]).address
                  <= ppc->registers.value(ppc->registerKeys[i]).address);
    }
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
    static const Reader readers[] = {readRanges, readDomain, readSau, readRegisters, readCustomData};
    // The first byte, taken modulo the 5 readers, picks one; for example 7 gives 2, which is
    // readSau.
    const Reader reader = readers[data[0] % (sizeof(readers) / sizeof(readers[0]))];
    reader(parameterMap(data + 1, size - 1));
    return 0;
}
