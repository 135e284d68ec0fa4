/*
 * Models one catalog device on two chains of views: studio views, walked from the head with
 * getNext, and lodra views, walked upward with getParentView. Every getter fills a mutable
 * optional cache on its first call and returns that cache afterwards, failures included. The full
 * constructor seeds those caches, so a new device can start with answers already given. A
 * component device shares this device's folder and views but holds a module entry, which changes
 * isOffered, getPartNumber and the merged parameters. Availability, deprecation and the next best
 * alternative are all read from getParameters.
 */
#include "toolkit/devicedb/kvdcdevice.h"

#include "toolkit/devicedb/kvdcdeviceviews.h"
#include "toolkit/devicedb/kvmoduleview.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <QCoreApplication>

#include <array>
#include <utility>

namespace velden::config_toolkit::devicedb {

using viewstudio::KvStudioView;

// Either head view may be null, which makes hasViews false; every cache starts empty.
KvDcDevice::KvDcDevice(QString partId, QDir partFolder, KvStudioView *studioView, viewlodra::KvLodraView *lodraView)
    : KvDcPart(std::move(partId), std::move(partFolder)), studioView(studioView), lodraView(lodraView)
{
}

// Each engaged optional counts as an answered cache, so its getter returns it without reading any
// view. Caches not taken here, such as connectivityFile, cores, deviceFeatures and mpcLocations,
// start empty.
KvDcDevice::KvDcDevice(QString partId, QDir partFolder, KvStudioView *studioView, viewlodra::KvLodraView *lodraView,
                       const viewmodule::KvModuleComponent *moduleEntry, std::optional<KvPartParameters> parameters,
                       std::optional<QString> svdFile,
                       std::optional<KvResultOrError<std::vector<KvLodraCore>>> lodraCores,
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
                       std::optional<KvCustomDataEntries> customDataEntries,
                       std::optional<KvCustomDataIndex> customDataIndex,
                       std::optional<KvResultOrError<const viewstudio::KvIpConnectivityMap *>> ipConnectivity,
                       std::optional<viewstudio::KvHwResourceCategoryTable> hwResourceCategories,
                       KvDcHardwareCaches hardware)
    : KvDcPart(std::move(partId), std::move(partFolder))
    , studioView(studioView)
    , lodraView(lodraView)
    , moduleEntry(moduleEntry)
    , parameters(std::move(parameters))
    , svdFile(std::move(svdFile))
    , lodraCores(std::move(lodraCores))
    , deviceCategory(std::move(deviceCategory))
    , templateAssetTag(std::move(templateAssetTag))
    , templateAssetId(std::move(templateAssetId))
    , migrationGroup(std::move(migrationGroup))
    , migrationTargets(std::move(migrationTargets))
    , features(std::move(features))
    , coreList(std::move(coreList))
    , defaultCore(std::move(defaultCore))
    , capabilityKeys(std::move(capabilityKeys))
    , diagramPaths(std::move(diagramPaths))
    , memories(std::move(memories))
    , woundings(std::move(woundings))
    , productLinks(std::move(productLinks))
    , ipConnectivity(std::move(ipConnectivity))
    , customDataEntries(std::move(customDataEntries))
    , customDataIndex(std::move(customDataIndex))
    , hardware(std::move(hardware))
    , hwResourceCategories(std::move(hwResourceCategories))
{
}

KvDcDevice::~KvDcDevice() = default;

bool KvDcDevice::isAvailable() const
{
    // Needs both head views and parameters that offer the part; a component device is never
    // available.
    return hasViews() && isOffered();
}

bool KvDcDevice::isDeprecated() const
{
    // Uses the merged parameters, so a component device sees its module entry's PartAvailability
    // over the views' value.
    return partIsDeprecated(getParameters().parameters);
}

QString KvDcDevice::getNextBestAlternative() const
{
    return partNextBestAlternative(getParameters().parameters);
}

std::unique_ptr<KvDcDevice> KvDcDevice::createComponentDevice(const viewmodule::KvModuleComponent &component) const
{
    // The new device gets its own empty caches; only the id, folder and view pointers come from
    // this one.
    auto device = std::make_unique<KvDcDevice>(component.name, getFolder(), studioView, lodraView);
    // Set before any getter runs, because getParameters, isOffered and getPartNumber read it. The
    // device keeps only a pointer, so the component must outlive it.
    device->moduleEntry = &component;
    return device;
}

bool KvDcDevice::hasViews() const
{
    return studioView && lodraView;
}

bool KvDcDevice::isOffered() const
{
    // A component device is reported as not offered, whatever its parameters say.
    if (moduleEntry)
        return false;
    return partIsOffered(getParameters().parameters);
}

const QString &KvDcDevice::getPartNumber() const
{
    // For a component device, the reference points into the module entry and stays valid only
    // while that entry lives.
    return moduleEntry ? moduleEntry->partNumber : getId();
}

const KvPartParameters &KvDcDevice::getParameters() const
{
    if (parameters)
        return *parameters;
    // The cache is engaged before the merge, so merged refers to the cached value that later calls
    // return.
    parameters.emplace();
    KvPartParameters &merged = *parameters;
    // emplace never overwrites, so for each name the view nearest the head keeps its value.
    for (KvStudioView *view = studioView; view; view = view->getNext()) {
        // Plain text order: of names equal but for case, the first in that order wins.
        if (const auto &stated = view->getParameters()) {
            for (const auto &[name, value] : *stated)
                merged.parameters.emplace(name, value);
        }
        if (const auto &exposed = view->getExposedParameterKeys()) {
            // Exposed keys are merged the same way, by id: the first view that states an id keeps
            // its name.
            for (const auto &[id, name] : *exposed)
                merged.exposedParameterKeys.emplace(id, name);
        }
    }
    // Only a component device goes on to take values from its module entry.
    if (!moduleEntry)
        return merged;

    // Only these three module parameters override the views' values; the rest of the module's
    // parameters are ignored.
    static const std::array<QString, 3> moduleNames = {
        QStringLiteral("PartAvailability"), QStringLiteral("Next_Best_Alt_Part"), QStringLiteral("DATASHEET")};
    for (const QString &name : moduleNames) {
        const std::optional<QString> value = partParameterValue(moduleEntry->parameters.parameters, name);
        // A name the module entry does not state leaves the views' value in place.
        if (!value)
            continue;
        // An existing entry keeps its name as written.
        merged.parameters[name] = *value;
        // The module's exposed id for that name replaces the chain's id. For example, chain {7:
        // "DATASHEET"} and module {12: "DATASHEET"} leave only {12: "DATASHEET"}. Only the first
        // matching entry on each side is handled.
        for (const auto &[id, exposedName] : moduleEntry->parameters.exposedParameterKeys) {
            if (exposedName != name)
                continue;
            for (auto it = merged.exposedParameterKeys.begin(); it != merged.exposedParameterKeys.end(); ++it) {
                if (it->second == name) {
                    merged.exposedParameterKeys.erase(it);
                    break;
                }
            }
            merged.exposedParameterKeys[id] = name;
            break;
        }
    }
    return merged;
}

const QString &KvDcDevice::firstStudioSetting(std::optional<QString> &cache,
                                              const std::optional<QString> &(KvStudioView::*setting)()) const
{
    // Static, so the returned reference stays valid when no studio view states the setting.
    static const QString none;
    return deviceviews::firstStatedSetting(studioView, cache, setting, none);
}

const QString &KvDcDevice::getDeviceCategory() const
{
    return firstStudioSetting(deviceCategory, &KvStudioView::getDeviceCategory);
}

const QString &KvDcDevice::getConnectivityFile() const
{
    return firstStudioSetting(connectivityFile, &KvStudioView::getConnectivityFile);
}

const QString &KvDcDevice::getSvdFile() const
{
    return firstStudioSetting(svdFile, &KvStudioView::getSvdFile);
}

const QString &KvDcDevice::getTemplateAssetId() const
{
    return firstStudioSetting(templateAssetId, &KvStudioView::getTemplateAssetId);
}

const QString &KvDcDevice::getTemplateAssetTag() const
{
    return firstStudioSetting(templateAssetTag, &KvStudioView::getTemplateAssetTag);
}

const QString &KvDcDevice::getMigrationGroup() const
{
    return firstStudioSetting(migrationGroup, &KvStudioView::getMigrationGroup);
}

const QStringList &KvDcDevice::getMigrationTargets() const
{
    if (migrationTargets)
        return *migrationTargets;
    // The cache is engaged before the walk, so a device whose views state no targets caches an
    // empty list.
    migrationTargets.emplace();
    for (KvStudioView *view = studioView; view; view = view->getNext()) {
        if (const std::optional<QStringList> &targets = view->getMigrationTargets())
            migrationTargets->append(*targets);
    }
    return *migrationTargets;
}

KvErrorInfo KvDcDevice::missingLodraSupport() const
{
    // The message is translated and carries the part id.
    return makeErrorInfo(QCoreApplication::translate("KvDcDevice", "Missing lodra support for %1.").arg(getId()));
}

const KvResultOrError<std::vector<KvLodraCore>> &KvDcDevice::getLodraCores() const
{
    if (lodraCores)
        return *lodraCores;
    // A device without a lodra chain caches this failure; the walk is never tried again.
    if (!lodraView) {
        lodraCores.emplace(missingLodraSupport());
        return *lodraCores;
    }
    // Starts as a success with an empty list, which is kept when no view in the chain states
    // cores.
    lodraCores.emplace(std::vector<KvLodraCore>());
    // Walks from the head lodra view toward its parents; a view whose Core list is stated but
    // empty does not stop the walk.
    for (viewlodra::KvLodraView *view = lodraView; view; view = view->getParentView()) {
        const std::optional<std::vector<KvLodraCore>> &cores = view->getCores();
        if (cores && !cores->empty()) {
            lodraCores.emplace(*cores);
            break;
        }
    }
    return *lodraCores;
}

const KvResultOrError<viewstudio::KvHwMpcLocations> &KvDcDevice::getMpcLocations() const
{
    if (mpcLocations)
        return *mpcLocations;
    // This failure is assumed up front and kept when no studio view names an MPC location file.
    mpcLocations = makeErrorInfo(QCoreApplication::translate("KvDcDevice", "No MPC location file for %1.").arg(getId()));
    for (KvStudioView *view = studioView; view; view = view->getNext()) {
        const KvDataFileResult<viewstudio::KvHwMpcLocations> result = view->getMpcLocations();
        // Views that name no such file are skipped; the first view that names one decides, even
        // when its load failed.
        if (!result.named)
            continue;
        // A load error, or a named file without data, is cached as that view's error.
        if (result.error.isError() || !result.data)
            mpcLocations = result.error;
        else
            mpcLocations = KvResultOrError<viewstudio::KvHwMpcLocations>(KvErrorInfo::success(), *result.data);
        break;
    }
    return *mpcLocations;
}

} // namespace velden::config_toolkit::devicedb
