#pragma once

#include <map>
#include <optional>
#include <string>

namespace velden::config_hw::server {

/// Faults the tests inject through TARNHOLD_STANDIN_FAULTS, a comma-separated list:
/// - "<method>=app": the method throws an application exception;
/// - "<method>=error" / "<method>=warning": the method answers a Response of that
///   type (only methods whose answer carries a Response);
/// - "<method>=exit": the process ends with code 1 while handling the call;
/// - "<method>=hang": the call never answers (until the server is told to stop);
/// - "<method>=muxarm": the answer holds a parameter of type MUX_ARM
///   (getInstantiatedPersonality, getParamDocs);
/// - "exitcode=N": exit with code N before touching the lock file;
/// - "nolock": never write the lock file; "emptylock": claim it but never fill it;
/// - "slowlock=MS": fill the lock file MS milliseconds late;
/// - "savekill=midwrite" / "savekill=beforerename": a save kills the server (SIGKILL) when
///   half the design is in the temporary file, or when all of it is but the file is not yet
///   renamed over the design.
class KvFaultPlan
{
public:
    enum class Kind { None, App, Error, Warning, Exit, Hang, MuxArm };
    /// The steps of a save where the server can be killed.
    enum class SaveStep { MidWrite, BeforeRename };

    /// The plan of the text, or why the text is refused (unknown method or kind).
    static KvFaultPlan parse(const std::string &text, std::string *error);

    Kind faultFor(const std::string &method) const;
    std::optional<int> exitCode() const { return m_exitCode; }
    bool noLock() const { return m_noLock; }
    bool emptyLock() const { return m_emptyLock; }
    int lockDelayMs() const { return m_lockDelayMs; }
    std::optional<SaveStep> saveKill() const { return m_saveKill; }

    /// Whether the name is a method of the service.
    static bool isMethod(const std::string &name);

private:
    std::map<std::string, Kind> m_methods;
    std::optional<int> m_exitCode;
    bool m_noLock = false;
    bool m_emptyLock = false;
    int m_lockDelayMs = 0;
    std::optional<SaveStep> m_saveKill;
};

} // namespace velden::config_hw::server
