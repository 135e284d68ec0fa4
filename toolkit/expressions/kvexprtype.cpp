/*
 * Implements what every value type shares: classifying text, dispatching a conversion on the
 * source value's kind to the matching fromX override, and building the conversion error value
 * through the manager's error type.
 */
#include "toolkit/expressions/kvexprtype.h"

#include "toolkit/expressions/kvexprtypemgr.h"

#include <QObject>

#include <ostream>

namespace velden::config_toolkit::expressions {

KvExprTextClass classifyText(const QString &text)
{
    QString s = text.trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return KvExprTextClass::BoolWord;
    bool okDouble = false;
    // The float test runs before the u suffix is removed, so "12u" is not float text, but it still
    // becomes integer text after the chop.
    s.toDouble(&okDouble);
    if (s.endsWith(QLatin1Char('u'), Qt::CaseInsensitive))
        s.chop(1);
    bool okInteger = false;
    // Base 0 accepts C prefixes such as 0x and leading-0 octal, and the unsigned retry admits
    // values above the signed maximum. Integer wins over float, so "42" is integer text.
    s.toLongLong(&okInteger, 0);
    if (!okInteger)
        s.toULongLong(&okInteger, 0);
    if (okInteger)
        return KvExprTextClass::IntegerText;
    return okDouble ? KvExprTextClass::FloatText : KvExprTextClass::Other;
}

KvExprType::KvExprType(const KvExprTypeMgr *typeMgr, QString name, KvExprKind kind)
    : m_typeMgr(typeMgr), m_name(std::move(name)), m_kind(kind)
{
}

KvExprType::~KvExprType() = default;

KvExprValue KvExprType::convert(const KvExprValue &v) const
{
    switch (v.type()->kind()) {
    case KvExprKind::BOOL:
        return fromBool(v);
    case KvExprKind::ENUM:
        return fromEnum(v);
    case KvExprKind::ERROR:
        // An error passes through every conversion unchanged, so a failure carries through a chain
        // of conversions.
        return v;
    case KvExprKind::FLOAT:
        return fromFloat(v);
    case KvExprKind::INT64:
        return fromInt64(v);
    case KvExprKind::UINT64:
        return fromUint64(v);
    case KvExprKind::STRING:
        return fromString(v);
    }
    // Reached only for a kind value outside the listed enumerators.
    return conversionError(v.value());
}

KvExprValue KvExprType::conversionError(const QVariant &payload) const
{
    return KvExprValue(m_typeMgr->errorType(),
                       QObject::tr("Unable to convert \"%1\" to %2.").arg(payload.toString(), m_name));
}

std::ostream &operator<<(std::ostream &out, const KvExprType &type)
{
    return out << type.name().toStdString();
}

} // namespace velden::config_toolkit::expressions
