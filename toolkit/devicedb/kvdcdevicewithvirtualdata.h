#pragma once

#include "toolkit/devicedb/kvdcdevice.h"

#include <QString>

#include <memory>
#include <vector>

namespace velden::config_toolkit::devicedb {

namespace viewstudio {
struct KvIpConnectivity;
}

/// A device that also carries virtual resources: extra resource definitions that
/// extend its IP connectivity and its category table. Made by KvDcDevice::withVirtualData.
class KvDcDeviceWithVirtualData : public KvDcDevice
{
public:
    /// The device part member-wise (see KvDcDevice), then the virtual data.
    KvDcDeviceWithVirtualData(
        QString partId, QDir partFolder, viewstudio::KvStudioView *studioView, viewlodra::KvLodraView *lodraView,
        const viewmodule::KvModuleComponent *moduleEntry, std::optional<KvPartParameters> parameters,
        std::optional<QString> svdFile, std::optional<KvResultOrError<std::vector<KvLodraCore>>> lodraCores,
        std::optional<QString> deviceCategory, std::optional<QString> templateAssetTag,
        std::optional<QString> templateAssetId, std::optional<QString> migrationGroup,
        std::optional<QStringList> migrationTargets,
        std::optional<KvResultOrError<const viewlodra::KvHwFeatures *>> features,
        std::optional<KvResultOrError<std::vector<KvDcCoreDefinition>>> coreList,
        std::optional<KvResultOrError<KvDcCoreDefinition>> defaultCore,
        std::optional<KvProvidesRequires> capabilityKeys,
        std::optional<std::map<QString, viewstudio::KvDiagramPaths>> diagramPaths,
        std::optional<KvResultOrError<viewlodra::memory::ZelDeviceMemoryData>> memories,
        std::optional<KvResultOrError<const viewstudio::KvUddWoundingResourceMap *>> woundings,
        std::optional<KvResultOrError<const viewstudio::KvProductLinks *>> productLinks,
        std::optional<KvCustomDataEntries> customDataEntries, std::optional<KvCustomDataIndex> customDataIndex,
        std::optional<KvResultOrError<const viewstudio::KvIpConnectivityMap *>> ipConnectivity,
        std::optional<viewstudio::KvHwResourceCategoryTable> hwResourceCategories,
        std::vector<viewstudio::KvResourceDefinitionPath> virtualData, KvDcHardwareCaches hardware = {});
    ~KvDcDeviceWithVirtualData() override;

    /// The category table of the first studio view with profiles (else empty), extended
    /// by the virtual resources; computed once.
    viewstudio::KvHwResourceCategoryTable &getHwResourceCategories();

    /// The studio views' IP connectivity with the virtual resources applied to a copy
    /// of its own; computed once, failures too.
    const KvResultOrError<const viewstudio::KvIpConnectivityMap *> &getIpConnectivity() const;
    /// The record of that IP name and version in the map above; the record stays owned by the map.
    KvResultOrError<const viewstudio::KvIpConnectivity *> getIpConnectivity(const QString &name, int version) const;

    /// The view's own IP blocks without virtual data; with it, the device's own copy
    /// of the file (read again) with the instances of the virtual IP blocks added.
    const KvResultOrError<const viewlodra::KvHwIpBlocks *> &getIpBlocks() const;

    const std::vector<viewstudio::KvResourceDefinitionPath> &getVirtualData() const { return virtualData; }

private:
    /// Applies every virtual resource to the device's copy of the source map.
    void applyVirtualData(const viewstudio::KvIpConnectivityMap &source) const;

    std::vector<viewstudio::KvResourceDefinitionPath> virtualData;
};

/// Appends the device's categories that the list does not hold yet, in table order,
/// and returns a copy of the list.
std::vector<viewstudio::KvHwResourceCategory>
mergeHwResourceCategories(std::vector<viewstudio::KvHwResourceCategory> &categories, const KvDcDevice &device);
/// A copy stably sorted by display priority, ascending.
std::vector<viewstudio::KvHwResourceCategory>
sortedHwResourceCategories(const std::vector<viewstudio::KvHwResourceCategory> &categories);
/// A copy stably sorted by evaluation priority, ascending.
std::vector<viewstudio::KvHwResourceCategory>
sortedHwResourceCategoriesByEvalPriority(const std::vector<viewstudio::KvHwResourceCategory> &categories);
/// The category of the resource name on the device; always a success.
KvResultOrError<viewstudio::KvHwResourceCategory> getHwResourceCategory(const KvDcDevice &device,
                                                                       const QString &resourceName);
/// The same from the device's own table, filled on first use.
KvResultOrError<viewstudio::KvHwResourceCategory> getHwResourceCategory(KvDcDeviceWithVirtualData &device,
                                                                       const QString &resourceName);

} // namespace velden::config_toolkit::devicedb
