/*
 * Tests the context chain, which passes identifier lookups and function calls to its contexts in
 * order and handles lookupExpression itself. The fixture builds two recording contexts with
 * overlapping names, a context whose functions throw, and several chains of them, one nested
 * inside another. Each call row picks a chain through a member pointer and checks the answer and
 * what the second context was asked. The rows show that the first context with an answer wins,
 * that an error answer also ends the search, and that only the expression exception type becomes
 * an error value.
 */
#include "tests/expressions/kvexprtestsupport.h"

#include "toolkit/expressions/kvexprcontextchain.h"

#include <gtest/gtest.h>

using namespace kvexprtest;

namespace {

// A context whose every function throws, as a context with bad arguments does.
class ThrowingContext : public RecordingContext
{
public:
    // Logs the call through the base class first so the log still shows it, then throws an
    // expression exception that names the function.
    std::optional<KvExprValue> callFunction(const KvExprTypeMgr &typeMgr, const QString &name,
                                            const std::vector<KvExprValue> &args) const override
    {
        RecordingContext::callFunction(typeMgr, name, args);
        throw KvExprException(QStringLiteral("%1 refused").arg(name));
    }
};

class ContextChain : public ::testing::Test
{
public:
    // Both contexts define a and f so rows can see which one answered. The first context also
    // holds a key spelled "42" to test keys taken from a number's text, an identifier whose value
    // is an error, and a lowercase lookupExpression function that the chain must never reach.
    ContextChain()
    {
        const auto answer = [](const Spec &spec) {
            return [spec](const KvExprTypeMgr &mgr, const std::vector<KvExprValue> &) {
                return std::optional<KvExprValue>(make(mgr, spec));
            };
        };
        first.identifiers = {{QStringLiteral("a"), S("first a")},
                             {QStringLiteral("42"), S("forty-two")},
                             {QStringLiteral("bad"), Err("bad value")}};
        first.functions = {{QStringLiteral("f"), answer(S("first f"))},
                           {QStringLiteral("LookupExpression"), answer(S("first LookupExpression"))},
                           {QStringLiteral("lookupExpression"), answer(S("never asked"))}};
        second.identifiers = {{QStringLiteral("a"), S("second a")}, {QStringLiteral("b"), I(2)}};
        second.functions = {{QStringLiteral("f"), answer(S("second f"))}, {QStringLiteral("g"), answer(I(7))}};
    }

    // The logs are cleared through const pointers, so log must be mutable in the recording
    // context. Clearing all three before each row keeps entries from carrying over between rows.
    void clearLogs()
    {
        for (const RecordingContext *c : std::initializer_list<const RecordingContext *>{&first, &second, &thrower})
            c->log.clear();
    }

    KvExprTypeMgr mgr;
    RecordingContext first;
    RecordingContext second;
    ThrowingContext thrower;
    // The chains hold pointers to first, second, thrower and inner. Those members are declared
    // above the chains, so they are built before the chains and destroyed after them.
    KvExprContextChain empty{};
    KvExprContextChain chain{&first, &second};
    KvExprContextChain throwingFirst{&thrower, &second};
    KvExprContextChain inner{&second};
    KvExprContextChain outer{&inner, &first};
};

// A pointer to a member chain lets a constant table name which fixture chain each row uses.
struct CallRow
{
    const char *what;
    const KvExprContextChain ContextChain::*chain;
    const char *function;
    std::vector<Spec> args;
    std::optional<Outcome> expected; // none: the chain has no answer
    QStringList secondAsked;         // what the second context was asked
};

TEST_F(ContextChain, FunctionCalls)
{
    // lookupExpression takes a key and an optional default, turns the key into text and looks it
    // up down the chain. If the key is an error, is not found, or maps to an error, the default is
    // returned as given, even when it is itself an error. Without a default, the error or a
    // not-found message comes back. Only this exact lowercase spelling is handled by the chain;
    // other spellings go to the contexts like any other function.
    const CallRow rows[] = {
        {"empty chain, unknown function", &ContextChain::empty, "f", {}, std::nullopt, {}},
        {"empty chain, key not found", &ContextChain::empty, "lookupExpression", {S("x")},
         Gives(KvExprKind::ERROR, "lookupExpression: \"x\" not found"), {}},
        {"empty chain, key not found, default", &ContextChain::empty, "lookupExpression", {S("x"), I(5)},
         Gives(KvExprKind::INT64, "5"), {}},
        {"no arguments", &ContextChain::empty, "lookupExpression", {},
         Gives(KvExprKind::ERROR, "lookupExpression: Expected 1 or 2 arguments but got 0"), {}},
        {"three arguments", &ContextChain::chain, "lookupExpression", {S("a"), S("b"), S("c")},
         Gives(KvExprKind::ERROR, "lookupExpression: Expected 1 or 2 arguments but got 3"), {}},
        {"key found in the first context", &ContextChain::chain, "lookupExpression", {S("a")},
         Gives(KvExprKind::STRING, "first a"), {}},
        {"key found in the second context", &ContextChain::chain, "lookupExpression", {S("b"), S("default")},
         Gives(KvExprKind::INT64, "2"), {"lookup b"}},
        {"key from a number's text", &ContextChain::chain, "lookupExpression", {I(42)},
         Gives(KvExprKind::STRING, "forty-two"), {}},
        {"key answered with an error", &ContextChain::chain, "lookupExpression", {S("bad")},
         Gives(KvExprKind::ERROR, "bad value"), {}},
        {"key answered with an error, default", &ContextChain::chain, "lookupExpression", {S("bad"), I(0)},
         Gives(KvExprKind::INT64, "0"), {}},
        {"error key", &ContextChain::chain, "lookupExpression", {Err("no key")},
         Gives(KvExprKind::ERROR, "no key"), {}},
        {"error key, default", &ContextChain::chain, "lookupExpression", {Err("no key"), S("fallback")},
         Gives(KvExprKind::STRING, "fallback"), {}},
        {"error default passed as it is", &ContextChain::chain, "lookupExpression", {S("zz"), Err("also bad")},
         Gives(KvExprKind::ERROR, "also bad"), {"lookup zz"}},
        {"other case goes to the contexts", &ContextChain::chain, "LookupExpression", {S("a")},
         Gives(KvExprKind::STRING, "first LookupExpression"), {}},
        {"other case, nobody knows it", &ContextChain::empty, "LookupExpression", {S("a")}, std::nullopt, {}},
        {"the first answer wins", &ContextChain::chain, "f", {}, Gives(KvExprKind::STRING, "first f"), {}},
        {"passed on to the second", &ContextChain::chain, "g", {I(1)}, Gives(KvExprKind::INT64, "7"), {"call g(int64)"}},
        {"a throwing first context ends the walk", &ContextChain::throwingFirst, "g", {},
         Gives(KvExprKind::ERROR, "g refused"), {}},
        {"the outer chain handles lookupExpression, asking the inner one", &ContextChain::outer, "lookupExpression",
         {S("a")}, Gives(KvExprKind::STRING, "second a"), {"lookup a"}},
        {"a chain inside a chain answers functions", &ContextChain::outer, "g", {}, Gives(KvExprKind::INT64, "7"),
         {"call g()"}},
    };
    for (const CallRow &row : rows) {
        SCOPED_TRACE(row.what);
        clearLogs();
        std::vector<KvExprValue> args;
        for (const Spec &spec : row.args)
            args.push_back(make(mgr, spec));
        const std::optional<KvExprValue> answer =
            (this->*row.chain).callFunction(mgr, QString::fromUtf8(row.function), args);
        // ASSERT_EQ ends the whole test at the first row whose presence of an answer differs, so
        // an empty expected is never dereferenced.
        ASSERT_EQ(answer.has_value(), row.expected.has_value()) << (answer ? describe(*answer) : "no answer");
        if (answer) {
            EXPECT_EQ(answer->type()->kind(), row.expected->kind) << describe(*answer);
            EXPECT_EQ(answer->value().toString(), row.expected->text);
        }
        EXPECT_EQ(second.log, row.secondAsked);
        // Checked on every row: the chain's own lookupExpression never reaches the first context's
        // function of that name.
        EXPECT_FALSE(first.log.contains(QStringLiteral("call lookupExpression(string)")));
    }
}

// Identifier lookup is case-sensitive, and a found error value stops the walk just as a found
// value does. A nested chain is searched in place, so outer finds second's a through inner before
// it ever asks first.
TEST_F(ContextChain, IdentifiersGoToTheFirstContextThatKnowsThem)
{
    EXPECT_FALSE(empty.lookupIdentifier(mgr, QStringLiteral("a")).has_value());
    EXPECT_EQ(chain.lookupIdentifier(mgr, QStringLiteral("a"))->value().toString(), QStringLiteral("first a"));
    EXPECT_EQ(chain.lookupIdentifier(mgr, QStringLiteral("b"))->value().toLongLong(), 2);
    EXPECT_FALSE(chain.lookupIdentifier(mgr, QStringLiteral("A")).has_value());
    clearLogs();
    const std::optional<KvExprValue> bad = chain.lookupIdentifier(mgr, QStringLiteral("bad"));
    ASSERT_TRUE(bad.has_value());
    EXPECT_TRUE(bad->isError());
    EXPECT_TRUE(second.log.isEmpty()) << "an error answer ends the search";
    EXPECT_EQ(outer.lookupIdentifier(mgr, QStringLiteral("a"))->value().toString(), QStringLiteral("second a"));
}

// A std::out_of_range thrown by a context is not turned into an error value; it reaches the
// caller.
TEST_F(ContextChain, ExceptionsOfOtherTypesPassThrough)
{
    RecordingContext failing;
    failing.functions = {{QStringLiteral("f"), [](const KvExprTypeMgr &, const std::vector<KvExprValue> &)
                                                   -> std::optional<KvExprValue> { throw std::out_of_range("index"); }}};
    const KvExprContextChain withFailing{&failing};
    EXPECT_THROW(withFailing.callFunction(mgr, QStringLiteral("f"), {}), std::out_of_range);
}

} // namespace
