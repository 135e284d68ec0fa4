#pragma once

#include "toolkit/expressions/kvexprkind.h"

#include <QString>
#include <QVariant>

#include <iosfwd>

namespace velden::config_toolkit::expressions {

class KvExprType;

/// A typed value of the expression language: a payload and the type that gives it its
/// meaning. The type belongs to its manager, which must outlive the value.
class KvExprValue
{
public:
    /// Throws KvExprException when the type does not accept the payload.
    KvExprValue(const KvExprType *type, QVariant value);

    const KvExprType *type() const { return m_type; }
    const QVariant &value() const { return m_value; }
    /// Whether the type's kind is ERROR; the payload's text is then the message.
    bool isError() const;

    /// This value converted by the standard type of its manager; an error value comes back itself.
    KvExprValue asBool() const;
    KvExprValue asFloat() const;
    KvExprValue asInt64() const;
    KvExprValue asUint64() const;
    KvExprValue asString() const;

    /// The native operand of operator op; throws KvExprException when there is none.
    bool requireBool(const QString &op) const;
    double requireFloat(const QString &op) const;
    qint64 requireInt64(const QString &op) const;
    quint64 requireUint64(const QString &op) const;
    QString requireString(const QString &op) const;

    /// The kind an operator computes in over this value (left) and other (right).
    KvExprKind binaryKind(const KvExprValue &other) const;
    /// The kind min and max compute in.
    KvExprKind minMaxKind(const KvExprValue &other) const;
    /// A string whose text reads as a float but not as an integer.
    bool isFloatText() const;

private:
    const KvExprType *m_type;
    QVariant m_value;
};

/// "(<type name>) <payload text>".
std::ostream &operator<<(std::ostream &out, const KvExprValue &value);

} // namespace velden::config_toolkit::expressions
