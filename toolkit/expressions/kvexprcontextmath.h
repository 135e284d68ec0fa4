#pragma once

#include "toolkit/expressions/ikvexprcontext.h"

namespace velden::config_toolkit::expressions {

/// The numeric functions of expressions and the constants PI and E: the C library's
/// one-argument functions, pow, min, max, toHex, popCount and the bit-segment helpers.
class KvExprContextMath : public IKvExprContext
{
public:
    std::optional<KvExprValue> lookupIdentifier(const KvExprTypeMgr &typeMgr, const QString &name) const override;
    std::optional<KvExprValue> callFunction(const KvExprTypeMgr &typeMgr, const QString &name,
                                            const std::vector<KvExprValue> &args) const override;
};

} // namespace velden::config_toolkit::expressions
