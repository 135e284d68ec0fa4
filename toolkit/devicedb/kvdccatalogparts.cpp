// The catalog's part lists: MCU parts, companions and the merged product links.

#include "toolkit/devicedb/kvdccatalog.h"

#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdcmemory.h"
#include "toolkit/devicedb/kvdcmodule.h"
#include "toolkit/devicedb/kvmoduleview.h"
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"

#include <algorithm>

namespace velden::config_toolkit::devicedb {

namespace {

// Sorts in place with naturalCompare. std::sort is not stable, so ids that compare equal may come
// out in either order.
void sortNaturally(QStringList &ids)
{
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return naturalCompare(a, b) < 0; });
}

/// Sorted in natural order, repeats dropped.
QStringList sortedUnique(QStringList ids)
{
    // Sorting comes before removeDuplicates, which keeps the first of each repeat. The list is
    // therefore already ordered when repeats are dropped, and it stays sorted afterwards.
    sortNaturally(ids);
    ids.removeDuplicates();
    return ids;
}

} // namespace

// Each part of the copied map passes three tests in turn: not null, available, then take. So take
// is only ever called on an existing, available part.
template <typename Take>
QStringList KvDcCatalog::sortedAvailableIds(Take take)
{
    // A copy: a look-up inside the loop may register parts.
    const PartMap all = allParts();
    QStringList ids;
    for (const std::shared_ptr<KvDcPart> &part : all) {
        if (part && part->isAvailable() && take(*part))
            ids.append(part->getId());
    }
    sortNaturally(ids);
    return ids;
}

// A part that is neither a device nor a module gives no candidates, so every companion list for it
// is empty. Module components are looked up by component.name. A component with no device, or
// whose device is not an MCU, is skipped.
std::vector<const KvDcDevice *> KvDcCatalog::mcuCandidates(const KvDcPart *part)
{
    std::vector<const KvDcDevice *> candidates;
    if (const auto *device = dynamic_cast<const KvDcDevice *>(part)) {
        candidates.push_back(device);
    } else if (const auto *module = dynamic_cast<const KvDcModule *>(part)) {
        for (const viewmodule::KvModuleComponent &component : module->getComponents()) {
            const KvDcDevice *mcu = findDevice(component.name);
            if (mcu && mcu->getCapabilityKeys().isMcu())
                candidates.push_back(mcu);
        }
    }
    return candidates;
}

// The whole map is scanned once per MCU candidate. For example, if a module has MCUs A and B and
// device D connects to both, the list is ["D","D"] before sortedUnique and ["D"] after it.
QStringList KvDcCatalog::getCompanionDeviceIds(const KvDcPart *part)
{
    const PartMap all = allParts();
    QStringList ids;
    for (const KvDcDevice *mcu : mcuCandidates(part)) {
        for (const std::shared_ptr<KvDcPart> &candidate : all) {
            const auto *device = dynamic_cast<const KvDcDevice *>(candidate.get());
            if (device && device->isAvailable() && device->getCapabilityKeys().canConnectTo(mcu->getCapabilityKeys()))
                ids.append(device->getId());
        }
    }
    return sortedUnique(std::move(ids));
}

// The !components.empty() test stops a module without components from passing all_of vacuously. A
// module passes only if every component's partNumber resolves to a device that can connect to this
// MCU. One component with no device is enough to reject the module.
QStringList KvDcCatalog::getCompanionModuleIds(const KvDcPart *part)
{
    const PartMap all = allParts();
    QStringList ids;
    for (const KvDcDevice *mcu : mcuCandidates(part)) {
        const KvProvidesRequires &mcuKeys = mcu->getCapabilityKeys();
        for (const std::shared_ptr<KvDcPart> &candidate : all) {
            const auto *module = dynamic_cast<const KvDcModule *>(candidate.get());
            if (!module || !module->isAvailable())
                continue;
            const std::vector<viewmodule::KvModuleComponent> components = module->getComponents();
            const bool connects =
                !components.empty()
                && std::all_of(components.begin(), components.end(), [&](const viewmodule::KvModuleComponent &c) {
                       const KvDcDevice *device = findDevice(c.partNumber);
                       return device && device->getCapabilityKeys().canConnectTo(mcuKeys);
                   });
            if (connects)
                ids.append(module->getId());
        }
    }
    return sortedUnique(std::move(ids));
}

// The joined list is sorted as one, so device and module ids interleave by natural order rather
// than devices coming first.
QStringList KvDcCatalog::getCompanionPartIds(const KvDcPart *part)
{
    QStringList ids = getCompanionDeviceIds(part) + getCompanionModuleIds(part);
    sortNaturally(ids);
    return ids;
}

QStringList KvDcCatalog::getMcuDeviceIds()
{
    return sortedAvailableIds([](const KvDcPart &part) {
        const auto *device = dynamic_cast<const KvDcDevice *>(&part);
        return device && device->getCapabilityKeys().isMcu();
    });
}

// A module qualifies when any component's partNumber resolves to an MCU device. A module with no
// components never qualifies.
QStringList KvDcCatalog::getMcuModuleIds()
{
    return sortedAvailableIds([this](const KvDcPart &part) {
        const auto *module = dynamic_cast<const KvDcModule *>(&part);
        if (!module)
            return false;
        const std::vector<viewmodule::KvModuleComponent> components = module->getComponents();
        return std::any_of(components.begin(), components.end(), [this](const viewmodule::KvModuleComponent &c) {
            const KvDcDevice *device = findDevice(c.partNumber);
            return device && device->getCapabilityKeys().isMcu();
        });
    });
}

QStringList KvDcCatalog::getMemoryIds()
{
    // A part counts here when it is a KvDcMemory, checked by dynamic_cast.
    return sortedAvailableIds([](const KvDcPart &part) { return dynamic_cast<const KvDcMemory *>(&part) != nullptr; });
}

QStringList KvDcCatalog::getModuleIds()
{
    return sortedAvailableIds([](const KvDcPart &part) { return dynamic_cast<const KvDcModule *>(&part) != nullptr; });
}

// Every available part is taken, whatever its kind.
QStringList KvDcCatalog::getAvailablePartIds()
{
    return sortedAvailableIds([](const KvDcPart &) { return true; });
}

// Unlike the lists above, this one keeps unavailable parts and applies no sort. The order is QHash
// iteration order, which is unspecified.
QStringList KvDcCatalog::getAllPartIds()
{
    // A copy: a look-up inside the loop may register parts.
    const PartMap all = allParts();
    QStringList ids;
    for (const std::shared_ptr<KvDcPart> &part : all) {
        if (part)
            ids.append(part->getId());
    }
    return ids;
}

const std::set<viewstudio::KvProductLink> &KvDcCatalog::getAllProductLinks()
{
    // The set is built on the first call. Later calls return it as it was built, even if the parts
    // have changed since.
    if (allProductLinks)
        return *allProductLinks;
    allProductLinks.emplace();
    const PartMap all = allParts();
    for (const std::shared_ptr<KvDcPart> &part : all) {
        const auto *device = dynamic_cast<const KvDcDevice *>(part.get());
        if (!device || !device->isAvailable())
            continue;
        const KvResultOrError<const viewstudio::KvProductLinks *> &links = device->getProductLinks();
        // A device whose links failed to load, hold no value, or hold a null pointer is skipped,
        // and the merge goes on with the next device.
        if (links.isError() || !links.hasValue() || !links.value())
            continue;
        // std::set::insert ignores a link equal to one already present, so the link from the
        // device iterated first is the one kept.
        for (const viewstudio::KvProductLink &link : links.value()->links)
            allProductLinks->insert(link);
    }
    return *allProductLinks;
}

} // namespace velden::config_toolkit::devicedb
