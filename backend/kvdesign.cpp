/*
 * Holds a design as a list of devices, each with its model, memory regions, locked routes and
 * enabled blocks keyed by location id. Every edit validates its input first and returns an error
 * text, which is empty on success. Successful edits record the touched (device, location) pairs,
 * with each parent location, in a KvChangeSet so callers can refresh only those places; setDevices
 * instead asks for a complete refresh. Devices are found through m_deviceIndex, a map from id to
 * list position that addDevice and setDevices keep in step, with a linear search as fallback.
 * notices and enabledLocations only read the design.
 */
#include "backend/kvdesign.h"

#include "backend/kvdevicelibrary.h"
#include "backend/kvtextcheck.h"

#include "toolkit/core/kvversion.h"

#include <algorithm>

namespace velden::config_hw::server {

using velden::config_toolkit::KvResultOrError;
using velden::config_toolkit::KvVersion;
using velden::config_toolkit::makeErrorInfo;

namespace {

// Numbers of the back end's MigrationStatus.
constexpr int32_t kMigrationPreview = 0;
// These are the status numbers stored in each KvMigration: preview for a dry run that found a
// newer template, no change, and complete after an update.
constexpr int32_t kMigrationNoChange = 2;
constexpr int32_t kMigrationComplete = 5;

std::string inQuotes(const std::string &text)
{
    return "'" + text + "'";
}

// count 0: not known yet.
std::string tooManyDevices(std::size_t count)
{
    const std::string limit = "a design holds at most " + std::to_string(KvDesign::kMaxDevices) + " devices";
    // A zero count leaves out the actual number; for example, a count of 10 gives "a design holds
    // at most N devices, not 10", and 0 gives only the first part.
    return count ? limit + ", not " + std::to_string(count) : limit;
}

std::optional<KvVersion> templateVersion(const std::string &templateId)
{
    // The version is the text after the last dash; an id with no dash, or whose suffix
    // parseVersion rejects, has no version, and updatePersonalities then never updates it.
    const auto dash = templateId.rfind('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const auto version = velden::config_toolkit::parseVersion(QString::fromStdString(templateId.substr(dash + 1)));
    if (!version)
        return std::nullopt;
    return version.value();
}

KvDevice newDevice(std::string id, const KvDeviceModel::Ptr &model)
{
    KvDevice device;
    device.id = std::move(id);
    device.mpn = model->mpn();
    device.model = model;
    // A new device starts with the model's default regions and no enabled blocks.
    device.regions = model->defaultRegions();
    return device;
}

// Values for a new template: kept where the old block had a valid value, else defaults.
std::map<std::string, std::string> valuesFor(const KvTemplateDef &def, const KvBlock *old)
{
    // Each parameter starts at its default and takes the old block's value only when the new
    // definition accepts it; old values for parameters the template lacks are dropped.
    std::map<std::string, std::string> values;
    for (const KvParamDef &p : def.params) {
        values[p.id] = p.defaultValue;
        if (old) {
            const auto it = old->values.find(p.id);
            if (it != old->values.end() && p.checkValue(it->second).empty())
                values[p.id] = it->second;
        }
    }
    return values;
}

} // namespace

const KvBlock *KvDevice::block(const std::string &locationId) const
{
    const auto it = blocks.find(locationId);
    return it == blocks.end() ? nullptr : &it->second;
}

void KvChangeSet::addLocation(const KvDevice &device, const std::string &locationId)
{
    // Parents come before children in a model, so this walk ends.
    std::string id = locationId;
    // Walks from the location up through its parents and records each one once, in that order. For
    // example, a pin under a port under a root records pin, port and root, and a later call for a
    // sibling pin adds only that pin. An id the model does not know is recorded and ends the walk.
    while (!id.empty()) {
        auto key = std::make_pair(device.id, id);
        if (locationSet.insert(key).second)
            locations.push_back(std::move(key));
        const KvLocationDef *def = device.model->findLocation(id);
        id = def ? def->parent : std::string();
    }
}

KvResultOrError<KvDesign> KvDesign::create(const std::vector<std::string> &mpns, const KvDeviceLibrary &library)
{
    if (mpns.empty())
        return makeErrorInfo(QStringLiteral("A new design needs at least one part number."));
    if (mpns.size() > kMaxDevices)
        return makeErrorInfo(QString::fromStdString(tooManyDevices(mpns.size())));
    KvDesign design;
    // Devices are named dev0, dev1, and so on in part-number order; the first part number the
    // library cannot resolve fails the whole creation with its error.
    for (std::size_t i = 0; i < mpns.size(); ++i) {
        const auto model = library.modelFor(mpns[i]);
        if (!model)
            return model.error();
        design.addDevice(newDevice("dev" + std::to_string(i), model.value()));
    }
    return design;
}

KvDevice *KvDesign::findDevice(const std::string &id)
{
    // A list changed past addDevice and setDevices is searched instead.
    if (m_deviceIndex.size() == devices.size()) {
        const auto it = m_deviceIndex.find(id);
        if (it == m_deviceIndex.end())
            return nullptr;
        if (it->second < devices.size() && devices[it->second].id == id)
            return &devices[it->second];
    }
    for (KvDevice &d : devices) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

std::string KvDesign::addDevice(KvDevice device)
{
    // The device limit is checked before uniqueness, so a full design reports the count error even
    // for a duplicate id.
    if (devices.size() >= kMaxDevices)
        return tooManyDevices(0);
    if (device.id.empty() || findDevice(device.id))
        return "device ids must be unique and not empty";
    // Reindexing before the insert keeps the new entry's position consistent with a list that was
    // changed outside addDevice and setDevices.
    if (m_deviceIndex.size() != devices.size())
        indexDevices();
    m_deviceIndex.emplace(device.id, devices.size());
    devices.push_back(std::move(device));
    return {};
}

void KvDesign::indexDevices()
{
    m_deviceIndex.clear();
    for (std::size_t i = 0; i < devices.size(); ++i)
        m_deviceIndex.emplace(devices[i].id, i);
}

const KvDevice *KvDesign::findDevice(const std::string &id) const
{
    // The const overload reuses the non-const search, which only reads the design.
    return const_cast<KvDesign *>(this)->findDevice(id);
}

std::string KvDesign::instanceIdFor(const KvDevice &device, const KvLocationDef &location, const std::string &except)
{
    // The name is the location's default name when it is a C identifier, else "block", made unique
    // within the device by a numeric suffix; for example, with "uart" and "uart_1" taken it gives
    // "uart_2". The block stored under except is ignored, so it can keep its own name.
    const std::string base = isIdentifier(location.defaultName()) ? location.defaultName() : std::string("block");
    for (int n = 0;; ++n) {
        const std::string candidate = n == 0 ? base : base + "_" + std::to_string(n);
        const bool taken = std::any_of(device.blocks.begin(), device.blocks.end(), [&](const auto &entry) {
            return entry.first != except && entry.second.instanceId == candidate;
        });
        if (!taken)
            return candidate;
    }
}

std::string KvDesign::enableBlock(const std::string &deviceId, const std::string &locationId,
                                  const std::string &templateId, KvChangeSet &changes)
{
    const KvDevice *device = findDevice(deviceId);
    if (!device)
        return "unknown device " + inQuotes(deviceId);
    const KvLocationDef *location = device->model->findLocation(locationId);
    if (!location)
        return "unknown location " + inQuotes(locationId);
    if (location->templates.empty())
        return inQuotes(location->displayName) + " cannot be enabled";
    // An empty template id picks the location's first template; re-enabling with the current
    // template returns success and records no change.
    const std::string chosen = templateId.empty() ? location->templates.front() : templateId;
    const KvBlock *current = device->block(locationId);
    if (current && current->templateId == chosen)
        return {};
    // Passing no values and no instance name makes setPersonality carry over the old block's
    // aliases, its accepted values and its name.
    return setPersonality(deviceId, locationId, chosen, nullptr, nullptr, changes);
}

std::string KvDesign::disableBlock(const std::string &deviceId, const std::string &locationId, KvChangeSet &changes)
{
    KvDevice *device = findDevice(deviceId);
    if (!device)
        return "unknown device " + inQuotes(deviceId);
    if (!device->model->findLocation(locationId))
        return "unknown location " + inQuotes(locationId);
    // Only a block that existed is recorded as changed, so disabling an already disabled location
    // succeeds silently.
    if (device->blocks.erase(locationId) > 0)
        changes.addLocation(*device, locationId);
    return {};
}

std::string KvDesign::setParameter(const std::string &deviceId, const std::string &locationId,
                                   const std::string &paramId, const std::string &value, KvChangeSet &changes)
{
    KvDevice *device = findDevice(deviceId);
    if (!device)
        return "unknown device " + inQuotes(deviceId);
    const auto it = device->blocks.find(locationId);
    if (it == device->blocks.end())
        return inQuotes(locationId) + " is not enabled";
    const KvTemplateDef *def = device->model->findTemplate(it->second.templateId);
    const KvParamDef *param = def ? def->findParam(paramId) : nullptr;
    if (!param)
        return inQuotes(locationId) + " has no parameter " + inQuotes(paramId);
    // The checks run in order (enabled, known parameter, editable, valid value), and the first
    // failure returns before anything is stored.
    if (!param->editable)
        return "parameter " + inQuotes(param->displayName) + " is read-only";
    if (const std::string bad = param->checkValue(value); !bad.empty())
        return "parameter " + inQuotes(param->displayName) + ": " + bad;
    it->second.values[paramId] = value;
    changes.addLocation(*device, locationId);
    return {};
}

std::string KvDesign::setAliases(const std::string &deviceId, const std::string &locationId,
                                 const std::vector<std::string> &aliases, KvChangeSet &changes)
{
    KvDevice *device = findDevice(deviceId);
    if (!device)
        return "unknown device " + inQuotes(deviceId);
    const auto it = device->blocks.find(locationId);
    if (it == device->blocks.end())
        return inQuotes(locationId) + " is not enabled";
    for (std::size_t i = 0; i < aliases.size(); ++i) {
        if (!isIdentifier(aliases[i]))
            return "the alias " + inQuotes(aliases[i]) + " is not a C identifier";
        // Each alias is compared only with the ones before it, so the later copy is the one
        // reported; for example, [a, b, a] fails at the third entry. An empty list passes and
        // clears the aliases.
        if (std::find(aliases.begin(), aliases.begin() + long(i), aliases[i]) != aliases.begin() + long(i))
            return "the alias " + inQuotes(aliases[i]) + " is given twice";
    }
    it->second.aliases = aliases;
    changes.addLocation(*device, locationId);
    return {};
}

std::string KvDesign::setPersonality(const std::string &deviceId, const std::string &locationId,
                                     const std::string &templateId, const std::map<std::string, std::string> *values,
                                     const std::string *instanceId, KvChangeSet &changes)
{
    KvDevice *device = findDevice(deviceId);
    if (!device)
        return "unknown device " + inQuotes(deviceId);
    const KvLocationDef *location = device->model->findLocation(locationId);
    if (!location)
        return "unknown location " + inQuotes(locationId);
    if (!location->offers(templateId))
        return inQuotes(location->displayName) + " does not offer the personality " + inQuotes(templateId);
    const KvTemplateDef *def = device->model->findTemplate(templateId);

    const KvBlock *old = device->block(locationId);
    KvBlock block;
    block.templateId = templateId;
    block.aliases = old ? old->aliases : std::vector<std::string>();
    block.values = valuesFor(*def, nullptr);
    // Explicit values are applied over the defaults, so any parameter not given takes its default
    // rather than the old block's value; without explicit values, the old block's accepted values
    // are kept.
    if (values) {
        // The first unknown or invalid value returns before the device is touched, leaving the old
        // block in place.
        for (const auto &[id, value] : *values) {
            const KvParamDef *param = def->findParam(id);
            if (!param)
                return inQuotes(templateId) + " has no parameter " + inQuotes(id);
            if (const std::string bad = param->checkValue(value); !bad.empty())
                return "parameter " + inQuotes(param->displayName) + ": " + bad;
            block.values[id] = value;
        }
    } else if (old) {
        block.values = valuesFor(*def, old);
    }
    if (instanceId) {
        if (!isIdentifier(*instanceId))
            return "the instance name " + inQuotes(*instanceId) + " is not a C identifier";
        block.instanceId = *instanceId;
    } else {
        // An existing block keeps its instance name, and a newly enabled location gets a fresh
        // name that is unique within the device.
        block.instanceId = old ? old->instanceId : instanceIdFor(*device, *location, locationId);
    }
    // The block is replaced whole, so changing personality drops any value the new template does
    // not define.
    device->blocks[locationId] = std::move(block);
    changes.addLocation(*device, locationId);
    return {};
}

std::string KvDesign::resetParameters(const std::string &deviceId, const std::string &locationId,
                                      KvChangeSet &changes)
{
    KvDevice *device = findDevice(deviceId);
    if (!device)
        return "unknown device " + inQuotes(deviceId);
    const auto it = device->blocks.find(locationId);
    if (it == device->blocks.end())
        return inQuotes(locationId) + " is not enabled";
    // Values go back to the template's defaults, while the aliases and instance name are kept.
    it->second.values = valuesFor(*device->model->findTemplate(it->second.templateId), nullptr);
    changes.addLocation(*device, locationId);
    return {};
}

std::string KvDesign::setDevices(const std::vector<std::string> &mpns, const KvDeviceLibrary &library,
                                 KvChangeSet &changes)
{
    if (mpns.empty())
        return "a design needs at least one device";
    if (mpns.size() > kMaxDevices)
        return tooManyDevices(mpns.size());
    // The old devices are moved out. Each new part number takes the first unused old device with
    // the same MPN, with its blocks and regions, renamed to its new position id. deviceMapping
    // records each old id to its new id, and only part numbers without such a device get a fresh
    // model from the library. For example, old [A as dev0, B as dev1] and new [B, C] keep B as
    // dev0 (mapping dev1 to dev0) and add a new C as dev1.
    std::vector<KvDevice> old = std::move(devices);
    std::vector<bool> used(old.size(), false);
    devices.clear();
    for (std::size_t i = 0; i < mpns.size(); ++i) {
        const std::string id = "dev" + std::to_string(i);
        std::size_t keep = 0;
        while (keep < old.size() && (used[keep] || old[keep].mpn != mpns[i]))
            ++keep;
        if (keep < old.size()) {
            used[keep] = true;
            changes.deviceMapping[old[keep].id] = id;
            KvDevice device = old[keep];
            device.id = id;
            devices.push_back(std::move(device));
            continue;
        }
        const auto model = library.modelFor(mpns[i]);
        if (!model) {
            // A library failure returns with only the devices placed so far in the list, and the
            // index is rebuilt to match them.
            indexDevices();
            return model.error().message().toStdString();
        }
        devices.push_back(newDevice(id, model.value()));
    }
    indexDevices();
    // Renumbering can change every device id, so callers are told to refresh everything instead of
    // being given single locations.
    changes.completeRefresh = true;
    changes.devicesChanged = true;
    return {};
}

std::string KvDesign::setRegions(const std::string &deviceId, const std::vector<KvRegion> &regions,
                                 KvChangeSet &changes)
{
    KvDevice *device = findDevice(deviceId);
    if (!device)
        return "unknown device " + inQuotes(deviceId);
    // Regions need the model's memory location; after checkRegions accepts them, the stored
    // regions are passed with that location to assignRegionLocations, and only that location is
    // recorded as changed.
    if (device->model->memoryLocation().empty())
        return "device " + inQuotes(deviceId) + " has no memory";
    if (const std::string bad = device->model->checkRegions(regions); !bad.empty())
        return bad;
    device->regions = regions;
    assignRegionLocations(device->model->memoryLocation(), device->regions);
    changes.addLocation(*device, device->model->memoryLocation());
    return {};
}

std::string KvDesign::mergeRegions(const std::string &deviceId, const std::vector<KvRegion> &changed,
                                   KvChangeSet &changes)
{
    const KvDevice *device = findDevice(deviceId);
    if (!device)
        return "unknown device " + inQuotes(deviceId);
    std::vector<KvRegion> merged = device->regions;
    for (const KvRegion &r : changed) {
        // Regions are matched by locationId; a region without one never matches, so it is appended
        // as new, or fails as "no region" when its memoryId is empty.
        const auto present = r.locationId ? std::find_if(merged.begin(), merged.end(),
                                                         [&](const KvRegion &p) { return p.locationId == r.locationId; })
                                          : merged.end();
        // An empty memoryId asks for the region at that location to be removed.
        if (r.memoryId.empty()) {
            if (present == merged.end())
                return "there is no region at the location " + inQuotes(r.locationId.value_or(std::string()));
            merged.erase(present);
        } else if (present != merged.end()) {
            // The region screens send regions without their cores: a region keeps its own,
            // a new one is seen by every core of the device.
            const std::vector<std::string> cores = present->cores;
            *present = r;
            if (present->cores.empty())
                present->cores = cores;
        } else {
            merged.push_back(r);
            if (merged.back().cores.empty())
                merged.back().cores = device->model->cores();
        }
    }
    // setRegions validates and stores the merged list, so a merge that fails the model's checks
    // leaves the design unchanged.
    return setRegions(deviceId, merged, changes);
}

std::string KvDesign::setRouteLocked(const std::string &deviceId, const std::string &routeId,
                                     const KvRouteResources &locked, KvChangeSet &changes)
{
    KvDevice *device = findDevice(deviceId);
    if (!device)
        return "unknown device " + inQuotes(deviceId);
    const KvRouteDef *route = device->model->findRoute(routeId);
    if (!route)
        return "unknown route " + inQuotes(routeId);
    // Returns the first wanted name that the route does not offer, or an empty string when every
    // name is offered.
    auto checkAll = [](const std::vector<std::string> &wanted, const std::vector<std::string> &offered) {
        for (const std::string &w : wanted) {
            if (std::find(offered.begin(), offered.end(), w) == offered.end())
                return w;
        }
        return std::string();
    };
    if (const std::string bad = checkAll(locked.switches, route->resources.switches); !bad.empty())
        return "route " + inQuotes(routeId) + " has no switch " + inQuotes(bad);
    if (const std::string bad = checkAll(locked.wires, route->resources.wires); !bad.empty())
        return "route " + inQuotes(routeId) + " has no wire " + inQuotes(bad);
    // Locking nothing removes the route's entry, so an empty lock is never stored.
    if (locked.switches.empty() && locked.wires.empty())
        device->lockedRoutes.erase(routeId);
    else
        device->lockedRoutes[routeId] = locked;
    // The change is recorded at the route's own location, not at a device-wide place.
    changes.addLocation(*device, route->location);
    return {};
}

std::vector<KvMigration> KvDesign::updatePersonalities(bool dryRun, KvChangeSet &changes)
{
    std::vector<KvMigration> results;
    for (KvDevice &device : devices) {
        // Each enabled block is compared with the templates its location offers. A candidate
        // counts only if its name() equals the current template's and its parsed version is higher
        // than the best found so far. For example, current "uart-1.0" with offers "uart-1.1" and
        // "uart-2.0" picks "uart-2.0".
        for (const KvLocationDef &location : device.model->locations()) {
            const auto it = device.blocks.find(location.id);
            if (it == device.blocks.end())
                continue;
            KvBlock &block = it->second;
            const KvTemplateDef *current = device.model->findTemplate(block.templateId);
            const std::optional<KvVersion> currentVersion = templateVersion(block.templateId);
            const KvTemplateDef *newest = nullptr;
            std::optional<KvVersion> newestVersion = currentVersion;
            for (const std::string &offered : location.templates) {
                const KvTemplateDef *candidate = device.model->findTemplate(offered);
                const std::optional<KvVersion> version = templateVersion(offered);
                if (candidate->name() == current->name() && version && newestVersion && *version > *newestVersion) {
                    newest = candidate;
                    newestVersion = version;
                }
            }
            KvMigration item;
            item.displayName = location.displayName + " (" + device.id + ")";
            // One result is produced for every enabled block, whether or not it changes.
            if (!newest) {
                item.status = kMigrationNoChange;
                item.message = block.templateId + " is up to date";
            } else if (dryRun) {
                item.status = kMigrationPreview;
                item.message = block.templateId + " can be updated to " + newest->id;
            } else {
                item.status = kMigrationComplete;
                item.message = block.templateId + " updated to " + newest->id;
                // The values are computed from the old block before the template id changes: old
                // values the newer template accepts are kept, the rest take defaults, and the
                // aliases and name stay.
                block.values = valuesFor(*newest, &block);
                block.templateId = newest->id;
                changes.addLocation(device, location.id);
            }
            results.push_back(std::move(item));
        }
    }
    return results;
}

// Validates a block against the device's model without changing anything, and stops at the first
// failure.
std::string KvDesign::checkBlock(const KvDevice &device, const std::string &locationId, const KvBlock &block)
{
    const KvLocationDef *location = device.model->findLocation(locationId);
    if (!location)
        return "unknown location " + inQuotes(locationId);
    if (!location->offers(block.templateId))
        return inQuotes(locationId) + " does not offer the personality " + inQuotes(block.templateId);
    if (!isIdentifier(block.instanceId))
        return "the instance name " + inQuotes(block.instanceId) + " is not a C identifier";
    const KvTemplateDef *def = device.model->findTemplate(block.templateId);
    for (const auto &[id, value] : block.values) {
        const KvParamDef *param = def->findParam(id);
        if (!param)
            return inQuotes(block.templateId) + " has no parameter " + inQuotes(id);
        if (const std::string bad = param->checkValue(value); !bad.empty())
            return "parameter " + inQuotes(locationId + "/" + id) + ": " + bad;
    }
    // Every stored value was already shown to belong to the template, so a count below the
    // template's means some parameter has no value.
    if (block.values.size() != def->params.size())
        return inQuotes(locationId) + " lacks parameter values";
    for (const std::string &alias : block.aliases) {
        if (!isIdentifier(alias))
            return "the alias " + inQuotes(alias) + " is not a C identifier";
    }
    return {};
}

std::vector<KvDesignNotice> KvDesign::notices(const std::vector<std::string> &mpnsToVerify) const
{
    // Notices are built in three passes: errors for required parameters first, then warnings for
    // unexpected part numbers, then one info notice per device.
    std::vector<KvDesignNotice> result;
    for (const KvDevice &device : devices) {
        for (const KvLocationDef &location : device.model->locations()) {
            const KvBlock *block = device.block(location.id);
            if (!block)
                continue;
            const KvTemplateDef *def = device.model->findTemplate(block->templateId);
            for (const KvParamDef &param : def->params) {
                const auto value = block->values.find(param.id);
                // A required parameter is reported only when it has no entry or an empty value.
                if (!param.required || (value != block->values.end() && !value->second.empty()))
                    continue;
                KvDesignNotice notice;
                notice.severity = kSeverityError;
                notice.deviceId = device.id;
                notice.locationId = location.id;
                notice.paramId = param.id;
                notice.ownerPathDisplay = device.mpn + " (" + device.id + ") / " + location.displayName + " / "
                                          + param.displayName;
                notice.message = "'" + param.displayName + "' of '" + location.displayName
                                 + "' is required but empty.";
                // The offered fix is the suggested value, else the default, else the location's
                // default name; it is attached only when the parameter is editable and accepts
                // that value.
                std::string fix = param.suggestedValue;
                if (fix.empty())
                    fix = param.defaultValue.empty() ? location.defaultName() : param.defaultValue;
                if (param.editable && param.checkValue(fix).empty())
                    notice.fixValue = fix;
                result.push_back(std::move(notice));
            }
        }
    }
    for (const KvDevice &device : devices) {
        // An empty expected list skips this check; otherwise each device whose MPN is not listed
        // gets one warning that names all expected part numbers, separated by commas.
        if (mpnsToVerify.empty()
            || std::find(mpnsToVerify.begin(), mpnsToVerify.end(), device.mpn) != mpnsToVerify.end())
            continue;
        KvDesignNotice notice;
        notice.severity = kSeverityWarning;
        notice.deviceId = device.id;
        notice.ownerPathDisplay = device.mpn + " (" + device.id + ")";
        std::string expected;
        for (const std::string &mpn : mpnsToVerify)
            expected += (expected.empty() ? "" : ", ") + mpn;
        notice.message = "Device '" + device.id + "' is a " + device.mpn
                         + ", which is not among the expected part numbers: " + expected + ".";
        result.push_back(std::move(notice));
    }
    // Every device also gets an info notice counting its enabled blocks against the model's
    // locations.
    for (const KvDevice &device : devices) {
        KvDesignNotice notice;
        notice.severity = kSeverityInfo;
        notice.deviceId = device.id;
        notice.ownerPathDisplay = device.mpn + " (" + device.id + ")";
        notice.message = device.mpn + ": " + std::to_string(device.blocks.size()) + " of "
                         + std::to_string(device.model->locations().size()) + " resources enabled.";
        result.push_back(std::move(notice));
    }
    return result;
}

std::set<std::string> KvDesign::enabledLocations(const std::string &deviceId, const std::string &behavior) const
{
    std::set<std::string> ids;
    const KvDevice *device = findDevice(deviceId);
    if (!device)
        return ids;
    for (const auto &[locationId, block] : device->blocks) {
        const KvTemplateDef *def = device->model->findTemplate(block.templateId);
        // An empty behavior returns every enabled location of the device; an unknown device gives
        // an empty set.
        if (behavior.empty()
            || std::find(def->behaviors.begin(), def->behaviors.end(), behavior) != def->behaviors.end())
            ids.insert(locationId);
    }
    return ids;
}

} // namespace velden::config_hw::server
