#pragma once

#include "backend/kvdevicemodel.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velden::config_hw::server {

class KvDeviceLibrary;

/// The personality enabled at one location.
struct KvBlock
{
    std::string templateId;
    std::string instanceId;
    /// A value for every parameter of the template.
    std::map<std::string, std::string> values;
    std::vector<std::string> aliases;
};

/// One device of the design and everything configured on it.
struct KvDevice
{
    std::string id;
    std::string mpn;
    KvDeviceModel::Ptr model;
    /// Enabled locations by location id.
    std::map<std::string, KvBlock> blocks;
    std::vector<KvRegion> regions;
    /// Locked resources by route id; a route without an entry locks nothing.
    std::map<std::string, KvRouteResources> lockedRoutes;

    const KvBlock *block(const std::string &locationId) const;
};

/// What an edit changed, for the server messages of every session.
struct KvChangeSet
{
    /// (device id, location id) of each changed location and of its parents, without repeats.
    std::vector<std::pair<std::string, std::string>> locations;
    /// The entries of locations, for finding repeats.
    std::set<std::pair<std::string, std::string>> locationSet;
    bool completeRefresh = false;
    bool devicesChanged = false;
    /// Old device id to new device id, for devices kept across a device change.
    std::map<std::string, std::string> deviceMapping;

    void addLocation(const KvDevice &device, const std::string &locationId);
};

/// One outcome of updating all personalities; status is the back end's MigrationStatus.
struct KvMigration
{
    std::string displayName;
    std::string message;
    int32_t status = 0;
};

/// A notice of the design; severity is the back end's NoticeSeverity.
struct KvDesignNotice
{
    int32_t severity = 0;
    std::string deviceId;
    std::string locationId;
    std::string paramId;
    std::string ownerPathDisplay;
    std::string message;
    /// The value a fix-it sets, for an empty required parameter.
    std::optional<std::string> fixValue;
};

/// The configuration the server holds: a plain value, so a copy is a snapshot.
///
/// Every edit answers an empty text on success or why it was refused. A refused
/// edit may leave the design half-changed, so the server always edits a copy and
/// keeps it only when the whole change succeeded.
class KvDesign
{
public:
    static constexpr int kCurrentFormat = 1;
    static constexpr int32_t kSeverityError = 0;
    static constexpr int32_t kSeverityWarning = 1;
    static constexpr int32_t kSeverityInfo = 2;
    /// Most devices a design may hold.
    static constexpr std::size_t kMaxDevices = 1000;

    /// A new design with one device per part number ("dev0", "dev1", ...).
    static velden::config_toolkit::KvResultOrError<KvDesign> create(const std::vector<std::string> &mpns,
                                                                     const KvDeviceLibrary &library);

    int format = kCurrentFormat;
    /// The root attribute naming the design's libraries, relative to its folder, ";"-separated.
    std::string libraryHint;
    /// Read freely; add or replace devices only through addDevice and setDevices,
    /// which keep the index of their ids.
    std::vector<KvDevice> devices;

    KvDevice *findDevice(const std::string &id);
    const KvDevice *findDevice(const std::string &id) const;
    /// Appends the device; empty on success, otherwise why not (an empty or
    /// repeated id, or more than kMaxDevices devices).
    std::string addDevice(KvDevice device);

    std::string enableBlock(const std::string &deviceId, const std::string &locationId, const std::string &templateId,
                            KvChangeSet &changes);
    std::string disableBlock(const std::string &deviceId, const std::string &locationId, KvChangeSet &changes);
    std::string setParameter(const std::string &deviceId, const std::string &locationId, const std::string &paramId,
                             const std::string &value, KvChangeSet &changes);
    std::string setAliases(const std::string &deviceId, const std::string &locationId,
                           const std::vector<std::string> &aliases, KvChangeSet &changes);
    /// Sets the template (enabling the location); without values the defaults, without
    /// an instance id the current one or a new one.
    std::string setPersonality(const std::string &deviceId, const std::string &locationId,
                               const std::string &templateId, const std::map<std::string, std::string> *values,
                               const std::string *instanceId, KvChangeSet &changes);
    std::string resetParameters(const std::string &deviceId, const std::string &locationId, KvChangeSet &changes);
    /// Replaces the device list; devices whose part number stays keep their configuration.
    std::string setDevices(const std::vector<std::string> &mpns, const KvDeviceLibrary &library,
                           KvChangeSet &changes);
    /// Replaces the device's regions; a region without a location id gets a free one.
    std::string setRegions(const std::string &deviceId, const std::vector<KvRegion> &regions, KvChangeSet &changes);
    /// Merges changed regions by location id: a region at the location of a present one
    /// replaces it, any other is added, and an entry without a memory id removes the region
    /// at its location. All or nothing.
    std::string mergeRegions(const std::string &deviceId, const std::vector<KvRegion> &changed,
                             KvChangeSet &changes);
    std::string setRouteLocked(const std::string &deviceId, const std::string &routeId,
                               const KvRouteResources &locked, KvChangeSet &changes);
    /// Moves every personality to the newest template of its name that its location offers.
    std::vector<KvMigration> updatePersonalities(bool dryRun, KvChangeSet &changes);

    /// Empty when the block is a valid configuration of the location, otherwise why not.
    static std::string checkBlock(const KvDevice &device, const std::string &locationId, const KvBlock &block);

    std::vector<KvDesignNotice> notices(const std::vector<std::string> &mpnsToVerify) const;
    /// Enabled locations whose template has the behaviour; every enabled one for "".
    std::set<std::string> enabledLocations(const std::string &deviceId, const std::string &behavior) const;

private:
    void indexDevices();

    static std::string instanceIdFor(const KvDevice &device, const KvLocationDef &location,
                                     const std::string &except);

    /// Position of each device in devices by id.
    std::unordered_map<std::string, std::size_t> m_deviceIndex;
};

} // namespace velden::config_hw::server
