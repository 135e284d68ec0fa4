/*
 * Turns any value into an error value whose message is that value's text. Each non-string kind is
 * first rendered by the string type, and fromString then stores the text as the message.
 */
#include "toolkit/expressions/kvexprstandardtypes.h"

#include "toolkit/expressions/kvexprtypemgr.h"

namespace velden::config_toolkit::expressions {

KvExprTypeError::KvExprTypeError(const KvExprTypeMgr *typeMgr)
    : KvExprType(typeMgr, QStringLiteral("error"), KvExprKind::ERROR)
{
}

bool KvExprTypeError::accepts(const QVariant &payload) const
{
    return payload.canConvert(QMetaType(QMetaType::QString));
}

KvExprValue KvExprTypeError::fromBool(const KvExprValue &v) const
{
    return via(typeMgr()->stringType(), v);
}

KvExprValue KvExprTypeError::fromEnum(const KvExprValue &v) const
{
    return via(typeMgr()->stringType(), v);
}

KvExprValue KvExprTypeError::fromFloat(const KvExprValue &v) const
{
    return via(typeMgr()->stringType(), v);
}

KvExprValue KvExprTypeError::fromInt64(const KvExprValue &v) const
{
    return via(typeMgr()->stringType(), v);
}

KvExprValue KvExprTypeError::fromUint64(const KvExprValue &v) const
{
    return via(typeMgr()->stringType(), v);
}

KvExprValue KvExprTypeError::fromString(const KvExprValue &v) const
{
    // An error value never arrives here through convert, because the base returns it unchanged.
    return make(v.value().toString());
}

} // namespace velden::config_toolkit::expressions
