/*
 * Converts values of every kind into the bool type: numbers are true when nonzero, and text is
 * judged by its class, so numeric text goes through the numeric types before the zero test.
 */
#include "toolkit/expressions/kvexprstandardtypes.h"

#include "toolkit/expressions/kvexprpayload.h"
#include "toolkit/expressions/kvexprtypemgr.h"

#include <cmath>

namespace velden::config_toolkit::expressions {

KvExprTypeBool::KvExprTypeBool(const KvExprTypeMgr *typeMgr)
    : KvExprType(typeMgr, QStringLiteral("bool"), KvExprKind::BOOL)
{
}

bool KvExprTypeBool::accepts(const QVariant &payload) const
{
    return payload.canConvert(QMetaType(QMetaType::Bool));
}

KvExprValue KvExprTypeBool::fromBool(const KvExprValue &v) const
{
    return v;
}

KvExprValue KvExprTypeBool::fromEnum(const KvExprValue &v) const
{
    const auto n = payload::toInt(v.value());
    // A payload that does not read as int gives a conversion error rather than false.
    return n ? make(*n != 0) : conversionError(v.value());
}

KvExprValue KvExprTypeBool::fromFloat(const KvExprValue &v) const
{
    // Near zero counts as false; a NaN fails the comparison and is false too.
    const auto x = payload::toDouble(v.value());
    return x ? make(std::fabs(*x) > 1e-8) : conversionError(v.value());
}

KvExprValue KvExprTypeBool::fromInt64(const KvExprValue &v) const
{
    const auto n = payload::toInt64(v.value());
    return n ? make(*n != 0) : conversionError(v.value());
}

KvExprValue KvExprTypeBool::fromUint64(const KvExprValue &v) const
{
    const auto n = payload::toUint64(v.value());
    return n ? make(*n != 0) : conversionError(v.value());
}

KvExprValue KvExprTypeBool::fromString(const KvExprValue &v) const
{
    const QString text = v.value().toString();
    const QString trimmed = text.trimmed();
    switch (classifyText(trimmed)) {
    case KvExprTextClass::BoolWord:
        return make(trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    case KvExprTextClass::FloatText:
        // Numeric text comes back through fromFloat or fromInt64: "0.0" and "1e-9" give false, and
        // "0x10" gives true.
        return via(typeMgr()->floatType(), v);
    case KvExprTextClass::IntegerText:
        return via(typeMgr()->int64Type(), v);
    case KvExprTextClass::Other:
        break;
    }
    // Other text is true when the untrimmed text is non-empty, so whitespace alone gives true and
    // only the empty string gives false.
    return make(!text.isEmpty());
}

} // namespace velden::config_toolkit::expressions
