#pragma once

#include "toolkit/expressions/kvexprtype.h"

#include <map>

namespace velden::config_toolkit::expressions {

/// An enumeration type: named int members. Any int is a value of it, member or not.
class KvExprTypeEnum : public KvExprType
{
public:
    KvExprTypeEnum(const KvExprTypeMgr *typeMgr, QString name, const std::map<QString, int> &values);

    KV_EXPR_TYPE_CONVERSIONS

    /// The member name of a value of this very type, else the payload's text.
    QString valueName(const KvExprValue &v) const;

    const std::map<QString, int> &nameToValue() const { return m_nameToValue; }
    const std::map<int, QString> &valueToName() const { return m_valueToName; }

private:
    std::map<QString, int> m_nameToValue;
    /// A number several names share maps to the last of them in name order.
    std::map<int, QString> m_valueToName;
};

} // namespace velden::config_toolkit::expressions
