#pragma once

#include <QString>

namespace tessaly::zel::shared_toolkit {

/// The message sink of the status console, as the shared toolkit's free functions write to it.
class StatusConsoleBase
{
public:
    /// Console levels.
    enum ConsoleLevel : int {
        Normal = 0,
        Warning = 1,
        Problem = 2,
        Error = 3,
        Success = 4,
        Auto = 5,
    };

    /// Bits of addText's flags.
    enum ConsoleFlags : unsigned {
        ClearFirst = 1,
        BlankBefore = 2,
        BlankAfter = 4,
        NoTranscript = 8,
    };

    StatusConsoleBase() = default;
    StatusConsoleBase(const StatusConsoleBase &) = delete;
    StatusConsoleBase &operator=(const StatusConsoleBase &) = delete;
    virtual ~StatusConsoleBase() = default;

    /// Adds one text at a console level with ConsoleFlags.
    virtual void addText(const QString &text, int level, unsigned flags) = 0;
};

/// The console level of a query-layer severity: INFO -> Normal, WARNING -> Warning,
/// ERROR and FATAL -> Error, anything else -> Auto.
int consoleSeverity(int severity);

inline int consoleLevelForSeverity(int severity)
{
    return consoleSeverity(severity);
}

} // namespace tessaly::zel::shared_toolkit
