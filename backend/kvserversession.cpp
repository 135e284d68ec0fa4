/*
 * Serves one connection's configurator calls by forwarding each of them to the shared
 * KvServerCore. The session id is taken from the core at construction and returned at destruction.
 * Before forwarding, each method consults the fault plan through fault or faultResponse. App, exit
 * and hang faults are carried out in fault, error and warning faults replace the answers that hold
 * a Response, and a mux-arm fault appends an extra parameter to two answers. A few calls are also
 * written to the log as they arrive.
 */
#include "backend/kvserversession.h"

#include "backend/kvservercore.h"
#include "backend/kvserverlog.h"

#include <thrift/TApplicationException.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace velden::config_hw::server {

using apache::thrift::TApplicationException;
namespace rpc = velden::config_hw::rpcapi;

namespace {

// A hanging call gives up after this long, so a forgotten server still ends.
constexpr std::chrono::minutes kHangLimit(2);

} // namespace

// The id is claimed from the core in the initializer list and given back in the destructor, so
// each session holds exactly one id for its lifetime. The fault plan is kept by reference and must
// outlive the session.
KvServerSession::KvServerSession(KvServerCore &core, const KvFaultPlan &faults, KvServerLog &log)
    : m_core(core)
    , m_faults(faults)
    , m_log(log)
    , m_id(core.openSession())
{
}

KvServerSession::~KvServerSession()
{
    m_core.closeSession(m_id);
}

// Returns the planned kind for the method. App throws an internal-error application exception that
// Thrift reports to the client. Exit ends the process with status 1. Hang blocks and then throws.
// Any other kind, including Error, Warning and MuxArm, is returned for the caller to act on.
KvFaultPlan::Kind KvServerSession::fault(const char *method)
{
    const KvFaultPlan::Kind kind = m_faults.faultFor(method);
    switch (kind) {
    case KvFaultPlan::Kind::App:
        // Each kind is logged before it is carried out; because write flushes, the line survives
        // even the exit below.
        m_log.write(QStringLiteral("Injected application error in %1").arg(QLatin1String(method)));
        throw TApplicationException(TApplicationException::INTERNAL_ERROR,
                                    std::string("injected failure of ") + method);
    case KvFaultPlan::Kind::Exit:
        m_log.write(QStringLiteral("Injected exit in %1").arg(QLatin1String(method)));
        ::_exit(1);
    case KvFaultPlan::Kind::Hang:
        m_log.write(QStringLiteral("Injected hang in %1").arg(QLatin1String(method)));
        // The wait ends on shutdown or after two minutes; either way the call then fails instead
        // of answering.
        m_core.waitForShutdown(kHangLimit);
        throw TApplicationException(TApplicationException::INTERNAL_ERROR, std::string(method) + " gave up");
    default:
        return kind;
    }
}

// Only Error and Warning become a response. For example, an Error planned for "saveFile" sets type
// ERROR with the message "injected error of saveFile", and the caller then skips the core. Other
// kinds give false.
bool KvServerSession::faultResponse(const char *method, rpc::Response &response)
{
    const KvFaultPlan::Kind kind = fault(method);
    if (kind != KvFaultPlan::Kind::Error && kind != KvFaultPlan::Kind::Warning)
        return false;
    response.__set_type(kind == KvFaultPlan::Kind::Error ? rpc::ResponseType::ERROR : rpc::ResponseType::WARNING);
    response.__set_message(std::string("injected ") + (kind == KvFaultPlan::Kind::Error ? "error" : "warning")
                           + " of " + method);
    return true;
}

void KvServerSession::notImplemented(const char *method)
{
    // The plan is applied first, so an exit or hang planned for an unimplemented method still
    // takes effect. The unknown-method error is thrown only when no such fault applies.
    fault(method);
    throw TApplicationException(TApplicationException::UNKNOWN_METHOD,
                                std::string(method) + " is not implemented by tarnhold-server");
}

void KvServerSession::initialize(rpc::Response &_return, int32_t apiVersion, const std::string &clientDisplayName,
                                 int32_t processId)
{
    if (!faultResponse("initialize", _return))
        _return = m_core.initialize(m_id, apiVersion, clientDisplayName, processId);
}

void KvServerSession::logFileName(std::string &_return)
{
    // The kind is ignored here, so an Error or Warning planned for a method without a Response has
    // no effect.
    fault("logFileName");
    _return = m_core.logFileName();
}

void KvServerSession::getFilePropertyMessages(rpc::FilePropertyMessages &_return)
{
    fault("getFilePropertyMessages");
    _return = m_core.filePropertyMessages();
}

void KvServerSession::getServerMessages(std::vector<rpc::ServerMessage> &_return)
{
    fault("getServerMessages");
    // Unlike the other getters, this one passes the session id to the core.
    _return = m_core.takeServerMessages(m_id);
}

void KvServerSession::acquireEditPermission(rpc::Response &_return)
{
    if (!faultResponse("acquireEditPermission", _return))
        _return = m_core.acquireEditPermission(m_id);
}

void KvServerSession::saveFile(rpc::Response &_return, bool force)
{
    if (faultResponse("saveFile", _return))
        return;
    // The kill step is read once per save. When the plan has none, killAt is empty, no step
    // compares equal to it, and the save runs normally.
    const std::optional<KvFaultPlan::SaveStep> killAt = m_faults.saveKill();
    // The core calls this callback at each save step. Only the planned step gets past the check.
    _return = m_core.saveFile(m_id, force, [this, killAt](KvFaultPlan::SaveStep step) {
        if (step != killAt)
            return;
        // SIGKILL cannot be caught, so the process dies mid-save with no cleanup; the log line is
        // flushed before that happens.
        m_log.write(QStringLiteral("Injected kill while saving"));
        ::kill(::getpid(), SIGKILL);
    });
}

void KvServerSession::discardEdits(rpc::Response &_return)
{
    if (!faultResponse("discardEdits", _return))
        _return = m_core.discardEdits(m_id);
}

void KvServerSession::discardEditsAsync()
{
    // Faults still apply to this one-way call; an Error or Warning kind is returned here and
    // ignored.
    fault("discardEditsAsync");
    // Nobody reads the answer; a refusal (another client edits) is only logged.
    const rpc::Response response = m_core.discardEdits(m_id);
    if (response.type != rpc::ResponseType::OK)
        m_log.write(QStringLiteral("discardEditsAsync ignored: %1").arg(QString::fromStdString(response.message)));
}

void KvServerSession::getMemoryRegions(std::vector<rpc::MemoryRegion> &_return, const std::string &device)
{
    fault("getMemoryRegions");
    _return = m_core.memoryRegions(device);
}

void KvServerSession::updateMemoryRegions(rpc::Response &_return, const std::string &device,
                                          const std::vector<rpc::MemoryRegion> &regions)
{
    if (!faultResponse("updateMemoryRegions", _return))
        _return = m_core.updateMemoryRegions(m_id, device, regions);
}

void KvServerSession::getMemoryLocation(rpc::LocationInfo &_return, const std::string &device)
{
    fault("getMemoryLocation");
    _return = m_core.memoryLocation(device);
}

void KvServerSession::generateCode(rpc::Response &_return, const std::string &overridePath)
{
    if (!faultResponse("generateCode", _return))
        _return = m_core.generateCode(overridePath);
}

void KvServerSession::getNotices(std::vector<rpc::Notice> &_return)
{
    fault("getNotices");
    _return = m_core.notices();
}

void KvServerSession::applyFixits(rpc::Response &_return, const std::vector<rpc::Fixit> &fixits)
{
    if (!faultResponse("applyFixits", _return))
        _return = m_core.applyFixits(m_id, fixits);
}

void KvServerSession::takeSnapshot(std::string &_return)
{
    fault("takeSnapshot");
    _return = m_core.takeSnapshot();
}

void KvServerSession::restoreSnapshot(rpc::Response &_return, const std::string &snapshot)
{
    if (!faultResponse("restoreSnapshot", _return))
        _return = m_core.restoreSnapshot(m_id, snapshot);
}

void KvServerSession::getLocations(std::vector<rpc::LocationInfo> &_return, const std::string &device,
                                   bool /*excludeReadOnlyContentLocations*/,
                                   const std::vector<rpc::PersonalityTemplate> &templates)
{
    fault("getLocations");
    // excludeReadOnlyContentLocations is not passed on to the core.
    _return = m_core.locations(device, templates);
}

void KvServerSession::getPersonalityTemplateChoices(std::vector<rpc::PersonalityTemplate> &_return,
                                                    const rpc::LocationInfo &location)
{
    fault("getPersonalityTemplateChoices");
    _return = m_core.templateChoices(location);
}

void KvServerSession::performResetParameters(rpc::Response &_return, const std::vector<rpc::LocationInfo> &locations)
{
    if (!faultResponse("performResetParameters", _return))
        _return = m_core.resetParameters(m_id, locations);
}

void KvServerSession::getInstantiatedPersonality(rpc::PersonalityResponse &_return, const rpc::LocationInfo &location,
                                                 bool includeParams)
{
    rpc::Response injected;
    // PersonalityResponse carries a Response field, so an injected error or warning goes there and
    // nothing else is set.
    if (faultResponse("getInstantiatedPersonality", injected)) {
        _return.__set_response(injected);
        return;
    }
    _return = m_core.personality(location, includeParams);
    // faultResponse drops the kind, so the plan is asked again here. The extra parameter is added
    // only when the core set a personality and the caller asked for parameters, and it goes into
    // both lists.
    if (m_faults.faultFor("getInstantiatedPersonality") == KvFaultPlan::Kind::MuxArm && _return.__isset.personality
        && includeParams) {
        rpc::Param muxArm;
        muxArm.__set_id("muxArm");
        muxArm.__set_displayName("Mux arm");
        muxArm.__set_type(rpc::ParamType::MUX_ARM);
        _return.personality.parameters.push_back(muxArm);
        _return.personality.allParameters.push_back(muxArm);
    }
}

void KvServerSession::setParameters(rpc::Response &_return, const rpc::LocationInfo &location,
                                    const std::map<std::string, std::string> &parameters)
{
    if (!faultResponse("setParameters", _return))
        _return = m_core.setParameters(m_id, location, parameters);
}

void KvServerSession::getParameterChoiceDisplayName(std::string &_return, const rpc::LocationInfo &location,
                                                    const std::string &paramId, const std::string &choiceEntryId)
{
    fault("getParameterChoiceDisplayName");
    _return = m_core.choiceDisplayName(location, paramId, choiceEntryId);
}

void KvServerSession::getAliases(std::vector<std::string> &_return, const rpc::LocationInfo &location)
{
    fault("getAliases");
    _return = m_core.aliases(location);
}

void KvServerSession::setAliases(rpc::Response &_return, const rpc::LocationInfo &location,
                                 const std::vector<std::string> &aliases)
{
    if (!faultResponse("setAliases", _return))
        _return = m_core.setAliases(m_id, location, aliases);
}

void KvServerSession::setPersonalityTemplate_v2(rpc::Response &_return, const rpc::PersonalityTemplateData &data)
{
    if (!faultResponse("setPersonalityTemplate_v2", _return))
        _return = m_core.setPersonality(m_id, data);
}

void KvServerSession::updateAllPersonalities(rpc::UpdatePersonalitiesResponse &_return, bool dryRun)
{
    rpc::Response injected;
    // As with the personality, an injected answer is wrapped in the response field of the result.
    if (faultResponse("updateAllPersonalities", injected)) {
        _return.__set_response(injected);
        return;
    }
    _return = m_core.updateAllPersonalities(m_id, dryRun);
}

void KvServerSession::getCodePreview(std::string &_return, const rpc::LocationInfo &location)
{
    fault("getCodePreview");
    _return = m_core.codePreview(location);
}

void KvServerSession::getRouteData(rpc::RouteResult &_return, const std::string &device)
{
    rpc::Response injected;
    if (faultResponse("getRouteData", injected)) {
        _return.__set_response(injected);
        return;
    }
    _return = m_core.routeData(device);
}

void KvServerSession::performRouteUpdate(rpc::Response &_return, const std::string &device,
                                         const rpc::RouteUpdate &routeUpdate)
{
    // Logged so that tests can see what reached the back end; one line whatever the texts hold.
    const auto joined = [](const std::vector<std::string> &items) {
        QStringList texts;
        for (const std::string &item : items)
            texts.append(QString::fromStdString(item));
        // Items are joined with ';', so {"a","b"} appears in the log as "[a;b]".
        return texts.join(QLatin1Char(';'));
    };
    QString line = QStringLiteral("performRouteUpdate %1 %2 switches=[%3] wires=[%4]")
                       .arg(QString::fromStdString(device), QString::fromStdString(routeUpdate.id),
                            joined(routeUpdate.locked.switches), joined(routeUpdate.locked.wires));
    // Carriage returns and newlines in any of the texts become spaces, so each call stays on one
    // log line.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The call is logged before the fault is applied, so calls that a fault then fails are
    // recorded too.
    m_log.write(line);
    if (!faultResponse("performRouteUpdate", _return))
        _return = m_core.routeUpdate(m_id, device, routeUpdate);
}

void KvServerSession::getParamDocs(std::vector<rpc::Param> &_return, const rpc::LocationInfo &location)
{
    // The kind is kept here, unlike in other getters, so that a MuxArm fault can append a MUX_ARM
    // parameter to the core's answer.
    const KvFaultPlan::Kind kind = fault("getParamDocs");
    _return = m_core.paramDocs(location);
    if (kind == KvFaultPlan::Kind::MuxArm) {
        rpc::Param muxArm;
        muxArm.__set_id("muxArm");
        muxArm.__set_displayName("Mux arm");
        muxArm.__set_type(rpc::ParamType::MUX_ARM);
        _return.push_back(muxArm);
    }
}

void KvServerSession::getDefaultName(std::string &_return, const rpc::LocationInfo &location)
{
    fault("getDefaultName");
    _return = m_core.defaultName(location);
}

void KvServerSession::getLockReasons(std::map<int32_t, std::vector<std::string>> &_return,
                                     const rpc::LocationInfo &location)
{
    fault("getLockReasons");
    _return = m_core.lockReasons(location);
}

void KvServerSession::getDevices(std::vector<rpc::DeviceDesc> &_return)
{
    fault("getDevices");
    _return = m_core.devices();
}

void KvServerSession::getDiagramShapesAndText(rpc::DiagramShapesAndText &_return, const std::string &deviceId,
                                              const std::string &resourceId, const std::string &diagramType,
                                              bool requiresRoutingData)
{
    // Logged so that tests can count the calls that reach the back end.
    m_log.write(QStringLiteral("getDiagramShapesAndText %1 %2/%3 %4")
                    .arg(QString::fromStdString(deviceId), QString::fromStdString(resourceId),
                         QString::fromStdString(diagramType), requiresRoutingData ? QStringLiteral("routing")
                                                                                  : QStringLiteral("plain")));
    // The fault comes after the log line, so the count also includes calls that a fault then
    // fails.
    fault("getDiagramShapesAndText");
    _return = m_core.diagram(deviceId, resourceId, diagramType, requiresRoutingData);
}

void KvServerSession::getEnabledLocations(std::set<std::string> &_return, const std::string &device)
{
    fault("getEnabledLocations");
    // The plain variant is the behaviour query with an empty behaviour type.
    _return = m_core.enabledLocations(device, std::string());
}

void KvServerSession::getEnabledLocationsWithBehavior(std::set<std::string> &_return, const std::string &deviceId,
                                                      const std::string &behaviorType)
{
    fault("getEnabledLocationsWithBehavior");
    _return = m_core.enabledLocations(deviceId, behaviorType);
}

void KvServerSession::setMpnsToVerify(rpc::Response &_return, const std::vector<std::string> &mpns)
{
    if (!faultResponse("setMpnsToVerify", _return))
        _return = m_core.setMpnsToVerify(mpns);
}

void KvServerSession::getDeviceLibraryPaths(std::vector<std::string> &_return)
{
    fault("getDeviceLibraryPaths");
    _return = m_core.libraryPaths();
}

// --- methods the configurator never calls ----------------------------------------

void KvServerSession::filename(std::string &)
{
    notImplemented("filename");
}

bool KvServerSession::isFileModified()
{
    // notImplemented never returns, so these value-returning methods need no return statement.
    notImplemented("isFileModified");
}

void KvServerSession::setMemoryRegions(rpc::Response &, const std::string &, const std::vector<rpc::MemoryRegion> &)
{
    notImplemented("setMemoryRegions");
}

void KvServerSession::setMemoryRegions2(rpc::Response &, const std::string &, const std::vector<rpc::MemoryRegion> &)
{
    notImplemented("setMemoryRegions2");
}

void KvServerSession::applyFixit(rpc::Response &, const rpc::Fixit &)
{
    notImplemented("applyFixit");
}

void KvServerSession::calculatePlacements(rpc::ChangeDataResponse &, const std::vector<rpc::ChangeData> &, int32_t,
                                          rpc::PlacementHandling::type, const std::string &)
{
    notImplemented("calculatePlacements");
}

void KvServerSession::applyChanges(rpc::Response &, const std::vector<rpc::ChangeData> &)
{
    notImplemented("applyChanges");
}

void KvServerSession::setLocationsEnabled(rpc::Response &, const std::vector<rpc::LocationAndTemplate> &)
{
    notImplemented("setLocationsEnabled");
}

void KvServerSession::setLocationsDisabled(rpc::Response &, const std::vector<rpc::LocationInfo> &)
{
    notImplemented("setLocationsDisabled");
}

void KvServerSession::setPersonalityTemplate(rpc::Response &, const rpc::LocationInfo &,
                                             const rpc::PersonalityTemplate &)
{
    notImplemented("setPersonalityTemplate");
}

bool KvServerSession::isLocationEnabled(const rpc::LocationInfo &)
{
    notImplemented("isLocationEnabled");
}

bool KvServerSession::canEnableLocation(const rpc::LocationInfo &)
{
    notImplemented("canEnableLocation");
}

void KvServerSession::autoAssignRequiredSignals(rpc::Response &, const std::vector<rpc::LocationInfo> &)
{
    notImplemented("autoAssignRequiredSignals");
}

void KvServerSession::setDevices(rpc::Response &, const std::vector<std::string> &)
{
    notImplemented("setDevices");
}

} // namespace velden::config_hw::server
