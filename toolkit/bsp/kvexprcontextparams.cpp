/*
 * Exposes a parameter map to the expression evaluator: a name found in the map becomes a
 * string-typed value, a name not found yields no value, and no function call is answered.
 */
#include "toolkit/bsp/kvexprcontextparams.h"

#include "toolkit/expressions/kvexprtypemgr.h"

namespace velden::config_toolkit {

using expressions::KvExprTypeMgr;
using expressions::KvExprValue;

KvExprContextParams::KvExprContextParams(const QHash<QString, QString> *parameters) : m_parameters(parameters) {}

std::optional<KvExprValue> KvExprContextParams::lookupIdentifier(const KvExprTypeMgr &typeMgr,
                                                                 const QString &name) const
{
    // The pointer is dereferenced without a check, so it must not be null.
    const auto found = m_parameters->constFind(name);
    if (found == m_parameters->constEnd())
        return std::nullopt;
    return KvExprValue(typeMgr.stringType(), QVariant(*found));
}

std::optional<KvExprValue> KvExprContextParams::callFunction(const KvExprTypeMgr &, const QString &,
                                                             const std::vector<KvExprValue> &) const
{
    return std::nullopt;
}

} // namespace velden::config_toolkit
