/*
 * Tests the expression entry points that share one process-wide state. `evaluate` runs
 * `evaluateExpressionText` on `exprSharedState()`, and `substituteExpressions` evaluates each
 * backtick-dollar-brace span inside a text. The tests check several rules: a parse tree is cached
 * per text only when parsing succeeds, and every failure comes back as an error value with a
 * message. Texts are read as Latin-1, nesting stops at 256 levels, the scanner recovers after
 * errors, a nested evaluation is refused, and two threads can evaluate together. The cache and the
 * parse counter live across tests, so each test compares against a count taken before its own
 * calls.
 */
#include "tests/expressions/kvexprtestsupport.h"

#include "toolkit/expressions/kvexprcontextchain.h"
#include "toolkit/expressions/kvexprsharedstate.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace kvexprtest;
using velden::config_toolkit::KvErrorInfo;
using velden::config_toolkit::KvResultOrError;

namespace {

// Every test evaluates through the same shared state, so a tree cached by one test is still there
// for later ones.
KvExprValue evaluate(const IKvExprContext &context, const QString &text)
{
    return evaluateExpressionText(exprSharedState(), context, text);
}

// Repeats `open` depth times, then `inner`, then `close` depth times. For example, `nested("(",
// "1", ")", 2)` gives `"((1))"` and `nested("- ", "1", "", 2)` gives `"- - 1"`.
QString nested(const char *open, const char *inner, const char *close, int depth)
{
    QString text;
    for (int i = 0; i < depth; ++i)
        text += QString::fromUtf8(open);
    text += QString::fromUtf8(inner);
    for (int i = 0; i < depth; ++i)
        text += QString::fromUtf8(close);
    return text;
}

// The two contexts differ only in `cacheProbe`, giving 1*10+1 = 11 and 2*10+1 = 21, so one parsed
// tree is evaluated against each context.
TEST(KvExprEntryPoints, ATextIsParsedOnceAcrossContexts)
{
    RecordingContext one;
    one.identifiers = {{QStringLiteral("cacheProbe"), I(1)}};
    RecordingContext two;
    two.identifiers = {{QStringLiteral("cacheProbe"), I(2)}};
    const QString text = QStringLiteral("cacheProbe * 10 + 1");

    // The parse counter is cumulative over the whole run, so only the growth from this point is
    // checked.
    const std::size_t before = exprParseCount();
    EXPECT_EQ(evaluate(one, text).value().toLongLong(), 11);
    EXPECT_EQ(exprParseCount(), before + 1);
    EXPECT_EQ(evaluate(two, text).value().toLongLong(), 21);
    EXPECT_EQ(exprParseCount(), before + 1) << "the second context found the cached tree";
    // The cache is keyed by the exact expression text, which holds one tree here.
    EXPECT_EQ(exprSharedState().trees.count(text), 1u);
}

TEST(KvExprEntryPoints, AFailingTextIsNotCached)
{
    const RecordingContext nothing;
    const QString text = QStringLiteral("notCached ++");
    const std::size_t before = exprParseCount();
    // Each failing evaluation parses again, so the counter reads before+1 after the first pass and
    // before+2 after the second.
    for (int i = 1; i <= 2; ++i) {
        const KvExprValue v = evaluate(nothing, text);
        EXPECT_TRUE(v.isError());
        EXPECT_EQ(v.value().toString(),
                  QStringLiteral("auto increment operator '++' is illegal.. Expression: 'notCached ++'"));
        EXPECT_EQ(exprParseCount(), before + i);
    }
    // The failing text never entered the cache.
    EXPECT_EQ(exprSharedState().trees.count(text), 0u);
}

TEST(KvExprEntryPoints, Failures)
{
    const RecordingContext nothing;
    RecordingContext throwing;
    // One function throws a standard exception and one throws `KvExprException`. The table expects
    // both to come back as error values carrying the exception's message.
    throwing.functions = {
        {QStringLiteral("at"), [](const KvExprTypeMgr &, const std::vector<KvExprValue> &) -> std::optional<KvExprValue> {
             throw std::out_of_range("index 3 out of range");
         }},
        {QStringLiteral("refuse"), [](const KvExprTypeMgr &, const std::vector<KvExprValue> &) -> std::optional<KvExprValue> {
             throw KvExprException(QStringLiteral("refused"));
         }}};
    // Per the table, parse failures end with `". Expression: '<text>'"`, while failures during
    // evaluation (conversion, unknown type, undefined identifier, thrown function) carry only
    // their message.
    const struct
    {
        const char *text;
        const char *message;
    } rows[] = {
        {"", "Empty expression. Expression: ''"},
        {"1 $idx", "syntax error, unexpected EXT_IDENT, expecting end of input. Possible causes: mismatched "
                   "brackets/quotes/parenthesis, unsupported use of '$idx', use of '<' or '>' instead of '&lt;' or "
                   "'&gt;', etc. Expression: '1 $idx'"},
        {"1 +", "syntax error, unexpected end of input. Expression: '1 +'"},
        {"\"a\" + 1", "int expected for operator +: Unable to convert \"a\" to int64."},
        {"cast(nosuch, 1)", "Unknown type \"nosuch\""},
        {"nothing", "Undefined identifier \"nothing\""},
        {"at(1)", "index 3 out of range"},
        {"refuse()", "refused"},
    };
    for (const auto &row : rows) {
        const KvExprValue v = evaluate(throwing, QString::fromUtf8(row.text));
        EXPECT_TRUE(v.isError()) << row.text;
        EXPECT_EQ(v.value().toString().toStdString(), row.message);
    }
}

TEST(KvExprEntryPoints, TextsAreReadAsLatin1)
{
    const RecordingContext nothing;
    // Outside Latin-1 a character becomes "?"; inside it comes back unchanged.
    EXPECT_EQ(evaluate(nothing, QStringLiteral("\"a\u20acb\"")).value().toString(), QStringLiteral("a?b"));
    EXPECT_EQ(evaluate(nothing, QStringLiteral("\"caf\u00e9\" . \"\u00b5\"")).value().toString(),
              QStringLiteral("caf\u00e9\u00b5"));
    // The euro sign turns into `"?"`, which cannot be part of an identifier, so the text fails as
    // a syntax error.
    const KvExprValue identifier = evaluate(nothing, QStringLiteral("x\u20ac"));
    EXPECT_TRUE(identifier.isError());
    EXPECT_TRUE(identifier.value().toString().startsWith(QStringLiteral("syntax error"))) << identifier;
}

// The left operand goes one past the int64 maximum. The test pins the quotient by -1 to
// `kInt64Min` of kind INT64 and the remainder to 0.
TEST(KvExprEntryPoints, TheIntegerQuotientBeyondRangeIsDefined)
{
    const RecordingContext nothing;
    const KvExprValue quotient = evaluate(nothing, QStringLiteral("(9223372036854775807 + 1) / -1"));
    EXPECT_EQ(quotient.type()->kind(), KvExprKind::INT64);
    EXPECT_EQ(quotient.value().toLongLong(), kInt64Min);
    EXPECT_EQ(evaluate(nothing, QStringLiteral("(9223372036854775807 + 1) % -1")).value().toLongLong(), 0);
}

TEST(KvExprEntryPoints, NestingLimit)
{
    const RecordingContext nothing;
    const QString limitMessage = QStringLiteral("Expression nested deeper than 256 levels");
    // An empty `value` means the result at the limit is not compared, only checked not to be the
    // limit message. For example, 256 levels of `"1 + "` sum to 257, and `f` is unknown to the
    // context.
    const struct
    {
        const char *open;
        const char *inner;
        const char *close;
        const char *value;
    } forms[] = {
        {"(", "1", ")", "1"},
        {"- ", "1", "", "1"},
        {"!", "true", "", "true"},
        {"+ ", "7", "", "7"},
        {"false ? 0 : ", "3", "", "3"},
        {"1 + ", "1", "", ""},
        {"f(", "1", ")", ""},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.open);
        // Exactly 256 levels must still evaluate; for `"("` the result is `"1"`.
        const KvExprValue atLimit = evaluate(nothing, nested(form.open, form.inner, form.close, 256));
        EXPECT_FALSE(atLimit.value().toString().startsWith(limitMessage)) << atLimit;
        if (*form.value)
            EXPECT_EQ(atLimit.value().toString().toStdString(), form.value);
        // One level more fails with the limit message followed by the whole 257-level text.
        const QString past = nested(form.open, form.inner, form.close, 257);
        const KvExprValue pastLimit = evaluate(nothing, past);
        EXPECT_TRUE(pastLimit.isError());
        EXPECT_EQ(pastLimit.value().toString().toStdString(),
                  (limitMessage + QStringLiteral(". Expression: '%1'").arg(past)).toStdString());
    }
    // Far deeper texts end with the same message, on the heap-grown parser stack.
    for (const char *open : {"(", "!", "- ", "~"}) {
        // At 100000 levels only the bracket form gets closing brackets; all four forms must still
        // end with the limit message.
        const KvExprValue deep = evaluate(nothing, nested(open, "1", *open == '(' ? ")" : "", 100000));
        EXPECT_TRUE(deep.value().toString().startsWith(limitMessage)) << open;
    }
    // 100000 open brackets with nothing after them are expected to give the end-of-input syntax
    // error. Only 40 characters are compared because the message ends with the whole text.
    const KvExprValue unclosed = evaluate(nothing, nested("(", "", "", 100000));
    EXPECT_EQ(unclosed.value().toString().left(40), QStringLiteral("syntax error, unexpected end of input. E"));
}

// Each broken text is followed by a good one. `"ready" . 1` must give `"ready1"`, so a failure
// leaves no state behind in the scanner.
TEST(KvExprEntryPoints, AFailedParseLeavesTheScannerReady)
{
    const RecordingContext nothing;
    const char *failures[] = {"\"unterminated", "1 +", "a = b", "\"bad \\escape\""};
    for (const char *failure : failures) {
        EXPECT_TRUE(evaluate(nothing, QString::fromUtf8(failure)).isError()) << failure;
        EXPECT_EQ(evaluate(nothing, QStringLiteral("\"ready\" . 1")).value().toString(), QStringLiteral("ready1"))
            << "after " << failure;
    }
    // 300 levels go past the limit; the plain evaluation after it must still give 42.
    EXPECT_TRUE(evaluate(nothing, nested("(", "1", ")", 300)).isError());
    EXPECT_EQ(evaluate(nothing, QStringLiteral("2 * 21")).value().toLongLong(), 42);
}

// A context that evaluates again while it is asked: the nested call must not deadlock.
class ReentrantContext : public RecordingContext
{
public:
    // For `"again"` this evaluates `"1 + 1"` on the same shared state while the outer evaluation
    // is still running. It returns the inner value's text as a string, whether that is a number or
    // an error message; any other name gives nullopt.
    std::optional<KvExprValue> callFunction(const KvExprTypeMgr &typeMgr, const QString &name,
                                            const std::vector<KvExprValue> &) const override
    {
        if (name != QLatin1String("again"))
            return std::nullopt;
        const KvExprValue inner = evaluateExpressionText(exprSharedState(), *this, QStringLiteral("1 + 1"));
        return KvExprValue(typeMgr.stringType(), inner.value().toString());
    }
};

// The inner call yields an error value naming the inner text, which the outer call returns as its
// string. The following evaluation shows the shared state is usable again afterwards.
TEST(KvExprEntryPoints, ANestedEvaluationIsAnErrorNotADeadlock)
{
    const ReentrantContext context;
    const KvExprValue v = evaluate(context, QStringLiteral("again()"));
    EXPECT_EQ(v.value().toString(),
              QStringLiteral("An expression cannot be evaluated while another one is. Expression: '1 + 1'"));
    EXPECT_EQ(evaluate(context, QStringLiteral("1 + 1")).value().toLongLong(), 2);
}

// Each thread counts its wrong results in its own int, and only after joining are the counts read.
// Offsets 0 and 100000 keep the two threads' texts apart, and `i % 50` makes each thread reuse 50
// texts six times each.
TEST(KvExprEntryPoints, TwoThreadsEvaluateAtOnce)
{
    RecordingContext context;
    context.identifiers = {{QStringLiteral("base"), I(1000)}};
    const auto work = [&context](int offset, int *wrong) {
        for (int i = 0; i < 300; ++i) {
            const QString text = QStringLiteral("base + %1 * 2").arg(offset + i % 50);
            const KvExprValue v = evaluate(context, text);
            if (v.value().toLongLong() != 1000 + 2 * (offset + i % 50))
                ++*wrong;
            const KvResultOrError<QString> substituted =
                substituteExpressions(context, QStringLiteral("`${%1 - 1}`/`${\"t%2\"}`").arg(offset + i).arg(i));
            if (!substituted || substituted.value() != QStringLiteral("%1/t%2").arg(offset + i - 1).arg(i))
                ++*wrong;
        }
    };
    int wrongA = 0;
    int wrongB = 0;
    std::thread a(work, 0, &wrongA);
    std::thread b(work, 100000, &wrongB);
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

// Per the rows, only a span in backticks is replaced, so a bare `"${1}"` and an unclosed span stay
// as written. A newline inside a span is allowed, and a `"}"` inside a string does not end the
// span. A float result is written as text, for example 2.0/3 as `0.666666666667`. The first
// failing span fails the whole text.
TEST(KvExprSubstitution, Table)
{
    RecordingContext context;
    context.identifiers = {{QStringLiteral("name"), S("uart")}};
    const struct
    {
        const char *text;
        bool ok;
        const char *result; // the text, or the failure's message
    } rows[] = {
        {"a `${1+1}` b `${\"x\"}` c", true, "a 2 b x c"},
        {"`${1+1}` and `${nope}`", false, "Undefined identifier \"nope\""},
        {"`${1 +}`", false, "syntax error, unexpected end of input. Expression: '1 +'"},
        {"no expression ${1} here `$", true, "no expression ${1} here `$"},
        {"", true, ""},
        {"x `${1 +\n 2}` y", true, "x 3 y"},
        {"`${name . \"_\" . 0}`", true, "uart_0"},
        {"`${\"}\"}`", true, "}"},
        {"`${1}``${2}`", true, "12"},
        {"open `${1 + 1", true, "open `${1 + 1"},
        {"`${1.5 * 2}`", true, "3"},
        {"`${2.0 / 3}`", true, "0.666666666667"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        const KvResultOrError<QString> result = substituteExpressions(context, QString::fromUtf8(row.text));
        EXPECT_EQ(result.isSuccess(), row.ok);
        if (row.ok)
            EXPECT_EQ(result.value().toStdString(), row.result);
        else
            EXPECT_EQ(result.error().message().toStdString(), row.result);
        // On failure the result holds no value at all, not even the text before the failing span.
        EXPECT_EQ(result.hasValue(), row.ok) << "a failure gives no partial text";
    }
}

// The appending form returns code 0 and appends on success. It returns -1 with the message on
// failure, and `output` keeps what it had.
TEST(KvExprSubstitution, AppendingFormTouchesTheOutputOnlyOnSuccess)
{
    const RecordingContext nothing;
    QString output = QStringLiteral("kept:");
    const KvErrorInfo good = substituteExpressions(nothing, QStringLiteral("`${6*7}`!"), output);
    EXPECT_EQ(good.code(), 0);
    EXPECT_EQ(output, QStringLiteral("kept:42!"));
    const KvErrorInfo bad = substituteExpressions(nothing, QStringLiteral("x`${nope}`"), output);
    EXPECT_EQ(bad.code(), -1);
    EXPECT_EQ(bad.message(), QStringLiteral("Undefined identifier \"nope\""));
    EXPECT_EQ(output, QStringLiteral("kept:42!"));
}

// The span is matched lazily up to the first `` }` ``, with the inner text in the group `expr`.
// Dots also match newlines, and each call returns the same regex object.
TEST(KvExprSubstitution, Pattern)
{
    EXPECT_EQ(embeddedExpressionPattern(), QStringLiteral("`\\$\\{(?<expr>.*?)\\}`"));
    EXPECT_TRUE(embeddedExpressionRegex().patternOptions() & QRegularExpression::DotMatchesEverythingOption);
    EXPECT_EQ(&embeddedExpressionRegex(), &embeddedExpressionRegex());
}

} // namespace
