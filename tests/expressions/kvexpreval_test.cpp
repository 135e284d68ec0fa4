/*
 * Tests the parameter evaluator, which turns parameter text into a value of a requested kind. Text
 * that starts with `${ and ends with }` is parsed as one expression, evaluated against the
 * parameter context, and converted to the kind. Other text is converted as written, so mixed text
 * works only as a string, where embedded expressions are substituted. The bool and int helpers
 * return a result-or-error whose failures carry code -1 and the parser's or converter's message.
 */
#include "tests/expressions/kvexprtestsupport.h"

#include "toolkit/expressions/kvexprcontextchain.h"
#include "toolkit/expressions/kvexpreval.h"

#include <gtest/gtest.h>

using namespace kvexprtest;
using velden::config_toolkit::KvResultOrError;

namespace {

class ParameterEvaluator : public ::testing::Test
{
protected:
    // count is the string "4", so the rows show it converted to whichever kind each expression
    // needs.
    ParameterEvaluator() { parameters.identifiers = {{QStringLiteral("count"), S("4")}}; }

    RecordingContext parameters;
};

TEST_F(ParameterEvaluator, EvaluateParameter)
{
    // Detection looks only at the two ends of the text. "`${1}` and `${2}`" is therefore taken as
    // one expression whose body is 1}` and `${2, and that body fails to parse. Result kinds
    // outside the five value kinds are refused by name, or by number when the code has no name.
    const struct
    {
        const char *text;
        KvExprKind kind;
        Outcome expected;
    } rows[] = {
        {"42", KvExprKind::INT64, Gives(KvExprKind::INT64, "42")},
        {"`${6*7}`", KvExprKind::INT64, Gives(KvExprKind::INT64, "42")},
        {"`${count * 2}`", KvExprKind::UINT64, Gives(KvExprKind::UINT64, "8")},
        {"`${count}`", KvExprKind::FLOAT, Gives(KvExprKind::FLOAT, "4")},
        {"`${count > 3}`", KvExprKind::BOOL, Gives(KvExprKind::BOOL, "true")},
        {"TRUE", KvExprKind::BOOL, Gives(KvExprKind::BOOL, "true")},
        {"one `${1+1}` three", KvExprKind::STRING, Gives(KvExprKind::STRING, "one 2 three")},
        {"one `${1+1}` three", KvExprKind::INT64, Gives(KvExprKind::ERROR, "Unable to convert \"one `${1+1}` three\" to int64.")},
        {"`${nope}`", KvExprKind::STRING, Gives(KvExprKind::ERROR, "Undefined identifier \"nope\"")},
        {"`${1}` and `${2}`", KvExprKind::INT64,
         Gives(KvExprKind::ERROR, "syntax error, unexpected ERROR, expecting end of input. Expression: '1}` and `${2'")},
        {"`${}`", KvExprKind::INT64, Gives(KvExprKind::ERROR, "Empty expression. Expression: ''")},
        {"red", KvExprKind::ENUM, Gives(KvExprKind::ERROR, "Unsupported expression result type ENUM")},
        {"x", KvExprKind::ERROR, Gives(KvExprKind::ERROR, "Unsupported expression result type ERROR")},
        {"x", KvExprKind(9), Gives(KvExprKind::ERROR, "Unsupported expression result type 9")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        expectOutcome([&] { return KvExprEval::evaluateParameter(parameters, QString::fromUtf8(row.text), row.kind); },
                      row.expected);
    }
}

TEST_F(ParameterEvaluator, EvaluateBoolAndInteger)
{
    // As plain text, only the exact spelling "true" gives true; "True" and " true" give false, not
    // an error.
    const auto boolOf = [this](const char *text) { return KvExprEval::evaluateBool(parameters, QString::fromUtf8(text)); };
    EXPECT_FALSE(boolOf("True").value());
    EXPECT_TRUE(boolOf("true").value());
    EXPECT_FALSE(boolOf(" true").value());
    EXPECT_TRUE(boolOf("`${true}`").value());
    EXPECT_FALSE(boolOf("`${count - 4}`").value());
    const KvResultOrError<bool> badBool = boolOf("`${1 +}`");
    EXPECT_EQ(badBool.error().code(), -1);
    EXPECT_EQ(badBool.error().message(), QStringLiteral("syntax error, unexpected end of input. Expression: '1 +'"));

    const auto intOf = [this](const char *text) { return KvExprEval::evaluateInteger(parameters, QString::fromUtf8(text)); };
    EXPECT_EQ(intOf("42").value(), 42);
    EXPECT_EQ(intOf("-7").value(), -7);
    // Plain integer text must be decimal, so "0x10" is refused, while the same text inside an
    // expression parses as hex and gives 16.
    const KvResultOrError<int> hex = intOf("0x10");
    EXPECT_EQ(hex.error().code(), -1);
    EXPECT_EQ(hex.error().message(), QStringLiteral("Invalid integer format '0x10'."));
    EXPECT_EQ(intOf("`${0x10}`").value(), 16);
    EXPECT_EQ(intOf("`${count}`").value(), 4);
    // The int range holds whole; a value past either end is refused, not narrowed.
    EXPECT_EQ(intOf("`${2147483647}`").value(), 2147483647);
    // -2147483647 - 1 spells INT_MIN without an int literal that would overflow.
    EXPECT_EQ(intOf("`${-2147483648}`").value(), -2147483647 - 1);
    // 4294967297 is 2^32 + 1, whose low 32 bits read as 1, so only a check on the whole value
    // rejects it.
    const struct
    {
        const char *text;
        const char *message;
    } outside[] = {
        {"`${4294967297}`", "The value 4294967297 is outside the integer range -2147483648 to 2147483647."},
        {"`${2147483648}`", "The value 2147483648 is outside the integer range -2147483648 to 2147483647."},
        {"`${-2147483649}`", "The value -2147483649 is outside the integer range -2147483648 to 2147483647."},
    };
    for (const auto &c : outside) {
        SCOPED_TRACE(c.text);
        const KvResultOrError<int> result = intOf(c.text);
        EXPECT_FALSE(result.isSuccess());
        EXPECT_EQ(result.error().code(), -1);
        EXPECT_EQ(result.error().message(), QString::fromUtf8(c.message));
    }
    const KvResultOrError<int> badInt = intOf("`${(}`");
    EXPECT_EQ(badInt.error().message(), QStringLiteral("syntax error, unexpected end of input. Expression: '('"));
    EXPECT_EQ(intOf("`${\"x\"}`").error().message(), QStringLiteral("Unable to convert \"x\" to int64."));
}

// A leading space defeats the start test, and "`${`" has no closing }`. Two expressions side by
// side still pass, because only the first and last characters are checked.
TEST_F(ParameterEvaluator, WholeExpressionIsTestedAtBothEnds)
{
    EXPECT_TRUE(KvExprEval::isWholeExpression(QStringLiteral("`${}`")));
    EXPECT_FALSE(KvExprEval::isWholeExpression(QStringLiteral("`${`")));
    EXPECT_FALSE(KvExprEval::isWholeExpression(QStringLiteral(" `${1}`")));
    EXPECT_TRUE(KvExprEval::isWholeExpression(QStringLiteral("`${1}` `${2}`")));
    EXPECT_EQ(KvExprEval::wholeExpressionBody(QStringLiteral("`${a + b}`")), QStringLiteral("a + b"));
    EXPECT_EQ(KvExprEval::failurePrefix(), QStringLiteral("Parameter evaluation failed. "));
    // failurePrefix returns a reference to one shared string, as the matching addresses show.
    EXPECT_EQ(&KvExprEval::failurePrefix(), &KvExprEval::failurePrefix());
    const KvExprEval evaluator;
    (void)evaluator;
}

} // namespace
