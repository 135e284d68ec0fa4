/*
 * Converts values into an enum type whose payload is an int. Every non-string source goes through
 * int64 and then fromInt64. Text is first looked up as a member name and only then read as a
 * number. valueName turns a value of this type back into its member name.
 */
#include "toolkit/expressions/kvexprtypeenum.h"

#include "toolkit/expressions/kvexprpayload.h"
#include "toolkit/expressions/kvexprtypemgr.h"

namespace velden::config_toolkit::expressions {

KvExprTypeEnum::KvExprTypeEnum(const KvExprTypeMgr *typeMgr, QString name, const std::map<QString, int> &values)
    : KvExprType(typeMgr, std::move(name), KvExprKind::ENUM), m_nameToValue(values)
{
    for (const auto &[member, number] : m_nameToValue)
        m_valueToName[number] = member;
}

bool KvExprTypeEnum::accepts(const QVariant &payload) const
{
    return payload.canConvert(QMetaType(QMetaType::Int));
}

KvExprValue KvExprTypeEnum::fromBool(const KvExprValue &v) const
{
    return via(typeMgr()->int64Type(), v);
}

KvExprValue KvExprTypeEnum::fromEnum(const KvExprValue &v) const
{
    // A value of a different enum type is carried over by its number only, through int64; its
    // member names play no part.
    if (v.type() == this)
        return v;
    return via(typeMgr()->int64Type(), v);
}

KvExprValue KvExprTypeEnum::fromFloat(const KvExprValue &v) const
{
    return via(typeMgr()->int64Type(), v);
}

KvExprValue KvExprTypeEnum::fromInt64(const KvExprValue &v) const
{
    // The one place the payload becomes an int; every other numeric kind reaches it through int64.
    const auto n = payload::toInt(v.value());
    return n ? make(*n) : conversionError(v.value());
}

KvExprValue KvExprTypeEnum::fromUint64(const KvExprValue &v) const
{
    return via(typeMgr()->int64Type(), v);
}

KvExprValue KvExprTypeEnum::fromString(const KvExprValue &v) const
{
    const QString trimmed = v.value().toString().trimmed();
    // Member names match exactly after trimming, since the map's QString ordering is
    // case-sensitive.
    const auto member = m_nameToValue.find(trimmed);
    if (member != m_nameToValue.end())
        return make(member->second);
    const KvExprTypeMgr *mgr = typeMgr();
    switch (classifyText(trimmed)) {
    case KvExprTextClass::BoolWord:
        return convert(mgr->int64Type()->convert(mgr->boolType()->convert(v)));
    case KvExprTextClass::FloatText:
        // Bool words become 1 or 0, and float text is truncated through int64, so "true" gives 1
        // and "2.7" gives 2.
        return convert(mgr->int64Type()->convert(mgr->floatType()->convert(v)));
    case KvExprTextClass::IntegerText:
        return via(mgr->int64Type(), v);
    case KvExprTextClass::Other:
        break;
    }
    return conversionError(v.value());
}

QString KvExprTypeEnum::valueName(const KvExprValue &v) const
{
    if (v.type() == this) {
        if (const auto n = payload::toInt(v.value())) {
            const auto member = m_valueToName.find(*n);
            if (member != m_valueToName.end())
                return member->second;
        }
    }
    return v.value().toString();
}

} // namespace velden::config_toolkit::expressions
