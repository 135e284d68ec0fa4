#pragma once

#include "toolkit/expressions/kvexprparsestate.h"

class QIODevice;

// The expression scanner. It keeps process-wide state: one scan at a time, under the
// mutex of the shared expression state.
namespace velden::config_toolkit::expressions {

/// The device the scanner reads from.
extern QIODevice *exprScannerInput;

/// The next token of the input; updates the state's location and string buffer. Lexical
/// errors are ERROR tokens; a failed read throws std::runtime_error with the device's error.
KvExprToken nextExprToken(KvExprParseState &state);
/// Frees every input buffer and returns to the initial state.
void resetExprScanner();
/// Makes the next token come from exprScannerInput afresh.
void restartExprScanner();

} // namespace velden::config_toolkit::expressions
