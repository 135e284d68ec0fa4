#pragma once

#include "toolkit/memory/zelmemoryeditorrecords.h"

#include <QList>

#include <cstdint>

namespace velden::base_configurator {

/// The range of size bytes from start: its end is start + size - 1, or 2^64 - 1 for a range
/// that would pass the top of the address space (start - 1 for size 0).
ZelSecurityRange makeSecurityRange(std::uint64_t start, std::uint64_t size, ZelSecurityAttribute attribute);

/// Sorts the SAU regions by start and splits their overlaps, in place. An address that one
/// region covers keeps that region's attribute; one that two or more cover is S. Each part
/// of a region stays an entry of its own, touching regions stay apart, and an overlap is one
/// entry; a region of size 0 covers nothing.
void normaliseSauRegions(QList<ZelSauRegion> &regions);

/// The security of the addresses low to high (inclusive) from a core's address ranges (the
/// IDAU) and its SAU regions, both ascending: an address in an X range is X; one in both an
/// address range and a SAU region is S when either says S, else NSC when either says NSC,
/// else NS; any other address is S. Ascending segments, touching ones of equal attribute
/// joined; the whole address space is given as two halves, as its size does not fit.
QList<ZelSecurityRange> combineSecurityAttribution(const QList<ZelCoreAddressRange> &addressRanges,
                                                   const QList<ZelSauRegion> &sauRegions, std::uint64_t low,
                                                   std::uint64_t high);

} // namespace velden::base_configurator
