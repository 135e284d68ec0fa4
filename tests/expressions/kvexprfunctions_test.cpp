/*
 * Tests the formatting, SI quantity and math function contexts by evaluating call texts through
 * the expression entry point and comparing each result's kind and text. Calls go over a chain with
 * the formatting context first and the math context second. Wrong argument counts, out-of-range
 * widths and bad indices come back as error values with fixed messages, while a context called
 * directly throws instead. The SI helpers for decimal counts and trimmed fixed output are also
 * called directly.
 */
#include "tests/expressions/kvexprtestsupport.h"

#include "toolkit/expressions/kvexprcontextchain.h"
#include "toolkit/expressions/kvexprcontextformatting.h"
#include "toolkit/expressions/kvexprcontextmath.h"
#include "toolkit/expressions/kvexprsharedstate.h"
#include "toolkit/expressions/kvexprsiquantity.h"

#include <gtest/gtest.h>

using namespace kvexprtest;

namespace {

struct CallRow
{
    const char *text;
    Outcome expected;
};

// Each call text through the entry point, over the formatting and math contexts.
void checkCalls(const std::vector<CallRow> &rows)
{
    // Formatting sits first in the chain, so it answers any name it owns before math is asked.
    const KvExprContextFormatting formatting;
    const KvExprContextMath math;
    const KvExprContextChain chain{&formatting, &math};
    for (const CallRow &row : rows) {
        SCOPED_TRACE(row.text);
        expectOutcome([&] { return evaluateExpressionText(exprSharedState(), chain, QString::fromUtf8(row.text)); },
                      row.expected);
    }
}

Outcome Text(const char *text)
{
    return Gives(KvExprKind::STRING, text);
}

Outcome Fails(const char *message)
{
    return Gives(KvExprKind::ERROR, message);
}

// Function names are case-sensitive. padLeft and padRight convert their arguments and fill by
// repeating the first character of the fill string, so ("x", 3, "ab") gives "aax". A width at or
// below the text length, a negative width, or an empty fill adds nothing. Widths above 65536 are
// refused, checked on the full 64-bit value, so -4294967291 stays negative and pads nothing.
// hasMatch treats an invalid pattern as no match, and . does not cross a newline.
TEST(KvExprFormatting, Functions)
{
    // Split functions default to the separator ";" and skip empty parts, so "a;;b;" has two parts,
    // and indices count only non-empty parts. splitFind matches whole parts exactly.
    // createWireList expands each [m:n] range in ascending order and takes the wires of one
    // segment from the trimmed comma-separated widths. For example, segment 1 of widths 2,3 over
    // d[0:4] starts at offset 2 and gives d[2],d[3],d[4]. A zero-width segment gives empty text.
    checkCalls({
        {"tolower(\"A\")", Fails("Unsupported function \"tolower\"")},
        {"toLower(\"AbC\") . toUpper(\"caf\xc3\xa9\")", Text("abcCAF\xc3\x89")},
        {"toLower()", Fails("Expected 1 arguments for toLower but got 0")},
        {"padLeft(\"7\", 3, \"0\")", Text("007")},
        {"padLeft(7, \"3\", 0)", Text("007")},
        {"padRight(\"ab\", 1, \"-\")", Text("ab")},
        {"padRight(\"ab\", 4, \"-\")", Text("ab--")},
        {"padLeft(\"x\", 3, \"ab\")", Text("aax")},
        {"padLeft(\"x\", -5, \"0\")", Text("x")},
        {"padLeft(\"x\", 3, \"\")", Text("x")},
        {"padRight(\"x\", 3, \"\")", Text("x")},
        {"padLeft(\"x\", 65537, \"0\")", Fails("padLeft: the width 65537 is above the limit of 65536")},
        {"padRight(\"x\", 2147483647, \"0\")", Fails("padRight: the width 2147483647 is above the limit of 65536")},
        // Widths past 32 bits are checked whole, not by their low bits (100 and 5 here).
        {"padLeft(\"x\", 4294967396, \"y\")", Fails("padLeft: the width 4294967396 is above the limit of 65536")},
        {"padRight(\"x\", 4294967396, \"y\")", Fails("padRight: the width 4294967396 is above the limit of 65536")},
        {"padLeft(\"x\", -4294967291, \"0\")", Text("x")},
        {"padLeft(\"x\", \"wide\", \"0\")", Fails("Unable to convert \"wide\" to int64.")},
        {"escapeRegexMetaChars(\"a.b*\")", Text("a\\.b\\*")},
        {"hasMatch(\"abc\", \"b\")", Gives(KvExprKind::BOOL, "true")},
        {"hasMatch(\"abc\", \"^b\")", Gives(KvExprKind::BOOL, "false")},
        {"hasMatch(\"abc\", \"(\")", Gives(KvExprKind::BOOL, "false")},
        {"hasMatch(\"a\nb\", \"a.b\")", Gives(KvExprKind::BOOL, "false")},
        {"convertToCIdentifier(\"3-phase clock\")", Text("_3_phase_clock")},
        {"convertToCIdentifier(\"\")", Text("_")},
        {"getOrDefault(nope, 5)", Gives(KvExprKind::INT64, "5")},
        {"getOrDefault(3, 5)", Gives(KvExprKind::INT64, "3")},
        {"getOrDefault(\"x\", nope)", Text("x")},
        {"getOrDefault(1)", Fails("Expected 2 arguments for getOrDefault but got 1")},
        {"splitSeparator()", Text(";")},
        {"splitSeparator(1)", Fails("Expected 0 arguments for splitSeparator but got 1")},
        {"splitJoin(\"a;;b;\", \", \")", Text("a, b")},
        {"splitJoin(\"a--b\", \"\", \"--\")", Text("ab")},
        {"splitCount(\";;\")", Gives(KvExprKind::INT64, "0")},
        {"splitCount(\"a,b\", \",\")", Gives(KvExprKind::INT64, "2")},
        {"splitAt(\"a;b;c\", 1)", Text("b")},
        {"splitAt(\"a;b\", 2)", Fails("Index out of range. splitAt called with an index (2) not within the legal range "
                                      "(0-1). Note: the split process skips empty parts. Value: 'a;b' SplitSeparator: ';'")},
        {"splitAt(\"\", 0)", Fails("Index out of range. splitAt called with an index (0) not within the legal range "
                                   "(<empty>). Note: the split process skips empty parts. Value: '' SplitSeparator: ';'")},
        {"splitAt(\"a;b\", -1)", Fails("Index out of range. splitAt called with an index (-1) not within the legal "
                                       "range (0-1). Note: the split process skips empty parts. Value: 'a;b' "
                                       "SplitSeparator: ';'")},
        {"splitAt(\"a\")", Fails("Expected 2-3 arguments for splitAt but got 1")},
        {"splitSetAt(\"a;;b\", 1, \"x\")", Text("a;x")},
        {"splitSetAt(\"a|b\", 5, \"x\", \"|\")",
         Fails("Index out of range. splitSetAt called with an index (5) not within the legal range (0-1). Note: the "
               "split process skips empty parts. Value: 'a|b' SplitSeparator: '|'")},
        {"splitRemoveAt(\"a,b,c\", 0, \",\")", Text("b,c")},
        {"splitFind(\"a;b;c\", \"c\")", Gives(KvExprKind::INT64, "2")},
        {"splitFind(\"a;b\", \"B\")", Gives(KvExprKind::INT64, "-1")},
        {"splitFind(\"ab;b\", \"b\")", Gives(KvExprKind::INT64, "1")},
        {"createWireList(1, \"2,3\", \"d[0:4]\")", Text("d[2],d[3],d[4]")},
        {"createWireList(0, \"2,,3\", \"d[0:4]\")",
         Fails("Invalid actualSegmentWidths value: 2,,3. Comma separated list of integers expected.")},
        {"createWireList(0, \"2\", \"a[1:0]\")", Text("a[0],a[1]")},
        {"createWireList(1, \"1,0\", \"a, b\")", Text("")},
        {"createWireList(1, \" 1 , 1 \", \"a,b\")", Text("b")},
        {"createWireList(2, \"2,3\", \"d[0:4]\")", Fails("createWireList: segment 2 is not below the 2 segment widths")},
        {"createWireList(1, \"2,3\", \"d[0:3]\")", Fails("createWireList: segment 1 reaches past the 4 wires")},
        // A huge range stays as written, so its one entry cannot fill a segment of four.
        {"createWireList(0, \"4\", \"d[0:2147483647]\")", Fails("createWireList: segment 0 reaches past the 1 wires")},
        {"createWireList(0, \"1\", \"d[0:2147483647]\")", Text("d[0:2147483647]")},
    });
}

// 65536 is the largest accepted width, and the result is exactly that long, with the fill to the
// left of x.
TEST(KvExprFormatting, PaddingUpToTheLimit)
{
    const KvExprContextFormatting formatting;
    const KvExprContextChain chain{&formatting};
    const KvExprValue padded =
        evaluateExpressionText(exprSharedState(), chain, QStringLiteral("padLeft(\"x\", 65536, \"0\")"));
    ASSERT_EQ(padded.type()->kind(), KvExprKind::STRING);
    EXPECT_EQ(padded.value().toString().size(), 65536);
    EXPECT_TRUE(padded.value().toString().endsWith(QStringLiteral("0x")));
}

// Called directly, the formatting context answers no identifier, returns nothing for a function it
// does not own, and throws on a wrong argument count for one it does.
TEST(KvExprFormatting, AnswersNoIdentifier)
{
    const KvExprContextFormatting formatting;
    const KvExprTypeMgr mgr;
    EXPECT_FALSE(formatting.lookupIdentifier(mgr, QStringLiteral("toLower")).has_value());
    EXPECT_FALSE(formatting.callFunction(mgr, QStringLiteral("sqrt"), {}).has_value());
    EXPECT_THROW(formatting.callFunction(mgr, QStringLiteral("toLower"), {}), KvExprException);
}

// The optional unit name must be one of the listed lowercase names. The output uses µ for micro
// and an empty prefix for base, so "1 " ends in a space. Zero and negative values are shown in
// nano, as -5 gives -5e+09 n. getOrDefault replaces an unsupported-unit error with its default.
// formatFrequency stays in MHz above a billion, shows a ± percent only when the tolerance is
// non-zero, and reports a negative decimals argument by its magnitude.
TEST(KvExprSiQuantity, Formatting)
{
    checkCalls({
        {"formatSiMultiple(1500)", Text("1.5 k")},
        {"formatSiMultiple(2.5, \"mega\")", Text("2.5 M")},
        {"formatSiMultiple(2500, \"mega\")", Text("2.5 G")},
        {"formatSiMultiple(0.000047)", Text("47 \xc2\xb5")},
        {"formatSiMultiple(1)", Text("1 ")},
        {"formatSiMultiple(999.9999)", Text("1000 ")},
        {"formatSiMultiple(999999.99)", Text("1 M")},
        {"formatSiMultiple(5000000, \"giga\")", Text("5e+06 G")},
        {"formatSiMultiple(0.5, \"nano\")", Text("0.5 n")},
        {"formatSiMultiple(12, \"milli\")", Text("12 m")},
        {"formatSiMultiple(0)", Text("0 n")},
        {"formatSiMultiple(-5)", Text("-5e+09 n")},
        {"formatSiMultiple(1, \"Mega\")", Fails("Unsupported SI multiple 'Mega' provided to function 'formatSiMultiple'. "
                                                "Supported SI multiples: giga, mega, kilo, base, milli, micro, nano")},
        {"getOrDefault(formatSiMultiple(1, \"Mega\"), \"n/a\")", Text("n/a")},
        {"formatSiMultiple(1, \"base\", 3)", Fails("Expected 1-2 arguments for formatSiMultiple but got 3")},
        {"formatFrequency(4.8e7)", Text("48 MHz")},
        {"formatFrequency(32768)", Text("32.768 kHz")},
        {"formatFrequency(999)", Text("999 Hz")},
        {"formatFrequency(1.23456789e9)", Text("1234.568 MHz")},
        {"formatFrequency(8e6, 1)", Text("8 MHz \xc2\xb1 1%")},
        {"formatFrequency(1.2345678e7, 0.5)", Text("12.346 MHz \xc2\xb1 0.5%")},
        {"formatFrequency(1.2345678e7, 0.5, 3, 3)", Text("12.3 MHz \xc2\xb1 0.5%")},
        {"formatFrequency(100, 0, 2)", Text("100 Hz")},
        {"formatFrequency(123456, 0, 1)", Text("123.5 kHz")},
        {"formatFrequency(100, 0, 2, \"not read\")", Text("100 Hz")},
        {"formatFrequency(0, 1)", Text("0 Hz \xc2\xb1 1%")},
        {"formatFrequency(-5, 0, 3)", Text("-5 Hz")},
        {"formatFrequency()", Fails("Function \"formatFrequency\" requires 1-4 arguments")},
        {"formatFrequency(1, 2, 3, 4, 5)", Fails("Function \"formatFrequency\" requires 1-4 arguments")},
        {"formatFrequency(\"fast\")",
         Fails("float expected for operator formatFrequency: Unable to convert \"fast\" to float.")},
        {"formatFrequency(1, 0, \"x\")", Fails("int expected for operator formatFrequency: Unable to convert \"x\" to int64.")},
        {"formatFrequency(1, 0, -100000)", Fails("formatFrequency: 100000 decimals are above the limit of 65536")},
    });
}

// decimalsForDigits gives 0 for zero, negative and NaN values and clamps at INT_MAX for an extreme
// digit count. formatTrimmedFixed drops trailing zeros and a bare decimal point, so 2.0 gives "2".
TEST(KvExprSiQuantity, DecimalsAndTrimmedFixed)
{
    EXPECT_EQ(decimalsForDigits(123.456, 1), 1);
    EXPECT_EQ(decimalsForDigits(123.456, 5), 2);
    EXPECT_EQ(decimalsForDigits(0.0, 3), 0);
    EXPECT_EQ(decimalsForDigits(-2.0, 3), 0);
    EXPECT_EQ(decimalsForDigits(kNaN, 3), 0);
    EXPECT_EQ(decimalsForDigits(1e300, -2147483647 - 1), 2147483647) << "clamped, not an undefined conversion";
    EXPECT_EQ(formatTrimmedFixed(1.5, 3), QStringLiteral("1.5"));
    EXPECT_EQ(formatTrimmedFixed(2.0, 2), QStringLiteral("2"));
    EXPECT_EQ(formatTrimmedFixed(100, 0), QStringLiteral("100"));
}

// toHex pads with zeros to a minimum digit count but never truncates, and the rows expect
// 4294967296 to give 0x0. calcLeftIndex and calcRightIndex give the top and bottom bit of segment
// i, so width 8 and segment 3 give 31 and 24, and a width of 4294967296 is refused as 0.
// calcWireWidth uses the first [m:n] range in either order, or gives 1 when none parses.
TEST(KvExprMath, Functions)
{
    // Float functions pass nan and -inf through as values. min and max with one argument return it
    // unchanged, even a string. Mixed argument types promote, so max(1u, 2.5, 2) is a float. PI
    // and E are case-sensitive identifiers, and casting PI to a string shows fewer digits than its
    // float text.
    checkCalls({
        {"toHex(255)", Text("0xFF")},
        {"toHex(255, 4)", Text("0x00FF")},
        {"toHex(0)", Text("0x0")},
        {"toHex(4660, 2)", Text("0x1234")},
        {"toHex(4294967296)", Text("0x0")},
        {"toHex(\"12\")", Text("0xC")},
        {"toHex(1, 65537)", Fails("toHex: the width 65537 is above the limit of 65536")},
        {"toHex(1, 2, 3)", Fails("Expected 1-2 arguments for toHex but got 3")},
        {"calcLeftIndex(8, 0)", Gives(KvExprKind::UINT64, "7")},
        {"calcLeftIndex(8, 3)", Gives(KvExprKind::UINT64, "31")},
        {"calcRightIndex(8, 3)", Gives(KvExprKind::UINT64, "24")},
        {"calcLeftIndex(1, 0)", Gives(KvExprKind::UINT64, "0")},
        {"calcRightIndex(4, 0)", Gives(KvExprKind::UINT64, "0")},
        {"calcLeftIndex(0, 5)", Fails("Illegal segment width '0'. Expected width > 0.")},
        {"calcRightIndex(0, 5)", Fails("Illegal segment width '0'. Expected width > 0.")},
        {"calcLeftIndex(4294967296, 1)", Fails("Illegal segment width '0'. Expected width > 0.")},
        {"calcRightIndex(8)", Fails("Expected 2 arguments for calcRightIndex but got 1")},
        {"calcWireWidth(\"data[7:0]\")", Gives(KvExprKind::UINT64, "8")},
        {"calcWireWidth(\"data[0:7]\")", Gives(KvExprKind::UINT64, "8")},
        {"calcWireWidth(\"clk\")", Gives(KvExprKind::UINT64, "1")},
        {"calcWireWidth(\"a[3:0]b[15:8]\")", Gives(KvExprKind::UINT64, "8")},
        {"calcWireWidth(\"bus[31:0]_suffix\")", Gives(KvExprKind::UINT64, "32")},
        {"calcWireWidth(\"x[a:b]\")", Gives(KvExprKind::UINT64, "1")},
        {"popCount(255)", Gives(KvExprKind::UINT64, "8")},
        {"popCount(0)", Gives(KvExprKind::UINT64, "0")},
        {"popCount(4294967296)", Gives(KvExprKind::UINT64, "0")},
        {"sqrt(16)", Gives(KvExprKind::FLOAT, "4")},
        {"abs(-3)", Gives(KvExprKind::FLOAT, "3")},
        {"floor(-2.5)", Gives(KvExprKind::FLOAT, "-3")},
        {"ceil(1.2)", Gives(KvExprKind::FLOAT, "2")},
        {"exp(0) + log10(1000)", Gives(KvExprKind::FLOAT, "4")},
        {"sqrt(-1)", Gives(KvExprKind::FLOAT, "nan")},
        {"log(0)", Gives(KvExprKind::FLOAT, "-inf")},
        {"pow(2, 10)", Gives(KvExprKind::FLOAT, "1024")},
        {"pow(2)", Fails("Expected 2 arguments for pow but got 1")},
        {"sqrt(1, 2)", Fails("Expected 1 arguments for sqrt but got 2")},
        {"sqrt(\"x\")", Fails("Unable to convert \"x\" to float.")},
        {"min(7)", Gives(KvExprKind::INT64, "7")},
        {"min(\"abc\")", Text("abc")},
        {"min()", Fails("Function \"min\" requires at least 1 argument")},
        {"max()", Fails("Function \"max\" requires at least 1 argument")},
        {"min(3, 1, 2)", Gives(KvExprKind::INT64, "1")},
        {"max(3, 1, 2)", Gives(KvExprKind::INT64, "3")},
        {"max(1u, 2.5, 2)", Gives(KvExprKind::FLOAT, "2.5")},
        {"max(1, \"x\")", Fails("int expected for operator max: Unable to convert \"x\" to int64.")},
        {"PI", Gives(KvExprKind::FLOAT, "3.141592653589793")},
        {"E", Gives(KvExprKind::FLOAT, "2.718281828459045")},
        {"pi", Fails("Undefined identifier \"pi\"")},
        {"e", Fails("Undefined identifier \"e\"")},
        {"cast(string, PI)", Text("3.14159265359")},
    });
}

} // namespace
