/*
 * Converts values of the standard kinds into values of the type named "uint64". Signed sources
 * keep their two's-complement bits, so -1 becomes 2^64 - 1. Floats go through floatToUint64.
 * Strings are first classified: a bool word or float text is routed through the bool or float type
 * by via, and integer text is parsed here. A payload that fails to read yields conversionError
 * instead of a thrown exception.
 */
#include "toolkit/expressions/kvexprstandardtypes.h"

#include "toolkit/expressions/kvexprpayload.h"
#include "toolkit/expressions/kvexprtypemgr.h"

#include <cmath>

namespace velden::config_toolkit::expressions {

namespace {

// [2^63, 2^64) truncates as unsigned; [-2^63, 2^63) truncates as signed and keeps the bits;
// NaN and everything else give 2^63. The ranges are tested before any cast.
quint64 floatToUint64(double x)
{
    constexpr double half = 9223372036854775808.0; // 2^63
    constexpr double full = 18446744073709551616.0; // 2^64
    // Example: 1.5e19 lies in this band and truncates directly, which a signed cast could not
    // hold.
    if (x >= half && x < full)
        return quint64(x);
    // Example: -3.7 truncates to -3 and keeps its bits, giving 2^64 - 3.
    if (x >= -half && x < half)
        return quint64(qint64(x));
    // NaN fails both comparisons because every ordered comparison with NaN is false.
    return quint64(1) << 63;
}

} // namespace

KvExprTypeUint64::KvExprTypeUint64(const KvExprTypeMgr *typeMgr)
    : KvExprType(typeMgr, QStringLiteral("uint64"), KvExprKind::UINT64)
{
}

bool KvExprTypeUint64::accepts(const QVariant &payload) const
{
    return payload.canConvert(QMetaType(QMetaType::ULongLong));
}

KvExprValue KvExprTypeUint64::fromBool(const KvExprValue &v) const
{
    return make(quint64(v.value().toBool() ? 1 : 0));
}

KvExprValue KvExprTypeUint64::fromEnum(const KvExprValue &v) const
{
    const auto n = payload::toInt(v.value());
    // Widening through qint64 makes a negative enumeration value wrap, e.g. -2 gives 2^64 - 2.
    return n ? make(quint64(qint64(*n))) : conversionError(v.value());
}

KvExprValue KvExprTypeUint64::fromFloat(const KvExprValue &v) const
{
    const auto x = payload::toDouble(v.value());
    return x ? make(floatToUint64(*x)) : conversionError(v.value());
}

KvExprValue KvExprTypeUint64::fromInt64(const KvExprValue &v) const
{
    const auto n = payload::toInt64(v.value());
    // Same bit reinterpretation as for enumerations: an int64 of -1 becomes 2^64 - 1.
    return n ? make(quint64(*n)) : conversionError(v.value());
}

KvExprValue KvExprTypeUint64::fromUint64(const KvExprValue &v) const
{
    return v;
}

KvExprValue KvExprTypeUint64::fromString(const KvExprValue &v) const
{
    QString trimmed = v.value().toString().trimmed();
    switch (classifyText(trimmed)) {
    case KvExprTextClass::BoolWord:
        return via(typeMgr()->boolType(), v);
    case KvExprTextClass::FloatText:
        return via(typeMgr()->floatType(), v);
    case KvExprTextClass::IntegerText: {
        // An unsigned suffix such as "12u" or "12U" is dropped before parsing.
        if (trimmed.endsWith(QLatin1Char('u'), Qt::CaseInsensitive))
            trimmed.chop(1);
        bool ok = false;
        // Base 0 lets Qt pick the base from the prefix, so "0x1F" reads as 31.
        const quint64 n = trimmed.toULongLong(&ok, 0);
        if (ok)
            return make(n);
        // A negative integer text wraps around.
        const qint64 bits = trimmed.toLongLong(&ok, 0);
        // Example: a text the signed parse reads as -5 gives 2^64 - 5.
        if (ok)
            return make(quint64(bits));
        // Integer text too large for either parse falls through to the conversion error.
        break;
    }
    case KvExprTextClass::Other:
        break;
    }
    return conversionError(v.value());
}

} // namespace velden::config_toolkit::expressions
