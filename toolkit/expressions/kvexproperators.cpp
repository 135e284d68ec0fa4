/*
 * Implements the language's operators, min and max, and the argument check over KvExprValue. The
 * numeric and bitwise operators ask the left value for the pair's computation kind with
 * binaryKind. They read both operands with the matching require* accessor, compute in double,
 * qint64 or quint64, and type the result through the left operand's type manager. Signed integer
 * arithmetic runs on unsigned bits so overflow wraps, and integer division by zero falls back to
 * float results. Kinds an operator cannot handle throw KvExprException.
 */
#include "toolkit/expressions/kvexproperators.h"

#include "toolkit/expressions/kvexprexception.h"
#include "toolkit/expressions/kvexprtype.h"
#include "toolkit/expressions/kvexprtypemgr.h"

#include <QObject>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <limits>

namespace velden::config_toolkit::expressions {

namespace {

// Every helper below takes the manager from the left operand only; the right operand's manager is
// never consulted.
const KvExprTypeMgr &mgrOf(const KvExprValue &v)
{
    return *v.type()->typeMgr();
}

// Each of the four helpers wraps a raw result in the manager's bool, float, int64 or uint64 type;
// the value passed in only supplies the manager.
KvExprValue boolValue(const KvExprValue &lhs, bool b)
{
    return KvExprValue(mgrOf(lhs).boolType(), b);
}

KvExprValue floatValue(const KvExprValue &lhs, double x)
{
    return KvExprValue(mgrOf(lhs).floatType(), x);
}

KvExprValue int64Value(const KvExprValue &lhs, qint64 n)
{
    return KvExprValue(mgrOf(lhs).int64Type(), n);
}

KvExprValue uint64Value(const KvExprValue &lhs, quint64 n)
{
    return KvExprValue(mgrOf(lhs).uint64Type(), n);
}

// Being [[noreturn]] lets the switch defaults below end without a return statement.
[[noreturn]] void unsupported(const QString &op, const KvExprValue &lhs, const KvExprValue &rhs)
{
    throw KvExprException(QObject::tr("Operator %1 not supported for types %2 and %3")
                              .arg(op, lhs.type()->name(), rhs.type()->name()));
}

// Signed arithmetic wraps modulo 2^64: it is done on the unsigned bits.
qint64 wrap(quint64 bits)
{
    // The conversion of an out-of-range unsigned value is modular from C++20, so
    // 0x8000000000000000 becomes INT64_MIN.
    return qint64(bits);
}

// The numeric operators other than division: one function per computation kind.
template <typename OnFloat, typename OnInt64, typename OnUint64>
KvExprValue arithmetic(const QString &op, const KvExprValue &lhs, const KvExprValue &rhs, OnFloat onFloat,
                       OnInt64 onInt64, OnUint64 onUint64)
{
    // binaryKind picks one kind for the pair, both operands are read as that kind, and any other
    // kind ends in unsupported.
    switch (lhs.binaryKind(rhs)) {
    case KvExprKind::FLOAT:
        return floatValue(lhs, onFloat(lhs.requireFloat(op), rhs.requireFloat(op)));
    case KvExprKind::INT64:
        return int64Value(lhs, onInt64(lhs.requireInt64(op), rhs.requireInt64(op)));
    case KvExprKind::UINT64:
        return uint64Value(lhs, onUint64(lhs.requireUint64(op), rhs.requireUint64(op)));
    default:
        unsupported(op, lhs, rhs);
    }
}

// Bitwise operators: integers only.
template <typename Op>
KvExprValue bitwise(const QString &op, const KvExprValue &lhs, const KvExprValue &rhs, Op apply)
{
    switch (lhs.binaryKind(rhs)) {
    case KvExprKind::INT64:
        // Int64 operands are reinterpreted as bit patterns so that one quint64 lambda serves both
        // kinds; for example, -1 & 6 is all ones & 6, which gives 6.
        return int64Value(lhs, qint64(apply(quint64(lhs.requireInt64(op)), quint64(rhs.requireInt64(op)))));
    case KvExprKind::UINT64:
        return uint64Value(lhs, apply(lhs.requireUint64(op), rhs.requireUint64(op)));
    default:
        unsupported(op, lhs, rhs);
    }
}

// Compares code units case-sensitively, without locale, and turns the sign of QString::compare
// into a bool with the given predicate.
template <typename Compare>
KvExprValue compareText(const QString &op, const KvExprValue &lhs, const KvExprValue &rhs, Compare compare)
{
    const QString left = lhs.requireString(op);
    const QString right = rhs.requireString(op);
    return boolValue(lhs, compare(QString::compare(left, right, Qt::CaseSensitive)));
}

// One wrapper per operand type and comparator, made once.
template <template <typename> class Compare>
KvExprValue compareWith(const QString &op, const KvExprValue &lhs, const KvExprValue &rhs)
{
    // These statics exist once per instantiation, so opEq and opLt each hold their own trio; C++
    // makes their first initialisation thread-safe.
    static const std::function<bool(double, double)> onFloat = Compare<double>();
    static const std::function<bool(qint64, qint64)> onInt64 = Compare<qint64>();
    static const std::function<bool(quint64, quint64)> onUint64 = Compare<quint64>();
    return compareNumeric(op, lhs, rhs, onFloat, onInt64, onUint64);
}

// The count is always read as int64, whatever the left operand's kind, and must lie in 0..63, so
// the shift itself stays defined; 1 << 64 throws.
KvExprValue shift(const QString &op, const KvExprValue &lhs, const KvExprValue &rhs, bool left)
{
    const qint64 count = rhs.requireInt64(op);
    if (count < 0 || count > 63)
        throw KvExprException(QObject::tr("Cannot shift by %1 bits").arg(count));
    // binaryKind of lhs with itself gives the left operand's own kind; the right operand only
    // supplies the count.
    switch (lhs.binaryKind(lhs)) {
    case KvExprKind::INT64: {
        const qint64 x = lhs.requireInt64(op);
        // Right shifts of a negative number copy the sign bit in.
        const qint64 result = left ? wrap(quint64(x) << count) : (x >> count);
        // The result keeps lhs.type() itself rather than the manager's int64Type().
        return KvExprValue(lhs.type(), result);
    }
    case KvExprKind::UINT64: {
        const quint64 x = lhs.requireUint64(op);
        return KvExprValue(lhs.type(), left ? (x << count) : (x >> count));
    }
    default:
        unsupported(op, lhs, rhs);
    }
}

// Integer division and remainder truncate toward zero. By zero they give the float result of
// floatDivMod; the one quotient that does not fit, INT64_MIN / -1, wraps to INT64_MIN with
// remainder 0 (the processor would trap).
KvExprValue divide(const QString &op, const KvExprValue &lhs, const KvExprValue &rhs, bool remainder)
{
    // / and % share one floatDivMod pair, and pick keeps either the quotient or the remainder, so
    // both operators follow the same by-zero rules.
    const auto pick = [remainder](const std::pair<double, double> &r) { return remainder ? r.second : r.first; };
    switch (lhs.binaryKind(rhs)) {
    case KvExprKind::FLOAT:
        return floatValue(lhs, pick(floatDivMod(lhs.requireFloat(op), rhs.requireFloat(op))));
    case KvExprKind::INT64: {
        const qint64 a = lhs.requireInt64(op);
        const qint64 b = rhs.requireInt64(op);
        // A zero divisor turns the result into a float: 7 / 0 gives +infinity, -7 / 0 gives
        // -infinity, 0 / 0 gives NaN, and 7 % 0 gives +infinity.
        if (b == 0)
            return floatValue(lhs, pick(floatDivMod(double(a), 0.0)));
        // This case is handled before the general one because INT64_MIN / -1 overflows. Negation
        // on unsigned bits maps INT64_MIN to itself and any other a to -a.
        if (b == -1)
            return int64Value(lhs, remainder ? 0 : wrap(0 - quint64(a)));
        // C++ truncates toward zero, so -7 / 2 is -3 and -7 % 2 is -1.
        return int64Value(lhs, remainder ? a % b : a / b);
    }
    case KvExprKind::UINT64: {
        const quint64 a = lhs.requireUint64(op);
        const quint64 b = rhs.requireUint64(op);
        // Unsigned division by zero also turns into a float, through the same floatDivMod rules.
        if (b == 0)
            return floatValue(lhs, pick(floatDivMod(double(a), 0.0)));
        return uint64Value(lhs, remainder ? a % b : a / b);
    }
    default:
        unsupported(op, lhs, rhs);
    }
}

// minMaxKind picks the kind both values are read as. second replaces first only when secondWins is
// true, so ties keep first. A comparison involving NaN is false, so first also stays then.
template <typename Greater>
KvExprValue pickMinMax(const QString &function, const KvExprValue &first, const KvExprValue &second,
                       Greater secondWins)
{
    switch (first.minMaxKind(second)) {
    case KvExprKind::FLOAT: {
        const double a = first.requireFloat(function);
        const double b = second.requireFloat(function);
        return floatValue(first, secondWins(a, b) ? b : a);
    }
    case KvExprKind::INT64: {
        const qint64 a = first.requireInt64(function);
        const qint64 b = second.requireInt64(function);
        return int64Value(first, secondWins(a, b) ? b : a);
    }
    case KvExprKind::UINT64: {
        const quint64 a = first.requireUint64(function);
        const quint64 b = second.requireUint64(function);
        return uint64Value(first, secondWins(a, b) ? b : a);
    }
    default:
        // Unlike unsupported, this message names a function rather than an operator.
        throw KvExprException(QObject::tr("Function %1 not supported for types %2 and %3")
                                  .arg(function, first.type()->name(), second.type()->name()));
    }
}

} // namespace

// Bitwise operators accept int64 and uint64 only; bool and float operands reach unsupported.
KvExprValue opBitAnd(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return bitwise(QStringLiteral("&"), lhs, rhs, [](quint64 a, quint64 b) { return a & b; });
}

KvExprValue opBitOr(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return bitwise(QStringLiteral("|"), lhs, rhs, [](quint64 a, quint64 b) { return a | b; });
}

KvExprValue opBitXor(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return bitwise(QStringLiteral("^"), lhs, rhs, [](quint64 a, quint64 b) { return a ^ b; });
}

// == and != compare numbers through binaryKind; string equality is the separate eq and ne
// operators.
KvExprValue opEq(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return compareWith<std::equal_to>(QStringLiteral("=="), lhs, rhs);
}

KvExprValue opNe(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return compareWith<std::not_equal_to>(QStringLiteral("!="), lhs, rhs);
}

// This is numeric order: 2 < 10 is true, whereas the text operator gives "2" lt "10" false.
KvExprValue opLt(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return compareWith<std::less>(QStringLiteral("<"), lhs, rhs);
}

KvExprValue opGt(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return compareWith<std::greater>(QStringLiteral(">"), lhs, rhs);
}

KvExprValue opLe(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return compareWith<std::less_equal>(QStringLiteral("<="), lhs, rhs);
}

KvExprValue opGe(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return compareWith<std::greater_equal>(QStringLiteral(">="), lhs, rhs);
}

// Both operands pass through requireString, so a number is never compared here as text.
KvExprValue opStrEq(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return compareText(QStringLiteral("eq"), lhs, rhs, [](int c) { return c == 0; });
}

KvExprValue opStrNe(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return compareText(QStringLiteral("ne"), lhs, rhs, [](int c) { return c != 0; });
}

KvExprValue opStrLt(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return compareText(QStringLiteral("lt"), lhs, rhs, [](int c) { return c < 0; });
}

KvExprValue opStrGt(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return compareText(QStringLiteral("gt"), lhs, rhs, [](int c) { return c > 0; });
}

KvExprValue opStrLe(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return compareText(QStringLiteral("le"), lhs, rhs, [](int c) { return c <= 0; });
}

KvExprValue opStrGe(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return compareText(QStringLiteral("ge"), lhs, rhs, [](int c) { return c >= 0; });
}

// Both operands are already values and both go through requireBool, so nothing short-circuits
// here: a non-bool right operand is checked even when the left one is false.
KvExprValue opLogicalAnd(const KvExprValue &lhs, const KvExprValue &rhs)
{
    const QString op = QStringLiteral("&&");
    const bool left = lhs.requireBool(op);
    const bool right = rhs.requireBool(op);
    return boolValue(lhs, left && right);
}

KvExprValue opLogicalOr(const KvExprValue &lhs, const KvExprValue &rhs)
{
    const QString op = QStringLiteral("||");
    const bool left = lhs.requireBool(op);
    const bool right = rhs.requireBool(op);
    return boolValue(lhs, left || right);
}

// The int64 sum is taken on unsigned bits, so INT64_MAX + 1 wraps to INT64_MIN rather than being
// undefined.
KvExprValue opAdd(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return arithmetic(
        QStringLiteral("+"), lhs, rhs, [](double a, double b) { return a + b; },
        [](qint64 a, qint64 b) { return wrap(quint64(a) + quint64(b)); }, [](quint64 a, quint64 b) { return a + b; });
}

// Subtraction wraps in both integer kinds: uint64 0 - 1 gives UINT64_MAX, and int64 INT64_MIN - 1
// gives INT64_MAX.
KvExprValue opSub(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return arithmetic(
        QStringLiteral("-"), lhs, rhs, [](double a, double b) { return a - b; },
        [](qint64 a, qint64 b) { return wrap(quint64(a) - quint64(b)); }, [](quint64 a, quint64 b) { return a - b; });
}

// An overflowing product keeps its low 64 bits in both integer kinds.
KvExprValue opMul(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return arithmetic(
        QStringLiteral("*"), lhs, rhs, [](double a, double b) { return a * b; },
        [](qint64 a, qint64 b) { return wrap(quint64(a) * quint64(b)); }, [](quint64 a, quint64 b) { return a * b; });
}

KvExprValue opDiv(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return divide(QStringLiteral("/"), lhs, rhs, false);
}

KvExprValue opMod(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return divide(QStringLiteral("%"), lhs, rhs, true);
}

KvExprValue opShl(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return shift(QStringLiteral("<<"), lhs, rhs, true);
}

KvExprValue opShr(const KvExprValue &lhs, const KvExprValue &rhs)
{
    return shift(QStringLiteral(">>"), lhs, rhs, false);
}

// Both operands must be strings and the result uses the manager's string type, so "a" . "b" gives
// "ab".
KvExprValue opCat(const KvExprValue &lhs, const KvExprValue &rhs)
{
    const QString op = QStringLiteral(".");
    const QString left = lhs.requireString(op);
    const QString right = rhs.requireString(op);
    return KvExprValue(mgrOf(lhs).stringType(), left + right);
}

KvExprValue opBitNot(const KvExprValue &operand)
{
    const QString op = QStringLiteral("~");
    // ~ works on integers only: int64 ~0 is -1, and uint64 ~0 is UINT64_MAX.
    switch (operand.binaryKind(operand)) {
    case KvExprKind::INT64:
        return int64Value(operand, ~operand.requireInt64(op));
    case KvExprKind::UINT64:
        return uint64Value(operand, ~operand.requireUint64(op));
    default:
        throw KvExprException(
            QObject::tr("Operator %1 not supported for type %2").arg(op, operand.type()->name()));
    }
}

KvExprValue opNegate(const KvExprValue &operand)
{
    const QString op = QStringLiteral("-");
    switch (operand.binaryKind(operand)) {
    case KvExprKind::FLOAT:
        return floatValue(operand, -operand.requireFloat(op));
    case KvExprKind::INT64:
        // Negating INT64_MIN wraps to INT64_MIN, and a uint64 negates modulo 2^64, so -1 as uint64
        // is UINT64_MAX.
        return int64Value(operand, wrap(0 - quint64(operand.requireInt64(op))));
    case KvExprKind::UINT64:
        return uint64Value(operand, 0 - operand.requireUint64(op));
    default:
        throw KvExprException(
            QObject::tr("Operator %1 not supported for type %2").arg(op, operand.type()->name()));
    }
}

KvExprValue opLogicalNot(const KvExprValue &operand)
{
    // requireBool makes ! accept bool operands only.
    return boolValue(operand, !operand.requireBool(QStringLiteral("!")));
}

// The header declares this with std::function parameters, so other files can pass any comparator.
// The result is a bool value, whatever the kind.
KvExprValue compareNumeric(const QString &op, const KvExprValue &lhs, const KvExprValue &rhs,
                           const std::function<bool(double, double)> &onFloat,
                           const std::function<bool(qint64, qint64)> &onInt64,
                           const std::function<bool(quint64, quint64)> &onUint64)
{
    switch (lhs.binaryKind(rhs)) {
    case KvExprKind::FLOAT:
        return boolValue(lhs, onFloat(lhs.requireFloat(op), rhs.requireFloat(op)));
    case KvExprKind::INT64:
        return boolValue(lhs, onInt64(lhs.requireInt64(op), rhs.requireInt64(op)));
    case KvExprKind::UINT64:
        return boolValue(lhs, onUint64(lhs.requireUint64(op), rhs.requireUint64(op)));
    default:
        unsupported(op, lhs, rhs);
    }
}

std::pair<double, double> floatDivMod(double a, double b)
{
    if (b != 0.0) // a NaN divisor included
        return {a / b, std::fmod(a, b)};
    const double infinity = std::numeric_limits<double>::infinity();
    // A nonzero or NaN dividend gives an infinity signed like the dividend as the quotient and
    // +infinity as the remainder. A -0.0 divisor compares equal to 0.0 and lands here too, so -3 /
    // -0.0 gives (-infinity, +infinity).
    if (a != 0.0 || std::isnan(a))
        return {std::signbit(a) ? -infinity : infinity, infinity};
    // Only 0 / 0 reaches this point. memcpy puts the named bit pattern into a double without
    // breaking the aliasing rules.
    const quint64 quietNanBits = 0x7FF8000000000000ULL;
    double nan = 0;
    std::memcpy(&nan, &quietNanBits, sizeof nan);
    return {nan, nan};
}

KvExprValue exprMin(const KvExprValue &first, const KvExprValue &second)
{
    // min(5, 2) gives 2, and min(2, 2) keeps the first argument.
    return pickMinMax(QStringLiteral("min"), first, second, [](auto a, auto b) { return b < a; });
}

KvExprValue exprMax(const KvExprValue &first, const KvExprValue &second)
{
    return pickMinMax(QStringLiteral("max"), first, second, [](auto a, auto b) { return b > a; });
}

// A count outside minCount..types.size() throws. The message shows a single number when no
// argument is optional; with minCount 1, three types and four arguments it reads "Expected 1-3
// arguments".
std::vector<KvExprValue> checkArguments(const QString &function, const std::vector<KvExprValue> &args,
                                        const std::vector<const KvExprType *> &types, std::size_t minCount)
{
    const std::size_t n = args.size();
    if (n < minCount || n > types.size()) {
        if (minCount == types.size())
            throw KvExprException(QObject::tr("Expected %1 arguments for %2 but got %3")
                                      .arg(QString::number(minCount), function, QString::number(n)));
        throw KvExprException(QObject::tr("Expected %1-%2 arguments for %3 but got %4")
                                  .arg(QString::number(minCount), QString::number(types.size()), function,
                                       QString::number(n)));
    }
    std::vector<KvExprValue> converted;
    converted.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Each argument is converted by the type at its own position. A failed conversion comes
        // back as an error value whose payload text is thrown as the message.
        KvExprValue v = types[i]->convert(args[i]);
        if (v.isError())
            throw KvExprException(v.value().toString());
        converted.push_back(std::move(v));
    }
    return converted;
}

std::vector<KvExprValue> checkArguments(const QString &function, const std::vector<KvExprValue> &args,
                                        const std::vector<const KvExprType *> &types)
{
    // Without minCount, every listed type is required.
    return checkArguments(function, args, types, types.size());
}

// Every argument's payload is quoted as text, whatever its type; a string x and an int 5 give
// f("x", "5").
QString describeCall(const QString &function, const std::vector<KvExprValue> &args)
{
    QStringList quoted;
    quoted.reserve(qsizetype(args.size()));
    for (const KvExprValue &arg : args)
        quoted.append(QLatin1Char('"') + arg.value().toString() + QLatin1Char('"'));
    return QStringLiteral("%1(%2)").arg(function, quoted.join(QStringLiteral(", ")));
}

} // namespace velden::config_toolkit::expressions
