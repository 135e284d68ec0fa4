#pragma once

#include "backend/kvdesign.h"
#include "backend/kvfaultplan.h"

#include "rpc/gen/configurator_types.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velden::config_hw::server {

class KvDeviceLibrary;
class KvServerLog;

/// The state every connection of the server shares: the design, its saved
/// copy, the snapshots, the sessions with their message queues and the edit
/// permission. Each operation holds one mutex for its whole run, and every
/// change is made on a copy of the design that replaces it only when the whole
/// change was accepted, so a refused change leaves the design untouched.
class KvServerCore
{
public:
    static constexpr int32_t kApiVersion = 4;
    static constexpr std::size_t kMaxSnapshots = 1000;
    static constexpr std::size_t kMaxQueuedMessages = 1000;

    /// savedOnDisk is false for a new design that has no file yet.
    KvServerCore(KvDesign design, QString designPath, std::shared_ptr<const KvDeviceLibrary> library,
                 bool savedOnDisk, KvServerLog &log);

    // Sessions: one per connection.
    int openSession();
    void closeSession(int session);
    int sessionCount() const;
    bool everConnected() const;
    /// When the last session ended, or when the core was made.
    std::chrono::steady_clock::time_point idleSince() const;

    /// Ends every wait of waitForShutdown.
    void requestShutdown();
    bool shutdownRequested() const;
    /// Blocks until requestShutdown or the time is up.
    void waitForShutdown(std::chrono::milliseconds limit) const;

    using Response = velden::config_hw::rpcapi::Response;

    Response initialize(int session, int32_t apiVersion, const std::string &clientName, int32_t processId);
    std::string logFileName() const;
    velden::config_hw::rpcapi::FilePropertyMessages filePropertyMessages() const;
    std::vector<velden::config_hw::rpcapi::ServerMessage> takeServerMessages(int session);
    Response acquireEditPermission(int session);
    /// Writes the design; atStep is called at each step of the write (fault injection).
    Response saveFile(int session, bool force,
                      const std::function<void(KvFaultPlan::SaveStep)> &atStep = {});
    Response discardEdits(int session);
    std::vector<velden::config_hw::rpcapi::MemoryRegion> memoryRegions(const std::string &device) const;
    Response updateMemoryRegions(int session, const std::string &device,
                                 const std::vector<velden::config_hw::rpcapi::MemoryRegion> &regions);
    velden::config_hw::rpcapi::LocationInfo memoryLocation(const std::string &device) const;
    Response generateCode(const std::string &overridePath);
    std::vector<velden::config_hw::rpcapi::Notice> notices() const;
    Response applyFixits(int session, const std::vector<velden::config_hw::rpcapi::Fixit> &fixits);
    std::string takeSnapshot();
    Response restoreSnapshot(int session, const std::string &snapshot);
    std::vector<velden::config_hw::rpcapi::LocationInfo>
    locations(const std::string &device, const std::vector<velden::config_hw::rpcapi::PersonalityTemplate> &templates) const;
    std::vector<velden::config_hw::rpcapi::PersonalityTemplate>
    templateChoices(const velden::config_hw::rpcapi::LocationInfo &location) const;
    Response resetParameters(int session, const std::vector<velden::config_hw::rpcapi::LocationInfo> &locations);
    velden::config_hw::rpcapi::PersonalityResponse personality(const velden::config_hw::rpcapi::LocationInfo &location,
                                                               bool includeParams) const;
    Response setParameters(int session, const velden::config_hw::rpcapi::LocationInfo &location,
                           const std::map<std::string, std::string> &parameters);
    std::string choiceDisplayName(const velden::config_hw::rpcapi::LocationInfo &location, const std::string &paramId,
                                  const std::string &choiceId) const;
    std::vector<std::string> aliases(const velden::config_hw::rpcapi::LocationInfo &location) const;
    Response setAliases(int session, const velden::config_hw::rpcapi::LocationInfo &location,
                        const std::vector<std::string> &aliases);
    Response setPersonality(int session, const velden::config_hw::rpcapi::PersonalityTemplateData &data);
    velden::config_hw::rpcapi::UpdatePersonalitiesResponse updateAllPersonalities(int session, bool dryRun);
    std::string codePreview(const velden::config_hw::rpcapi::LocationInfo &location) const;
    velden::config_hw::rpcapi::RouteResult routeData(const std::string &device) const;
    Response routeUpdate(int session, const std::string &device, const velden::config_hw::rpcapi::RouteUpdate &update);
    std::vector<velden::config_hw::rpcapi::Param> paramDocs(const velden::config_hw::rpcapi::LocationInfo &location) const;
    std::string defaultName(const velden::config_hw::rpcapi::LocationInfo &location) const;
    std::map<int32_t, std::vector<std::string>> lockReasons(const velden::config_hw::rpcapi::LocationInfo &location) const;
    std::vector<velden::config_hw::rpcapi::DeviceDesc> devices() const;
    /// The diagram of the resource and type with the tables of the design's state; "{}" and
    /// "[]" without tables when the device has no such diagram.
    velden::config_hw::rpcapi::DiagramShapesAndText diagram(const std::string &device, const std::string &resource,
                                                            const std::string &type, bool requiresRoutingData) const;
    std::set<std::string> enabledLocations(const std::string &device, const std::string &behavior) const;
    Response setMpnsToVerify(const std::vector<std::string> &mpns);
    std::vector<std::string> libraryPaths() const;

private:
    /// Which file the design path names: what a save compares to see whether
    /// another program replaced or changed the design since this server wrote or
    /// read it.
    struct DiskIdentity
    {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedNs = 0;
        bool operator==(const DiskIdentity &other) const;
    };
    static DiskIdentity diskIdentity(const QString &path);

    struct Session
    {
        std::string clientName;
        int32_t processId = 0;
        std::deque<velden::config_hw::rpcapi::ServerMessage> queue;
        /// The queue was replaced by a full refresh; later messages add nothing until it is read.
        bool overflowed = false;
    };

    template <typename Edit>
    Response edit(int session, const std::string &what, Edit &&change);
    /// Empty when the session may change the design (and now holds the permission), else why not.
    std::string claimEditing(int session);
    void commit(int session, KvDesign design, const KvChangeSet &changes);
    void replaceDesign(int session, KvDesign design);
    void queue(int session, const velden::config_hw::rpcapi::ServerMessage &message);
    void queueToAll(const velden::config_hw::rpcapi::ServerMessage &message);
    void queueToOthers(int session, const velden::config_hw::rpcapi::ServerMessage &message);
    bool isDirty() const;
    std::vector<KvDesignNotice> designNotices() const;

    mutable std::mutex m_mutex;
    KvServerLog &m_log;
    const QString m_designPath;
    const std::shared_ptr<const KvDeviceLibrary> m_library;
    KvDesign m_design;
    KvDesign m_saved;
    /// The file text of the saved copy; empty while the design has never been written.
    QByteArray m_savedBytes;
    /// The design file as this server loaded or last saved it.
    DiskIdentity m_onDisk;
    std::vector<std::string> m_mpnsToVerify;

    std::map<int, Session> m_sessions;
    int m_nextSession = 1;
    int m_editor = 0;
    bool m_everConnected = false;
    std::chrono::steady_clock::time_point m_idleSince;

    std::deque<std::pair<std::string, KvDesign>> m_snapshots;
    uint64_t m_nextSnapshot = 1;

    mutable std::condition_variable m_shutdownCondition;
    bool m_shutdown = false;
};

} // namespace velden::config_hw::server
