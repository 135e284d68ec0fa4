#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/expressions/kvexprast.h"
#include "toolkit/expressions/kvexprkind.h"
#include "toolkit/expressions/kvexprsharedstate.h"
#include "toolkit/expressions/kvexprtypemgr.h"
#include "toolkit/expressions/kvexprvalue.h"

#include <QString>

#include <boost/core/noncopyable.hpp>

#include <mutex>
#include <unordered_map>

namespace velden::config_toolkit::expressions {

class IKvExprContext;

/// Turns template parameter texts into typed values, bools and ints. A text that is exactly
/// one embedded expression ("`${...}`") keeps its expression's type; the operations work
/// through the shared expression state.
class KvExprEval : private boost::noncopyable
{
public:
    KvExprEval();
    virtual ~KvExprEval();

    /// A value of the kind, or an error value. STRING substitutes every embedded expression.
    static KvExprValue evaluateParameter(const IKvExprContext &context, const QString &text, KvExprKind kind);
    /// A whole expression's bool, else true exactly for the text "true".
    static KvResultOrError<bool> evaluateBool(const IKvExprContext &context, const QString &text);
    /// A whole expression's value narrowed to int, else the text as a decimal int.
    static KvResultOrError<int> evaluateInteger(const IKvExprContext &context, const QString &text);
    /// The value converted to BOOL, FLOAT, INT64, UINT64 or STRING; other kinds give an error value.
    static KvExprValue convertToKind(const KvExprValue &value, KvExprKind kind);
    /// "Parameter evaluation failed. "
    static const QString &failurePrefix();

    /// Whether the text starts with "`${" and ends with "}`".
    static bool isWholeExpression(const QString &text);
    /// The text between them.
    static QString wholeExpressionBody(const QString &text);

private:
    std::unordered_map<QString, KvExprAstPtr, KvExprTextHash> m_trees;
    std::mutex m_mutex;
    KvExprTypeMgr m_typeMgr;
};

} // namespace velden::config_toolkit::expressions
