/*
 * Tests the expression parser through its printed trees, its syntax-error messages and locations,
 * and the values of literal nodes. The helper parsed() takes the shared state's mutex, parses, and
 * returns either the tree as printed() writes it or "error: " plus the syntax_error's text, so one
 * string comparison covers both outcomes. Every parse here happens with the mutex held, and the
 * literal test also evaluates the tree under that lock.
 */
#include "tests/expressions/kvexprtestsupport.h"

#include "toolkit/expressions/kvexprparser.h"
#include "toolkit/expressions/kvexprsharedstate.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace kvexprtest;
using velden::config_toolkit::expressions::parser::KvExprParser;

namespace {

// The tree of the text, or the syntax error's message after "error: ".
std::string parsed(const char *text)
{
    // The parser works on the process-wide shared state, which is why the lock on the next line is
    // held for the whole parse.
    KvExprSharedState &state = exprSharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    try {
        return printed(*parseExpression(state, QString::fromUtf8(text)));
    } catch (const KvExprParser::syntax_error &e) {
        // Only syntax_error is turned into text; any other exception escapes to the test.
        return std::string("error: ") + e.what();
    }
}

// Rows show the levels from the printed nesting. "." and "+" share a level and are
// left-associative, because a . b + c and a + b . c both group leftmost first. Relational
// operators bind tighter than ==, and == binds tighter than &. Unary plus disappears, so +a prints
// a. An operator cast to the error type is accepted. a.b with no blank is one extended identifier,
// while a .b is concatenation.
TEST(KvExprParser, PrecedenceAndAssociativity)
{
    const struct
    {
        const char *text;
        const char *tree;
    } rows[] = {
        {"1+2*3", "(+ 1 (* 2 3))"},
        {"a-b-c", "(- (- a b) c)"},
        {"a . b + c", "(+ (cat a b) c)"},
        {"a + b . c", "(cat (+ a b) c)"},
        {"a * b % c / d", "(/ (% (* a b) c) d)"},
        {"-a*b", "(* (- a) b)"},
        {"!a==b", "(== (! a) b)"},
        {"a<<b+c", "(<< a (+ b c))"},
        {"a>>b<<c", "(<< (>> a b) c)"},
        {"a&b==c", "(& a (== b c))"},
        {"a<b==c", "(== (< a b) c)"},
        {"a==b<c", "(== a (< b c))"},
        {"a eq b lt c", "(streq a (strlt b c))"},
        {"a ne b", "(strne a b)"},
        {"a gt b", "(strgt a b)"},
        {"a le b", "(strle a b)"},
        {"a ge b", "(strge a b)"},
        {"a || b && c", "(|| a (&& b c))"},
        {"a | b ^ c & d", "(| a (^ b (& c d)))"},
        {"a||b?c:d", "(if (|| a b) then c else d)"},
        {"a ? b ? c : d : e", "(if a then (if b then c else d) else e)"},
        {"a ? b : c ? d : e", "(if a then b else (if c then d else e))"},
        {"a ? b, c : d", "error: syntax error, unexpected \",\""},
        {"+a", "a"},
        {"1 + + 2", "(+ 1 2)"},
        {"1 - - 2", "(- 1 (- 2))"},
        {"a - -b", "(- a (- b))"},
        {"- -a", "(- (- a))"},
        {"!-~1", "(! (- (~ 1)))"},
        {"- cast(int64, 1)", "(- (cast 1 to int64))"},
        {"f()", "(f)"},
        {"f( )", "(f)"},
        {"f(,1)", "(f 1)"},
        {"max(a, 1)", "(max a 1)"},
        {"f(g(1), -x, \"two words\")", "(f (g 1) (- x) two words)"},
        {"cast(int64, x)", "(cast x to int64)"},
        {"cast(error, x)", "(cast x to error)"},
        {"a.b", "a.b"},
        {"$idx.x", "$idx.x"},
        {"a .b", "(cat a b)"},
        {"(((1)))", "1"},
        {"x ? 1 : 2", "(if x then 1 else 2)"},
        {"true && false", "(&& true false)"},
        {" \"caf\xc3\xa9\" ", "caf\xc3\xa9"},
    };
    // The streamed text names which row failed.
    for (const auto &row : rows)
        EXPECT_EQ(parsed(row.text), row.tree) << "text: " << row.text;
}

// An unterminated string gives "Empty expression" when it stands alone, but "unexpected end of
// input" after other tokens. A stray error token at the very start reports its own text ("=",
// "1a"), while one later in the text is named ERROR. == and lt do not chain. "++" and "--" get
// their own message wherever they appear, even between operands.
TEST(KvExprParser, SyntaxErrorMessages)
{
    const struct
    {
        const char *text;
        const char *message;
    } rows[] = {
        {"", "Empty expression"},
        {"   ", "Empty expression"},
        {"\"abc", "Empty expression"},
        {"a b", "syntax error, unexpected IDENT, expecting end of input"},
        {"1 2", "syntax error, unexpected INTEGER, expecting end of input"},
        {"a \"b\"", "syntax error, unexpected QSTRING, expecting end of input"},
        {"true false", "syntax error, unexpected false, expecting end of input"},
        {"1,2", "syntax error, unexpected \",\", expecting end of input"},
        {"(1))", "syntax error, unexpected ), expecting end of input"},
        {"a :", "syntax error, unexpected :, expecting end of input"},
        {"f(1)(2)", "syntax error, unexpected (, expecting end of input"},
        {"a = b", "syntax error, unexpected ERROR, expecting end of input"},
        {"1 $idx", "syntax error, unexpected EXT_IDENT, expecting end of input"},
        {"1 +", "syntax error, unexpected end of input"},
        {"(1", "syntax error, unexpected end of input"},
        {"a ? b", "syntax error, unexpected end of input"},
        {"1 + \"abc", "syntax error, unexpected end of input"},
        {")", "syntax error, unexpected )"},
        {"? a", "syntax error, unexpected ?"},
        {"a +* b", "syntax error, unexpected *"},
        {"eq", "syntax error, unexpected eq"},
        {"f(1,)", "syntax error, unexpected )"},
        {"f(,,1)", "syntax error, unexpected \",\""},
        {"a == b == c", "syntax error, unexpected =="},
        {"a < b lt c", "syntax error, unexpected lt"},
        {"f(a", "syntax error, unexpected end of input, expecting ) or \",\""},
        {"f(1 2)", "syntax error, unexpected INTEGER, expecting ) or \",\""},
        {"cast", "syntax error, unexpected end of input, expecting ("},
        {"cast(", "syntax error, unexpected end of input, expecting IDENT"},
        {"cast(1, x)", "syntax error, unexpected INTEGER, expecting IDENT"},
        {"cast($a, x)", "syntax error, unexpected EXT_IDENT, expecting IDENT"},
        {"cast(a b)", "syntax error, unexpected IDENT, expecting \",\""},
        {"cast(a, b c)", "syntax error, unexpected IDENT"},
        {"cast(int64, 1, 2)", "syntax error, unexpected \",\""},
        {"$f(1)", "syntax error, unexpected (, expecting end of input"},
        {"a.b(1)", "syntax error, unexpected (, expecting end of input"},
        {"(f)(1)", "syntax error, unexpected (, expecting end of input"},
        {"= b", "="},
        {"1 + 1a", "1a"},
        {"\"a\\nb\"", "Unexpected character, '\\', in string literal: a\\"},
        {"a++", "auto increment operator '++' is illegal."},
        {"x ++ y", "auto increment operator '++' is illegal."},
        {"++a", "auto increment operator '++' is illegal."},
        {"a--", "auto decrement operator '--' is illegal."},
        {"--a", "auto decrement operator '--' is illegal."},
        {"++a--", "auto decrement operator '--' is illegal."},
    };
    // Each expected message gets the same "error: " prefix that parsed() adds.
    for (const auto &row : rows)
        EXPECT_EQ(parsed(row.text), std::string("error: ") + row.message) << "text: " << row.text;
}

// The error's location points at the token the parser did not expect, not at where the input
// ended.
TEST(KvExprParser, SyntaxErrorCarriesTheLocationOfTheUnexpectedToken)
{
    KvExprSharedState &state = exprSharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    try {
        parseExpression(state, QStringLiteral("1 +\n  * 2"));
        FAIL() << "no syntax error";
    } catch (const KvExprParser::syntax_error &e) {
        EXPECT_EQ(e.location.begin.line, 2);
        EXPECT_EQ(e.location.begin.column, 3);
        EXPECT_EQ(e.location.end.column, 4);
    }
}

// Each text must parse to a single KvExprAstLiteral. Literals that are out of range still parse,
// but they evaluate to ERROR-kind values that carry the conversion message. A leading 0 reads as
// octal (010 is 8), and a u suffix gives UINT64 (0x1Fu is 31).
TEST(KvExprParser, LiteralsAreTypedByTheirText)
{
    const struct
    {
        const char *text;
        Outcome value;
    } rows[] = {
        {"0x1Fu", Gives(KvExprKind::UINT64, "31")},
        {"10", Gives(KvExprKind::INT64, "10")},
        {"010", Gives(KvExprKind::INT64, "8")},
        {"1.5", Gives(KvExprKind::FLOAT, "1.5")},
        {"true", Gives(KvExprKind::BOOL, "true")},
        {"\"10\"", Gives(KvExprKind::STRING, "10")},
        {"99999999999999999999999u", Gives(KvExprKind::ERROR, "Unable to convert \"99999999999999999999999u\" to uint64.")},
        {"0xFFFFFFFFFFFFFFFFF", Gives(KvExprKind::ERROR, "Unable to convert \"0xFFFFFFFFFFFFFFFFF\" to int64.")},
        {"1e999", Gives(KvExprKind::ERROR, "Unable to convert \"1e999\" to float.")},
    };
    KvExprSharedState &state = exprSharedState();
    // A context with nothing recorded is enough here, because evaluating a literal reads no names.
    const RecordingContext nothing;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        // The lock is taken per row and covers both the parse and the evaluation of its tree.
        const std::lock_guard<std::mutex> lock(state.mutex);
        const KvExprAstPtr tree = parseExpression(state, QString::fromUtf8(row.text));
        ASSERT_NE(dynamic_cast<const KvExprAstLiteral *>(tree.get()), nullptr);
        expectOutcome([&] { return tree->evaluate(nothing, state.typeMgr); }, row.value);
    }
}

} // namespace
