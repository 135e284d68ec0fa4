/*
 * Checks the expression syntax tree by building nodes by hand and evaluating them against a
 * recording context that logs each identifier lookup and function call. Each evaluation row is
 * compared on both its result and that log. The fixture owns the type manager and the context, so
 * every tree its helpers build is evaluated with the same manager that made its literals. Further
 * tests check that a literal keeps its value after evaluation, that trees print as S-expressions,
 * and that each operator code maps to its print name.
 */
#include "tests/expressions/kvexprtestsupport.h"

#include "toolkit/expressions/kvexproperators.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kvexprtest;

namespace {

// Hand-built trees over a manager that outlives them.
class SyntaxTree : public ::testing::Test
{
protected:
    // Seeds the context with x as the int 5 and s as the string "abc", and with functions f and g
    // that ignore their arguments and answer 1 and 2. Rows can then tell which branch ran from the
    // value alone.
    SyntaxTree()
    {
        context.identifiers = {{QStringLiteral("x"), I(5)}, {QStringLiteral("s"), S("abc")}};
        // Turns a Spec into a function that builds its value with whatever manager it is called
        // with. The spec is captured by value, so the lambda stays valid after this constructor
        // returns.
        const auto answer = [](const Spec &spec) {
            return [spec](const KvExprTypeMgr &mgr, const std::vector<KvExprValue> &) {
                return std::optional<KvExprValue>(make(mgr, spec));
            };
        };
        context.functions = {{QStringLiteral("f"), answer(I(1))}, {QStringLiteral("g"), answer(I(2))}};
    }

    // Not static because make needs the fixture's manager; the other builders only move their
    // children into the new node.
    KvExprAstPtr lit(const Spec &spec) { return std::make_unique<KvExprAstLiteral>(make(mgr, spec)); }
    static KvExprAstPtr id(const char *name) { return std::make_unique<KvExprAstIdentifier>(QString::fromUtf8(name)); }
    static KvExprAstPtr bin(int op, KvExprAstPtr l, KvExprAstPtr r)
    {
        return std::make_unique<KvExprAstBinaryOp>(op, std::move(l), std::move(r));
    }
    static KvExprAstPtr un(int op, KvExprAstPtr operand) { return std::make_unique<KvExprAstUnaryOp>(op, std::move(operand)); }
    static KvExprAstPtr call(const char *name, std::vector<KvExprAstPtr> args = {})
    {
        return std::make_unique<KvExprAstFunctionCall>(QString::fromUtf8(name), std::move(args));
    }
    static KvExprAstPtr cast(const char *type, KvExprAstPtr operand)
    {
        return std::make_unique<KvExprAstTypeCast>(QString::fromUtf8(type), std::move(operand));
    }
    static KvExprAstPtr cond(KvExprAstPtr c, KvExprAstPtr t, KvExprAstPtr e)
    {
        return std::make_unique<KvExprAstTernaryOp>(std::move(c), std::move(t), std::move(e));
    }
    // A vector of move-only pointers cannot be filled from a braced list, so the single argument
    // is pushed by hand.
    static std::vector<KvExprAstPtr> list(KvExprAstPtr a)
    {
        std::vector<KvExprAstPtr> v;
        v.push_back(std::move(a));
        return v;
    }

    KvExprTypeMgr mgr;
    RecordingContext context;
};

// One evaluation case: a label for the failure trace, the tree, the expected value or exception,
// and the log entries expected in order.
struct EvaluationRow
{
    const char *what;
    KvExprAstPtr tree;
    Outcome expected;
    QStringList questions; // what the context was asked, in order
};

TEST_F(SyntaxTree, EvaluationAgainstARecordingContext)
{
    // The rows fix evaluation order. && and || skip the right side once the left side decides, so
    // "0 && f()" logs nothing. An undefined identifier on the left of + stops evaluation before f
    // is called, yet an error argument is still passed into f and logged as "call f(error)". The
    // ternary evaluates only the chosen branch. A cast to an unknown type throws before its
    // operand is looked up. Type and operator faults throw instead of giving an error value.
    EvaluationRow rows[] = {
        {"0 && f()", bin(LOGICAL_AND, lit(I(0)), call("f")), Gives(KvExprKind::BOOL, "false"), {}},
        {"1 || f()", bin(LOGICAL_OR, lit(I(1)), call("f")), Gives(KvExprKind::BOOL, "true"), {}},
        {"\"false\" && f()", bin(LOGICAL_AND, lit(S("false")), call("f")), Gives(KvExprKind::BOOL, "false"), {}},
        {"1 && f()", bin(LOGICAL_AND, lit(I(1)), call("f")), Gives(KvExprKind::BOOL, "true"), {"call f()"}},
        {"0 || s", bin(LOGICAL_OR, lit(I(0)), id("s")), Gives(KvExprKind::BOOL, "true"), {"lookup s"}},
        {"nope + f()", bin(ADD, id("nope"), call("f")), Gives(KvExprKind::ERROR, "Undefined identifier \"nope\""),
         {"lookup nope"}},
        {"x + nope", bin(ADD, id("x"), id("nope")), Gives(KvExprKind::ERROR, "Undefined identifier \"nope\""),
         {"lookup x", "lookup nope"}},
        {"x * f()", bin(MUL, id("x"), call("f")), Gives(KvExprKind::INT64, "5"), {"lookup x", "call f()"}},
        {"f(nope)", call("f", list(id("nope"))), Gives(KvExprKind::INT64, "1"), {"lookup nope", "call f(error)"}},
        {"h()", call("h"), Gives(KvExprKind::ERROR, "Unsupported function \"h\""), {"call h()"}},
        {"true ? f() : g()", cond(lit(B(true)), call("f"), call("g")), Gives(KvExprKind::INT64, "1"), {"call f()"}},
        {"0.0 ? f() : g()", cond(lit(F(0.0)), call("f"), call("g")), Gives(KvExprKind::INT64, "2"), {"call g()"}},
        {"nope ? f() : g()", cond(id("nope"), call("f"), call("g")),
         Gives(KvExprKind::ERROR, "Undefined identifier \"nope\""), {"lookup nope"}},
        {"(a float holding \"x\") ? f() : g()",
         cond(std::make_unique<KvExprAstLiteral>(KvExprValue(mgr.floatType(), QStringLiteral("x"))), call("f"),
              call("g")),
         Gives(KvExprKind::ERROR, "Unable to convert \"x\" to bool."), {}},
        {"true ? nope : g()", cond(lit(B(true)), id("nope"), call("g")),
         Gives(KvExprKind::ERROR, "Undefined identifier \"nope\""), {"lookup nope"}},
        {"cast(nosuch, f())", cast("nosuch", call("f")), Throws("Unknown type \"nosuch\""), {}},
        {"cast(nosuch, nope)", cast("nosuch", id("nope")), Throws("Unknown type \"nosuch\""), {}},
        {"cast(int64, \"42\")", cast("int64", lit(S("42"))), Gives(KvExprKind::INT64, "42"), {}},
        {"cast(int64, nope)", cast("int64", id("nope")), Gives(KvExprKind::ERROR, "Undefined identifier \"nope\""),
         {"lookup nope"}},
        {"cast(error, x)", cast("error", id("x")), Gives(KvExprKind::ERROR, "5"), {"lookup x"}},
        {"cast(uint64, \"q\")", cast("uint64", lit(S("q"))), Gives(KvExprKind::ERROR, "Unable to convert \"q\" to uint64."),
         {}},
        {"-nope", un(NEGATE, id("nope")), Gives(KvExprKind::ERROR, "Undefined identifier \"nope\""), {"lookup nope"}},
        {"!x", un(LOGICAL_NOT, id("x")), Gives(KvExprKind::BOOL, "false"), {"lookup x"}},
        {"~1.5", un(BIT_NOT, lit(F(1.5))), Throws("Operator ~ not supported for type float"), {}},
        {"s + 1", bin(ADD, id("s"), lit(I(1))), Throws("int expected for operator +: Unable to convert \"abc\" to int64."),
         {"lookup s"}},
        {"(9223372036854775807 + 1) / -1", bin(DIV, bin(ADD, lit(I(kInt64Max)), lit(I(1))), lit(I(-1))),
         Gives(KvExprKind::INT64, "-9223372036854775808"), {}},
        {"binary code 99", bin(99, lit(I(1)), lit(I(2))), Throws("Unsupported binary operator"), {}},
        {"unary code 7", un(7, lit(I(1))), Throws("Unsupported unary operator"), {}},
        {"error node", std::make_unique<KvExprAstError>(QStringLiteral("kept in the tree")), Throws("kept in the tree"),
         {}},
    };
    // The log is cleared before each row so the comparison covers only that row's lookups and
    // calls.
    for (EvaluationRow &row : rows) {
        SCOPED_TRACE(row.what);
        context.log.clear();
        // The expected Outcome is either a value kind with text (Gives) or an exception message
        // (Throws). The overflow row expects INT64_MAX + 1 to wrap to INT64_MIN, and dividing that
        // by -1 to give INT64_MIN again.
        expectOutcome([&] { return row.tree->evaluate(context, mgr); }, row.expected);
        EXPECT_EQ(context.log, row.questions);
    }
}

// After evaluate returns the value, the literal's own stored value still reads 7.
TEST_F(SyntaxTree, LiteralEvaluatesToACopyOfItsValue)
{
    const KvExprAstLiteral literal(make(mgr, U(7)));
    const KvExprValue v = literal.evaluate(context, mgr);
    EXPECT_EQ(v.type(), mgr.uint64Type());
    EXPECT_EQ(v.value().toULongLong(), 7u);
    EXPECT_EQ(literal.value().value().toULongLong(), 7u);
}

// Binary and unary nodes print as (op operands), the ternary as (if c then t else e), and casts as
// (cast operand to type). Calls print as (name args), even with no arguments. Literals print as
// bare text with no quotes, even with spaces or non-ASCII characters. Error nodes print as (ERROR
// "message").
TEST_F(SyntaxTree, PrintsAsSExpressions)
{
    const struct
    {
        KvExprAstPtr tree;
        const char *expected;
    } rows[] = {
        {bin(ADD, id("a"), bin(MUL, id("b"), lit(I(2)))), "(+ a (* b 2))"},
        {cond(id("x"), lit(I(1)), lit(I(2))), "(if x then 1 else 2)"},
        {cast("int64", id("x")), "(cast x to int64)"},
        {call("max", [this] {
             std::vector<KvExprAstPtr> v;
             v.push_back(id("a"));
             v.push_back(lit(I(1)));
             return v;
         }()),
         "(max a 1)"},
        {call("f"), "(f)"},
        {un(NEGATE, id("x")), "(- x)"},
        {un(LOGICAL_NOT, un(BIT_NOT, id("x"))), "(! (~ x))"},
        {bin(STR_EQ, id("a"), id("b")), "(streq a b)"},
        {bin(CAT, id("a"), id("b")), "(cat a b)"},
        {bin(STR_GE, id("$x.y"), lit(F(1.5))), "(strge $x.y 1.5)"},
        {lit(S("two words")), "two words"},
        {lit(B(true)), "true"},
        {lit(S("\xc3\xa9t\xc3\xa9")), "\xc3\xa9t\xc3\xa9"},
        {std::make_unique<KvExprAstError>(QStringLiteral("bad")), "(ERROR \"bad\")"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(printed(*row.tree), row.expected);
}

// Codes 0 to 24 index the binary names in order, so this table must follow the operator codes'
// order. Printing a node whose code is outside the range throws std::out_of_range, as 25 and -1
// show.
TEST_F(SyntaxTree, EveryOperatorCodeHasItsPrintName)
{
    const char *binary[] = {"&", "|", "^", "==", "!=", "<", ">", "<=", ">=", "streq", "strne", "strlt", "strgt",
                            "strle", "strge", "&&", "||", "+", "-", "*", "/", "%", "<<", ">>", "cat"};
    for (int op = 0; op < 25; ++op)
        EXPECT_STREQ(binaryOpName(op), binary[op]);
    EXPECT_STREQ(unaryOpName(BIT_NOT), "~");
    EXPECT_STREQ(unaryOpName(NEGATE), "-");
    EXPECT_STREQ(unaryOpName(LOGICAL_NOT), "!");
    EXPECT_THROW(printed(*bin(25, id("a"), id("b"))), std::out_of_range);
    EXPECT_THROW(printed(*un(-1, id("a"))), std::out_of_range);
}

} // namespace
