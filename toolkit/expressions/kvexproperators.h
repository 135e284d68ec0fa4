#pragma once

#include "toolkit/expressions/kvexprvalue.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// The operators of the language over values, the min and max behind the math functions,
// and the argument check of the function contexts. Every failure is a KvExprException.
namespace velden::config_toolkit::expressions {

class KvExprType;

/// Binary operator codes of the syntax tree.
enum KvExprBinaryOp {
    BIT_AND = 0,
    BIT_OR = 1,
    BIT_XOR = 2,
    EQ = 3,
    NE = 4,
    LT = 5,
    GT = 6,
    LE = 7,
    GE = 8,
    STR_EQ = 9,
    STR_NE = 10,
    STR_LT = 11,
    STR_GT = 12,
    STR_LE = 13,
    STR_GE = 14,
    LOGICAL_AND = 15,
    LOGICAL_OR = 16,
    ADD = 17,
    SUB = 18,
    MUL = 19,
    DIV = 20,
    MOD = 21,
    SHL = 22,
    SHR = 23,
    CAT = 24,
};

/// Unary operator codes of the syntax tree.
enum KvExprUnaryOp {
    BIT_NOT = 0,
    NEGATE = 1,
    LOGICAL_NOT = 2,
};

KvExprValue opBitAnd(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opBitOr(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opBitXor(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opEq(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opNe(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opLt(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opGt(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opLe(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opGe(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opStrEq(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opStrNe(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opStrLt(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opStrGt(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opStrLe(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opStrGe(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opLogicalAnd(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opLogicalOr(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opAdd(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opSub(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opMul(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opDiv(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opMod(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opShl(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opShr(const KvExprValue &lhs, const KvExprValue &rhs);
KvExprValue opCat(const KvExprValue &lhs, const KvExprValue &rhs);

KvExprValue opBitNot(const KvExprValue &operand);
KvExprValue opNegate(const KvExprValue &operand);
KvExprValue opLogicalNot(const KvExprValue &operand);

/// A bool value: the comparator of the operands' computation kind applied to (lhs, rhs).
KvExprValue compareNumeric(const QString &op, const KvExprValue &lhs, const KvExprValue &rhs,
                           const std::function<bool(double, double)> &onFloat,
                           const std::function<bool(qint64, qint64)> &onInt64,
                           const std::function<bool(quint64, quint64)> &onUint64);

/// IEEE quotient and fmod remainder; by zero, a signed infinity and +infinity, or NaN for 0 / 0.
std::pair<double, double> floatDivMod(double a, double b);

/// The smaller (larger) of the two in their min/max kind; ties and NaN keep first.
KvExprValue exprMin(const KvExprValue &first, const KvExprValue &second);
KvExprValue exprMax(const KvExprValue &first, const KvExprValue &second);

/// The arguments converted to their types; throws on a wrong count or a failed conversion.
/// Types beyond minCount belong to optional arguments.
std::vector<KvExprValue> checkArguments(const QString &function, const std::vector<KvExprValue> &args,
                                        const std::vector<const KvExprType *> &types, std::size_t minCount);
std::vector<KvExprValue> checkArguments(const QString &function, const std::vector<KvExprValue> &args,
                                        const std::vector<const KvExprType *> &types);

/// function("arg1", "arg2").
QString describeCall(const QString &function, const std::vector<KvExprValue> &args);

} // namespace velden::config_toolkit::expressions
