// Resource categories of a device and the device with virtual data.

#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"

#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvdcdeviceviews.h"
#include "toolkit/devicedb/kvhwipblocks.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"
#include "toolkit/devicedb/viewstudio/kvresourcedefinitions.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <utility>

namespace velden::config_toolkit::devicedb {

using viewstudio::KvHwResourceCategory;
using viewstudio::KvHwResourceCategoryTable;
using viewstudio::KvIpConnectivity;
using viewstudio::KvIpConnectivityMap;
using viewstudio::KvResourceDefinitionPath;
using viewstudio::KvStudioView;

namespace {

const KvHwResourceCategoryTable &emptyCategoryTable()
{
    // This static empty table is handed out by reference, so it must outlive every caller.
    static const KvHwResourceCategoryTable empty;
    return empty;
}

/// The profiles of the first studio view that has them, or the empty table.
const KvHwResourceCategoryTable &firstProfiles(KvStudioView *head)
{
    // The first view whose profiles are set wins, even if its table is empty.
    for (KvStudioView *view = head; view; view = view->getNext()) {
        if (const std::optional<KvHwResourceCategoryTable> &profiles = view->getProfiles())
            return *profiles;
    }
    return emptyCategoryTable();
}

template <typename Key>
std::vector<KvHwResourceCategory> sortedBy(const std::vector<KvHwResourceCategory> &categories, Key key)
{
    // The input is copied and left untouched. stable_sort keeps categories with equal keys in
    // their input order.
    std::vector<KvHwResourceCategory> sorted = categories;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [key](const KvHwResourceCategory &a, const KvHwResourceCategory &b) { return key(a) < key(b); });
    return sorted;
}

} // namespace

std::unique_ptr<KvDcDeviceWithVirtualData>
KvDcDevice::withVirtualData(std::vector<KvResourceDefinitionPath> virtualData) const
{
    // The new device receives copies of every cache of this device (the constructor takes them by
    // value) plus the given virtual data. It shares the same view pointers and module entry.
    auto device = std::make_unique<KvDcDeviceWithVirtualData>(
        getId(), getFolder(), studioView, lodraView, moduleEntry, parameters, svdFile, lodraCores, deviceCategory,
        templateAssetTag, templateAssetId, migrationGroup, migrationTargets, features, coreList, defaultCore,
        capabilityKeys, diagramPaths, memories, woundings, productLinks, customDataEntries, customDataIndex,
        ipConnectivity, hwResourceCategories, std::move(virtualData), hardware);
    // A slot pointing to this device's own copy shares it, so the pointer stays valid.
    if (ipConnectivityCopy && ipConnectivity && ipConnectivity->hasValue()
        && ipConnectivity->value() == ipConnectivityCopy.get())
        device->ipConnectivityCopy = ipConnectivityCopy;
    // The IP blocks copy is shared for the same reason as the connectivity copy: the copied cache
    // points into it.
    if (ipBlocksCopy && hardware.ipBlocks && hardware.ipBlocks->hasValue()
        && hardware.ipBlocks->value() == ipBlocksCopy.get())
        device->ipBlocksCopy = ipBlocksCopy;
    return device;
}

const KvHwResourceCategoryTable &KvDcDevice::plainHwResourceCategories() const
{
    // The cached table wins when set. Otherwise the first studio view's profiles are read each
    // time without being cached here.
    return hwResourceCategories ? *hwResourceCategories : firstProfiles(studioView);
}

const KvHwResourceCategory &KvDcDevice::findHwResourceCategory(const QString &resourceName) const
{
    // Rebuilt once should the cached table be filled after the first lookup.
    if (!categoryLookup || (!categoryLookupFromCache && hwResourceCategories)) {
        // Once the lookup has been built from the cached table, it is never rebuilt. Example: the
        // first lookup with no cached table copies the profiles and sets the flag false; when the
        // table is filled later, the next lookup rebuilds with the flag true; after that it stays
        // fixed.
        categoryLookupFromCache = hwResourceCategories.has_value();
        // The chosen table is copied into categoryLookup, so later changes to the cached table are
        // not seen after this point.
        categoryLookup = plainHwResourceCategories();
    }
    return categoryLookup->findCategory(resourceName);
}

KvDcDeviceWithVirtualData::KvDcDeviceWithVirtualData(
    QString partId, QDir partFolder, KvStudioView *studioView, viewlodra::KvLodraView *lodraView,
    const viewmodule::KvModuleComponent *moduleEntry, std::optional<KvPartParameters> parameters,
    std::optional<QString> svdFile, std::optional<KvResultOrError<std::vector<KvLodraCore>>> lodraCores,
    std::optional<QString> deviceCategory, std::optional<QString> templateAssetTag,
    std::optional<QString> templateAssetId, std::optional<QString> migrationGroup,
    std::optional<QStringList> migrationTargets, std::optional<KvResultOrError<const viewlodra::KvHwFeatures *>> features,
    std::optional<KvResultOrError<std::vector<KvDcCoreDefinition>>> coreList,
    std::optional<KvResultOrError<KvDcCoreDefinition>> defaultCore, std::optional<KvProvidesRequires> capabilityKeys,
    std::optional<std::map<QString, viewstudio::KvDiagramPaths>> diagramPaths,
    std::optional<KvResultOrError<viewlodra::memory::ZelDeviceMemoryData>> memories,
    std::optional<KvResultOrError<const viewstudio::KvUddWoundingResourceMap *>> woundings,
    std::optional<KvResultOrError<const viewstudio::KvProductLinks *>> productLinks,
    std::optional<KvCustomDataEntries> customDataEntries, std::optional<KvCustomDataIndex> customDataIndex,
    std::optional<KvResultOrError<const KvIpConnectivityMap *>> ipConnectivity,
    std::optional<KvHwResourceCategoryTable> hwResourceCategories, std::vector<KvResourceDefinitionPath> virtualData,
    KvDcHardwareCaches hardware)
    : KvDcDevice(std::move(partId), std::move(partFolder), studioView, lodraView, moduleEntry, std::move(parameters),
                 std::move(svdFile), std::move(lodraCores), std::move(deviceCategory), std::move(templateAssetTag),
                 std::move(templateAssetId), std::move(migrationGroup), std::move(migrationTargets),
                 std::move(features), std::move(coreList), std::move(defaultCore), std::move(capabilityKeys),
                 std::move(diagramPaths), std::move(memories), std::move(woundings), std::move(productLinks),
                 std::move(customDataEntries), std::move(customDataIndex), std::move(ipConnectivity),
                 std::move(hwResourceCategories), std::move(hardware))
    , virtualData(std::move(virtualData))
{
}

KvDcDeviceWithVirtualData::~KvDcDeviceWithVirtualData() = default;

KvHwResourceCategoryTable &KvDcDeviceWithVirtualData::getHwResourceCategories()
{
    if (hwResourceCategories)
        return *hwResourceCategories;
    // The table starts as a copy of the first studio view's profiles. Virtual categories are added
    // to this copy only, never to the view's table.
    hwResourceCategories = firstProfiles(studioView);
    if (virtualData.empty())
        return *hwResourceCategories;
    const KvResultOrError<const KvIpConnectivityMap *> &connectivity = getIpConnectivity();
    // Without usable connectivity, the cached table holds only the profiles, and it stays that way
    // because the cache is now set.
    if (connectivity.isError() || !connectivity.hasValue())
        return *hwResourceCategories;
    for (const KvResourceDefinitionPath &path : virtualData) {
        QStringList names;
        for (const std::shared_ptr<viewstudio::IKvResourceDefinition> &definition : path) {
            // A definition's name depends on the connectivity. An empty name ends the path,
            // keeping the categories added by the earlier definitions.
            const QString name = definition->name(connectivity.value());
            if (name.isEmpty())
                break;
            // Names accumulate along the path. Example: for definitions named A and B, the first
            // gets [A] and the second gets [A, B] when adding categories.
            names.append(name);
            definition->addResourceCategories(names, *hwResourceCategories);
        }
    }
    return *hwResourceCategories;
}

const KvResultOrError<const KvIpConnectivityMap *> &KvDcDeviceWithVirtualData::getIpConnectivity() const
{
    // When the answer is already cached, or there is no virtual data, the base lookup is used
    // unchanged.
    if (ipConnectivity || virtualData.empty())
        return KvDcDevice::getIpConnectivity();
    KvStudioView *naming = nullptr;
    KvDataFileResult<KvIpConnectivityMap> answer;
    // The loop stops at the first view that names the file, and answer keeps that view's result.
    for (KvStudioView *view = studioView; view && !naming; view = view->getNext()) {
        answer = view->getIpConnectivity();
        if (answer.named)
            naming = view;
    }
    // No naming view, or a failure there, falls back to the base answer, which the base caches.
    if (!naming || answer.error.isError() || !answer.data)
        return KvDcDevice::getIpConnectivity();
    // The device's own copy, read again; a failing read is the answer, naming the file.
    std::shared_ptr<KvIpConnectivityMap> fresh = naming->loadIpConnectivity();
    if (!fresh) {
        ipConnectivity.emplace(makeErrorInfo(
            QCoreApplication::translate("KvDcDevice", "Cannot read the IP connectivity of '%1' again.")
                .arg(naming->getConnectivityFile().value_or(naming->getViewFolder()))));
        return *ipConnectivity;
    }
    // The fresh map becomes the target that applyVirtualData writes into. answer.data, the view's
    // record, is only read as the source.
    ipConnectivityCopy = std::move(fresh);
    applyVirtualData(*answer.data);
    // The cached pointer refers to the copy owned by this device. This is why withVirtualData
    // shares ipConnectivityCopy with any device whose cache points at it.
    ipConnectivity.emplace(KvErrorInfo::success(), ipConnectivityCopy.get());
    return *ipConnectivity;
}

void KvDcDeviceWithVirtualData::applyVirtualData(const KvIpConnectivityMap &source) const
{
    KvIpConnectivityMap &target = *ipConnectivityCopy;
    const auto warn = [](const KvErrorInfo &error) { qCWarning(lcLocal) << error.message(); };
    for (const KvResourceDefinitionPath &path : virtualData) {
        if (path.empty())
            continue;
        // The first definition is validated against the unmodified source with no previous record.
        // On failure the problem is logged and the path is skipped.
        const KvErrorInfo first = path.front()->validate(source, nullptr);
        if (first.isError()) {
            warn(first);
            continue;
        }
        std::vector<QString> displayNames;
        std::vector<QString> displayPaths;
        // The display names and paths of every record found or made so far are gathered and handed
        // to createIpConnectivity for the later steps.
        const auto record = [&](const std::shared_ptr<KvIpConnectivity> &yielded) {
            displayNames.push_back(yielded->displayName);
            displayPaths.push_back(yielded->displayPath);
        };
        std::shared_ptr<KvIpConnectivity> previous;
        std::size_t next = 0;
        if (path.front()->isPhysical()) {
            // The leading run of physical definitions only looks its records up.
            std::size_t i = 0;
            for (;;) {
                // Each physical definition looks up its record in the target, given the record
                // found before it. The search stops at the first record that is missing.
                previous = path[i]->findIpConnectivity(target, previous);
                if (!previous)
                    break;
                record(previous);
                // The run ends at the last definition of the path or before the first non-physical
                // one.
                if (i + 1 == path.size() || !path[i + 1]->isPhysical())
                    break;
                ++i;
            }
            // If any physical lookup finds nothing, the whole path is dropped and nothing is
            // created for it.
            if (!previous)
                continue;
            // Example: for a path [P, P, V] where both P records are found, i ends at 1, so next
            // is 2 and V is validated against the second P record. For an all-physical path, next
            // equals the size and the loop below does nothing.
            next = i + 1;
        }
        for (std::size_t i = next; i < path.size(); ++i) {
            // Each later definition is validated against the source and the record before it. A
            // failure is logged and ends the path, keeping records already made.
            const KvErrorInfo valid = path[i]->validate(source, previous);
            if (valid.isError()) {
                warn(valid);
                break;
            }
            std::shared_ptr<KvIpConnectivity> yielded = path[i]->findIpConnectivity(target, previous);
            // An existing record is reused before a new one is created, so applying the same path
            // twice finds rather than duplicates.
            if (!yielded)
                yielded = path[i]->createIpConnectivity(target, previous, displayNames, displayPaths);
            // If no record can be found or created, the path ends without a warning.
            if (!yielded)
                break;
            record(yielded);
            previous = std::move(yielded);
        }
    }
}

const KvResultOrError<const viewlodra::KvHwIpBlocks *> &KvDcDeviceWithVirtualData::getIpBlocks() const
{
    // The base answer is used when IP blocks are already cached, when there is no virtual data, or
    // when there is no lodra view (in which case the base gives the missing-support failure).
    if (hardware.ipBlocks || virtualData.empty() || !lodraView)
        return KvDcDevice::getIpBlocks();
    bool hasMemoryData = false;
    // The flag is set if any view in the lodra chain states a memories file.
    for (viewlodra::KvLodraView *view = lodraView; view && !hasMemoryData; view = view->getParentView())
        hasMemoryData = view->getMemoriesFile().has_value();
    // This single parameter is passed to every virtual IP block as 1 or 0.
    const std::unordered_map<QString, int> parameters{{QStringLiteral("HAS_MEMORY_DATA"), hasMemoryData ? 1 : 0}};

    std::optional<KvResultOrError<const viewlodra::KvHwIpBlocks *>> &cache = hardware.ipBlocks;
    // The cache is seeded with success and the shared empty record, which stays when no view names
    // the file.
    cache.emplace(KvErrorInfo::success(), &deviceviews::sharedEmptyRecord<viewlodra::KvHwIpBlocks>());
    for (viewlodra::KvLodraView *view = lodraView; view; view = view->getParentView()) {
        const KvDataFileResult<viewlodra::KvHwIpBlocks> answer = view->getIpBlocks();
        if (!answer.named)
            continue;
        // A view that names the file but fails to read it decides the answer, and the search
        // stops.
        if (answer.error.isError() || !answer.data) {
            cache.emplace(answer.error);
            break;
        }
        // The device's own copy, read again; the instances never reach the view's record.
        ipBlocksCopy = view->loadIpBlocks();
        if (!ipBlocksCopy) {
            cache.emplace(makeErrorInfo(
                QCoreApplication::translate("KvDcDevice", "Cannot read the IP blocks file '%1' again.")
                    .arg(view->getIpsFile().value_or(view->getFolder()))));
            break;
        }
        for (const KvResourceDefinitionPath &path : virtualData) {
            if (path.empty())
                continue;
            // Only paths whose first definition is a virtual IP block add instances, and they add
            // them to the copy.
            if (const auto *ipBlock =
                    dynamic_cast<const viewstudio::KvVirtualResourceDefinitionIpBlock *>(path.front().get()))
                ipBlock->addIpBlockInstances(*ipBlocksCopy, parameters);
        }
        // The cache points at the copy owned by this device, which withVirtualData shares along
        // with it.
        cache.emplace(KvErrorInfo::success(), ipBlocksCopy.get());
        break;
    }
    return *cache;
}

KvResultOrError<const KvIpConnectivity *> KvDcDeviceWithVirtualData::getIpConnectivity(const QString &name,
                                                                                        int version) const
{
    // This goes through the virtual-data getIpConnectivity, so records created from virtual data
    // can be found by name and version.
    return viewstudio::findIpConnectivity(getIpConnectivity(), name, version);
}

std::vector<KvHwResourceCategory> mergeHwResourceCategories(std::vector<KvHwResourceCategory> &categories,
                                                            const KvDcDevice &device)
{
    // Only categories not already present (compared with ==) are appended, so the existing order
    // of the vector is kept. The argument is changed in place, and a copy of it is returned.
    for (const viewstudio::KvHwResourceCategoryEntry &entry : device.plainHwResourceCategories().entries) {
        if (std::find(categories.begin(), categories.end(), entry.category) == categories.end())
            categories.push_back(entry.category);
    }
    return categories;
}

std::vector<KvHwResourceCategory> sortedHwResourceCategories(const std::vector<KvHwResourceCategory> &categories)
{
    // Categories are sorted by ascending displayPriority, and ties keep their input order.
    return sortedBy(categories, [](const KvHwResourceCategory &c) { return c.displayPriority; });
}

std::vector<KvHwResourceCategory>
sortedHwResourceCategoriesByEvalPriority(const std::vector<KvHwResourceCategory> &categories)
{
    return sortedBy(categories, [](const KvHwResourceCategory &c) { return c.evalPriority; });
}

KvResultOrError<KvHwResourceCategory> getHwResourceCategory(const KvDcDevice &device, const QString &resourceName)
{
    // The result is always a success, from the plain lookup, which does not include virtual
    // categories.
    return KvResultOrError<KvHwResourceCategory>(KvErrorInfo::success(), device.findHwResourceCategory(resourceName));
}

KvResultOrError<KvHwResourceCategory> getHwResourceCategory(KvDcDeviceWithVirtualData &device,
                                                            const QString &resourceName)
{
    // The virtual-data overload looks up in the table that includes virtual categories, filling
    // that table on the first call.
    return KvResultOrError<KvHwResourceCategory>(KvErrorInfo::success(),
                                                 device.getHwResourceCategories().findCategory(resourceName));
}

} // namespace velden::config_toolkit::devicedb
