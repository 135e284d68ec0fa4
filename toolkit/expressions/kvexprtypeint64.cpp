/*
 * Converts values into the int64 type: floats are truncated toward zero within a guarded range,
 * unsigned values keep their bits, and text is split by class between the bool, float and integer
 * parsers.
 */
#include "toolkit/expressions/kvexprstandardtypes.h"

#include "toolkit/expressions/kvexprpayload.h"
#include "toolkit/expressions/kvexprtypemgr.h"

#include <cmath>
#include <limits>

namespace velden::config_toolkit::expressions {

namespace {

// Truncation toward zero; NaN and everything outside [-2^63, 2^63) give the most negative
// value. The range is tested first: a float-to-integer cast outside it is undefined.
qint64 floatToInt64(double x)
{
    // 2^63 is exactly representable as a double, so -2^63 is in range and 2^63 itself is not; 1e19
    // gives the minimum, and -3.9 gives -3.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(x) || x < -limit || x >= limit)
        return std::numeric_limits<qint64>::min();
    return qint64(x);
}

} // namespace

KvExprTypeInt64::KvExprTypeInt64(const KvExprTypeMgr *typeMgr)
    : KvExprType(typeMgr, QStringLiteral("int64"), KvExprKind::INT64)
{
}

bool KvExprTypeInt64::accepts(const QVariant &payload) const
{
    return payload.canConvert(QMetaType(QMetaType::LongLong));
}

KvExprValue KvExprTypeInt64::fromBool(const KvExprValue &v) const
{
    return make(qint64(v.value().toBool() ? 1 : 0));
}

KvExprValue KvExprTypeInt64::fromEnum(const KvExprValue &v) const
{
    const auto n = payload::toInt(v.value());
    return n ? make(qint64(*n)) : conversionError(v.value());
}

KvExprValue KvExprTypeInt64::fromFloat(const KvExprValue &v) const
{
    const auto x = payload::toDouble(v.value());
    return x ? make(floatToInt64(*x)) : conversionError(v.value());
}

KvExprValue KvExprTypeInt64::fromInt64(const KvExprValue &v) const
{
    return v;
}

KvExprValue KvExprTypeInt64::fromUint64(const KvExprValue &v) const
{
    const auto n = payload::toUint64(v.value());
    // Values above the signed maximum keep their bit pattern and so come out negative.
    return n ? make(qint64(*n)) : conversionError(v.value());
}

KvExprValue KvExprTypeInt64::fromString(const KvExprValue &v) const
{
    QString trimmed = v.value().toString().trimmed();
    switch (classifyText(trimmed)) {
    case KvExprTextClass::BoolWord:
        return via(typeMgr()->boolType(), v);
    case KvExprTextClass::FloatText:
        // Float text is truncated through fromFloat, so "2.9" gives 2 and "1e30" gives the
        // minimum.
        return via(typeMgr()->floatType(), v);
    case KvExprTextClass::IntegerText: {
        bool ok = false;
        // Base 0 reads "010" as octal 8 and "0x10" as 16. A u suffix makes this parse fail, which
        // leads to the unsigned path below.
        const qint64 n = trimmed.toLongLong(&ok, 0);
        if (ok)
            return make(n);
        // Beyond the signed range (or with a u suffix): the unsigned bits taken as signed.
        if (trimmed.endsWith(QLatin1Char('u'), Qt::CaseInsensitive))
            trimmed.chop(1);
        // For example "0xFFFFFFFFFFFFFFFF" is beyond the signed range and becomes -1.
        const quint64 bits = trimmed.toULongLong(&ok, 0);
        if (ok)
            return make(qint64(bits));
        break;
    }
    case KvExprTextClass::Other:
        break;
    }
    return conversionError(v.value());
}

} // namespace velden::config_toolkit::expressions
