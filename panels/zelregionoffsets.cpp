/*
 * Does wrap-free arithmetic on 64-bit offsets and sizes: ends, bounds, shifts split into an amount
 * and a direction, and the offset a region needs to clear its predecessor. Each gives none instead
 * of wrapping.
 */
#include "panels/zelregionoffsets.h"

#include <limits>

namespace velden::base_configurator {

namespace {

constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

} // namespace

bool endPasses(std::uint64_t offset, std::uint64_t size, std::uint64_t limit)
{
    // size is compared with limit - offset only once offset <= limit is known: offset 0x10, size
    // 0x20 and limit 0x28 give 0x20 > 0x18, so the end passes.
    return offset > limit || size > limit - offset;
}

std::optional<std::uint64_t> regionEnd(std::uint64_t offset, std::uint64_t size)
{
    if (size > kTop - offset)
        return std::nullopt;
    return offset + size;
}

bool fitsBelowTop(std::uint64_t offset, std::uint64_t size)
{
    // Testing size - 1 lets a region end exactly at 2^64: offset 2^64 - 16 with size 16 gives 15
    // <= 15. A size of 0 always fits.
    return size == 0 || size - 1 <= kTop - offset;
}

ZelOffsetShift shiftBetween(std::uint64_t from, std::uint64_t to)
{
    return to >= from ? ZelOffsetShift{to - from, false} : ZelOffsetShift{from - to, true};
}

std::optional<std::uint64_t> shiftedOffset(std::uint64_t offset, const ZelOffsetShift &shift)
{
    if (shift.down)
        return shift.amount <= offset ? std::optional<std::uint64_t>(offset - shift.amount) : std::nullopt;
    return regionEnd(offset, shift.amount);
}

std::optional<std::uint64_t> offsetBehind(std::uint64_t previousOffset, std::uint64_t previousSize,
                                          std::uint64_t offset, std::uint64_t size)
{
    // The region overlaps only when the predecessor's end passes its offset.
    if (!endPasses(previousOffset, previousSize, offset))
        return std::nullopt;
    const std::optional<std::uint64_t> end = regionEnd(previousOffset, previousSize);
    if (!end || !fitsBelowTop(*end, size))
        return std::nullopt;
    return end;
}

} // namespace velden::base_configurator
