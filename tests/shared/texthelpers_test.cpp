/*
 * Table tests for text helpers: C identifier conversion, regex filter matching, radix formatting,
 * bool and number parsing, character-reference escaping with marker replacement, and error values.
 */
#include "shared/sharedtoolkit.h"
#include "shared/texthelpers.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::shared_toolkit;

namespace {
// Reads the literal as UTF-8, so cases such as "région" and "é" compare as the characters
// intended.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

TEST(TextHelpers, ToCIdentifierTable)
{
    // Runs of non-identifier characters collapse into one underscore; trailing ones are dropped,
    // leading ones become "_", a leading digit gets "_" prepended, blank text becomes "_", and
    // non-ASCII letters are kept.
    const std::pair<const char *, const char *> cases[] = {
        {"", "_"},
        {"   ", "_"},
        {"123abc", "_123abc"},
        {"my region-1", "my_region_1"},
        {"-a", "_a"},
        {"a-", "a"},
        {"a__b", "a_b"},
        {"_a", "_a"},
        {"a - - b", "a_b"},
        {"région", "région"},
        {"9", "_9"},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(toCIdentifier(q(text)), q(expected));
    }
}

TEST(TextHelpers, MatchesFilterTable)
{
    struct Case { const char *pattern; const char *text; bool matches; };
    // A case-insensitive regex search anywhere in the text: empty patterns match everything, "x*"
    // matches empty text, and the invalid pattern "(" never matches.
    const Case cases[] = {
        {"usb", "USB0", true},
        {"", "", true},
        {"", "anything", true},
        {"^uart[0-9]$", "UART3", true},
        {"^uart[0-9]$", "my uart3", false},
        {"spi", "i2c", false},
        {"(", "(", false},
        {"stack 12", "Description of the STACK 120", true},
        {"a-b/c", "xA-B/Cy", true},
        {"usb", "", false},
        {"x*", "", true},
        {"(", "", false},
        {"st.ck", "STACK", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(matchesFilter(q(c.pattern), q(c.text)), c.matches);
    }
}

TEST(TextHelpers, FormatNumberWithRadixTable)
{
    struct Case { quint32 value; int radix; int width; const char *expected; };
    // Radix 16 adds "0x" with uppercase digits, and the width counts digits only, so 255 at width
    // 4 gives "0x00FF". Radix 8 adds a leading "0", radix 2 and 10 are zero-padded without a
    // prefix, and radix 0 gives "7" for 7.
    const Case cases[] = {
        {5, 2, 8, "00000101"},
        {255, 16, 4, "0x00FF"},
        {8, 8, 0, "010"},
        {10, 10, 3, "010"},
        {0xFFFFFFFFu, 16, 0, "0xFFFFFFFF"},
        {7, 0, 0, "7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatNumberWithRadix(c.value, c.radix, c.width), q(c.expected));
    }
}

TEST(TextHelpers, TwinsOfTheCoreHelpers)
{
    EXPECT_EQ(boolToString(true), q("true"));
    // Both calls return a reference to the same string object.
    EXPECT_EQ(&boolToString(false), &boolToString(false));
    EXPECT_TRUE(parseBool(q("TRUE")));
    // Only the word "true" parses as true, whatever its case; "1" does not.
    EXPECT_FALSE(parseBool(q("1")));
    EXPECT_TRUE(isFloatNumber(q(".5")));
    // A float may start with the point but not end with it.
    EXPECT_FALSE(isFloatNumber(q("5.")));
    EXPECT_TRUE(isHexNumber(q("0xA")));
    EXPECT_TRUE(isDecimalNumber(q("42")));
    QString text = q("*é ${KvMarkX}");
    // Escaping turns "*" and "é" into hex references but leaves the space and the ${KvMarkX}
    // marker alone, so replaceMarker can then substitute "y" for marker X.
    escapeToCharacterReferences(text);
    replaceMarker("X", q("y"), text);
    EXPECT_EQ(text, q("&#x2A;&#xE9; y"));
}

TEST(TextHelpers, ErrorValues)
{
    EXPECT_FALSE(successErrorInfo().isError());
    EXPECT_TRUE(successErrorInfo().isSuccess());
    const KvErrorInfo failure = makeErrorInfo(q("broken"));
    EXPECT_TRUE(failure.isError());
    EXPECT_FALSE(failure.isSuccess());
    EXPECT_EQ(failure.code(), -1);
    EXPECT_EQ(failure.message(), q("broken"));
}
