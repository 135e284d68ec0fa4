/*
 * Converts values into the float type: numbers widen to double, bools give 1.0 or 0.0, and text is
 * routed by its class so each kind of number text is parsed by the type that reads it.
 */
#include "toolkit/expressions/kvexprstandardtypes.h"

#include "toolkit/expressions/kvexprpayload.h"
#include "toolkit/expressions/kvexprtypemgr.h"

namespace velden::config_toolkit::expressions {

KvExprTypeFloat::KvExprTypeFloat(const KvExprTypeMgr *typeMgr)
    : KvExprType(typeMgr, QStringLiteral("float"), KvExprKind::FLOAT)
{
}

bool KvExprTypeFloat::accepts(const QVariant &payload) const
{
    return payload.canConvert(QMetaType(QMetaType::Double));
}

KvExprValue KvExprTypeFloat::fromBool(const KvExprValue &v) const
{
    return make(v.value().toBool() ? 1.0 : 0.0);
}

KvExprValue KvExprTypeFloat::fromEnum(const KvExprValue &v) const
{
    const auto n = payload::toInt(v.value());
    return n ? make(double(*n)) : conversionError(v.value());
}

KvExprValue KvExprTypeFloat::fromFloat(const KvExprValue &v) const
{
    return v;
}

KvExprValue KvExprTypeFloat::fromInt64(const KvExprValue &v) const
{
    const auto n = payload::toInt64(v.value());
    return n ? make(double(*n)) : conversionError(v.value());
}

KvExprValue KvExprTypeFloat::fromUint64(const KvExprValue &v) const
{
    const auto n = payload::toUint64(v.value());
    return n ? make(double(*n)) : conversionError(v.value());
}

KvExprValue KvExprTypeFloat::fromString(const KvExprValue &v) const
{
    const QString trimmed = v.value().toString().trimmed();
    switch (classifyText(trimmed)) {
    case KvExprTextClass::BoolWord:
        // Bool words go through the bool type, so "TRUE" gives 1.0.
        return via(typeMgr()->boolType(), v);
    case KvExprTextClass::FloatText: {
        bool ok = false;
        const double x = trimmed.toDouble(&ok);
        return ok ? make(x) : conversionError(v.value());
    }
    case KvExprTextClass::IntegerText:
        // Integer text is parsed by the int64 type, which reads C prefixes, so "0x1F" gives 31.0.
        return via(typeMgr()->int64Type(), v);
    case KvExprTextClass::Other:
        break;
    }
    // Text that is neither a number nor a bool word is an error, not zero.
    return conversionError(v.value());
}

} // namespace velden::config_toolkit::expressions
