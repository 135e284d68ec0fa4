/*
 * Table tests for the toolkit's string helpers: boolean text, list splitting and joining, byte
 * sizes in both directions, radix formatting, unique names, file reading, version suffixes, core
 * names and natural ordering, line removal, character references, number tests, markers and
 * escaped splitting. Most tests walk an array of cases under SCOPED_TRACE, so a failing row names
 * its input. Fallible parsers are checked both for their value and for the error code and message
 * they carry.
 */
#include "toolkit/core/kvdccore.h"
#include "toolkit/core/kvstringutils.h"

#include "tests/common/testutils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace velden::config_toolkit;

namespace {

// Literals are read as UTF-8, so cases holding non-ASCII text such as "é" reach the helpers as the
// intended characters.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Expected refusal for text that is not a size at all; %1 is filled with the rejected input in
// ParseByteSizeTable.
const QString formatMessage = QStringLiteral(
    "Cannot parse '%1'. Invalid format. Data must be entered in one of the following formats:\n"
    "* A whole number in decimal with or without units (ex. 1, 10 kb, 12 MB, etc.).\n"
    "* A hexadecimal number with or without units (ex. 0x00, 0X00, 0x00 GB, etc.).");
// Expected refusal for a well-formed size that does not fit in quint64; each case's range flag
// picks this one over formatMessage.
const QString rangeMessage = QStringLiteral("Cannot parse '%1'. The size does not fit in 64 bits.");

} // namespace

TEST(KvStringUtils, BoolTexts)
{
    EXPECT_EQ(boolToString(true), QStringLiteral("true"));
    EXPECT_EQ(boolToString(false), QStringLiteral("false"));
    // Comparing addresses checks that boolToString hands back one stored string each time rather
    // than a new one per call.
    EXPECT_EQ(&boolToString(true), &boolToString(true));

    // Only "true" in any letter case counts; surrounding spaces, "1", "yes" and the empty string
    // all give false.
    const std::pair<const char *, bool> cases[] = {
        {"true", true}, {"TRUE", true}, {"True", true}, {" true", false}, {"true ", false},
        {"1", false}, {"yes", false}, {"", false}, {"false", false},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseBool(q(text)), expected);
    }
}

TEST(KvStringUtils, SplitAndJoin)
{
    // Pieces are split on commas and trimmed one by one; an empty piece stays in the list, and
    // empty input yields one empty piece.
    EXPECT_EQ(splitAndTrim(q("a, ,b")), QStringList({q("a"), q(""), q("b")}));
    EXPECT_EQ(splitAndTrim(q("")), QStringList({q("")}));
    EXPECT_EQ(splitAndTrim(q(" x ,y\t,")), QStringList({q("x"), q("y"), q("")}));
    EXPECT_EQ(joinWithDash(q("mux"), q("2.1")), q("mux-2.1"));
    // Neither text is read as a placeholder.
    EXPECT_EQ(joinWithDash(q("%2"), q("x")), q("%2-x"));
    EXPECT_EQ(joinWithDash(q("a"), q("%1")), q("a-%1"));
}

TEST(KvStringUtils, ParseByteSizeTable)
{
    struct Case { const char *text; bool ok; quint64 bytes; bool range; };
    // Units are binary multiples: "10 kb" is 10 × 1024 = 10240 and "0x10 K" is 16 × 1024 = 16384.
    // A fractional count is scaled before it is cut to a whole number, so "1.5 k" gives 1536 while
    // "1.5" alone gives 1. Unit letters ignore case, as "3 gB" shows, and "Byte" counts as bytes.
    const Case cases[] = {
        {"10", true, 10, false},
        {"10 ", true, 10, false},
        {"10 kb", true, 10240, false},
        {"12MB", true, 12582912, false},
        {"0x10 K", true, 16384, false},
        {"0X1f", true, 31, false},
        {"1.5 bytes", true, 1, false},
        {"1.5 k", true, 1536, false},
        {"1.5", true, 1, false},
        {"1 Byte", true, 1, false},
        {"3 gB", true, 3221225472ull, false},
        // Counts of 4 GiB and above keep all 64 bits.
        {"4 GB", true, 4294967296ull, false},
        {"5 G", true, 5368709120ull, false},
        {"0x100000000", true, 4294967296ull, false},
        {"0xFFFFFFFFFFFFFFFF", true, 18446744073709551615ull, false},
        {"18446744073709551615", true, 18446744073709551615ull, false},
        {"15 E", true, 15ull << 60, false},
        {"0.5 E", true, 1ull << 59, false},
        {"0.0009765625 Z", true, 1ull << 60, false},
        // Too large for 64 bits: refused instead of wrapping around.
        {"16 E", false, 0, true},
        {"2 Y", false, 0, true},
        {"0x10000000000000000", false, 0, true},
        {"18446744073709551616", false, 0, true},
        {"0x1 Z", false, 0, true},
        {"0.25 Z", false, 0, true},
        // Not a size at all.
        {" 10", false, 0, false},
        {"10 kb\n", false, 0, false},
        {"10 kb ", false, 0, false},
        {"10 KiB", false, 0, false},
        {"-1", false, 0, false},
        {".5", false, 0, false},
        {"0x", false, 0, false},
        {"", false, 0, false},
        {"1,5 k", false, 0, false},
    };
    // Range checks use the scaled value: "0.0009765625 Z" is 2^-10 × 2^70 = 2^60 and fits, while
    // "0.25 Z" is 2^68 and is refused, as is "16 E", which is exactly 2^64.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parseByteSize(q(c.text));
        // On a mismatch the result's message is printed, so the failing row shows why it was
        // accepted or refused.
        ASSERT_EQ(bool(result), c.ok) << result.error().message().toStdString();
        if (c.ok) {
            EXPECT_EQ(result.value(), c.bytes);
            // A successful result still carries an error object, whose message must read
            // "Success!".
            EXPECT_EQ(result.error().message(), QStringLiteral("Success!"));
        } else {
            // Every refusal uses code -1; only the message tells a range refusal from a format
            // one.
            EXPECT_EQ(result.error().code(), -1);
            EXPECT_EQ(result.error().message(), (c.range ? rangeMessage : formatMessage).arg(q(c.text)));
        }
    }
}

TEST(KvStringUtils, FormatByteSizeTable)
{
    // Sizes are shown in the largest 1024-based unit reached, with up to two decimals: 123456789 /
    // 1048576 ≈ 117.737 gives "117.74 MB", and 1048575 stays in KB, where 1023.999… rounds to
    // "1024 KB". The largest quint64 is just under 16 EB and rounds to "16 EB".
    const std::pair<quint64, const char *> cases[] = {
        {0, "0 Bytes"},
        {1, "1 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024 KB"},
        {1048576, "1 MB"},
        {123456789, "117.74 MB"},
        {1ull << 40, "1 TB"},
        {18446744073709551615ull, "16 EB"},
    };
    for (const auto &[bytes, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(formatByteSize(bytes), q(expected));
    }
}

TEST(KvStringUtils, FormatNumberWithRadixTable)
{
    struct Case { quint64 value; int radix; int width; const char *expected; };
    // Radix 16 gets a 0x prefix and upper-case digits, radix 2 gets 0b and radix 8 a leading 0,
    // while radix 10 and 36 get none. The width pads the digits with zeros without counting the
    // prefix, so 255 at width 4 becomes 0x00FF.
    const Case cases[] = {
        {255, 16, 4, "0x00FF"},
        {5, 2, 8, "0b00000101"},
        {8, 8, 0, "010"},
        {10, 10, 3, "010"},
        {10, 16, 0, "0xA"},
        {0xDEADBEEFCAFEull, 16, 16, "0x0000DEADBEEFCAFE"},
        {35, 36, 0, "Z"},
        // Radixes that QString::arg cannot print fall back to decimal; a negative width to none.
        {12, 1, 0, "12"},
        {12, 40, 0, "12"},
        {5, 10, -3, "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatNumberWithRadix(c.value, c.radix, c.width), q(c.expected));
    }
}

TEST(KvStringUtils, UniqueNameTable)
{
    struct Case { std::set<QString> used; const char *wanted; const char *expected; };
    // A trailing run of digits after an underscore is read as a number, and the next unused value
    // is appended, so "region_007" reads 7 and gives "region_8". Without such digits "_1" is
    // appended, even after a bare trailing underscore. Lookups are case sensitive, so a used "R"
    // leaves "r" free.
    const Case cases[] = {
        {{}, "r", "r"},
        {{q("r"), q("r_1"), q("r_2")}, "r", "r_3"},
        {{q("region_7")}, "region_7", "region_8"},
        {{q("region_007")}, "region_007", "region_8"},
        {{q("a_1_2")}, "a_1_2", "a_1_3"},
        {{q("region_")}, "region_", "region__1"},
        {{q("R")}, "r", "r"},
        // The largest int steps on instead of overflowing; a run too long for an int reads as 0.
        {{q("n_2147483647")}, "n_2147483647", "n_2147483648"},
        {{q("n_99999999999")}, "n_99999999999", "n_1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(uniqueName(c.used, q(c.wanted)), q(c.expected));
    }
}

TEST(KvStringUtils, ReadTextFile)
{
    // QTemporaryDir removes the files written here when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bom = dir.filePath(QStringLiteral("bom.txt"));
    // CRLF must come back as a plain newline, and the three bytes written before the text must not
    // appear in the result.
    kvtest::writeFile(bom, QByteArray("\xEF\xBB\xBF" "gr\xC3\xBC\xC3\x9F\r\nzwei\n"));
    EXPECT_EQ(readTextFile(bom), q("grüß\nzwei\n"));
    // A missing file and a directory both read as a null QString rather than failing.
    EXPECT_EQ(readTextFile(dir.filePath(QStringLiteral("missing.txt"))), QString());
    EXPECT_EQ(readTextFile(dir.path()), QString());
}

TEST(KvStringUtils, ParseVersionSuffixTable)
{
    struct Case { const char *text; bool ok; const char *name; KvVersion version; const char *message; };
    // The name is everything before the last dash and the version everything after it, so
    // "a-b-1.0" splits into "a-b" and 1.0, and a bare "3" reads as version 3.0.
    const Case cases[] = {
        {"mux-2.1", true, "mux", KvVersion(2, 1), ""},
        {"a-b-1.0", true, "a-b", KvVersion(1, 0), ""},
        {"-3", true, "", KvVersion(3, 0), ""},
        {"name", false, "", {}, "At least 1 dash must be in the string."},
        {"name-", false, "", {}, "String version is empty"},
        {"name-x", false, "", {}, "Invalid version number: x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parseVersionSuffix(q(c.text));
        ASSERT_EQ(bool(result), c.ok);
        if (c.ok) {
            EXPECT_EQ(result.value().first, q(c.name));
            EXPECT_EQ(result.value().second, c.version);
        } else {
            EXPECT_EQ(result.error().code(), -1);
            EXPECT_EQ(result.error().message(), q(c.message));
        }
    }
}

TEST(KvStringUtils, CoresFromTheCoreList)
{
    // The entry takes both its define and its name from the definition's define text, its display
    // name and type from the other two texts, and its index from the digits after the last
    // underscore. The short name drops the leading "CORE_NAME_" part.
    const KvDcCore core = coreEntryFromDefinition(
        KvDcCoreDefinition(q("CORTEXM33"), q("Cortex M33"), q("CORE_NAME_CM33_1"), true));
    EXPECT_EQ(core.define, q("CORE_NAME_CM33_1"));
    EXPECT_EQ(core.name, q("CORE_NAME_CM33_1"));
    EXPECT_EQ(core.displayName, q("Cortex M33"));
    EXPECT_EQ(core.type, q("CORTEXM33"));
    EXPECT_EQ(core.index, 1);
    EXPECT_EQ(core.secure, 0);
    EXPECT_EQ(coreShortName(core), q("CM33_1"));

    // A define with no trailing underscore and digits gives -1, and "CM4_3" also gives -1, so
    // trailing digits alone are not enough. A digit run too long for an int gives 0.
    const std::pair<const char *, int> indexes[] = {
        {"CORE_NAME_CM4_0", 0}, {"CORE_NAME_A_B_12", 12}, {"CORE_NAME_CM4", -1}, {"CM4_3", -1},
        {"CORE_NAME_X_99999999999", 0},
    };
    for (const auto &[define, index] : indexes) {
        SCOPED_TRACE(define);
        EXPECT_EQ(coreEntryFromDefinition(KvDcCoreDefinition({}, {}, q(define), false)).index, index);
    }

    KvDcCore plain;
    plain.name = q("core_name_x");
    // A lower-case name is not shortened and comes back unchanged.
    EXPECT_EQ(coreShortName(plain), q("core_name_x"));
}

TEST(KvStringUtils, CoresOrderNaturally)
{
    const auto core = [](const char *name) {
        KvDcCore c;
        c.name = q(name);
        return c;
    };
    // Digit runs compare by value, so 2 sorts before 10 and 01 equals 1.
    EXPECT_LT(compareNamesNaturally(core("CORE_NAME_CM_2"), core("CORE_NAME_CM_10")), 0);
    EXPECT_GT(compareNamesNaturally(core("CORE_NAME_CM_10"), core("CORE_NAME_CM_2")), 0);
    EXPECT_EQ(compareNamesNaturally(core("CORE_NAME_CM_01"), core("CORE_NAME_CM_1")), 0);

    const auto less = [](const KvDcCore &a, const KvDcCore &b) { return compareNamesNaturally(a, b) < 0; };
    // Because 01 and 1 compare equal, the set keeps only whichever was inserted first, here
    // CORE_NAME_CM_1, leaving three entries in numeric order.
    std::set<KvDcCore, decltype(less)> cores(less);
    for (const char *name : {"CORE_NAME_CM_10", "CORE_NAME_CM_2", "CORE_NAME_CM_1", "CORE_NAME_CM_01"})
        cores.insert(core(name));
    QStringList order;
    for (const KvDcCore &c : cores)
        order << c.name;
    EXPECT_EQ(order, QStringList({q("CORE_NAME_CM_1"), q("CORE_NAME_CM_2"), q("CORE_NAME_CM_10")}));
}

TEST(KvStringUtils, RemoveLines)
{
    // Lines whose first non-blank character is # are dropped; blank lines and a # that follows
    // other text stay.
    EXPECT_EQ(stripCommentLines(q("a # b\n   # c\n#d\n\nx")), q("a # b\n\nx"));
    // A line is dropped when the pattern matches from its start, so "drop|also" removes both lines
    // beginning with those words.
    EXPECT_EQ(removeLinesMatching(q("keep\ndrop me\nalso drop\n"), q("drop|also")), q("keep\n"));
    EXPECT_EQ(removeLinesMatching(q("ab\nba"), q("^b")), q("ab"));
    // The pattern must match at the line's start, not necessarily to its end.
    EXPECT_EQ(removeLinesMatching(q("xa\nax"), q("a")), q("xa"));
    // An invalid pattern matches nothing.
    EXPECT_EQ(removeLinesMatching(q("a(\nb"), q("a(")), q("a(\nb"));
}

TEST(KvStringUtils, EscapeToCharacterReferences)
{
    // "<" and ">" pass through unchanged, while "*" and the non-ASCII characters here become
    // hexadecimal references; a character beyond the basic plane is written as its two UTF-16
    // halves.
    const std::pair<const char *, const char *> cases[] = {
        {"plain <text>", "plain <text>"},
        {"a*b", "a&#x2A;b"},
        {"é", "&#xE9;"},
        {"x€é€", "x&#x20AC;&#xE9;&#x20AC;"},
        {"\xF0\x9F\x98\x80", "&#xD83D;&#xDE00;"},
        {"", ""},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        QString value = q(text);
        escapeToCharacterReferences(value);
        EXPECT_EQ(value, q(expected));
    }
}

TEST(KvStringUtils, NumberTests)
{
    struct Case { const char *text; bool decimal; bool isFloat; bool hex; };
    // isFloatNumber accepts whole numbers and a leading point but not a trailing one; isHexNumber
    // needs a 0x or 0X prefix followed by at least one digit; none of the three accepts a trailing
    // newline.
    const Case cases[] = {
        {"123", true, true, false},
        {"1.5", false, true, false},
        {".5", false, true, false},
        {"5.", false, false, false},
        {"0x1F", false, false, true},
        {"0X1f", false, false, true},
        {"0x", false, false, false},
        {"12a", false, false, false},
        {"", false, false, false},
        {"12\n", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isDecimalNumber(q(c.text)), c.decimal);
        EXPECT_EQ(isFloatNumber(q(c.text)), c.isFloat);
        EXPECT_EQ(isHexNumber(q(c.text)), c.hex);
    }
}

TEST(KvStringUtils, MarkersAndSingleChars)
{
    // Markers have the form ${KvMark<key>} and match case sensitively, and every occurrence of a
    // key is replaced.
    QString text = q("${KvMarkName} = ${KvMarkValue}; ${KvMarkname} ${KvMarkName}");
    replaceMarker("Name", q("x"), text);
    EXPECT_EQ(text, q("x = ${KvMarkValue}; ${KvMarkname} x"));
    // The inserted ${KvMarkName} survives because the only other key given is the lower-case
    // "name", which matches ${KvMarkname} alone.
    replaceMarkers({{"Value", q("${KvMarkName}")}, {"name", q("y")}}, text);
    EXPECT_EQ(text, q("x = ${KvMarkName}; y x"));

    EXPECT_TRUE(isSingleChar(q(","), QLatin1Char(',')));
    EXPECT_FALSE(isSingleChar(q(",,"), QLatin1Char(',')));
    EXPECT_FALSE(isSingleChar(q(""), QLatin1Char(',')));
    EXPECT_FALSE(isSingleChar(q(";"), QLatin1Char(',')));
}

TEST(KvStringUtils, SplitEscapedTable)
{
    // A doubled delimiter stands for one literal delimiter, so "a,,,b" reads as "a," followed by a
    // split. A single trailing delimiter leaves an empty last piece, and empty input gives an
    // empty list.
    const std::pair<const char *, QStringList> cases[] = {
        {"a,b", {q("a"), q("b")}},
        {"a,,b", {q("a,b")}},
        {"a,,,b", {q("a,"), q("b")}},
        {"a,", {q("a"), q("")}},
        {",a", {q(""), q("a")}},
        {",", {q(""), q("")}},
        {"a,,", {q("a,")}},
        {"a", {q("a")}},
        {"", {}},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(splitEscaped(q(text), QLatin1Char(',')), expected);
    }
}

TEST(KvStringUtils, SplitAndTrimStdStrings)
{
    struct Case { std::string text; std::string delimiter; bool trim; std::vector<std::string> expected; };
    // Without trimming, empty pieces are dropped, so ",,," gives none; with trimming, " a , b ,, "
    // still ends in one empty piece. An empty delimiter leaves the text whole.
    const Case cases[] = {
        {"a::b::::c", "::", false, {"a", "b", "c"}},
        {" a , b ,, ", ",", true, {"a", "b", ""}},
        {" a , b ", ",", false, {" a ", " b "}},
        {"", ",", true, {}},
        {",,,", ",", false, {}},
        {"abc", "", false, {"abc"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " / " + c.delimiter);
        EXPECT_EQ(splitStdString(c.text, c.delimiter, c.trim), c.expected);
    }
    // Any of the given characters are stripped from both ends only, and a null character set
    // leaves the text as it is.
    EXPECT_EQ(trimStdString("xxhixyx", "xy"), "hi");
    EXPECT_EQ(trimStdString("xyx", "xy"), "");
    EXPECT_EQ(trimStdString(" a b ", " "), "a b");
    EXPECT_EQ(trimStdString("ab", nullptr), "ab");
}
