#pragma once

#include "toolkit/expressions/kvexprtype.h"

// The six standard types every manager holds; each converts a value of any kind into itself.
namespace velden::config_toolkit::expressions {

/// The type "bool": a bool payload.
class KvExprTypeBool : public KvExprType
{
public:
    explicit KvExprTypeBool(const KvExprTypeMgr *typeMgr);
    KV_EXPR_TYPE_CONVERSIONS
};

/// The type "error": the message as a QString payload; other values become errors through their text.
class KvExprTypeError : public KvExprType
{
public:
    explicit KvExprTypeError(const KvExprTypeMgr *typeMgr);
    KV_EXPR_TYPE_CONVERSIONS
};

/// The type "float": a double payload.
class KvExprTypeFloat : public KvExprType
{
public:
    explicit KvExprTypeFloat(const KvExprTypeMgr *typeMgr);
    KV_EXPR_TYPE_CONVERSIONS
};

/// The type "int64": a qint64 payload.
class KvExprTypeInt64 : public KvExprType
{
public:
    explicit KvExprTypeInt64(const KvExprTypeMgr *typeMgr);
    KV_EXPR_TYPE_CONVERSIONS
};

/// The type "uint64": a quint64 payload.
class KvExprTypeUint64 : public KvExprType
{
public:
    explicit KvExprTypeUint64(const KvExprTypeMgr *typeMgr);
    KV_EXPR_TYPE_CONVERSIONS
};

/// The type "string": a QString payload; also the text form of every value.
class KvExprTypeString : public KvExprType
{
public:
    explicit KvExprTypeString(const KvExprTypeMgr *typeMgr);
    KV_EXPR_TYPE_CONVERSIONS
};

} // namespace velden::config_toolkit::expressions
