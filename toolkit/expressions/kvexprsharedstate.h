#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/expressions/kvexprast.h"
#include "toolkit/expressions/kvexprtypemgr.h"
#include "toolkit/expressions/kvexprvalue.h"

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <mutex>
#include <unordered_map>

class QRegularExpression;

namespace velden::config_toolkit::expressions {

class IKvExprContext;

/// Qt's string hash for the standard containers.
struct KvExprTextHash
{
    std::size_t operator()(const QString &text) const noexcept { return qHash(text); }
};

/// The process-wide expression state: the parsed tree of every text that parsed, the mutex
/// under which every parse and evaluation of the entry points runs, and the type manager
/// of literals and evaluations.
struct KvExprSharedState
{
    std::unordered_map<QString, KvExprAstPtr, KvExprTextHash> trees;
    std::mutex mutex;
    KvExprTypeMgr typeMgr;
};

/// The one shared state, made on first use.
KvExprSharedState &exprSharedState();

/// The tree of the text; throws on any syntax or scanner error. Runs only under the state's mutex.
KvExprAstPtr parseExpression(KvExprSharedState &state, const QString &text);
/// How many texts parseExpression has parsed in this process (successful or not).
std::size_t exprParseCount();

/// The value of the expression text in the context, parsed once per distinct text. Never
/// throws: parse and evaluation failures are error values.
KvExprValue evaluateExpressionText(KvExprSharedState &state, const IKvExprContext &context, const QString &text);

/// The text with every embedded expression "`${...}`" replaced by its value's text, or the
/// first failure.
KvResultOrError<QString> substituteExpressions(const IKvExprContext &context, const QString &text);
/// The same, appending the substituted text to output on success only.
KvErrorInfo substituteExpressions(const IKvExprContext &context, const QString &text, QString &output);

/// The pattern of an embedded expression; the named group "expr" holds the expression text.
const QRegularExpression &embeddedExpressionRegex();
QString embeddedExpressionPattern();

} // namespace velden::config_toolkit::expressions
