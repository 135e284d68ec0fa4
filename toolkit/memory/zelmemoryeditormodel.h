#pragma once

#include "toolkit/core/kvdccore.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/devicedb/zeldevicememorydata.h"
#include "toolkit/memory/zelmemoryeditorrecords.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velden::config_toolkit {
class IZelDesignFileManager;
class KvPersonality;
namespace devicedb {
class KvDcDevice;
namespace viewlodra::memory {
class KvHwMpcs;
} // namespace viewlodra::memory
} // namespace devicedb
namespace memory {
class ZelMemoryModel;
} // namespace memory
} // namespace velden::config_toolkit

namespace velden::base_configurator {

/// The memory editor's view of one device of the open design: the device's memories and
/// cores, where each memory lies in each core's memory view, the design's memory regions and
/// memory ranges, and region changes sent as one undoable command.
///
/// What the model reads is cached; clearCache() drops everything that came from the design
/// (the memory panel calls it on every refresh), so only the device data lives on. Pointers
/// and references into the caches stay valid until then. The design-file manager must
/// outlive the model; without it every question answers empty. GUI thread only.
class ZelMemoryEditorModel : public QObject
{
    Q_OBJECT
public:
    using ZelDeviceMemoryData = config_toolkit::devicedb::viewlodra::memory::ZelDeviceMemoryData;
    using KvHwMemoryBase = config_toolkit::devicedb::viewlodra::memory::KvHwMemoryBase;
    using KvHwMpcs = config_toolkit::devicedb::viewlodra::memory::KvHwMpcs;
    using KvDcCore = config_toolkit::KvDcCore;
    using KvDcDevice = config_toolkit::devicedb::KvDcDevice;
    using KvErrorInfo = config_toolkit::KvErrorInfo;
    using KvLocationInfo = config_toolkit::KvLocationInfo;
    using ZelMemoryRegion = config_toolkit::ZelMemoryRegion;
    using ZelProtectionDomainParameterData = config_toolkit::memory::ZelProtectionDomainParameterData;
    /// Cores by their id (a secure twin's id ends in "_S").
    using CoreMap = QMap<QString, KvDcCore>;
    struct NaturalLess
    {
        bool operator()(const QString &a, const QString &b) const;
    };
    /// Locations by id, in natural order of the ids.
    using LocationMap = std::map<QString, KvLocationInfo, NaturalLess>;

    /// Over the application's memory model of the device and the design's folder.
    ZelMemoryEditorModel(config_toolkit::IZelDesignFileManager *designFileManager, QString deviceId);
    /// Over the memory model given (may be null: no memory data).
    ZelMemoryEditorModel(config_toolkit::IZelDesignFileManager *designFileManager, QString deviceId,
                         std::shared_ptr<config_toolkit::memory::ZelMemoryModel> memoryModel);
    ~ZelMemoryEditorModel() override;
    ZelMemoryEditorModel(const ZelMemoryEditorModel &) = delete;
    ZelMemoryEditorModel &operator=(const ZelMemoryEditorModel &) = delete;

    /// The device's memory data, loaded once; none without a memory model or after a failed
    /// load (logged once; later calls give the empty data until clearCache).
    virtual const ZelDeviceMemoryData *memoryData();
    /// The description of the memory data; empty without data.
    QString memoryDataDescription();
    /// The memories of the data, in its order.
    QList<const KvHwMemoryBase *> physicalMemories();
    const KvHwMemoryBase *findMemory(const QString &memoryId);
    /// 0 for a memory the data lacks.
    std::uint64_t memorySize(const QString &memoryId);

    /// The device of the catalog; none (logged) when the catalog lacks its MPN. Not cached.
    KvDcDevice *device() const;
    const QString &deviceId() const { return m_deviceId; }
    /// The device's cores by id; empty without a device or its core list.
    CoreMap cores() const;
    /// The core itself, or for a secure twin the plain core it doubles.
    std::optional<KvDcCore> plainCore(const KvDcCore &core) const;

    /// The design's memory regions of the device; empty when they cannot be read.
    const QList<ZelMemoryRegion> &memoryRegions();
    /// Each write sends one list of regions for the device as one undoable change and
    /// answers its result; the caches stay as they are.
    KvErrorInfo addMemoryRegion(const ZelMemoryRegion &region);
    KvErrorInfo updateMemoryRegions(const QList<ZelMemoryRegion> &regions);
    /// Removes the regions of the location texts; a text that is no chip location is skipped.
    KvErrorInfo removeMemoryRegions(const QStringList &locations);
    bool isMemoryLocation(const QString &locationId);
    /// Whether the device's memory location holds a personality.
    bool hasMemoryPersonality();

    /// The windows of a memory in the cores' views, one record per mapId, in the order
    /// they are first met (cores by id, windows by view address).
    QList<ZelMemoryViewRegion> memoryViewRegions(const QString &memoryId);
    /// The view address of an offset of the region's memory inside the window; none when
    /// no view of the window maps the offset into it.
    std::optional<std::uint64_t> viewAddressOfRegion(const ZelMemoryViewRegion &region, std::uint64_t offset);
    /// The user regions placed on each view region of their memory (a view region of address
    /// and size 0 is skipped, a placement past 2^64 - 1 too).
    QList<ZelRegionItem> regionItems(const QList<ZelMemoryViewRegion> &viewRegions);
    /// The cores whose views show the memory, by id.
    CoreMap coresSeeingMemory(const QString &memoryId);
    /// The user regions of the range's memory that share at least one byte with the range.
    QList<ZelMemoryRegion> overlappingRegions(const ZelMemoryRange &range);
    /// Whether the core's view has a window of the memory with every capability of the mask
    /// (with mask 0: any window).
    bool viewHasMemoryWithAttributes(const QString &memoryId, const KvDcCore &core, int mask);
    /// The display names of the device's locations by id.
    QMap<QString, QString> locationDisplayNames();
    /// The parts of [offset, offset + size) of the memory that the protection controllers
    /// cover, ascending and merged; false (and out empty) when none does.
    bool mpcCoveredRanges(const QString &memoryId, std::uint64_t offset, std::uint64_t size,
                          const KvHwMpcs &controllers, QList<ZelCoveredRange> &out);

    /// The design's memory ranges by memory id, read from the enabled personalities with the
    /// behaviour "memory_ranges_v1".
    const ZelMemoryRanges &memoryRanges();
    /// The ranges placed on each view region of their memory.
    QList<ZelMemoryRangeItem> memoryRangeItems(const QList<ZelMemoryViewRegion> &viewRegions);

    /// The device's locations that can take a personality of one of the names (letter case
    /// aside); the first record of an id stays.
    LocationMap locationsWithPersonalities(const QStringList &names);
    /// The locations that can take a "protection_domain" personality, read on first use.
    const LocationMap &protectionDomainLocations();
    /// The instantiated personalities of the locations that have one, in map order.
    QList<config_toolkit::KvPersonality> personalitiesOfLocations(const LocationMap &locations);

    /// The names of the device's cores, in the device's order; empty without a device.
    std::vector<QString> coreNames() const;
    /// The keys of the bus masters of the core's plain core (custom data "BusMaster" whose
    /// "core" is its name), in data order; none without a device or plain core.
    std::optional<QStringList> busMasters(const KvDcCore &core) const;
    /// The keys of the protection contexts ("ProtectionContext") that one of the bus masters
    /// can take, in data order; none without a device.
    std::optional<QStringList> protectionContexts(const QStringList &busMasterKeys) const;
    /// The design's protection domains by domain id (a later location with the same id wins;
    /// an empty id is left out), read on first use.
    const ZelProtectionDomains &protectionDomains();
    /// The same domains by the instance id of their personality, read on first use.
    const ZelProtectionDomains &protectionDomainsByInstance();
    /// The valid registers of the design's "protection_ppc" personalities that belong to a
    /// configured domain; always holds a list.
    std::optional<QList<ZelProtectionRegister>> protectionRegisters();

    /// The address ranges of the core's plain core from the custom data; empty when the
    /// device lacks them or one does not read (then read again next time).
    QList<ZelCoreAddressRange> coreAddressRanges(const KvDcCore &core);
    /// The SAU regions the design's "protection_sau" personalities set for the core, sorted
    /// and free of overlaps; empty when a value does not read (then read again next time).
    QList<ZelSauRegion> sauRegions(const KvDcCore &core);

    /// The device's PPC locations and registers; none without a plain core or device, or
    /// when an entry does not read (then read again next time).
    std::optional<ZelPpcData> ppcRegions(const KvDcCore &core);
    /// Per configured domain (in id order) and protection register of it, the PPC register
    /// with the core's contexts the domain gives access; none when an input does not read.
    std::optional<QList<ZelPeripheralAccessItem>> peripheralAccessItems(const KvDcCore &core);
    /// Per configured domain (in id order) with rights for some context of the core, each
    /// part of a region of the domain (its protection is the domain id) that a memory
    /// protection controller covers; none when an input does not read.
    std::optional<QList<ZelBusMasterAccessItem>> busMasterAccessItems(const KvDcCore &core,
                                                                      const QList<ZelMemoryViewRegion> &viewRegions);
    /// The same over the memory protection controllers given.
    std::optional<QList<ZelBusMasterAccessItem>> busMasterAccessItems(const KvDcCore &core,
                                                                      const QList<ZelMemoryViewRegion> &viewRegions,
                                                                      const KvHwMpcs &controllers);
    /// The domain's flag of the context, for a key that reads as a decimal number below 8.
    static std::optional<bool> contextReadFlag(const QString &contextKey, const ZelProtectionDomainParameterData &domain);
    static std::optional<bool> contextWriteFlag(const QString &contextKey, const ZelProtectionDomainParameterData &domain);
    static std::optional<bool> contextNonSecureFlag(const QString &contextKey,
                                                    const ZelProtectionDomainParameterData &domain);
    static std::optional<bool> contextAccessFlag(const QString &contextKey,
                                                 const ZelProtectionDomainParameterData &domain);

    /// Drops everything read from the design (regions, ranges, domains, SAU regions); only
    /// device data stays.
    void clearCache();

private:
    KvErrorInfo sendRegions(QList<ZelMemoryRegion> regions);
    /// The design's domains by domain id, or by instance id.
    ZelProtectionDomains readProtectionDomains(bool byDomainId);
    QString memoryLocationId();

    QPointer<config_toolkit::IZelDesignFileManager> m_designFileManager;
    QString m_deviceId;
    std::shared_ptr<config_toolkit::memory::ZelMemoryModel> m_memoryModel;
    std::optional<ZelMemoryRanges> m_memoryRanges;
    std::optional<QList<ZelMemoryRegion>> m_regions;
    std::optional<ZelDeviceMemoryData> m_memoryData;
    std::optional<LocationMap> m_protectionDomainLocations;
    std::optional<ZelProtectionDomains> m_domainsById;
    std::optional<ZelProtectionDomains> m_domainsByInstance;
    /// By core name, in natural order: plain cores for the device data, cores as asked for SAU.
    std::map<QString, QList<ZelCoreAddressRange>, NaturalLess> m_addressRanges;
    std::map<QString, QList<ZelSauRegion>, NaturalLess> m_sauRegions;
    std::map<QString, ZelPpcData, NaturalLess> m_ppcData;
};

} // namespace velden::base_configurator
