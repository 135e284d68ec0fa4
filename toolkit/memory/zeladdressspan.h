#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace velden::base_configurator {

/// The last address of [address, address + size) without wrap: none for an empty span,
/// 2^64 - 1 for a span that passes it.
constexpr std::optional<std::uint64_t> lastAddressOf(std::uint64_t address, std::uint64_t size)
{
    if (size == 0)
        return std::nullopt;
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    return size - 1 > top - address ? top : address + (size - 1);
}

} // namespace velden::base_configurator
