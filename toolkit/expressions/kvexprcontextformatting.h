#pragma once

#include "toolkit/expressions/ikvexprcontext.h"

namespace velden::config_toolkit::expressions {

/// The text functions of expressions: case, padding, regular expressions, error fall-back,
/// C identifiers, separator lists, wire lists and the SI quantity formatters. No identifiers,
/// no state.
class KvExprContextFormatting : public IKvExprContext
{
public:
    std::optional<KvExprValue> lookupIdentifier(const KvExprTypeMgr &typeMgr, const QString &name) const override;
    std::optional<KvExprValue> callFunction(const KvExprTypeMgr &typeMgr, const QString &name,
                                            const std::vector<KvExprValue> &args) const override;
};

} // namespace velden::config_toolkit::expressions
