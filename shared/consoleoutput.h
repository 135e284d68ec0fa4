#pragma once

#include <QString>

namespace tessaly::zel::zelqueryapi {
class QueryAPIErrorList;
}

namespace tessaly::zel::shared_toolkit {

class StatusConsoleBase;
using zelqueryapi::QueryAPIErrorList;

/// Adds the text, job suffixes moved to the front, as plain console text.
/// Nothing happens for a null console or an empty text.
void printToConsole(StatusConsoleBase *console, const QString &text);

/// printToConsole of the text, whatever the flag.
void printResult(StatusConsoleBase *console, const QString &text, bool success);

/// "Success: <text>" or "Failure: <text>".
void printSuccessOrFailure(StatusConsoleBase *console, const QString &text, bool success);

/// "Starting: <text>".
void printStarting(StatusConsoleBase *console, const QString &text);

/// "<n> error(s), <m> warning(s)" over the shared environment's new errors, at level Normal.
void printErrorWarningSummary(StatusConsoleBase *console, unsigned flags);

/// Every error at the console level of its severity, with the shared environment's console
/// options, then an empty line unless the options suppress it.
void printErrorList(StatusConsoleBase *console, const QueryAPIErrorList &errors);

} // namespace tessaly::zel::shared_toolkit
