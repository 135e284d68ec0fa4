/*
 * Declares the float type with a double payload, its constructor and each override of the base
 * type's pure virtual methods written out one by one.
 */
#pragma once

#include "toolkit/expressions/kvexprtype.h"

namespace velden::config_toolkit::expressions {

/// The type "float": a double payload.
class KvExprTypeFloat : public KvExprType
{
public:
    // The manager pointer goes to the base, which builds conversion errors and reaches the other
    // types through it.
    explicit KvExprTypeFloat(const KvExprTypeMgr *typeMgr);

    bool accepts(const QVariant &payload) const override;
    KvExprValue fromBool(const KvExprValue &v) const override;
    KvExprValue fromEnum(const KvExprValue &v) const override;
    KvExprValue fromFloat(const KvExprValue &v) const override;
    KvExprValue fromInt64(const KvExprValue &v) const override;
    KvExprValue fromUint64(const KvExprValue &v) const override;
    KvExprValue fromString(const KvExprValue &v) const override;
};

} // namespace velden::config_toolkit::expressions
