/*
 * Evaluates and prints parsed expression trees. Most nodes return the first error value a child
 * yields without going on, while a function call passes error arguments on to the context.
 * Operators go to the op functions, and names and calls go to the context. Unknown operator codes,
 * unknown cast types and error nodes throw KvExprException. print writes prefix S-expressions, so
 * a + b * c prints as (+ a (* b c)).
 */
#include "toolkit/expressions/kvexprast.h"

#include "toolkit/expressions/ikvexprcontext.h"
#include "toolkit/expressions/kvexprexception.h"
#include "toolkit/expressions/kvexproperators.h"
#include "toolkit/expressions/kvexprtype.h"
#include "toolkit/expressions/kvexprtypemgr.h"

#include <QObject>

#include <map>
#include <ostream>

namespace velden::config_toolkit::expressions {

namespace {

// Writes the QString as UTF-8 bytes so names and messages can go into a std::ostream.
std::ostream &operator<<(std::ostream &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return out.write(utf8.constData(), utf8.size());
}

} // namespace

const char *binaryOpName(int op)
{
    static const std::map<int, const char *> names = {
        {BIT_AND, "&"},   {BIT_OR, "|"},       {BIT_XOR, "^"},      {EQ, "=="},      {NE, "!="},
        {LT, "<"},        {GT, ">"},           {LE, "<="},          {GE, ">="},      {STR_EQ, "streq"},
        {STR_NE, "strne"}, {STR_LT, "strlt"},  {STR_GT, "strgt"},   {STR_LE, "strle"}, {STR_GE, "strge"},
        {LOGICAL_AND, "&&"}, {LOGICAL_OR, "||"}, {ADD, "+"},        {SUB, "-"},      {MUL, "*"},
        {DIV, "/"},       {MOD, "%"},          {SHL, "<<"},         {SHR, ">>"},     {CAT, "cat"},
    };
    return names.at(op);
}

const char *unaryOpName(int op)
{
    static const std::map<int, const char *> names = {{BIT_NOT, "~"}, {NEGATE, "-"}, {LOGICAL_NOT, "!"}};
    return names.at(op);
}

KvExprAstBinaryOp::KvExprAstBinaryOp(int op, KvExprAstPtr left, KvExprAstPtr right)
    : m_op(op), m_left(std::move(left)), m_right(std::move(right))
{
}

// Left is evaluated first, and an error there skips right entirely. && and || also skip right when
// left decides, returning a bool-typed result, so in false && f(x) f is never called. Otherwise
// both values go to the matching op function.
KvExprValue KvExprAstBinaryOp::evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const
{
    const KvExprValue left = m_left->evaluate(context, typeMgr);
    if (left.isError())
        return left;
    // The short-circuit reads the payload as it is, whatever its type.
    if (m_op == LOGICAL_AND && !left.value().toBool())
        return KvExprValue(typeMgr.boolType(), false);
    if (m_op == LOGICAL_OR && left.value().toBool())
        return KvExprValue(typeMgr.boolType(), true);
    const KvExprValue right = m_right->evaluate(context, typeMgr);
    if (right.isError())
        return right;
    switch (m_op) {
    case BIT_AND:
        return opBitAnd(left, right);
    case BIT_OR:
        return opBitOr(left, right);
    case BIT_XOR:
        return opBitXor(left, right);
    case EQ:
        return opEq(left, right);
    case NE:
        return opNe(left, right);
    case LT:
        return opLt(left, right);
    case GT:
        return opGt(left, right);
    case LE:
        return opLe(left, right);
    case GE:
        return opGe(left, right);
    case STR_EQ:
        return opStrEq(left, right);
    case STR_NE:
        return opStrNe(left, right);
    case STR_LT:
        return opStrLt(left, right);
    case STR_GT:
        return opStrGt(left, right);
    case STR_LE:
        return opStrLe(left, right);
    case STR_GE:
        return opStrGe(left, right);
    case LOGICAL_AND:
        return opLogicalAnd(left, right);
    case LOGICAL_OR:
        return opLogicalOr(left, right);
    case ADD:
        return opAdd(left, right);
    case SUB:
        return opSub(left, right);
    case MUL:
        return opMul(left, right);
    case DIV:
        return opDiv(left, right);
    case MOD:
        return opMod(left, right);
    case SHL:
        return opShl(left, right);
    case SHR:
        return opShr(left, right);
    case CAT:
        return opCat(left, right);
    default:
        throw KvExprException(QStringLiteral("Unsupported binary operator"));
    }
}

// Operator before operands: a - b prints as (- a b).
std::ostream &KvExprAstBinaryOp::print(std::ostream &out) const
{
    out << '(' << binaryOpName(m_op) << ' ';
    m_left->print(out) << ' ';
    return m_right->print(out) << ')';
}

KvExprAstUnaryOp::KvExprAstUnaryOp(int op, KvExprAstPtr operand)
    : m_op(op), m_operand(std::move(operand))
{
}

KvExprValue KvExprAstUnaryOp::evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const
{
    // An operand error is returned as is, without applying the operator.
    const KvExprValue operand = m_operand->evaluate(context, typeMgr);
    if (operand.isError())
        return operand;
    switch (m_op) {
    case BIT_NOT:
        return opBitNot(operand);
    case NEGATE:
        return opNegate(operand);
    case LOGICAL_NOT:
        return opLogicalNot(operand);
    default:
        throw KvExprException(QStringLiteral("Unsupported unary operator"));
    }
}

std::ostream &KvExprAstUnaryOp::print(std::ostream &out) const
{
    out << '(' << unaryOpName(m_op) << ' ';
    return m_operand->print(out) << ')';
}

KvExprAstTernaryOp::KvExprAstTernaryOp(KvExprAstPtr condition, KvExprAstPtr thenBranch, KvExprAstPtr elseBranch)
    : m_condition(std::move(condition)), m_thenBranch(std::move(thenBranch)), m_elseBranch(std::move(elseBranch))
{
}

KvExprValue KvExprAstTernaryOp::evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const
{
    // The condition is converted to the bool type before testing. The converted value is checked
    // for an error, and if it holds one neither branch runs; otherwise exactly one branch is
    // evaluated.
    const KvExprValue condition = typeMgr.boolType()->convert(m_condition->evaluate(context, typeMgr));
    if (condition.isError())
        return condition;
    return (condition.value().toBool() ? m_thenBranch : m_elseBranch)->evaluate(context, typeMgr);
}

std::ostream &KvExprAstTernaryOp::print(std::ostream &out) const
{
    out << "(if ";
    m_condition->print(out) << " then ";
    m_thenBranch->print(out) << " else ";
    return m_elseBranch->print(out) << ')';
}

KvExprAstFunctionCall::KvExprAstFunctionCall(QString name, std::vector<KvExprAstPtr> args)
    : m_name(std::move(name)), m_args(std::move(args))
{
}

// Every argument is evaluated, errors included, and all are handed to the context, which may
// answer from them. An empty answer becomes an error value naming the function; foo(1) gives
// Unsupported function "foo".
KvExprValue KvExprAstFunctionCall::evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const
{
    std::vector<KvExprValue> values;
    values.reserve(m_args.size());
    for (const KvExprAstPtr &arg : m_args)
        values.push_back(arg->evaluate(context, typeMgr));
    if (std::optional<KvExprValue> answer = context.callFunction(typeMgr, m_name, values))
        return *answer;
    // The translated template is fixed at the first call; a later language change does not alter
    // it.
    static const QString unsupported = QObject::tr("Unsupported function \"%1\"");
    return KvExprValue(typeMgr.errorType(), unsupported.arg(m_name));
}

std::ostream &KvExprAstFunctionCall::print(std::ostream &out) const
{
    // f(a, b) prints as (f a b), and f() as (f).
    out << '(' << m_name;
    for (const KvExprAstPtr &arg : m_args)
        arg->print(out << ' ');
    return out << ')';
}

KvExprAstIdentifier::KvExprAstIdentifier(QString name)
    : m_name(std::move(name))
{
}

KvExprValue KvExprAstIdentifier::evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const
{
    // An empty lookup becomes an error value, not an exception, so it propagates like any other
    // error.
    if (std::optional<KvExprValue> answer = context.lookupIdentifier(typeMgr, m_name))
        return *answer;
    static const QString undefined = QObject::tr("Undefined identifier \"%1\"");
    return KvExprValue(typeMgr.errorType(), undefined.arg(m_name));
}

std::ostream &KvExprAstIdentifier::print(std::ostream &out) const
{
    return out << m_name;
}

KvExprAstLiteral::KvExprAstLiteral(KvExprValue value)
    : m_value(std::move(value))
{
}

KvExprValue KvExprAstLiteral::evaluate(const IKvExprContext &, const KvExprTypeMgr &) const
{
    return m_value;
}

std::ostream &KvExprAstLiteral::print(std::ostream &out) const
{
    // Only the payload's text is printed; the literal's type does not appear.
    return out << m_value.value().toString();
}

KvExprAstTypeCast::KvExprAstTypeCast(QString typeName, KvExprAstPtr operand)
    : m_typeName(std::move(typeName)), m_operand(std::move(operand))
{
}

// The type is resolved before the operand, so an unknown type throws even when the operand would
// be an error. An operand error is returned unconverted.
KvExprValue KvExprAstTypeCast::evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const
{
    const KvExprType *type = typeMgr.findType(m_typeName);
    if (!type)
        throw KvExprException(QObject::tr("Unknown type \"%1\"").arg(m_typeName));
    const KvExprValue operand = m_operand->evaluate(context, typeMgr);
    if (operand.isError())
        return operand;
    return type->convert(operand);
}

std::ostream &KvExprAstTypeCast::print(std::ostream &out) const
{
    out << "(cast ";
    return m_operand->print(out) << " to " << m_typeName << ')';
}

KvExprAstError::KvExprAstError(QString message)
    : m_message(std::move(message))
{
}

// Throws instead of returning an error value, so evaluation of the whole tree stops here.
KvExprValue KvExprAstError::evaluate(const IKvExprContext &, const KvExprTypeMgr &) const
{
    throw KvExprException(m_message);
}

std::ostream &KvExprAstError::print(std::ostream &out) const
{
    return out << "(ERROR \"" << m_message << "\")";
}

} // namespace velden::config_toolkit::expressions
