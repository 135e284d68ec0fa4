// The cores, features, capability keys and other studio maps of a device.

#include "toolkit/devicedb/kvdcdevice.h"

#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvdcdeviceviews.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/devicedb/kvmoduleview.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <array>
#include <utility>

namespace velden::config_toolkit::devicedb {

using viewstudio::KvStudioView;

namespace {

/// Adds the pairs whose names the target does not hold yet.
template <typename Map>
void addMissing(Map &target, const Map &source)
{
    // emplace leaves existing names alone, so the first source to supply a name keeps its value.
    for (const auto &[name, value] : source)
        target.emplace(name, value);
}

/// The studio views' maps of one kind in chain order, then the module entry's.
template <typename Map>
Map mergeStudioMaps(KvStudioView *head, const std::optional<Map> &(KvStudioView::*stated)(),
                    const viewmodule::KvModuleComponent *moduleEntry, const Map viewmodule::KvModuleComponent::*own)
{
    Map merged;
    // The views are added head first and the module entry last, so any view's statement of a name
    // wins over the module's.
    for (KvStudioView *view = head; view; view = view->getNext()) {
        if (const std::optional<Map> &map = (view->*stated)())
            addMissing(merged, *map);
    }
    // The member pointer selects the module component's map of the same kind.
    if (moduleEntry)
        addMissing(merged, moduleEntry->*own);
    return merged;
}

} // namespace

// Linear lookup with an exact, case-sensitive match; callers upper-case the code first. An unknown
// code gives an empty text.
QString coreTypeForDie(const QString &dieFamily)
{
    struct DieCore
    {
        const char *die;
        const char *coreType;
    };
    static const std::array<DieCore, 8> table = {{
        {"VX7A", "CORTEXM7"},
        {"VX7B", "CORTEXM7"},
        {"VX33", "CORTEXM33"},
        {"VX4A", "CORTEXM4"},
        {"VX4B", "CORTEXM4"},
        {"VX4C", "CORTEXM4"},
        {"VX4D", "CORTEXM4"},
        {"VX4E", "CORTEXM4"},
    }};
    for (const DieCore &entry : table) {
        if (dieFamily == QLatin1String(entry.die))
            return QString::fromLatin1(entry.coreType);
    }
    return QString();
}

const KvResultOrError<std::vector<KvDcCoreDefinition>> &KvDcDevice::getCoreList() const
{
    if (coreList)
        return *coreList;
    // Failures of the lodra cores, or an answer without a value, are passed on as this list's
    // error and cached.
    const KvResultOrError<std::vector<KvLodraCore>> &records = getLodraCores();
    if (records.isError() || !records.hasValue()) {
        coreList.emplace(records.error());
        return *coreList;
    }

    // Counts how often each type appears in the semicolon list, skipping empty parts. For example,
    // "M4;M4" removes two M4 instances. Types are compared as written in the record.
    std::map<QString, int> removed;
    if (const std::optional<QString> value =
            partParameterValue(getParameters().parameters, QStringLiteral("Cores_REMOVED"))) {
        for (const QString &type : value->split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ++removed[type];
    }

    std::vector<KvDcCoreDefinition> list;
    bool anyDefaultIndex = false;
    for (const KvLodraCore &record : records.value()) {
        const auto removal = removed.find(record.type);
        // A removal count at or above the record's count leaves no instances, because the loop
        // below does not run.
        const int count = record.count - (removal == removed.end() ? 0 : removal->second);
        anyDefaultIndex = anyDefaultIndex || record.defaultIndex.has_value();
        for (int i = 0; i < count; ++i) {
            // A lone instance keeps the record's display name; several get "_0", "_1" and so on
            // appended. The define always carries the index. For example, define M4 with count 2
            // gives CORE_NAME_M4_0 and CORE_NAME_M4_1.
            const QString displayName = count < 2 ? record.displayName
                                                  : QStringLiteral("%1_%2").arg(record.displayName).arg(i);
            // An unset defaultIndex never equals i, so it marks nothing. A set index still blocks
            // the die fallback below, even when removals leave it out of range.
            list.emplace_back(record.type.toUpper(), displayName,
                              QStringLiteral("CORE_NAME_%1_%2").arg(record.define).arg(i),
                              record.defaultIndex == i);
        }
    }

    // The die rule applies only when no record states a default index at all.
    if (!anyDefaultIndex) {
        const std::optional<QString> die = partParameterValue(getParameters().parameters, QStringLiteral("DeviceDie"));
        // A missing DeviceDie is looked up as an empty code, which gives an empty wanted type.
        const QString wanted = coreTypeForDie(die ? die->toUpper() : QString());
        const auto match = std::find_if(list.begin(), list.end(),
                                        [&wanted](const KvDcCoreDefinition &entry) { return entry.type == wanted; });
        // Only the first entry of the wanted type in build order is marked, before the list is
        // sorted.
        if (match != list.end()) {
            match->isDefault = true;
        } else {
            QStringList names;
            for (const KvDcCoreDefinition &entry : list)
                names.append(entry.displayName);
            qCDebug(lcDevelopment) << QStringLiteral("No default core set. First one will be selected from: ")
                                          + names.join(QStringLiteral(", "));
            // The fallback marks the first entry in build order; an empty list marks nothing.
            if (!list.empty())
                list.front().isDefault = true;
        }
    }

    // Equal display texts are ordered by define, so every run gives one order.
    std::sort(list.begin(), list.end(), [](const KvDcCoreDefinition &a, const KvDcCoreDefinition &b) {
        // naturalCompare orders the display texts; the define is used only when two texts compare
        // equal.
        const int byName = naturalCompare(a.displayName, b.displayName);
        return byName != 0 ? byName < 0 : a.define < b.define;
    });
    // The list is cached as a success, even when it holds no entries.
    coreList.emplace(KvErrorInfo::success(), std::move(list));
    return *coreList;
}

const KvResultOrError<KvDcCoreDefinition> &KvDcDevice::getDefaultCore() const
{
    if (defaultCore)
        return *defaultCore;
    const KvResultOrError<std::vector<KvDcCoreDefinition>> &list = getCoreList();
    if (list.isError() || !list.hasValue()) {
        defaultCore.emplace(list.error());
        return *defaultCore;
    }
    const std::vector<KvDcCoreDefinition> &entries = list.value();
    // Several records may each mark one default; the first marked entry in sorted order is taken.
    const auto marked = std::find_if(entries.begin(), entries.end(),
                                     [](const KvDcCoreDefinition &entry) { return entry.isDefault; });
    defaultCore.emplace(KvErrorInfo::success(),
                        marked != entries.end() ? *marked : deviceviews::sharedEmptyRecord<KvDcCoreDefinition>());
    return *defaultCore;
}

const KvResultOrError<std::vector<KvDcCore>> &KvDcDevice::getCores() const
{
    if (cores)
        return *cores;
    const KvResultOrError<std::vector<KvDcCoreDefinition>> &list = getCoreList();
    const KvFeatureMap featureMap = getFeatureMap();
    if (list.isError() || !list.hasValue()) {
        cores.emplace(list.error());
        return *cores;
    }

    std::vector<KvDcCore> result;
    for (const KvDcCoreDefinition &entry : list.value()) {
        // A core has a secure twin only when this feature's types contain "mcu".
        const QString cmseKey = entry.nameParts().second + QStringLiteral("_CMSE_PRESENT");
        const auto feature = featureMap.find(cmseKey);
        const bool secure = feature != featureMap.end() && feature->second.contains(QStringLiteral("mcu"));
        if (secure) {
            // The twin is pushed before its plain core. Its name is the define plus "_S", for
            // example CORE_NAME_M33_0_S, and its display name has the translated " (secure)"
            // appended.
            KvDcCore twin = coreEntryFromDefinition(entry);
            twin.name = entry.define + QStringLiteral("_S");
            twin.displayName = entry.displayName + QCoreApplication::translate("KvDcDevice", " (secure)");
            twin.secure = 1;
            result.push_back(std::move(twin));
        }
        result.push_back(coreEntryFromDefinition(entry));
    }
    cores.emplace(KvErrorInfo::success(), std::move(result));
    return *cores;
}

const KvResultOrError<const viewlodra::KvHwFeatures *> &KvDcDevice::getFeatures() const
{
    // A device without a lodra chain gets the missing-support failure, built only when it is
    // needed.
    return deviceviews::firstLodraRecord(lodraView, features, &viewlodra::KvLodraView::getFeatures,
                                         [this] { return missingLodraSupport(); });
}

const KvFeatureMap &KvDcDevice::getDeviceFeatures() const
{
    if (!deviceFeatures) {
        deviceFeatures = mergeStudioMaps<KvFeatureMap>(studioView, &KvStudioView::getDeviceFeatures, moduleEntry,
                                                       &viewmodule::KvModuleComponent::deviceFeatures);
    }
    return *deviceFeatures;
}

KvFeatureMap KvDcDevice::getFeatureMap() const
{
    // The lodra Features add only names the device features lack. A lodra failure is ignored, and
    // the device features alone are returned.
    KvFeatureMap map = getDeviceFeatures();
    const KvResultOrError<const viewlodra::KvHwFeatures *> &lodra = getFeatures();
    if (!lodra.isError() && lodra.hasValue() && lodra.value())
        addMissing(map, lodra.value()->features);
    return map;
}

const KvProvidesRequires &KvDcDevice::getCapabilityKeys() const
{
    if (capabilityKeys)
        return *capabilityKeys;
    // The first view that states capability keys gives the whole set; later views are not merged
    // in.
    for (KvStudioView *view = studioView; view; view = view->getNext()) {
        if (const std::optional<KvProvidesRequires> &stated = view->getProvidesRequires()) {
            capabilityKeys = *stated;
            return *capabilityKeys;
        }
    }
    std::optional<bool> userControllableMcu;
    // The first view that states HasUserControllableMcu decides.
    for (KvStudioView *view = studioView; view && !userControllableMcu; view = view->getNext())
        userControllableMcu = view->getHasUserControllableMcu();
    capabilityKeys.emplace();
    // Unstated adds both types; true adds only the MCU type; false adds only the companion
    // connectivity type.
    if (userControllableMcu.value_or(true))
        capabilityKeys->types.insert(viewstudio::mcuTypeName());
    if (!userControllableMcu.value_or(false))
        capabilityKeys->types.insert(viewstudio::companionConnectivityTypeName());
    return *capabilityKeys;
}

const KvFeatureMap &KvDcDevice::getDeviceComponents() const
{
    if (!deviceComponents) {
        deviceComponents = mergeStudioMaps<KvFeatureMap>(studioView, &KvStudioView::getDeviceComponents, moduleEntry,
                                                         &viewmodule::KvModuleComponent::deviceComponents);
    }
    return *deviceComponents;
}

const KvDeviceDefineMap &KvDcDevice::getDeviceDefines() const
{
    if (!deviceDefines) {
        deviceDefines = mergeStudioMaps<KvDeviceDefineMap>(studioView, &KvStudioView::getDeviceDefines, moduleEntry,
                                                           &viewmodule::KvModuleComponent::deviceDefines);
    }
    return *deviceDefines;
}

const KvFeatureMap &KvDcDevice::getDeviceCapabilities() const
{
    if (!deviceCapabilities) {
        deviceCapabilities = mergeStudioMaps<KvFeatureMap>(studioView, &KvStudioView::getDeviceCapabilities,
                                                           moduleEntry,
                                                           &viewmodule::KvModuleComponent::deviceCapabilities);
    }
    return *deviceCapabilities;
}

const QString &KvDcDevice::getDiagramVisPath(const QString &diagramId) const
{
    // Static, so the reference returned for an unknown id stays valid.
    static const QString empty;
    if (!diagramPaths) {
        // Built once from all studio views, the earlier view winning per diagram id; the module
        // entry is not consulted.
        diagramPaths.emplace();
        for (KvStudioView *view = studioView; view; view = view->getNext()) {
            if (const auto &stated = view->getDiagramFiles())
                addMissing(*diagramPaths, *stated);
        }
    }
    const auto found = diagramPaths->find(diagramId);
    return found == diagramPaths->end() ? empty : found->second.visPath;
}

} // namespace velden::config_toolkit::devicedb
