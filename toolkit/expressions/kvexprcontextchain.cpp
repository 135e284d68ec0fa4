/*
 * Implements a context that passes identifier lookups and function calls to a fixed list of other
 * contexts in turn, where the first context with a value decides. The name lookupExpression is
 * answered here before any context is asked. Its key is resolved through this chain's own
 * lookupIdentifier, so the key may name an identifier from any context in the chain.
 */
#include "toolkit/expressions/kvexprcontextchain.h"

#include "toolkit/expressions/kvexprexception.h"
#include "toolkit/expressions/kvexproperators.h"
#include "toolkit/expressions/kvexprtypemgr.h"

#include <QObject>

namespace velden::config_toolkit::expressions {

// The contexts are kept in the given order, and that order is the priority of every later query.
KvExprContextChain::KvExprContextChain(std::initializer_list<const IKvExprContext *> contexts)
    : m_contexts(contexts)
{
}

std::optional<KvExprValue> KvExprContextChain::lookupIdentifier(const KvExprTypeMgr &typeMgr,
                                                                const QString &name) const
{
    for (const IKvExprContext *context : m_contexts) {
        // The first context that returns a value wins and later ones are not asked, so an earlier
        // context hides the same name in later ones.
        if (std::optional<KvExprValue> answer = context->lookupIdentifier(typeMgr, name))
            return answer;
    }
    // An empty chain, or a name no context knows, gives nullopt.
    return std::nullopt;
}

std::optional<KvExprValue> KvExprContextChain::callFunction(const KvExprTypeMgr &typeMgr, const QString &name,
                                                            const std::vector<KvExprValue> &args) const
{
    // The try covers lookupExpression and every delegated call, so a KvExprException thrown by any
    // context becomes an error value; exceptions of other types pass through.
    try {
        // This is tested before the contexts are asked, so no context can take over
        // lookupExpression.
        if (name == QLatin1String("lookupExpression"))
            return lookupExpression(typeMgr, name, args);
        for (const IKvExprContext *context : m_contexts) {
            if (std::optional<KvExprValue> answer = context->callFunction(typeMgr, name, args))
                return answer;
        }
        return std::nullopt;
    } catch (const KvExprException &e) {
        return KvExprValue(typeMgr.errorType(), QString::fromUtf8(e.what()));
    }
}

// lookupExpression(key [, default]): the identifier named by the key's text, asked of the whole
// chain; with a default, any error (of the key, the lookup or the value found) gives the default.
KvExprValue KvExprContextChain::lookupExpression(const KvExprTypeMgr &typeMgr, const QString &name,
                                                 const std::vector<KvExprValue> &args) const
{
    const std::size_t n = args.size();
    if (n != 1 && n != 2)
        return KvExprValue(typeMgr.errorType(),
                           QObject::tr("%1: Expected 1 or 2 arguments but got %2").arg(name, QString::number(n)));
    // The one-argument form is checked against a string type; its converted result is not used.
    if (n == 1)
        checkArguments(name, args, {typeMgr.stringType()});
    KvExprValue v = args.front();
    // An error key is kept as the result, or replaced by the default in the two-argument form.
    if (!v.isError()) {
        const QString key = v.asString().value().toString();
        if (std::optional<KvExprValue> found = lookupIdentifier(typeMgr, key))
            v = *found;
        else
            v = KvExprValue(typeMgr.errorType(), QObject::tr("%1: \"%2\" not found").arg(name, key));
    }
    // For example, lookupExpression("missing", 0) gives the "not found" error, which is then
    // replaced by 0.
    if (n == 2 && v.isError())
        return args[1];
    return v;
}

} // namespace velden::config_toolkit::expressions
