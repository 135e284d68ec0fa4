#pragma once

#include "toolkit/expressions/kvexprkind.h"
#include "toolkit/expressions/kvexprvalue.h"

#include <QString>
#include <QVariant>

#include <boost/core/noncopyable.hpp>

#include <iosfwd>

namespace velden::config_toolkit::expressions {

class KvExprTypeMgr;

/// What a text reads as; the string conversions and the operators' kinds depend on it.
enum class KvExprTextClass { BoolWord = 0, FloatText = 1, IntegerText = 2, Other = 3 };

/// The class of the trimmed text: "true"/"false" in any case, an integer (C prefixes, optional
/// u suffix), a float, or none of these.
KvExprTextClass classifyText(const QString &text);

/// A value type. Each type converts a value of any kind into itself; a conversion that cannot
/// be done gives an error value, never an exception.
class KvExprType : private boost::noncopyable
{
public:
    KvExprType(const KvExprTypeMgr *typeMgr, QString name, KvExprKind kind);
    virtual ~KvExprType();

    const KvExprTypeMgr *typeMgr() const { return m_typeMgr; }
    const QString &name() const { return m_name; }
    KvExprKind kind() const { return m_kind; }

    /// Whether a payload of this meta type can be held by a value of this type.
    virtual bool accepts(const QVariant &payload) const = 0;
    virtual KvExprValue fromBool(const KvExprValue &v) const = 0;
    virtual KvExprValue fromEnum(const KvExprValue &v) const = 0;
    virtual KvExprValue fromFloat(const KvExprValue &v) const = 0;
    virtual KvExprValue fromInt64(const KvExprValue &v) const = 0;
    virtual KvExprValue fromUint64(const KvExprValue &v) const = 0;
    virtual KvExprValue fromString(const KvExprValue &v) const = 0;

    /// The value converted into this type; an error value comes back unchanged.
    KvExprValue convert(const KvExprValue &v) const;
    /// The error value "Unable to convert ... to <name>." for the payload.
    KvExprValue conversionError(const QVariant &payload) const;

protected:
    /// A value of this type.
    KvExprValue make(const QVariant &payload) const { return KvExprValue(this, payload); }
    /// The value converted by another type first, then by this one.
    KvExprValue via(const KvExprType *first, const KvExprValue &v) const { return convert(first->convert(v)); }

private:
    const KvExprTypeMgr *m_typeMgr;
    QString m_name;
    KvExprKind m_kind;
};

std::ostream &operator<<(std::ostream &out, const KvExprType &type);

/// The overrides every concrete type declares.
#define KV_EXPR_TYPE_CONVERSIONS                                                                   \
    bool accepts(const QVariant &payload) const override;                                          \
    KvExprValue fromBool(const KvExprValue &v) const override;                                     \
    KvExprValue fromEnum(const KvExprValue &v) const override;                                     \
    KvExprValue fromFloat(const KvExprValue &v) const override;                                    \
    KvExprValue fromInt64(const KvExprValue &v) const override;                                    \
    KvExprValue fromUint64(const KvExprValue &v) const override;                                   \
    KvExprValue fromString(const KvExprValue &v) const override;

} // namespace velden::config_toolkit::expressions
