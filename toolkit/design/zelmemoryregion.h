#pragma once

#include "toolkit/core/kvdccore.h"
#include "toolkit/core/kvfitchiplocation.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace velden::config_hw::rpcapi {
class MemoryRegion;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

/// Orders cores by the natural order of their ids; naturally equal ids are one core.
struct KvDcCoreNaturalLess
{
    bool operator()(const KvDcCore &a, const KvDcCore &b) const;
};

using KvDcCoreSet = std::set<KvDcCore, KvDcCoreNaturalLess>;

/// A named, sized stretch of one memory of the device, assigned to some of its cores.
struct ZelMemoryRegion
{
    /// The bits of editableFields and requiredCapabilities that carry a meaning.
    static constexpr int kDefinedFlagBits = 127;

    ZelMemoryRegion() = default;
    ZelMemoryRegion(QString memoryId, KvDcCoreSet cores, QString name, std::uint64_t address, std::uint64_t size,
                    QString guid, int editableFields, int requiredCapabilities, QString description,
                    QString protection,
                    std::optional<fitter::fitlib::KvFitChipLocation> location);

    /// Memory id, address, guid, name, size, flags, description, protection; cores and location
    /// take no part.
    bool operator<(const ZelMemoryRegion &other) const;

    /// A core with a naturally equal id is assigned.
    bool hasCore(const KvDcCore &core) const;
    bool hasAnyCore(const KvDcCoreSet &cores) const;
    bool hasAllCores(const KvDcCoreSet &cores) const;

    velden::config_hw::rpcapi::MemoryRegion toRpc() const;

    QString memoryId;
    KvDcCoreSet cores;
    QString name;
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    QString guid = QStringLiteral("USER_DEFINED");
    int editableFields = kDefinedFlagBits;
    int requiredCapabilities = 0;
    QString description;
    QString protection;
    std::optional<fitter::fitlib::KvFitChipLocation> location;
    /// The back end's location id when it could not be parsed, sent back unchanged.
    std::optional<QString> unparsedLocationId;
};

/// The region of the back end's record. Core ids the device does not list are kept as cores
/// that carry only their id, so that writing the region back loses none of them.
ZelMemoryRegion memoryRegionFromRpc(const std::vector<KvDcCore> &deviceCores,
                                    const velden::config_hw::rpcapi::MemoryRegion &region);
QList<ZelMemoryRegion> memoryRegionsFromRpc(const std::vector<KvDcCore> &deviceCores,
                                            const std::vector<velden::config_hw::rpcapi::MemoryRegion> &regions);
std::vector<velden::config_hw::rpcapi::MemoryRegion> memoryRegionsToRpc(const QList<ZelMemoryRegion> &regions);

} // namespace velden::config_toolkit

Q_DECLARE_METATYPE(velden::config_toolkit::ZelMemoryRegion)
Q_DECLARE_METATYPE(QList<velden::config_toolkit::ZelMemoryRegion>)
