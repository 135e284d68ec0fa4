/*
 * Runs the expression toolkit's operator functions, its argument helpers and its type manager, and
 * checks each result's kind and printed text or the message thrown. The Table test feeds each
 * OperatorRow through apply, which finds the function by the row's spelling. Operands are built
 * from Specs with make() against a KvExprTypeMgr owned by the test. expectOutcome then compares
 * the result with the row's Outcome. The remaining tests cover what a kind-and-text comparison
 * cannot show: type identity, the sign of zero, exact NaN bits, the order of comparator calls,
 * argument counting and conversion, call descriptions, and type lookup and duplicate rejection.
 */
#include "tests/expressions/kvexprtestsupport.h"

#include "toolkit/expressions/kvexproperators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>

using namespace kvexprtest;

namespace {

using Binary = KvExprValue (*)(const KvExprValue &, const KvExprValue &);
using Unary = KvExprValue (*)(const KvExprValue &);

// One table case for the Table test: an operator spelling, the operand specs and the expected
// result or error.
struct OperatorRow
{
    // Must be a key of whichever map apply picks for this row; map::at throws std::out_of_range
    // for a spelling missing there.
    const char *op;
    Spec lhs;
    std::optional<Spec> rhs; // none for the unary operators
    Outcome expected;
};

// The functions by operator spelling; "neg" is the unary minus.
KvExprValue apply(const OperatorRow &row, const KvExprValue &lhs, const std::optional<KvExprValue> &rhs)
{
    // Function-local statics, so both maps are built on the first call and shared by all rows
    // after it.
    static const std::map<std::string, Binary> binary = {
        {"&", opBitAnd},   {"|", opBitOr},    {"^", opBitXor},   {"==", opEq},      {"!=", opNe},
        {"<", opLt},       {">", opGt},       {"<=", opLe},      {">=", opGe},      {"eq", opStrEq},
        {"ne", opStrNe},   {"lt", opStrLt},   {"gt", opStrGt},   {"le", opStrLe},   {"ge", opStrGe},
        {"&&", opLogicalAnd}, {"||", opLogicalOr}, {"+", opAdd},  {"-", opSub},      {"*", opMul},
        {"/", opDiv},      {"%", opMod},      {"<<", opShl},     {">>", opShr},     {".", opCat},
        {"min", exprMin},  {"max", exprMax},
    };
    static const std::map<std::string, Unary> unary = {{"~", opBitNot}, {"neg", opNegate}, {"!", opLogicalNot}};
    // Whether a right operand is present decides between the binary and the unary map. This is why
    // unary minus is spelled "neg": a row "-" with no rhs would miss in the unary map.
    if (rhs)
        return binary.at(row.op)(lhs, *rhs);
    return unary.at(row.op)(lhs);
}

TEST(KvExprOperators, Table)
{
    // Worked checks: I(-7)/I(2) is -3 and I(-7)%I(2) is -1, since (-3)*2 + (-1) = -7. kUint64Max/2
    // stays UINT64 at 9223372036854775807. U(2)-U(3) wraps to 2^64-1. F(1.5)<<I(70) reports the
    // shift count, not the float type, because the count is checked first. B(true)<<I(1) keeps
    // BOOL but prints 2. max(B(true), B(false)) comes out as UINT64.
    const OperatorRow rows[] = {
        // Integer division truncates; by zero it gives the float of floatDivMod.
        {"/", I(7), I(2), Gives(KvExprKind::INT64, "3")},
        {"/", I(-7), I(2), Gives(KvExprKind::INT64, "-3")},
        {"%", I(-7), I(2), Gives(KvExprKind::INT64, "-1")},
        {"/", I(7), I(0), Gives(KvExprKind::FLOAT, "inf")},
        {"/", I(-7), I(0), Gives(KvExprKind::FLOAT, "-inf")},
        {"/", I(0), I(0), Gives(KvExprKind::FLOAT, "nan")},
        {"%", I(7), I(0), Gives(KvExprKind::FLOAT, "inf")},
        {"%", I(-7), I(0), Gives(KvExprKind::FLOAT, "inf")},
        {"%", I(0), I(0), Gives(KvExprKind::FLOAT, "nan")},
        {"/", U(kUint64Max), U(0), Gives(KvExprKind::FLOAT, "inf")},
        {"/", U(kUint64Max), U(2), Gives(KvExprKind::UINT64, "9223372036854775807")},
        {"%", U(7), U(4), Gives(KvExprKind::UINT64, "3")},
        {"/", F(1.0), F(-0.0), Gives(KvExprKind::FLOAT, "inf")},
        {"/", F(-1.0), F(0.0), Gives(KvExprKind::FLOAT, "-inf")},
        {"%", F(5.5), F(0.0), Gives(KvExprKind::FLOAT, "inf")},
        {"%", F(5.5), F(2.0), Gives(KvExprKind::FLOAT, "1.5")},
        {"%", F(-5.5), F(2.0), Gives(KvExprKind::FLOAT, "-1.5")},
        // The one quotient beyond the int64 range wraps instead of trapping.
        {"/", I(kInt64Min), I(-1), Gives(KvExprKind::INT64, "-9223372036854775808")},
        {"%", I(kInt64Min), I(-1), Gives(KvExprKind::INT64, "0")},
        {"/", I(7), I(-1), Gives(KvExprKind::INT64, "-7")},
        {"%", I(7), I(-1), Gives(KvExprKind::INT64, "0")},
        // Promotion: UINT64 only when both are, FLOAT for a float or a float text.
        {"-", U(2), U(3), Gives(KvExprKind::UINT64, "18446744073709551615")},
        {"-", U(2), I(3), Gives(KvExprKind::INT64, "-1")},
        {"+", S("1.5"), I(1), Gives(KvExprKind::FLOAT, "2.5")},
        {"+", S("2"), I(1), Gives(KvExprKind::INT64, "3")},
        {"+", B(true), B(true), Gives(KvExprKind::INT64, "2")},
        {"+", S("abc"), I(1), Throws("int expected for operator +: Unable to convert \"abc\" to int64.")},
        {"*", F(1.5), I(2), Gives(KvExprKind::FLOAT, "3")},
        // Signed overflow wraps.
        {"+", I(kInt64Max), I(1), Gives(KvExprKind::INT64, "-9223372036854775808")},
        {"-", I(kInt64Min), I(1), Gives(KvExprKind::INT64, "9223372036854775807")},
        {"*", I(kInt64Max), I(2), Gives(KvExprKind::INT64, "-2")},
        {"*", I(kInt64Min), I(-1), Gives(KvExprKind::INT64, "-9223372036854775808")},
        {"neg", I(kInt64Min), std::nullopt, Gives(KvExprKind::INT64, "-9223372036854775808")},
        {"neg", U(1), std::nullopt, Gives(KvExprKind::UINT64, "18446744073709551615")},
        {"neg", S("2.5"), std::nullopt, Gives(KvExprKind::FLOAT, "-2.5")},
        // "==" compares numbers only; "eq" and friends compare text.
        {"==", S("abc"), S("abc"), Throws("int expected for operator ==: Unable to convert \"abc\" to int64.")},
        {"eq", S("abc"), S("abc"), Gives(KvExprKind::BOOL, "true")},
        {"ne", S("abc"), S("abd"), Gives(KvExprKind::BOOL, "true")},
        {"lt", S("B"), S("a"), Gives(KvExprKind::BOOL, "true")},
        {"gt", S("ab"), S("a"), Gives(KvExprKind::BOOL, "true")},
        {"le", S("a"), S("a"), Gives(KvExprKind::BOOL, "true")},
        {"ge", S("a"), S("b"), Gives(KvExprKind::BOOL, "false")},
        {"eq", I(10), S("10"), Gives(KvExprKind::BOOL, "true")},
        {"==", S("10"), F(10.0), Gives(KvExprKind::BOOL, "true")},
        {"<", I(-1), U(1), Gives(KvExprKind::BOOL, "true")},
        {"<", U(kUint64Max), U(1), Gives(KvExprKind::BOOL, "false")},
        {">=", U(2), U(2), Gives(KvExprKind::BOOL, "true")},
        {"==", F(kNaN), F(kNaN), Gives(KvExprKind::BOOL, "false")},
        {"!=", F(kNaN), F(kNaN), Gives(KvExprKind::BOOL, "true")},
        {"<", F(kNaN), F(1.0), Gives(KvExprKind::BOOL, "false")},
        {">=", F(kNaN), F(1.0), Gives(KvExprKind::BOOL, "false")},
        // Shifts: the count is checked first; the result keeps the left operand's type.
        {"<<", I(1), I(63), Gives(KvExprKind::INT64, "-9223372036854775808")},
        {"<<", I(1), I(64), Throws("Cannot shift by 64 bits")},
        {"<<", I(1), I(-1), Throws("Cannot shift by -1 bits")},
        {">>", I(-1), I(63), Gives(KvExprKind::INT64, "-1")},
        {"<<", I(-1), I(63), Gives(KvExprKind::INT64, "-9223372036854775808")},
        {">>", I(-8), I(1), Gives(KvExprKind::INT64, "-4")},
        {">>", U(kUint64Max), I(63), Gives(KvExprKind::UINT64, "1")},
        {"<<", U(3), U(63), Gives(KvExprKind::UINT64, "9223372036854775808")},
        {"<<", F(1.5), I(70), Throws("Cannot shift by 70 bits")},
        {"<<", F(1.5), I(1), Throws("Operator << not supported for types float and int64")},
        {"<<", B(true), I(1), Gives(KvExprKind::BOOL, "2")},
        {"<<", S("3"), I(2), Gives(KvExprKind::STRING, "12")},
        // Bitwise operators take integers only.
        {"&", I(6), I(3), Gives(KvExprKind::INT64, "2")},
        {"|", U(4), U(1), Gives(KvExprKind::UINT64, "5")},
        {"^", I(-1), I(1), Gives(KvExprKind::INT64, "-2")},
        {"&", F(1.5), I(1), Throws("Operator & not supported for types float and int64")},
        {"|", I(1), S("0.5"), Throws("Operator | not supported for types int64 and string")},
        {"~", F(1.5), std::nullopt, Throws("Operator ~ not supported for type float")},
        {"~", U(0), std::nullopt, Gives(KvExprKind::UINT64, "18446744073709551615")},
        {"~", I(0), std::nullopt, Gives(KvExprKind::INT64, "-1")},
        // Logical operators convert both operands.
        {"&&", B(true), I(2), Gives(KvExprKind::BOOL, "true")},
        {"||", B(false), S("false"), Gives(KvExprKind::BOOL, "false")},
        {"!", S(""), std::nullopt, Gives(KvExprKind::BOOL, "true")},
        {"!", F(kNaN), std::nullopt, Gives(KvExprKind::BOOL, "true")},
        // Concatenation of any texts.
        {".", S("a"), I(1), Gives(KvExprKind::STRING, "a1")},
        {".", B(true), F(2.5), Gives(KvExprKind::STRING, "true2.5")},
        // An error operand throws its own text.
        {"+", Err("broken"), I(1), Throws("broken")},
        {".", S("a"), Err("broken"), Throws("broken")},
        // min and max: INT64 wins over UINT64; ties and NaN keep the first.
        {"max", F(kNaN), F(1.0), Gives(KvExprKind::FLOAT, "nan")},
        {"max", F(1.0), F(kNaN), Gives(KvExprKind::FLOAT, "1")},
        {"max", I(1), U(2), Gives(KvExprKind::INT64, "2")},
        {"min", U(1), U(2), Gives(KvExprKind::UINT64, "1")},
        {"max", B(true), B(false), Gives(KvExprKind::UINT64, "1")},
        {"min", I(-1), U(1), Gives(KvExprKind::INT64, "-1")},
        {"max", S("2.5"), I(2), Gives(KvExprKind::FLOAT, "2.5")},
        {"min", S("x"), I(2), Throws("int expected for operator min: Unable to convert \"x\" to int64.")},
    };
    // Every operand in the table is made through this one manager.
    KvExprTypeMgr mgr;
    for (const OperatorRow &row : rows) {
        const KvExprValue lhs = make(mgr, row.lhs);
        // A right operand is built only for binary rows, so unary rows reach the unary map in
        // apply.
        const std::optional<KvExprValue> rhs = row.rhs ? std::optional<KvExprValue>(make(mgr, *row.rhs)) : std::nullopt;
        // Labels any failure with the operands as describe renders them and the operator, e.g. for
        // a row like 7 / 0.
        SCOPED_TRACE(describe(lhs) + " " + row.op + (rhs ? " " + describe(*rhs) : std::string()));
        // The call is wrapped in a lambda so that expectOutcome runs it itself and can catch a
        // throw to compare its message.
        expectOutcome([&] { return apply(row, lhs, rhs); }, row.expected);
    }
}

// The table sees only kind and text. This test checks that the result's type is the manager's own
// bool type object and that true (1) shifted by one gives 2.
TEST(KvExprOperators, ShiftKeepsTheLeftOperandsOwnType)
{
    KvExprTypeMgr mgr;
    const KvExprValue shifted = opShl(make(mgr, B(true)), make(mgr, I(1)));
    EXPECT_EQ(shifted.type(), mgr.boolType());
    EXPECT_EQ(shifted.value().toLongLong(), 2);
}

// Negating a zero changes nothing that == can see, because -0.0 == 0.0. Only std::signbit shows
// that 0.0 becomes -0.0 and -0.0 becomes +0.0.
TEST(KvExprOperators, FloatNegationFlipsTheSignBit)
{
    KvExprTypeMgr mgr;
    const double negatedZero = opNegate(make(mgr, F(0.0))).value().toDouble();
    EXPECT_EQ(negatedZero, 0.0);
    EXPECT_TRUE(std::signbit(negatedZero));
    EXPECT_FALSE(std::signbit(opNegate(make(mgr, F(-0.0))).value().toDouble()));
}

TEST(KvExprOperators, FloatDivModByZero)
{
    // Copies the double's bytes into a 64-bit integer so that NaN results, which never compare
    // equal, can be checked by their exact bit pattern.
    const auto bits = [](double x) {
        quint64 b = 0;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    // 0 divided by a negative zero is still NaN; only the NaN-ness is checked here.
    EXPECT_TRUE(std::isnan(floatDivMod(0.0, -0.0).first));
    // Pins the exact bits for -0.0/0.0 and, on the next line, the remainder of 0.0/0.0, so the
    // signs of the zeros cannot leak into the NaN produced.
    EXPECT_EQ(bits(floatDivMod(-0.0, 0.0).first), 0x7FF8000000000000ULL);
    EXPECT_EQ(bits(floatDivMod(0.0, 0.0).second), 0x7FF8000000000000ULL);
    // A NaN dividend over a zero divisor gives an infinity that follows the dividend's sign, here
    // negative, rather than NaN.
    EXPECT_EQ(floatDivMod(-kNaN, 0.0).first, -kInf);
    // With a negative zero divisor both quotient and remainder come out as +inf, so the zero's
    // sign is not applied.
    EXPECT_EQ(floatDivMod(3.0, -0.0), std::make_pair(kInf, kInf));
    // A NaN divisor, unlike a zero one, gives a NaN quotient.
    EXPECT_TRUE(std::isnan(floatDivMod(1.0, kNaN).first));
}

// compareNumeric promotes both operands and calls exactly one of the three comparators. Each
// comparator logs its kind and arguments in calls, so the test sees which one ran and in what
// argument order.
TEST(KvExprOperators, CompareNumericCallsTheComparatorOfTheKindWithLhsFirst)
{
    KvExprTypeMgr mgr;
    QStringList calls;
    const auto compare = [&](const Spec &l, const Spec &r) {
        return compareNumeric(
                   QStringLiteral("?"), make(mgr, l), make(mgr, r),
                   [&](double a, double b) { calls << QStringLiteral("float %1 %2").arg(a).arg(b); return a < b; },
                   [&](qint64 a, qint64 b) { calls << QStringLiteral("int64 %1 %2").arg(a).arg(b); return a < b; },
                   [&](quint64 a, quint64 b) { calls << QStringLiteral("uint64 %1 %2").arg(a).arg(b); return a < b; })
            .value()
            .toBool();
    };
    // Float against int64 promotes to float, giving "float 1.5 2".
    EXPECT_TRUE(compare(F(1.5), I(2)));
    // Two UINT64 operands keep the unsigned comparator, which gets 2 then 1 and returns false.
    EXPECT_FALSE(compare(U(2), U(1)));
    // The text "-1" converts to int64, and int64 against UINT64 uses the int64 comparator. This
    // matches the table row where -1 < 1u is true.
    EXPECT_TRUE(compare(S("-1"), U(1)));
    // One entry per call, in call order, and each with the left operand first.
    EXPECT_EQ(calls, (QStringList{"float 1.5 2", "uint64 2 1", "int64 -1 1"}));
}

// checkArguments accepts between minCount and the number of declared types, and converts each
// argument to the type at its position.
TEST(KvExprOperators, CheckArgumentsCountsAndConverts)
{
    KvExprTypeMgr mgr;
    // Two declared types set the most arguments accepted to two.
    const std::vector<const KvExprType *> two = {mgr.int64Type(), mgr.stringType()};
    const auto messageOf = [&](const std::vector<KvExprValue> &args, std::size_t minCount) {
        try {
            checkArguments(QStringLiteral("f"), args, two, minCount);
        } catch (const KvExprException &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    const KvExprValue one = make(mgr, S("1"));
    // When the lower and upper limits differ, the message gives a range, e.g. 1-2.
    EXPECT_EQ(messageOf({one, one, one}, 1), QStringLiteral("Expected 1-2 arguments for f but got 3"));
    // When minCount equals the number of types, the message gives a single count.
    EXPECT_EQ(messageOf({one}, 2), QStringLiteral("Expected 2 arguments for f but got 1"));
    EXPECT_EQ(messageOf({}, 1), QStringLiteral("Expected 1-2 arguments for f but got 0"));
    // A failed conversion propagates its bare message, without the "int expected for operator"
    // prefix that the operators add.
    EXPECT_EQ(messageOf({make(mgr, S("x"))}, 1), QStringLiteral("Unable to convert \"x\" to int64."));
    // An error-kind argument throws its own text instead of being converted.
    EXPECT_EQ(messageOf({make(mgr, Err("broken"))}, 1), QStringLiteral("broken"));

    // The string "1" in the int64 position comes back as an INT64 value.
    const std::vector<KvExprValue> converted = checkArguments(QStringLiteral("f"), {one}, two, 1);
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].type(), mgr.int64Type());
    // No minCount is passed here. The int64 2 in the string position is converted to the text "2".
    const std::vector<KvExprValue> both = checkArguments(QStringLiteral("f"), {one, make(mgr, I(2))}, two);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].type(), mgr.stringType());
    EXPECT_EQ(both[1].value().toString(), QStringLiteral("2"));
}

// Each argument is rendered as quoted text, with a comma and blank between arguments; an empty
// list gives just the parentheses.
TEST(KvExprOperators, DescribeCallQuotesEachArgument)
{
    KvExprTypeMgr mgr;
    EXPECT_EQ(describeCall(QStringLiteral("f"), {make(mgr, I(1)), make(mgr, S("a b"))}),
              QStringLiteral("f(\"1\", \"a b\")"));
    EXPECT_EQ(describeCall(QStringLiteral("g"), {}), QStringLiteral("g()"));
}

// Lookup matches the exact, case-sensitive name. Each built-in type is found under its own name()
// and reports this manager as its owner.
TEST(KvExprTypeMgr, FindsTypesByExactNameAndRefusesDuplicates)
{
    KvExprTypeMgr mgr;
    EXPECT_EQ(mgr.findType(QStringLiteral("int64")), mgr.int64Type());
    EXPECT_EQ(mgr.findType(QStringLiteral("Int64")), nullptr);
    EXPECT_EQ(mgr.findType(QStringLiteral("color")), nullptr);
    for (const KvExprType *type : {mgr.boolType(), mgr.errorType(), mgr.floatType(), mgr.int64Type(),
                                   mgr.uint64Type(), mgr.stringType()}) {
        EXPECT_EQ(mgr.findType(type->name()), type);
        EXPECT_EQ(type->typeMgr(), &mgr);
    }

    // An added enum type becomes findable by name with kind ENUM.
    mgr.addEnumType(QStringLiteral("color"), {{QStringLiteral("red"), 1}});
    const KvExprType *color = mgr.findType(QStringLiteral("color"));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->kind(), KvExprKind::ENUM);
    // Both a built-in name and an already added enum name are refused.
    for (const char *name : {"bool", "color"}) {
        try {
            mgr.addEnumType(QString::fromUtf8(name), {});
            ADD_FAILURE() << name << " was added twice";
        } catch (const KvExprException &) {
            // This handler comes before the std::runtime_error one so that a KvExprException is
            // reported as a failure even if it is also a std::runtime_error.
            ADD_FAILURE() << "a duplicate type is a std::runtime_error, not a KvExprException";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()), std::string("Cannot add duplicate type \"") + name + "\"");
        }
    }
    // The refused duplicate leaves the first registration of "color" in place.
    EXPECT_EQ(mgr.findType(QStringLiteral("color")), color);
}

} // namespace
