/*
 * Converts values of each standard kind, and enumeration values, into values of the type named
 * "string". Every fromX method reads the source payload and wraps the resulting text with make.
 * Floats go through floatText so they print in fixed notation without trailing zeros, and a
 * payload that does not read as a double keeps its own text. accepts admits any payload that
 * QVariant can turn into a QString.
 */
#include "toolkit/expressions/kvexprstandardtypes.h"

#include "toolkit/expressions/kvexprpayload.h"
#include "toolkit/expressions/kvexprtypeenum.h"

#include <boost/format.hpp>

namespace velden::config_toolkit::expressions {

namespace {

// Fixed "%.12f" in the C locale, then the trailing zeros and a final point dropped.
QString floatText(double x)
{
    std::string text = (boost::format("%.12f") % x).str();
    // Examples: 2.5 formats as "2.500000000000" and ends as "2.5"; 3.0 and 0.0 lose every
    // fractional zero and then the point, giving "3" and "0". The zeros before the point stay
    // because the point stops the search.
    const std::size_t end = text.find_last_not_of('0');
    text.erase(end == std::string::npos ? 0 : end + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return QString::fromStdString(text);
}

} // namespace

KvExprTypeString::KvExprTypeString(const KvExprTypeMgr *typeMgr)
    : KvExprType(typeMgr, QStringLiteral("string"), KvExprKind::STRING)
{
}

bool KvExprTypeString::accepts(const QVariant &payload) const
{
    return payload.canConvert(QMetaType(QMetaType::QString));
}

KvExprValue KvExprTypeString::fromBool(const KvExprValue &v) const
{
    return make(v.value().toBool() ? QStringLiteral("true") : QStringLiteral("false"));
}

KvExprValue KvExprTypeString::fromEnum(const KvExprValue &v) const
{
    // An enumeration value prints as its value name; a value whose type is not an enumeration type
    // falls back to its payload text.
    if (const auto *enumType = dynamic_cast<const KvExprTypeEnum *>(v.type()))
        return make(enumType->valueName(v));
    return make(v.value().toString());
}

KvExprValue KvExprTypeString::fromFloat(const KvExprValue &v) const
{
    const auto x = payload::toDouble(v.value());
    // A payload that does not read as a double is shown as QVariant prints it.
    return make(x ? floatText(*x) : v.value().toString());
}

KvExprValue KvExprTypeString::fromInt64(const KvExprValue &v) const
{
    return make(v.value().toString());
}

KvExprValue KvExprTypeString::fromUint64(const KvExprValue &v) const
{
    return make(v.value().toString());
}

KvExprValue KvExprTypeString::fromString(const KvExprValue &v) const
{
    // Already a string, so it comes back unchanged, payload and type alike.
    return v;
}

} // namespace velden::config_toolkit::expressions
