/*
 * Declares the handler for one connection, overriding the methods of the generated Thrift
 * interface. It holds references to the shared core, the fault plan and the log, which must all
 * outlive it, and the session id that the core hands out in the constructor. The private helpers
 * fault, faultResponse and notImplemented put the fault plan into effect before, or instead of,
 * the core's answer.
 */
#pragma once

#include "backend/kvfaultplan.h"

#include "rpc/gen/ConfiguratorServerThrift.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace velden::config_hw::server {

// Forward declarations are enough because the class holds these only by reference.
class KvServerCore;
class KvServerLog;

/// The handler of one connection: answers every call from the shared core,
/// after applying the injected fault of the method, if any. The 15 methods the
/// configurator never calls answer with a "not implemented" application error.
class KvServerSession : public velden::config_hw::rpcapi::ConfiguratorServerThriftIf
{
public:
    // Claims a session id from core; core, faults and log are not owned and must outlive the
    // session.
    KvServerSession(KvServerCore &core, const KvFaultPlan &faults, KvServerLog &log);
    // Returns the session id to the core.
    ~KvServerSession() override;

    // The id the core issued in the constructor; it does not change for the session's lifetime.
    int id() const { return m_id; }

    void initialize(rpcapi::Response &_return, int32_t apiVersion, const std::string &clientDisplayName,
                    int32_t processId) override;
    void logFileName(std::string &_return) override;
    void filename(std::string &_return) override;
    bool isFileModified() override;
    void getFilePropertyMessages(rpcapi::FilePropertyMessages &_return) override;
    void getServerMessages(std::vector<rpcapi::ServerMessage> &_return) override;
    void acquireEditPermission(rpcapi::Response &_return) override;
    // Besides error and warning faults, a planned save step makes the process kill itself when the
    // core reaches that step.
    void saveFile(rpcapi::Response &_return, bool force) override;
    void discardEdits(rpcapi::Response &_return) override;
    // One-way call: a refusal from the core is only logged.
    void discardEditsAsync() override;
    void getMemoryRegions(std::vector<rpcapi::MemoryRegion> &_return, const std::string &device) override;
    void setMemoryRegions(rpcapi::Response &_return, const std::string &device,
                          const std::vector<rpcapi::MemoryRegion> &regions) override;
    void setMemoryRegions2(rpcapi::Response &_return, const std::string &device,
                           const std::vector<rpcapi::MemoryRegion> &regions) override;
    void updateMemoryRegions(rpcapi::Response &_return, const std::string &device,
                             const std::vector<rpcapi::MemoryRegion> &regions) override;
    void getMemoryLocation(rpcapi::LocationInfo &_return, const std::string &device) override;
    void generateCode(rpcapi::Response &_return, const std::string &overridePath) override;
    void getNotices(std::vector<rpcapi::Notice> &_return) override;
    void applyFixit(rpcapi::Response &_return, const rpcapi::Fixit &fixit) override;
    void applyFixits(rpcapi::Response &_return, const std::vector<rpcapi::Fixit> &fixits) override;
    void takeSnapshot(std::string &_return) override;
    void restoreSnapshot(rpcapi::Response &_return, const std::string &snapshot) override;
    // excludeReadOnlyContentLocations is accepted but does not reach the core.
    void getLocations(std::vector<rpcapi::LocationInfo> &_return, const std::string &device,
                      bool excludeReadOnlyContentLocations,
                      const std::vector<rpcapi::PersonalityTemplate> &templates) override;
    void getPersonalityTemplateChoices(std::vector<rpcapi::PersonalityTemplate> &_return,
                                       const rpcapi::LocationInfo &location) override;
    void calculatePlacements(rpcapi::ChangeDataResponse &_return,
                             const std::vector<rpcapi::ChangeData> &templatesToPlace, int32_t timeoutSecs,
                             rpcapi::PlacementHandling::type handleExistingPlacements,
                             const std::string &deviceId) override;
    void applyChanges(rpcapi::Response &_return, const std::vector<rpcapi::ChangeData> &changes) override;
    void setLocationsEnabled(rpcapi::Response &_return,
                             const std::vector<rpcapi::LocationAndTemplate> &locationsAndTemplates) override;
    void setLocationsDisabled(rpcapi::Response &_return, const std::vector<rpcapi::LocationInfo> &locations) override;
    void performResetParameters(rpcapi::Response &_return,
                                const std::vector<rpcapi::LocationInfo> &locations) override;
    // A MuxArm fault adds a MUX_ARM parameter when includeParams is true and the core set a
    // personality.
    void getInstantiatedPersonality(rpcapi::PersonalityResponse &_return, const rpcapi::LocationInfo &location,
                                    bool includeParams) override;
    void setParameters(rpcapi::Response &_return, const rpcapi::LocationInfo &location,
                       const std::map<std::string, std::string> &parameters) override;
    void getParameterChoiceDisplayName(std::string &_return, const rpcapi::LocationInfo &location,
                                       const std::string &paramId, const std::string &choiceEntryId) override;
    void getAliases(std::vector<std::string> &_return, const rpcapi::LocationInfo &location) override;
    void setAliases(rpcapi::Response &_return, const rpcapi::LocationInfo &location,
                    const std::vector<std::string> &aliases) override;
    void setPersonalityTemplate(rpcapi::Response &_return, const rpcapi::LocationInfo &location,
                                const rpcapi::PersonalityTemplate &personalityTemplate) override;
    void setPersonalityTemplate_v2(rpcapi::Response &_return, const rpcapi::PersonalityTemplateData &data) override;
    void updateAllPersonalities(rpcapi::UpdatePersonalitiesResponse &_return, bool dryRun) override;
    bool isLocationEnabled(const rpcapi::LocationInfo &location) override;
    bool canEnableLocation(const rpcapi::LocationInfo &location) override;
    void getCodePreview(std::string &_return, const rpcapi::LocationInfo &location) override;
    void getRouteData(rpcapi::RouteResult &_return, const std::string &device) override;
    // Logs the device, the update id and the locked switches and wires on one line before any
    // fault is applied.
    void performRouteUpdate(rpcapi::Response &_return, const std::string &device,
                            const rpcapi::RouteUpdate &routeUpdate) override;
    // A MuxArm fault appends a MUX_ARM parameter to the core's list.
    void getParamDocs(std::vector<rpcapi::Param> &_return, const rpcapi::LocationInfo &location) override;
    void getDefaultName(std::string &_return, const rpcapi::LocationInfo &location) override;
    void getLockReasons(std::map<int32_t, std::vector<std::string>> &_return,
                        const rpcapi::LocationInfo &location) override;
    void autoAssignRequiredSignals(rpcapi::Response &_return,
                                   const std::vector<rpcapi::LocationInfo> &locations) override;
    void getDevices(std::vector<rpcapi::DeviceDesc> &_return) override;
    void setDevices(rpcapi::Response &_return, const std::vector<std::string> &newDevices) override;
    // Each call is logged before the fault is applied, so every call that arrives is counted.
    void getDiagramShapesAndText(rpcapi::DiagramShapesAndText &_return, const std::string &deviceId,
                                 const std::string &resourceId, const std::string &diagramType,
                                 bool requiresRoutingData) override;
    // Answers like getEnabledLocationsWithBehavior with an empty behaviour type.
    void getEnabledLocations(std::set<std::string> &_return, const std::string &device) override;
    void getEnabledLocationsWithBehavior(std::set<std::string> &_return, const std::string &deviceId,
                                         const std::string &behaviorType) override;
    void setMpnsToVerify(rpcapi::Response &_return, const std::vector<std::string> &mpns) override;
    void getDeviceLibraryPaths(std::vector<std::string> &_return) override;

private:
    /// Carries out an app, exit or hang fault of the method; answers the fault for the caller's part.
    KvFaultPlan::Kind fault(const char *method);
    /// Fills the response and answers true when an error or warning fault applies.
    bool faultResponse(const char *method, rpcapi::Response &response);
    // Applies the method's fault, then throws UNKNOWN_METHOD; because it never returns, the bool
    // overrides can end without a return.
    [[noreturn]] void notImplemented(const char *method);

    // Shared by every session; not owned.
    KvServerCore &m_core;
    const KvFaultPlan &m_faults;
    KvServerLog &m_log;
    // Holds 0 only until the constructor stores the id from the core.
    int m_id = 0;
};

} // namespace velden::config_hw::server
