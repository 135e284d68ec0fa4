#pragma once

#include "toolkit/core/kvdccore.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/devicedb/kvdcpart.h"
#include "toolkit/devicedb/kvcustomdatastore.h"
#include "toolkit/devicedb/kvhwmpcs.h"
#include "toolkit/devicedb/kvlodraview.h"
#include "toolkit/devicedb/zeldevicememorydata.h"
#include "toolkit/devicedb/viewstudio/ikvresourcedefinition.h"
#include "toolkit/devicedb/viewstudio/kvhwresourcecategory.h"
#include "toolkit/devicedb/viewstudio/kvpadtype.h"
#include "toolkit/devicedb/viewstudio/kvstudioviewrecords.h"
#include "toolkit/devicedb/viewstudio/kvhwmpclocations.h"

#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velden::config_toolkit::devicedb {

namespace viewstudio {
class KvStudioView;
class KvIpConnectivityMap;
struct KvUddWoundingResourceMap;
struct KvProductLinks;
} // namespace viewstudio
namespace viewmodule {
struct KvModuleComponent;
}
namespace viewlodra {
struct KvHwConnections;
}
class KvDcDeviceWithVirtualData;
class KvPinPackage;

/// The Core records of a lodra view.
using KvLodraCore = viewlodra::KvHwCore;
/// The types, provides, requires and one-of keys of a device.
using KvProvidesRequires = viewstudio::KvCapabilityKeys;
/// Feature (or DevComp, DevCap) name to its types.
using KvFeatureMap = std::map<QString, QStringList>;
using KvDeviceDefineMap = std::map<QString, viewstudio::KvDeviceDefine>;

/// Pad function types by name, in natural order of the names.
using KvPadFunctionTypeMap = std::map<QString, viewstudio::KvPadFunctionType, viewstudio::KvNaturalLess>;
/// Pad types by their value.
using KvPadTypeMap = std::map<QString, viewstudio::KvPadType>;
/// Tool id to its types.
using KvToolIdMap = std::map<QString, QStringList>;

/// A device's answers on its hardware data and single hardware settings; a device
/// with virtual data starts from a copy of them.
struct KvDcHardwareCaches
{
    std::optional<KvResultOrError<const viewlodra::KvHwClocks *>> clocks;
    std::optional<KvResultOrError<const viewlodra::KvHwInterrupts *>> interrupts;
    std::optional<KvResultOrError<const viewlodra::KvHwIpBlocks *>> ipBlocks;
    std::optional<KvResultOrError<const viewlodra::KvHwTriggers *>> triggers;
    std::optional<KvResultOrError<const viewlodra::KvHwPldArray *>> pldArray;
    std::optional<KvResultOrError<const viewlodra::KvHwAmuxBus *>> amuxBus;
    std::optional<KvResultOrError<const KvPinPackage *>> package;
    std::optional<KvResultOrError<const viewlodra::KvHwConnections *>> connections;
    std::optional<KvResultOrError<const viewlodra::KvHwPins *>> pins;
    std::optional<QString> padFunctionIpBlock;
    std::optional<QString> pinResourceType;
    std::optional<QString> portResourceType;
    std::optional<int> padsPerPort;
    std::optional<int> pclkPerPeriGroup;
    std::optional<int> iomuxPerPin;
    std::optional<KvPadFunctionTypeMap> padFunctionTypes;
    std::optional<KvPadTypeMap> padTypes;
    std::optional<QString> trigMuxConnectTemplate;
    std::optional<QString> trigMuxSelectTemplate;
    std::optional<QString> codeGenPrefix;
};

/// The core type that a device's die family makes the default; empty for other codes.
QString coreTypeForDie(const QString &dieFamily);

/// One device of the catalog, by its own folder or as a module's component. It holds
/// no data of its own: every answer comes from its studio and lodra view chains, is
/// computed at the first request and kept, failures too.
class KvDcDevice : public KvDcPart
{
public:
    /// Either head view may be null; the views are not owned.
    KvDcDevice(QString partId, QDir partFolder, viewstudio::KvStudioView *studioView,
               viewlodra::KvLodraView *lodraView);
    /// Member-wise: the caches given stand as answered; the others start empty.
    KvDcDevice(QString partId, QDir partFolder, viewstudio::KvStudioView *studioView,
               viewlodra::KvLodraView *lodraView, const viewmodule::KvModuleComponent *moduleEntry,
               std::optional<KvPartParameters> parameters, std::optional<QString> svdFile,
               std::optional<KvResultOrError<std::vector<KvLodraCore>>> lodraCores,
               std::optional<QString> deviceCategory, std::optional<QString> templateAssetTag,
               std::optional<QString> templateAssetId, std::optional<QString> migrationGroup,
               std::optional<QStringList> migrationTargets,
               std::optional<KvResultOrError<const viewlodra::KvHwFeatures *>> features = std::nullopt,
               std::optional<KvResultOrError<std::vector<KvDcCoreDefinition>>> coreList = std::nullopt,
               std::optional<KvResultOrError<KvDcCoreDefinition>> defaultCore = std::nullopt,
               std::optional<KvProvidesRequires> capabilityKeys = std::nullopt,
               std::optional<std::map<QString, viewstudio::KvDiagramPaths>> diagramPaths = std::nullopt,
               std::optional<KvResultOrError<viewlodra::memory::ZelDeviceMemoryData>> memories = std::nullopt,
               std::optional<KvResultOrError<const viewstudio::KvUddWoundingResourceMap *>> woundings = std::nullopt,
               std::optional<KvResultOrError<const viewstudio::KvProductLinks *>> productLinks = std::nullopt,
               std::optional<KvCustomDataEntries> customDataEntries = std::nullopt,
               std::optional<KvCustomDataIndex> customDataIndex = std::nullopt,
               std::optional<KvResultOrError<const viewstudio::KvIpConnectivityMap *>> ipConnectivity = std::nullopt,
               std::optional<viewstudio::KvHwResourceCategoryTable> hwResourceCategories = std::nullopt,
               KvDcHardwareCaches hardware = {});
    ~KvDcDevice() override;

    bool isAvailable() const override;
    bool isDeprecated() const override;
    QString getNextBestAlternative() const override;

    /// The device of a module component, on the device its partNumber names: the
    /// component's name as id, this device's folder and views, caches of its own.
    std::unique_ptr<KvDcDevice> createComponentDevice(const viewmodule::KvModuleComponent &component) const;

    /// A head studio view and a head lodra view.
    bool hasViews() const;
    /// Never for a module's component; else by the parameters.
    bool isOffered() const;
    /// The module entry's part number for a component device, else the part id.
    const QString &getPartNumber() const;
    const viewmodule::KvModuleComponent *getModuleEntry() const { return moduleEntry; }

    const KvPartParameters &getParameters() const;

    const QString &getDeviceCategory() const;
    const QString &getConnectivityFile() const;
    const QString &getSvdFile() const;
    const QString &getTemplateAssetId() const;
    const QString &getTemplateAssetTag() const;
    const QString &getMigrationGroup() const;
    /// Every studio view's targets, head first; duplicates stay.
    const QStringList &getMigrationTargets() const;

    /// The Core records of the first lodra view that states some.
    const KvResultOrError<std::vector<KvLodraCore>> &getLodraCores() const;

    /// One entry per core instance, defaults marked, in natural order of the display texts.
    const KvResultOrError<std::vector<KvDcCoreDefinition>> &getCoreList() const;
    /// The first default entry of the core list; the empty definition when none is marked.
    const KvResultOrError<KvDcCoreDefinition> &getDefaultCore() const;
    /// The core list's cores, each secure twin right before its plain core.
    const KvResultOrError<std::vector<KvDcCore>> &getCores() const;
    /// The Features data of the first lodra view that names a file; not owned.
    const KvResultOrError<const viewlodra::KvHwFeatures *> &getFeatures() const;
    /// The studio views' DeviceFeatures, then the module entry's; first statement wins.
    const KvFeatureMap &getDeviceFeatures() const;
    /// The device features with the lodra Features data added; built on every call.
    KvFeatureMap getFeatureMap() const;
    /// The first studio view's stated keys, else types from HasUserControllableMcu.
    const KvProvidesRequires &getCapabilityKeys() const;
    const KvFeatureMap &getDeviceComponents() const;
    const KvDeviceDefineMap &getDeviceDefines() const;
    const KvFeatureMap &getDeviceCapabilities() const;
    /// The visual path of the diagram, or an empty text.
    const QString &getDiagramVisPath(const QString &diagramId) const;

    // The data files of the views: the first view that names a file decides, its error
    // included; the answer is kept.
    /// The memories of the lodra views with the woundings applied.
    const KvResultOrError<viewlodra::memory::ZelDeviceMemoryData> &getMemories() const;
    const KvResultOrError<viewlodra::memory::KvHwMpcs> &getMpcs() const;
    const KvResultOrError<const viewstudio::KvUddWoundingResourceMap *> &getWoundings() const;
    /// The links of the first studio view with a links file, else the shared empty list.
    const KvResultOrError<const viewstudio::KvProductLinks *> &getProductLinks() const;
    /// The first naming studio view's map, else the shared empty map.
    const KvResultOrError<const viewstudio::KvIpConnectivityMap *> &getIpConnectivity() const;

    /// The custom data of all views: attribute lookup strings to values, lodra over studio.
    const KvCustomDataEntries &getCustomDataEntries() const;
    /// Element paths to the keys read there.
    const KvCustomDataIndex &getCustomDataIndex() const;
    /// The MPC locations of the first studio view that names such a file (a copy;
    /// its content is shared), or that view's load error.
    const KvResultOrError<viewstudio::KvHwMpcLocations> &getMpcLocations() const;

    // The hardware data files of the lodra views: the first view that names a file
    // decides, its error included; a device without lodra views fails with "Missing
    // lodra support for <id>."; without a naming view the shared empty record.
    const KvResultOrError<const viewlodra::KvHwAmuxBus *> &getAmuxBus() const;
    const KvResultOrError<const viewlodra::KvHwClocks *> &getClocks() const;
    const KvResultOrError<const viewlodra::KvHwInterrupts *> &getInterrupts() const;
    const KvResultOrError<const viewlodra::KvHwPins *> &getPins() const;
    const KvResultOrError<const viewlodra::KvHwTriggers *> &getTriggers() const;
    const KvResultOrError<const viewlodra::KvHwPldArray *> &getPldArray() const;
    /// The view's own record (KvDcDeviceWithVirtualData::getIpBlocks adds the virtual
    /// IP blocks' instances to a copy).
    const KvResultOrError<const viewlodra::KvHwIpBlocks *> &getIpBlocks() const;
    /// "connections.kvdata" of the first studio view folder holding one, else the
    /// shared empty connections.
    const KvResultOrError<const viewlodra::KvHwConnections *> &getConnections() const;

    // Single settings of the studio views: the first view that states one decides
    // (an empty text counts), else the default.
    /// Default 32.
    int getIomuxPerPin() const;
    /// Default 8.
    int getPadsPerPort() const;
    /// Default -1.
    int getPclkPerPeriGroup() const;
    const QString &getPinResourceType() const;
    const QString &getPortResourceType() const;
    /// Default "iosys".
    const QString &getPadFunctionIpBlock() const;
    const QString &getTrigMuxConnectTemplate() const;
    const QString &getTrigMuxSelectTemplate() const;
    /// Default "kvcfg".
    const QString &getCodeGenPrefix() const;
    /// The lines of the first studio view's "presentation" file.
    const QStringList &getPresentation() const;
    /// The first studio view folder's "qspi.xml", else empty.
    const QString &getQspiFile() const;
    /// Every studio view's tool ids; the first view naming an id gives its types.
    const KvToolIdMap &getToolIds() const;

    // Pin package and pad tables.
    /// The package the "Package" and "Module" parameters name, from the lodra views,
    /// else (a module) the studio views; a module's component device gets the module
    /// pin package over it. The shared empty package when none is found or named.
    const KvResultOrError<const KvPinPackage *> &getPackage() const;
    /// The first studio view's table, else the six defaults.
    const KvPadFunctionTypeMap &getPadFunctionTypes() const;
    /// The first studio view's table, else the thirteen defaults; "MODULE" always
    /// set last in order.
    const KvPadTypeMap &getPadTypes() const;

    // Resource categories and devices with virtual data.
    /// A new device on the same views, with the copied caches as they stand and the
    /// given virtual data.
    std::unique_ptr<KvDcDeviceWithVirtualData>
    withVirtualData(std::vector<viewstudio::KvResourceDefinitionPath> virtualData) const;
    /// The category of the resource name from one lookup table kept by this device; the
    /// answers of a device with empty virtual data made from it.
    const viewstudio::KvHwResourceCategory &findHwResourceCategory(const QString &resourceName) const;
    /// The table a device with empty virtual data made from this one starts from: the
    /// cached table when filled, else the first studio view's profiles, else empty.
    const viewstudio::KvHwResourceCategoryTable &plainHwResourceCategories() const;

private:
    friend class KvDcDeviceWithVirtualData;

    /// The first studio view's stated setting, or empty; kept in the cache.
    const QString &firstStudioSetting(std::optional<QString> &cache,
                                      const std::optional<QString> &(viewstudio::KvStudioView::*setting)()) const;
    /// The failure of a device without a lodra view.
    KvErrorInfo missingLodraSupport() const;
    /// Reads the custom-data files of both view chains into the two maps.
    void loadCustomData() const;
    /// The package the parameters name (steps through the lodra and studio views),
    /// without the module entry's package.
    void findNamedPackage() const;
    /// A component device's package becomes the module pin package over it.
    void applyModuleEntryPackage() const;

    viewstudio::KvStudioView *studioView = nullptr;
    viewlodra::KvLodraView *lodraView = nullptr;
    const viewmodule::KvModuleComponent *moduleEntry = nullptr;

    mutable std::optional<KvPartParameters> parameters;
    mutable std::optional<QString> svdFile;
    mutable std::optional<KvResultOrError<std::vector<KvLodraCore>>> lodraCores;
    mutable std::optional<QString> connectivityFile;
    mutable std::optional<QString> deviceCategory;
    mutable std::optional<QString> templateAssetTag;
    mutable std::optional<QString> templateAssetId;
    mutable std::optional<QString> migrationGroup;
    mutable std::optional<QStringList> migrationTargets;

    mutable std::optional<KvResultOrError<const viewlodra::KvHwFeatures *>> features;
    mutable std::optional<KvResultOrError<std::vector<KvDcCoreDefinition>>> coreList;
    mutable std::optional<KvResultOrError<std::vector<KvDcCore>>> cores;
    mutable std::optional<KvResultOrError<KvDcCoreDefinition>> defaultCore;
    mutable std::optional<KvFeatureMap> deviceFeatures;
    mutable std::optional<KvProvidesRequires> capabilityKeys;
    mutable std::optional<KvFeatureMap> deviceComponents;
    mutable std::optional<KvDeviceDefineMap> deviceDefines;
    mutable std::optional<KvFeatureMap> deviceCapabilities;
    mutable std::optional<std::map<QString, viewstudio::KvDiagramPaths>> diagramPaths;

    mutable std::optional<KvResultOrError<viewlodra::memory::ZelDeviceMemoryData>> memories;
    mutable std::optional<KvResultOrError<viewlodra::memory::KvHwMpcs>> mpcs;
    mutable std::optional<KvResultOrError<const viewstudio::KvUddWoundingResourceMap *>> woundings;
    mutable std::optional<KvResultOrError<const viewstudio::KvProductLinks *>> productLinks;
    mutable std::optional<KvResultOrError<const viewstudio::KvIpConnectivityMap *>> ipConnectivity;
    mutable std::optional<KvCustomDataEntries> customDataEntries;
    mutable std::optional<KvCustomDataIndex> customDataIndex;
    mutable std::optional<KvResultOrError<viewstudio::KvHwMpcLocations>> mpcLocations;

    mutable KvDcHardwareCaches hardware;
    // Not copied into a device with virtual data.
    mutable std::optional<QString> qspiFile;
    mutable std::optional<KvToolIdMap> toolIds;
    mutable std::optional<QStringList> presentation;
    /// The IP blocks a device with virtual data extends.
    mutable std::shared_ptr<viewlodra::KvHwIpBlocks> ipBlocksCopy;

    // Filled by the device with virtual data only.
    mutable std::shared_ptr<viewstudio::KvIpConnectivityMap> ipConnectivityCopy;
    mutable std::optional<viewstudio::KvHwResourceCategoryTable> hwResourceCategories;
    /// The lookup table of findHwResourceCategory; not copied.
    mutable std::optional<viewstudio::KvHwResourceCategoryTable> categoryLookup;
    mutable bool categoryLookupFromCache = false;
};

} // namespace velden::config_toolkit::devicedb
