/*
 * Splits the address space into segments that each carry one security attribute. boundaries
 * collects every address where a range starts or ends + 1, so coverage is constant between
 * consecutive points and one probe at a segment's start decides it. normaliseSauRegions turns
 * overlapping SAU regions into disjoint ones, and combineSecurityAttribution merges core address
 * ranges with SAU regions over [low, high]. appendOrJoin merges neighbours with an equal key, and
 * appendSegment splits a segment spanning all 2^64 addresses, whose size does not fit 64 bits.
 */
#include "toolkit/memory/zelsecurityattribution.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace velden::base_configurator {

namespace {

constexpr std::uint64_t kTop = UINT64_MAX;

/// The last address a range covers; none for size 0.
std::optional<std::uint64_t> lastCovered(const ZelSecurityRange &range)
{
    if (range.size == 0)
        return std::nullopt;
    // A range that would pass the top is clipped. For example, start 0xFFFFFFFFFFFFFFF0 with size
    // 0x100: 0xFF exceeds 0xF, so the last address is kTop.
    return range.size - 1 > kTop - range.start ? kTop : range.start + (range.size - 1);
}

bool covers(const ZelSecurityRange &range, std::uint64_t address)
{
    const std::optional<std::uint64_t> last = lastCovered(range);
    return last && address >= range.start && address <= *last;
}

/// The points where coverage can change inside [low, high], ascending, low first.
std::vector<std::uint64_t> boundaries(const QList<ZelSecurityRange> &a, const QList<ZelSecurityRange> &b,
                                      std::uint64_t low, std::uint64_t high)
{
    std::vector<std::uint64_t> points{low};
    auto add = [&](const ZelSecurityRange &range) {
        const std::optional<std::uint64_t> last = lastCovered(range);
        if (!last)
            return;
        // low is already the first point, so only starts strictly inside the window are added.
        if (range.start > low && range.start <= high)
            points.push_back(range.start);
        // *last < high keeps *last + 1 from wrapping and keeps the point inside the window; the
        // second test leaves out points at or below low.
        if (*last < high && *last + 1 > low)
            points.push_back(*last + 1);
    };
    std::for_each(a.cbegin(), a.cend(), add);
    std::for_each(b.cbegin(), b.cend(), add);
    std::sort(points.begin(), points.end());
    // Duplicate points are removed so that no segment is empty.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

/// Appends [start, end]; the whole address space as two halves.
void appendSegment(QList<ZelSecurityRange> &out, std::uint64_t start, std::uint64_t end,
                   ZelSecurityAttribute attribute)
{
    // [0, 2^64 - 1] holds 2^64 addresses, which no size field can hold, so it is stored as two
    // halves of 2^63 each.
    if (start == 0 && end == kTop) {
        constexpr std::uint64_t half = std::uint64_t(1) << 63;
        out.append(ZelSecurityRange{0, half - 1, half, attribute});
        out.append(ZelSecurityRange{half, kTop, half, attribute});
        return;
    }
    out.append(ZelSecurityRange{start, end, end - start + 1, attribute});
}

/// Joins segment [start, end] to the last one when it continues it with the same key and
/// the joined size fits; otherwise appends it.
template <typename Key>
void appendOrJoin(QList<ZelSecurityRange> &out, std::optional<Key> &lastKey, const Key &key, std::uint64_t start,
                  std::uint64_t end, ZelSecurityAttribute attribute)
{
    // The end != kTop test stops end + 1 from wrapping to 0 and wrongly matching a segment that
    // starts at 0. The last test refuses a join that would cover the whole space.
    if (!out.isEmpty() && lastKey && *lastKey == key && out.last().end + 1 == start && out.last().end != kTop
        && !(out.last().start == 0 && end == kTop)) {
        out.last().end = end;
        out.last().size = end - out.last().start + 1;
    } else {
        appendSegment(out, start, end, attribute);
    }
    // The key is recorded even when a new segment is appended, so the next segment is compared
    // against this one.
    lastKey = key;
}

} // namespace

ZelSecurityRange makeSecurityRange(std::uint64_t start, std::uint64_t size, ZelSecurityAttribute attribute)
{
    // For size 0, lastCovered gives none and end stays start - 1.
    ZelSecurityRange range{start, start - 1, size, attribute};
    if (const std::optional<std::uint64_t> last = lastCovered(range))
        range.end = *last;
    return range;
}

void normaliseSauRegions(QList<ZelSauRegion> &regions)
{
    // A copy is taken because regions is cleared and refilled from it.
    const QList<ZelSauRegion> input = regions;
    regions.clear();
    const std::vector<std::uint64_t> points = boundaries(input, {}, 0, kTop);
    // The key of a segment: the one region covering it, or -1 for an overlap.
    std::optional<qsizetype> lastKey;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::uint64_t start = points[i];
        const std::uint64_t end = i + 1 < points.size() ? points[i + 1] - 1 : kTop;
        qsizetype owner = -1;
        int count = 0;
        // Counting stops at two, which is enough to tell one owner from an overlap.
        for (qsizetype r = 0; r < input.size() && count < 2; ++r) {
            if (covers(input[r], start)) {
                owner = r;
                ++count;
            }
        }
        // Addresses no region covers produce no output, and the reset keeps the next region from
        // joining across the gap.
        if (count == 0) {
            lastKey.reset();
            continue;
        }
        // Overlaps get key -1 and attribute S. For example, A [0, 0xFF] NS and B [0x80, 0x17F] NSC
        // give [0, 0x7F] NS, [0x80, 0xFF] S and [0x100, 0x17F] NSC.
        const qsizetype key = count == 1 ? owner : -1;
        appendOrJoin(regions, lastKey, key, start, end, count == 1 ? input[owner].attribute : ZelSecurityAttribute::S);
    }
}

QList<ZelSecurityRange> combineSecurityAttribution(const QList<ZelCoreAddressRange> &addressRanges,
                                                   const QList<ZelSauRegion> &sauRegions, std::uint64_t low,
                                                   std::uint64_t high)
{
    QList<ZelSecurityRange> segments;
    // Unlike normaliseSauRegions, every address in [low, high] gets a segment here; uncovered
    // stretches come out as S.
    if (low > high)
        return segments;
    // When several ranges cover an address, the first in list order decides.
    auto firstCovering = [](const QList<ZelSecurityRange> &list, std::uint64_t address) -> const ZelSecurityRange * {
        const auto found =
            std::find_if(list.cbegin(), list.cend(), [address](const ZelSecurityRange &r) { return covers(r, address); });
        return found == list.cend() ? nullptr : &*found;
    };
    const std::vector<std::uint64_t> points = boundaries(addressRanges, sauRegions, low, high);
    std::optional<ZelSecurityAttribute> lastKey;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::uint64_t start = points[i];
        const std::uint64_t end = i + 1 < points.size() ? points[i + 1] - 1 : high;
        const ZelSecurityRange *idau = firstCovering(addressRanges, start);
        const ZelSecurityRange *sau = firstCovering(sauRegions, start);
        // S remains whenever only one list covers the segment, or neither does, unless that one is
        // a core range marked X.
        ZelSecurityAttribute attribute = ZelSecurityAttribute::S;
        // X from the core address ranges overrides any SAU region.
        if (idau && idau->attribute == ZelSecurityAttribute::X) {
            attribute = ZelSecurityAttribute::X;
        } else if (idau && sau) {
            const auto either = [&](ZelSecurityAttribute a) { return idau->attribute == a || sau->attribute == a; };
            // Precedence is S over NSC over NS; for example, core NS with SAU NSC gives NSC.
            if (either(ZelSecurityAttribute::S))
                attribute = ZelSecurityAttribute::S;
            else if (either(ZelSecurityAttribute::NSC))
                attribute = ZelSecurityAttribute::NSC;
            else
                attribute = ZelSecurityAttribute::NS;
        }
        // The key is the attribute itself, so neighbouring segments with the same result join
        // whichever ranges produced them.
        appendOrJoin(segments, lastKey, attribute, start, end, attribute);
    }
    return segments;
}

} // namespace velden::base_configurator
