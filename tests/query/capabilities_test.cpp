/*
 * Checks the capability text parser and the consumer and provider capability sets built on it. A
 * text splits into whitespace-separated words and bracket groups. A bracket group becomes one
 * comma-joined token of alternatives, and parts that are not identifiers are collected as invalid
 * instead of kept. A consumer's tokens become required tokens and a provider's become provided
 * tokens. matches() checks that each required token is met by one of its alternatives, and
 * capability definitions and context types can narrow which alternatives apply.
 */
#include "query/core/manifestdb/capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessaly::zel::zelqueryapi;

namespace {

// QSet iteration order is unspecified, so the set is sorted with QString's operator<, which
// compares UTF-16 code units, to compare against fixed lists.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

CapabilityDefinition typed(const QString &token, const QStringList &types)
{
    // Name and token are the same and category and description are empty, so the tests vary only
    // the types list.
    return CapabilityDefinition{token, token, QString(), QString(), types};
}

} // namespace

TEST(CapabilityText, ParsesWordsBracketGroupsAndInvalidParts)
{
    struct Case
    {
        const char *text;
        QStringList tokens; // sorted
        QStringList invalid;
    };
    // Examples: "[a, b] c" yields the group token "a,b" with the blank dropped, plus "c". "[1x,
    // y]" reduces to the single token y and reports 1x. "[a b]" has no comma, so the whole group
    // is invalid. Invalid parts are not deduplicated ("9lives" twice), but tokens are.
    const Case cases[] = {
        {"a b c", {"a", "b", "c"}, {}},
        {"[a, b] c", {"a,b", "c"}, {}},
        {"a,b", {"a,b"}, {}},
        {"[a,a]", {"a"}, {}},
        {"[]", {}, {}},
        {"", {}, {}},
        {"  \t ", {}, {}},
        {"[1x, y] z", {"y", "z"}, {"1x"}},
        {"[a b]", {}, {"a b"}},
        {"a-b", {}, {"a-b"}},
        {"][", {"]["}, {}},
        {"a b a", {"a", "b"}, {}},
        {"x[y] z", {"x", "y", "z"}, {}},
        {"[a, [b] c", {"a,b", "c"}, {}},
        {"9lives 9lives", {}, {"9lives", "9lives"}},
        {"_a A_1", {"A_1", "_a"}, {}},
        {"[a,,b]", {"a,b"}, {}},
        {"\u00e9t\u00e9", {}, {"\u00e9t\u00e9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QSet<QString> tokens;
        QStringList invalid;
        // The result is true exactly when no invalid part was found, and tokens and invalid are
        // filled either way.
        EXPECT_EQ(parseCapabilityText(QString::fromUtf8(c.text), tokens, invalid), c.invalid.isEmpty());
        EXPECT_EQ(sorted(tokens), c.tokens);
        EXPECT_EQ(invalid, c.invalid);
    }
}

TEST(CapabilityText, SplitsAlternatives)
{
    // Pieces come back trimmed in both calls. With both flags on, duplicates and empty pieces go.
    // With both off they stay, yet ",," still yields no pieces.
    EXPECT_EQ(splitCapabilityAlternatives(" a , b,a, ,c", true, true), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(splitCapabilityAlternatives(" a , b,a, ,c", false, false), (QStringList{"a", "b", "a", "", "c"}));
    EXPECT_EQ(splitCapabilityAlternatives(",,", false, false), QStringList());
}

TEST(Capabilities, ConstructorsCollectTokensAndInvalidPartsOfEveryText)
{
    // Tokens from all three texts merge into one set, the empty text adds nothing, and invalid
    // parts keep the order of the texts.
    const CapabilitiesConsumer consumer({"a [b, 1c]", "", "a d-e"});
    EXPECT_EQ(sorted(consumer.tokens()), (QStringList{"a", "b"}));
    EXPECT_EQ(consumer.invalidTokens(), (QStringList{"1c", "d-e"}));
    EXPECT_EQ(sorted(consumer.requiredTokens()), (QStringList{"a", "b"}));
    // A consumer's tokens count only as required, never as provided.
    EXPECT_TRUE(consumer.providedTokens().isEmpty());

    const CapabilitiesProvider provider({"x", "y"});
    EXPECT_EQ(sorted(provider.providedTokens()), (QStringList{"x", "y"}));
    EXPECT_TRUE(provider.requiredTokens().isEmpty());
    EXPECT_TRUE(provider.hasTokens());
    EXPECT_FALSE(CapabilitiesProvider().hasTokens());
}

TEST(Capabilities, RequirementsAreMetByOneAlternativeEach)
{
    struct Case
    {
        const char *name;
        QString required;
        QString provided;
        bool matches;
    };
    const Case cases[] = {
        {"alternatives and a plain token", "[a,b] c", "b c", true},
        {"plain token missing", "[a,b] c", "a b", false},
        {"no requirement, any provider", "", "x", true},
        {"no requirement, empty provider", "", "", true},
        {"requirement, empty provider", "a", "", false},
        {"case matters", "a", "A", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CapabilitiesConsumer consumer({c.required});
        const CapabilitiesProvider provider({c.provided});
        // Matching is asked from both sides and must give the same answer. An empty requirement is
        // met even by an empty provider, and tokens compare case-sensitively.
        EXPECT_EQ(consumer.matches(provider, {}, {}), c.matches);
        EXPECT_EQ(provider.matches(consumer, {}, {}), c.matches);
    }
}

TEST(Capabilities, ContextTypesNarrowTheAlternativesThatApply)
{
    // With the context type "lib", only a applies, because b is defined for "app" alone.
    const QList<CapabilityDefinition> definitions{typed("a", {"lib"}), typed("b", {"app"})};
    const QStringList lib{"lib"};
    const CapabilitiesConsumer eitherAB({"[a,b]"});
    const CapabilitiesConsumer onlyB({"b"});
    EXPECT_TRUE(eitherAB.matches(CapabilitiesProvider({"a"}), lib, definitions));
    // Only alternative a of [a,b] applies in lib, so a provider of b alone does not meet it.
    EXPECT_FALSE(eitherAB.matches(CapabilitiesProvider({"b"}), lib, definitions));
    // b does not apply to lib: ignored, so any non-empty provider meets it.
    EXPECT_TRUE(onlyB.matches(CapabilitiesProvider({"z"}), lib, definitions));
    EXPECT_FALSE(onlyB.matches(CapabilitiesProvider(), lib, definitions));
    // A token without a definition does not apply; the last definition of a token counts.
    EXPECT_TRUE(CapabilitiesConsumer({"c"}).matches(CapabilitiesProvider({"z"}), lib, definitions));
    const QList<CapabilityDefinition> redefined{typed("a", {"app"}), typed("a", {"lib"})};
    // The later definition gives a the type lib, so a applies and a provider of z does not meet
    // it.
    EXPECT_FALSE(CapabilitiesConsumer({"a"}).matches(CapabilitiesProvider({"z"}), lib, redefined));
}

TEST(Capabilities, TextsListTokensInCodeUnitOrder)
{
    // Each required token is bracketed and sorted by code unit, so "B" comes before "a", and the
    // group keeps its comma form.
    EXPECT_EQ(CapabilitiesConsumer({"b [a,c] B"}).text(), "Required capabilities: [B],[a,c],[b]");
    EXPECT_EQ(CapabilitiesProvider({"y x"}).text(), "Provided capabilities: x,y");
    EXPECT_EQ(CapabilitiesConsumer().text(), "Required capabilities: ");
    EXPECT_EQ(CapabilitiesProvider().text(), "Provided capabilities: ");
}

TEST(Capabilities, ListsBoardGenerations)
{
    // Only the lower-case prefix followed by digits counts, also inside groups. The result is
    // sorted and deduplicated, so BSP_GEN7 is ignored and gen4 appears once.
    EXPECT_EQ(CapabilitiesProvider({"bsp_gen4 [a,bsp_gen2] BSP_GEN7 bsp_gen4"}).bspGenerations(), (QList<int>{2, 4}));
    EXPECT_EQ(CapabilitiesConsumer({"bsp_gen bsp_gen4x"}).bspGenerations(), QList<int>());
    EXPECT_EQ(CapabilitiesConsumer({"[a,bsp_gen5]"}).bspGenerations(), QList<int>{5});
    // A digit run too long for the conversion gives 0 instead of being dropped.
    EXPECT_EQ(CapabilitiesConsumer({"bsp_gen99999999999"}).bspGenerations(), QList<int>{0});
}

TEST(Capabilities, EqualsComparesBothTokenRoles)
{
    // Equality ignores how the tokens were split across texts.
    EXPECT_TRUE(CapabilitiesConsumer({"a b"}).equals(CapabilitiesConsumer({"b", "a"})));
    EXPECT_FALSE(CapabilitiesConsumer({"a b"}).equals(CapabilitiesConsumer({"a"})));
    // The same token held as required on one side and provided on the other is not equal. Two
    // empty sets are equal whatever their role.
    EXPECT_FALSE(CapabilitiesConsumer({"a"}).equals(CapabilitiesProvider({"a"})));
    EXPECT_TRUE(CapabilitiesConsumer().equals(CapabilitiesProvider()));
}
