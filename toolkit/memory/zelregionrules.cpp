/*
 * Holds rules used by the memory editor: ordering and colouring protection domains, finding
 * regions that overlap a range, checking what cores see, and measuring the addresses a memory's
 * regions cover. ZelAddressCoverage keeps the covered addresses as merged closed intervals, so
 * size and gapsIn count each address once however the added spans overlap.
 */
#include "toolkit/memory/zelregionrules.h"

#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/memory/zeladdressspan.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <algorithm>

namespace velden::base_configurator {

using config_toolkit::KvDcCore;
using config_toolkit::ZelMemoryRegion;

namespace {

/// Whether [a, a + aSize) and [b, b + bSize) share a byte.
bool spansMeet(std::uint64_t a, std::uint64_t aSize, std::uint64_t b, std::uint64_t bSize)
{
    if (aSize == 0 || bSize == 0)
        return false;
    // Subtracting the smaller start avoids a + aSize, which could wrap. For example, a = 10, aSize
    // = 5 (10 to 14) and b = 14: b - a = 4 < 5, so they meet.
    return a >= b ? a - b < bSize : b - a < aSize;
}

} // namespace

QString domainLabel(const ZelProtectionDomainParameterData &domain)
{
    return domain.label.isEmpty() ? domain.domainId : domain.label;
}

QList<ZelProtectionDomainParameterData> sortProtectionDomains(QList<ZelProtectionDomainParameterData> domains)
{
    std::stable_sort(domains.begin(), domains.end(),
                     [](const ZelProtectionDomainParameterData &a, const ZelProtectionDomainParameterData &b) {
                         // stable_sort keeps domains with equal labels in their input order.
                         return config_toolkit::naturalCompare(domainLabel(a), domainLabel(b)) < 0;
                     });
    return domains;
}

const QList<QColor> &defaultDomainColors()
{
    static const QList<QColor> palette = {QColor(0x3B9B91), QColor(0x6CB4AD), QColor(0xB8DEDA), QColor(0xDFF4F3),
                                          QColor(0x9BBA43), QColor(0xB9D257), QColor(0xF97414), QColor(0xFF9737)};
    return palette;
}

int removeAssignedColors(QList<QColor> &colors, const QSet<QRgb> &assigned)
{
    if (assigned.isEmpty())
        return 0;
    // Matching is by rgb(), which drops alpha, so colours that differ only in alpha count as
    // taken.
    return int(colors.removeIf([&assigned](const QColor &color) { return assigned.contains(color.rgb()); }));
}

void assignDomainColors(const QList<ZelProtectionDomainParameterData> &sortedDomains,
                        QHash<QString, QColor> &assignments)
{
    QSet<QRgb> assigned;
    // Colours already held by any id, including ids not in the list, are removed from the free
    // colours.
    for (const QColor &color : std::as_const(assignments))
        assigned.insert(color.rgb());
    QList<QColor> free = defaultDomainColors();
    removeAssignedColors(free, assigned);
    const QList<QColor> &palette = defaultDomainColors();
    for (const ZelProtectionDomainParameterData &domain : sortedDomains) {
        // A missing key yields an invalid QColor, meaning no colour yet.
        if (assignments.value(domain.domainId).isValid())
            continue;
        if (!free.isEmpty())
            assignments.insert(domain.domainId, free.takeFirst());
        else
            assignments.insert(domain.domainId, palette.at(int(qHash(domain.domainId) % std::size_t(palette.size()))));
    }
}

QList<ZelMemoryRegion> regionsMeetingRange(const QList<ZelMemoryRegion> &regions, const ZelMemoryRange &range)
{
    QList<ZelMemoryRegion> meeting;
    for (const ZelMemoryRegion &region : regions) {
        if (region.memoryId == range.memoryId && spansMeet(region.address, region.size, range.offset, range.size))
            meeting.append(region);
    }
    return meeting;
}

bool hasUserDefinedRegion(const QList<ZelMemoryRegion> &regions)
{
    return std::any_of(regions.cbegin(), regions.cend(),
                       [](const ZelMemoryRegion &region) { return region.guid == QLatin1String("USER_DEFINED"); });
}

bool allCoresSeeMemory(ZelMemoryEditorModel &model, const QString &memoryId, const QSet<KvDcCore> &cores, int mask)
{
    return std::all_of(cores.cbegin(), cores.cend(), [&](const KvDcCore &core) {
        return model.viewHasMemoryWithAttributes(memoryId, core, mask);
    });
}

void ZelAddressCoverage::add(std::uint64_t address, std::uint64_t size)
{
    // When lastAddressOf gives no last address, the span adds nothing.
    if (const std::optional<std::uint64_t> last = lastAddressOf(address, size))
        m_covered.add(boost::icl::discrete_interval<std::uint64_t>::closed(address, *last));
}

std::uint64_t ZelAddressCoverage::size() const
{
    std::uint64_t total = 0;
    for (const auto &interval : m_covered) {
        // The whole space [0, 2^64 - 1] gives span = UINT64_MAX, which is at least UINT64_MAX - 0,
        // so the result saturates.
        const std::uint64_t span = boost::icl::last(interval) - boost::icl::first(interval);
        // span + 1 addresses; the sum stops at 2^64 - 1.
        if (span >= UINT64_MAX - total)
            return UINT64_MAX;
        total += span + 1;
    }
    return total;
}

QList<std::pair<std::uint64_t, std::uint64_t>> ZelAddressCoverage::gapsIn(std::uint64_t from, std::uint64_t to) const
{
    QList<std::pair<std::uint64_t, std::uint64_t>> gaps;
    // An empty or reversed window has no gaps. Because to is exclusive, address 2^64 - 1 can never
    // be in the window.
    if (from >= to)
        return gaps;
    std::uint64_t next = from; // the first address not yet looked at
    // Searching with the one-point interval [from, from] finds the first interval that is not
    // wholly before from, so an interval straddling from is included. For example, with [5, 9]
    // covered and the window [7, 20), next moves to 10 and the result is the gap (10, 10).
    for (auto it = m_covered.lower_bound(boost::icl::discrete_interval<std::uint64_t>::closed(from, from));
         it != m_covered.end() && boost::icl::first(*it) < to; ++it) {
        const std::uint64_t first = boost::icl::first(*it);
        const std::uint64_t last = boost::icl::last(*it);
        if (first > next)
            gaps.append({next, first - next});
        // Coverage reaching the window's end leaves no trailing gap. Returning here also avoids
        // last + 1 wrapping when last is 2^64 - 1.
        if (last >= to - 1)
            return gaps;
        next = std::max(next, last + 1);
    }
    // Whatever lies between the last covered address and the window's end is the trailing gap.
    gaps.append({next, to - next});
    return gaps;
}

void registerRegionValueTypes()
{
    qRegisterMetaType<config_toolkit::ZelEditableFlags>();
    qRegisterMetaType<config_toolkit::devicedb::viewlodra::memory::KvHwMemoryCapabilities>();
    qRegisterMetaType<ZelMoveTarget>();
    qRegisterMetaType<QList<ZelMoveTarget>>();
}

} // namespace velden::base_configurator
