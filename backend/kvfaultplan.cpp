/*
 * Turns a comma-separated fault list into a KvFaultPlan and answers which fault, if any, a method
 * carries. Each item is a bare flag (nolock, emptylock), a keyed setting (exitcode, savekill,
 * slowlock), or "<method>=<kind>". A method item is checked against the method table below, whose
 * answer shape decides which kinds it may take. The first bad item ends parsing and yields an
 * empty plan with its reason. faultFor then looks methods up in the parsed map.
 */
#include "backend/kvfaultplan.h"

#include <charconv>

namespace velden::config_hw::server {

namespace {

// How a method answers: what an "error" fault can change.
enum class Answer { Response, RecordWithResponse, Other, OneWay };

// Built on first use and shared by parse and isMethod. The Answer of a method decides which kinds
// parse accepts for it.
const std::map<std::string, Answer> &methods()
{
    static const std::map<std::string, Answer> table = {
        {"initialize", Answer::Response},
        {"logFileName", Answer::Other},
        {"filename", Answer::Other},
        {"isFileModified", Answer::Other},
        {"getFilePropertyMessages", Answer::Other},
        {"getServerMessages", Answer::Other},
        {"acquireEditPermission", Answer::Response},
        {"saveFile", Answer::Response},
        {"discardEdits", Answer::Response},
        {"discardEditsAsync", Answer::OneWay},
        {"getMemoryRegions", Answer::Other},
        {"setMemoryRegions", Answer::Response},
        {"setMemoryRegions2", Answer::Response},
        {"updateMemoryRegions", Answer::Response},
        {"getMemoryLocation", Answer::Other},
        {"generateCode", Answer::Response},
        {"getNotices", Answer::Other},
        {"applyFixit", Answer::Response},
        {"applyFixits", Answer::Response},
        {"takeSnapshot", Answer::Other},
        {"restoreSnapshot", Answer::Response},
        {"getLocations", Answer::Other},
        {"getPersonalityTemplateChoices", Answer::Other},
        {"calculatePlacements", Answer::RecordWithResponse},
        {"applyChanges", Answer::Response},
        {"setLocationsEnabled", Answer::Response},
        {"setLocationsDisabled", Answer::Response},
        {"performResetParameters", Answer::Response},
        {"getInstantiatedPersonality", Answer::RecordWithResponse},
        {"setParameters", Answer::Response},
        {"getParameterChoiceDisplayName", Answer::Other},
        {"getAliases", Answer::Other},
        {"setAliases", Answer::Response},
        {"setPersonalityTemplate", Answer::Response},
        {"setPersonalityTemplate_v2", Answer::Response},
        {"updateAllPersonalities", Answer::RecordWithResponse},
        {"isLocationEnabled", Answer::Other},
        {"canEnableLocation", Answer::Other},
        {"getCodePreview", Answer::Other},
        {"getRouteData", Answer::RecordWithResponse},
        {"performRouteUpdate", Answer::Response},
        {"getParamDocs", Answer::Other},
        {"getDefaultName", Answer::Other},
        {"getLockReasons", Answer::Other},
        {"autoAssignRequiredSignals", Answer::Response},
        {"getDevices", Answer::Other},
        {"setDevices", Answer::Response},
        {"getDiagramShapesAndText", Answer::Other},
        {"getEnabledLocations", Answer::Other},
        {"getEnabledLocationsWithBehavior", Answer::Other},
        {"setMpnsToVerify", Answer::Response},
        {"getDeviceLibraryPaths", Answer::Other},
    };
    return table;
}

// Succeeds only if the whole text is one decimal int. For example, "12x" stops at 'x' and fails,
// and " 5" or "+5" fail at once. A value out of int range sets ec and fails. An empty text is
// rejected outright.
bool readInt(const std::string &text, int &value)
{
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

} // namespace

// Looks the name up in the same table that parse uses for method items.
bool KvFaultPlan::isMethod(const std::string &name)
{
    return methods().count(name) > 0;
}

KvFaultPlan KvFaultPlan::parse(const std::string &text, std::string *error)
{
    KvFaultPlan plan;
    // A refused text discards every item accepted before it: the caller gets a default plan, not a
    // partial one.
    auto refuse = [&](const std::string &why) {
        if (error)
            *error = "TARNHOLD_STANDIN_FAULTS: " + why;
        return KvFaultPlan();
    };
    std::string::size_type start = 0;
    // Using "<=" lets the item after the last comma, or the whole text if it has none, be read. A
    // trailing comma or ",," only yields empty items, which are skipped. An empty text runs once
    // with an empty item and gives an empty plan.
    while (start <= text.size()) {
        std::string::size_type end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        start = end + 1;
        if (item.empty())
            continue;
        // Without '=', the key is the whole item and the value is empty. In "a=b=c", the key is
        // "a" and the value is "b=c".
        const auto eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        int number = 0;
        // The two flags count only without '='. For example, "nolock=1" falls through to the
        // method lookup and is refused as unknown.
        if (key == "nolock" && eq == std::string::npos) {
            plan.m_noLock = true;
        } else if (key == "emptylock" && eq == std::string::npos) {
            plan.m_emptyLock = true;
        } else if (key == "exitcode") {
            // Only 0 to 255 are accepted. A missing value is empty and fails readInt.
            if (!readInt(value, number) || number < 0 || number > 255)
                return refuse("bad exit code \"" + value + "\"");
            plan.m_exitCode = number;
        } else if (key == "savekill") {
            // A later savekill or exitcode item overrides an earlier one.
            if (value == "midwrite")
                plan.m_saveKill = SaveStep::MidWrite;
            else if (value == "beforerename")
                plan.m_saveKill = SaveStep::BeforeRename;
            else
                return refuse("bad save step \"" + value + "\"");
        } else if (key == "slowlock") {
            if (!readInt(value, number) || number < 0)
                return refuse("bad delay \"" + value + "\"");
            plan.m_lockDelayMs = number;
        } else {
            // Every other key must name a method. The refusal quotes the whole item, value
            // included.
            const auto method = methods().find(key);
            if (method == methods().end())
                return refuse("unknown method or fault \"" + item + "\"");
            Kind kind = Kind::None;
            if (value == "app")
                kind = Kind::App;
            else if (value == "exit")
                kind = Kind::Exit;
            else if (value == "hang")
                kind = Kind::Hang;
            else if (value == "error" || value == "warning")
                kind = value == "error" ? Kind::Error : Kind::Warning;
            else if (value == "muxarm")
                kind = Kind::MuxArm;
            else
                return refuse("unknown fault kind in \"" + item + "\"");
            // Error and warning kinds are allowed only where the answer holds a Response. For
            // example, "saveFile=error" passes and "getNotices=error" is refused.
            const bool carriesResponse = method->second == Answer::Response
                                         || method->second == Answer::RecordWithResponse;
            if ((kind == Kind::Error || kind == Kind::Warning) && !carriesResponse)
                return refuse("\"" + key + "\" does not answer a Response");
            // Only these two methods may take muxarm.
            if (kind == Kind::MuxArm && key != "getInstantiatedPersonality" && key != "getParamDocs")
                return refuse("\"" + key + "\" answers no parameters");
            // A one-way method may still hang or exit, but it cannot throw back to the caller.
            if (method->second == Answer::OneWay && kind == Kind::App)
                return refuse("\"" + key + "\" is one-way and sends no answer");
            // A method named twice keeps its last kind.
            plan.m_methods[key] = kind;
        }
    }
    // On success any earlier message in *error is cleared, so a non-empty error means refusal.
    if (error)
        error->clear();
    return plan;
}

KvFaultPlan::Kind KvFaultPlan::faultFor(const std::string &method) const
{
    // A method not in the plan gets Kind::None.
    const auto it = m_methods.find(method);
    return it == m_methods.end() ? Kind::None : it->second;
}

} // namespace velden::config_hw::server
