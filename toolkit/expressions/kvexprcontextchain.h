#pragma once

#include "toolkit/expressions/ikvexprcontext.h"

#include <initializer_list>

namespace velden::config_toolkit::expressions {

/// Asks its contexts in order and takes the first answer; handles "lookupExpression" itself
/// and turns the KvExprException of a function call into an error value. The contexts are
/// not owned and must outlive the chain.
class KvExprContextChain : public IKvExprContext
{
public:
    KvExprContextChain(std::initializer_list<const IKvExprContext *> contexts);

    std::optional<KvExprValue> lookupIdentifier(const KvExprTypeMgr &typeMgr, const QString &name) const override;
    std::optional<KvExprValue> callFunction(const KvExprTypeMgr &typeMgr, const QString &name,
                                            const std::vector<KvExprValue> &args) const override;

private:
    KvExprValue lookupExpression(const KvExprTypeMgr &typeMgr, const QString &name,
                                 const std::vector<KvExprValue> &args) const;

    std::vector<const IKvExprContext *> m_contexts;
};

} // namespace velden::config_toolkit::expressions
