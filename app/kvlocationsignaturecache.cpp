/*
 * Produces the location signature of each device in the open design, reusing the cached one when
 * the device's catalog record, its depth-tagged id listing and, for the changed device, the
 * template eligibility of the changed ids all match the last check. Otherwise the signature is
 * rebuilt through the same category grouping and location model the device tabs use, and each
 * location's eligibility is stored for the next comparison. Devices no longer in the design are
 * erased from the cache at the end of each call.
 */
#include "app/kvlocationsignaturecache.h"

#include "toolkit/core/logcategories.h"
#include "toolkit/design/kvbreadthfirstwalk.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/windows/ikvdccatalog.h"

namespace velden::base_configurator {

using config_toolkit::KvDesignFileManager;
using config_toolkit::KvDeviceInfo;
using config_toolkit::KvLocationInfo;

namespace {

// The ids of the listing in walk order, depth first, each with its depth in front.
void addShape(const std::vector<KvLocationInfo> &locations, int depth, std::vector<QString> &shape)
{
    for (const KvLocationInfo &location : locations) {
        // The depth prefix tells a moved id from an unchanged one: a root A with child B gives
        // 0:A, 1:B, while sibling roots A and B give 0:A, 0:B, so the two shapes differ.
        shape.push_back(QString::number(depth) + QLatin1Char(':') + location.id());
        addShape(location.children(), depth + 1, shape);
    }
}

std::vector<QString> shapeOf(const std::vector<KvLocationInfo> &locations)
{
    std::vector<QString> shape;
    shape.reserve(locations.size());
    addShape(locations, 0, shape);
    return shape;
}

} // namespace

KvLocationSignatures KvLocationSignatureCache::signatures(KvDesignFileManager *manager, const QString &changedDevice,
                                                          const std::set<QString> &changedIds)
{
    KvLocationSignatures result;
    std::vector<KvDeviceInfo> devices;
    // A read failure is logged and leaves the device list empty, just as a design without a file
    // name does; the result is then empty and every cached entry is erased below.
    try {
        if (manager && !manager->fileName().isEmpty())
            devices = manager->devices();
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "Reading the design's devices failed:" << e.what();
    }
    config_toolkit::IKvDcCatalog *catalog = manager ? manager->deviceCatalog() : nullptr;
    std::set<QString> present;
    for (const KvDeviceInfo &device : devices) {
        // Without a catalog the record is null, and a null record still matches a cached null one.
        const auto *record = catalog ? catalog->findDevice(device.mpn()) : nullptr;
        std::vector<QString> shape = shapeOf(manager->getAvailableLocations(device.id()));
        auto known = m_devices.find(device.id());
        bool same = known != m_devices.end() && known->second.record == record && known->second.shape == shape;
        // Only changed ids the cached entry already knows are checked; an id missing from eligible
        // cannot force a rebuild.
        if (same && device.id() == changedDevice) {
            for (const QString &id : changedIds) {
                const auto eligible = known->second.eligible.find(id);
                if (eligible != known->second.eligible.end()
                    && manager->hasPersonalityTemplates(device.id(), id) != eligible->second) {
                    same = false;
                    break;
                }
            }
        }
        if (!same) {
            // Made as the device tabs make it: grouped by category, eligible, in a model.
            const KvLocationInfoModel::LocationsByCategory grouped = groupLocationsByCategory(manager, catalog, device);
            const KvLocationInfoModel model(manager, device.id(), grouped);
            Device entry;
            entry.record = record;
            entry.shape = std::move(shape);
            for (auto it = grouped.cbegin(); it != grouped.cend(); ++it) {
                config_toolkit::walkBreadthFirst(it.value(), [&](const KvLocationInfo &location) {
                    entry.eligible[location.id()] = model.location(location.id()).id == location.id();
                    return false;
                });
            }
            entry.signature = model.locationKeys();
            // insert_or_assign replaces a stale entry and leaves known pointing at the fresh one,
            // which the result line below reads.
            known = m_devices.insert_or_assign(device.id(), std::move(entry)).first;
        }
        result[device.id()] = known->second.signature;
        present.insert(device.id());
    }
    // erase returns the following iterator, so the loop advances in both branches without using an
    // invalidated one.
    for (auto it = m_devices.begin(); it != m_devices.end();)
        it = present.count(it->first) ? std::next(it) : m_devices.erase(it);
    return result;
}

} // namespace velden::base_configurator
