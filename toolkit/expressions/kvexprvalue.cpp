/*
 * Implements the typed value of the expression language. The constructor checks the payload
 * against the type. The asX methods convert through the standard types of the value's own type
 * manager. The requireX methods turn a value into a native operand for a named operator and throw
 * KvExprException with a translated message when the value is an error or does not convert.
 * binaryKind and minMaxKind choose the kind a two-operand operation computes in, and treat a
 * string holding float text like a float.
 */
#include "toolkit/expressions/kvexprvalue.h"

#include "toolkit/expressions/kvexprexception.h"
#include "toolkit/expressions/kvexprpayload.h"
#include "toolkit/expressions/kvexprtype.h"
#include "toolkit/expressions/kvexprtypemgr.h"

#include <QObject>

#include <ostream>

namespace velden::config_toolkit::expressions {

namespace {

// The value converted for an operator: an error value throws its own text, a failed
// conversion the operator's message.
KvExprValue converted(const KvExprValue &value, const KvExprType *target, const char *expected, const QString &op)
{
    // An error operand reports its original message rather than a conversion message.
    if (value.isError())
        throw KvExprException(value.value().toString());
    // convert reports failure as an error value, so the result is checked here rather than caught.
    KvExprValue result = target->convert(value);
    if (result.isError())
        throw KvExprException(QObject::tr(expected).arg(op, result.value().toString()));
    return result;
}

// The number read from a converted payload; a payload that does not read throws the message.
template <typename T>
T number(const std::optional<T> &read, const char *failure)
{
    // Reached when the conversion succeeded but its payload still does not read as T.
    if (!read)
        throw KvExprException(QObject::tr(failure));
    return *read;
}

} // namespace

KvExprValue::KvExprValue(const KvExprType *type, QVariant value)
    : m_type(type), m_value(std::move(value))
{
    // Throwing here means every constructed value holds a payload its type accepts.
    if (!m_type->accepts(m_value)) {
        // typeName is null for an invalid QVariant, hence the fallback name.
        const char *typeName = m_value.typeName();
        throw KvExprException(QObject::tr("%1 does not match type %2")
                                  .arg(typeName ? QString::fromUtf8(typeName) : QStringLiteral("UnknownType"),
                                       m_type->name()));
    }
}

bool KvExprValue::isError() const
{
    return m_type->kind() == KvExprKind::ERROR;
}

KvExprValue KvExprValue::asBool() const
{
    // The manager is reached through this value's type, so the conversion stays inside the value's
    // own environment.
    return m_type->typeMgr()->boolType()->convert(*this);
}

KvExprValue KvExprValue::asFloat() const
{
    return m_type->typeMgr()->floatType()->convert(*this);
}

KvExprValue KvExprValue::asInt64() const
{
    return m_type->typeMgr()->int64Type()->convert(*this);
}

KvExprValue KvExprValue::asUint64() const
{
    return m_type->typeMgr()->uint64Type()->convert(*this);
}

KvExprValue KvExprValue::asString() const
{
    return m_type->typeMgr()->stringType()->convert(*this);
}

bool KvExprValue::requireBool(const QString &op) const
{
    return converted(*this, m_type->typeMgr()->boolType(), QT_TR_NOOP("bool expected for operator %1: %2"), op)
        .value()
        .toBool();
}

double KvExprValue::requireFloat(const QString &op) const
{
    return number(payload::toDouble(
                      converted(*this, m_type->typeMgr()->floatType(), QT_TR_NOOP("float expected for operator %1: %2"), op)
                          .value()),
                  QT_TR_NOOP("Expected double from variant"));
}

qint64 KvExprValue::requireInt64(const QString &op) const
{
    return number(payload::toInt64(
                      converted(*this, m_type->typeMgr()->int64Type(), QT_TR_NOOP("int expected for operator %1: %2"), op)
                          .value()),
                  QT_TR_NOOP("Expected qlonglong from variant"));
}

quint64 KvExprValue::requireUint64(const QString &op) const
{
    return number(payload::toUint64(
                      converted(*this, m_type->typeMgr()->uint64Type(), QT_TR_NOOP("uint expected for operator %1: %2"), op)
                          .value()),
                  QT_TR_NOOP("Expected qulonglong from variant"));
}

QString KvExprValue::requireString(const QString &op) const
{
    return converted(*this, m_type->typeMgr()->stringType(), QT_TR_NOOP("string expected for operator %1: %2"), op)
        .value()
        .toString();
}

KvExprKind KvExprValue::binaryKind(const KvExprValue &other) const
{
    const KvExprKind left = m_type->kind();
    const KvExprKind right = other.m_type->kind();
    // Example: int64 with the string "2.5" computes in FLOAT, int64 with uint64 in INT64; only two
    // uint64 operands stay UINT64.
    if (left == KvExprKind::FLOAT || right == KvExprKind::FLOAT || isFloatText() || other.isFloatText())
        return KvExprKind::FLOAT;
    if (left == KvExprKind::UINT64 && right == KvExprKind::UINT64)
        return KvExprKind::UINT64;
    return KvExprKind::INT64;
}

KvExprKind KvExprValue::minMaxKind(const KvExprValue &other) const
{
    const KvExprKind left = m_type->kind();
    const KvExprKind right = other.m_type->kind();
    if (left == KvExprKind::FLOAT || right == KvExprKind::FLOAT || isFloatText() || other.isFloatText())
        return KvExprKind::FLOAT;
    // Unlike binaryKind, uint64 paired with a bool or string stays UINT64 here; only an INT64 side
    // forces signed.
    if (left == KvExprKind::INT64 || right == KvExprKind::INT64)
        return KvExprKind::INT64;
    return KvExprKind::UINT64;
}

bool KvExprValue::isFloatText() const
{
    // "3" classifies as integer text, so it is not float text; "3.5" is.
    return m_type->kind() == KvExprKind::STRING && classifyText(m_value.toString()) == KvExprTextClass::FloatText;
}

std::ostream &operator<<(std::ostream &out, const KvExprValue &value)
{
    // Example output: "(int64) 42".
    return out << '(' << value.type()->name().toStdString() << ") " << value.value().toString().toStdString();
}

} // namespace velden::config_toolkit::expressions
