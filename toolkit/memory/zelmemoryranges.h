#pragma once

#include "toolkit/memory/zelmemoryeditorrecords.h"

#include <QHash>
#include <QList>
#include <QString>

namespace velden::base_configurator {

/// The personality behaviour whose parameters describe memory ranges.
const QString &memoryRangesBehavior();

/// The most ranges one personality may declare; a larger count leaves the location out.
constexpr int kMaxMemoryRangeCount = 4096;

/// The ranges that one "memory_ranges_v1" personality at the location describes in its
/// parameter values, in index order. The count parameter sets how many ranges there are;
/// parameters of an index at or above it are ignored, ranges no parameter fills stay empty.
/// Offsets and sizes are C numbers (0x hexadecimal, leading 0 octal) of 64 bits; a range
/// whose offset or size is no such number, or whose last byte lies beyond 2^64 - 1, is left
/// out and logged. Never throws.
QList<ZelMemoryRange> readMemoryRanges(const config_toolkit::fitter::fitlib::KvFitChipLocation &location,
                                       const QHash<QString, QString> &parameterValues);

/// Files the ranges under their memory ids and sorts each list by offset (ranges of equal
/// offset keep their order).
void addMemoryRanges(ZelMemoryRanges &ranges, const QList<ZelMemoryRange> &add);

} // namespace velden::base_configurator
