#pragma once

#include <cstdint>
#include <optional>

namespace velden::base_configurator {

// Offsets and sizes of regions are unsigned 64-bit; these helpers never wrap around.

/// Whether offset + size passes limit (the sum taken without wrap).
bool endPasses(std::uint64_t offset, std::uint64_t size, std::uint64_t limit);

/// offset + size, or none when the sum reaches 2^64.
std::optional<std::uint64_t> regionEnd(std::uint64_t offset, std::uint64_t size);

/// Whether a region of the size fits at the offset below 2^64 (it may end exactly there).
bool fitsBelowTop(std::uint64_t offset, std::uint64_t size);

/// A move of offsets by a distance in one direction.
struct ZelOffsetShift
{
    std::uint64_t amount = 0;
    bool down = false; ///< towards 0
};

/// The shift that takes from to to.
ZelOffsetShift shiftBetween(std::uint64_t from, std::uint64_t to);

/// The offset moved by the shift; none when it would leave [0, 2^64).
std::optional<std::uint64_t> shiftedOffset(std::uint64_t offset, const ZelOffsetShift &shift);

/// Where a region must move to stand behind its predecessor: the predecessor's end when the
/// region starts before it (the test taken without wrap). None when it does not overlap, or
/// when it cannot be placed there whole below 2^64 (it then stays where it is).
std::optional<std::uint64_t> offsetBehind(std::uint64_t previousOffset, std::uint64_t previousSize,
                                          std::uint64_t offset, std::uint64_t size);

} // namespace velden::base_configurator
