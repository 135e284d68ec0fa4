#pragma once

#include "toolkit/core/kvfitchiplocation.h"
#include "toolkit/design/zelmemoryregion.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <utility>

namespace velden::base_configurator {

/// One window of a memory as the memory views show it: the region fields describe the
/// window (its view address and the part of the memory it shows), the rest the view entry.
struct ZelMemoryViewRegion : config_toolkit::ZelMemoryRegion
{
    /// The mapId of the view entry that forms the window.
    QString mapId;
    /// The ids of the memory views that map the window.
    QSet<QString> views;
    std::uint64_t mapOffset = 0;
    QString suffix;
    int capabilitiesAdd = 0;
    int capabilitiesRemove = 0;
    /// (the memory's capabilities | capabilitiesAdd) & ~capabilitiesRemove.
    int capabilities = 0;
};

/// A user region placed on one view region, for the address views.
struct ZelRegionItem
{
    QString guid;
    QString name;
    QString memoryId;
    /// The view region's address.
    std::uint64_t viewBase = 0;
    /// The view address of the region's first byte.
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    QString protection;
    QString mapId;
};

/// A memory range that a personality of the design reserves, as an offset and size inside
/// its memory.
struct ZelMemoryRange
{
    /// The location of the personality that defines the range.
    config_toolkit::fitter::fitlib::KvFitChipLocation location;
    QString memoryId;
    QString name;
    QString description;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

/// The ranges of a device by memory id, each list ascending by offset.
using ZelMemoryRanges = QMap<QString, QList<ZelMemoryRange>>;

/// A memory range placed on one view region, for the address views.
struct ZelMemoryRangeItem
{
    QString name;
    QString memoryId;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
};

/// A covered part of a memory: the first covered offset and the offset after the last.
using ZelCoveredRange = std::pair<std::uint64_t, std::uint64_t>;

} // namespace velden::base_configurator
