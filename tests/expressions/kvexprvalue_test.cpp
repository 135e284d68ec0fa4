/*
 * Table tests for converting expression values between kinds, plus value construction, text
 * classification and stream output. The `ConversionTable` fixture owns a manager with the enum
 * type `color`. Each `check` call builds the source value of a row with `make` and runs the target
 * type's `convert` through `expectOutcome`. The rows pin string parsing (octal, hex, `u` suffix,
 * bool words), float truncation and out-of-range results, and that an error value comes out of
 * every conversion unchanged.
 */
#include "tests/expressions/kvexprtestsupport.h"

#include "toolkit/expressions/kvexprkind.h"
#include "toolkit/expressions/kvexprtypeenum.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kvexprtest;

namespace {

struct ConversionRow
{
    Spec from;
    Outcome expected;
};

class ConversionTable : public ::testing::Test
{
protected:
    ConversionTable()
    {
        // Two names share 2: the later name in name order ("lime") is the one written.
        mgr.addEnumType(QStringLiteral("color"), {{QStringLiteral("red"), 1}, {QStringLiteral("green"), 2},
                                                  {QStringLiteral("lime"), 2}});
    }

    // `SCOPED_TRACE` tags any failure with the source value and the target type name, since the
    // rows carry no labels of their own.
    void check(const KvExprType *target, const std::vector<ConversionRow> &rows)
    {
        for (const ConversionRow &row : rows) {
            const KvExprValue from = make(mgr, row.from);
            SCOPED_TRACE(describe(from) + " into " + target->name().toStdString());
            expectOutcome([&] { return target->convert(from); }, row.expected);
        }
    }

    KvExprTypeMgr mgr;
};

TEST_F(ConversionTable, IntoBool)
{
    // Number-like strings convert through their number, so `"0.0"` and `"1e-9"` are false. Floats
    // up to 1e-8 in size count as false and 1.1e-8 as true, and NaN is false. Other strings are
    // true unless empty, even `"   "`. `"  false "` shows bool words are trimmed.
    check(mgr.boolType(), {
        {S("TRUE"), Gives(KvExprKind::BOOL, "true")},
        {S("true"), Gives(KvExprKind::BOOL, "true")},
        {S("  false "), Gives(KvExprKind::BOOL, "false")},
        {S("0x10"), Gives(KvExprKind::BOOL, "true")},
        {S("0"), Gives(KvExprKind::BOOL, "false")},
        {S("0.0"), Gives(KvExprKind::BOOL, "false")},
        {S("1e-9"), Gives(KvExprKind::BOOL, "false")},
        {S("hello"), Gives(KvExprKind::BOOL, "true")},
        {S(""), Gives(KvExprKind::BOOL, "false")},
        {S("   "), Gives(KvExprKind::BOOL, "true")},
        {F(1e-8), Gives(KvExprKind::BOOL, "false")},
        {F(1.1e-8), Gives(KvExprKind::BOOL, "true")},
        {F(-0.5), Gives(KvExprKind::BOOL, "true")},
        {F(kNaN), Gives(KvExprKind::BOOL, "false")},
        {I(0), Gives(KvExprKind::BOOL, "false")},
        {I(-3), Gives(KvExprKind::BOOL, "true")},
        {U(5), Gives(KvExprKind::BOOL, "true")},
        {E("color", 0), Gives(KvExprKind::BOOL, "false")},
        {B(true), Gives(KvExprKind::BOOL, "true")},
        {Err("broken"), Gives(KvExprKind::ERROR, "broken")},
    });
}

TEST_F(ConversionTable, IntoString)
{
    // Floats are written with at most 12 decimals and no trailing zeros: 2/3 gives
    // `0.666666666667`, 1e-13 gives `"0"`, -0.0 keeps its sign and 1e20 is written in full. Enum
    // numbers print their name when one exists (2 gives `"lime"`) and the bare number otherwise.
    check(mgr.stringType(), {
        {F(2.5), Gives(KvExprKind::STRING, "2.5")},
        {F(3.0), Gives(KvExprKind::STRING, "3")},
        {F(0.1), Gives(KvExprKind::STRING, "0.1")},
        {F(2.0 / 3), Gives(KvExprKind::STRING, "0.666666666667")},
        {F(1e-13), Gives(KvExprKind::STRING, "0")},
        {F(-0.0), Gives(KvExprKind::STRING, "-0")},
        {F(1e20), Gives(KvExprKind::STRING, "100000000000000000000")},
        {F(100), Gives(KvExprKind::STRING, "100")},
        {B(true), Gives(KvExprKind::STRING, "true")},
        {B(false), Gives(KvExprKind::STRING, "false")},
        {I(-5), Gives(KvExprKind::STRING, "-5")},
        {U(kUint64Max), Gives(KvExprKind::STRING, "18446744073709551615")},
        {E("color", 1), Gives(KvExprKind::STRING, "red")},
        {E("color", 7), Gives(KvExprKind::STRING, "7")},
        {E("color", 2), Gives(KvExprKind::STRING, "lime")},
        {S(" as is "), Gives(KvExprKind::STRING, " as is ")},
        {Err("broken"), Gives(KvExprKind::ERROR, "broken")},
    });
}

TEST_F(ConversionTable, IntoInt64)
{
    // A leading 0 reads as octal (`"010"` gives 8), fractions truncate toward zero, and `u` is
    // allowed. The all-ones decimal string wraps to -1. Floats outside the int64 range, NaN and
    // both infinities all give `kInt64Min`. 9223372036854774784.0, the largest double below 2^63,
    // converts exactly.
    check(mgr.int64Type(), {
        {S("010"), Gives(KvExprKind::INT64, "8")},
        {S("0x1F"), Gives(KvExprKind::INT64, "31")},
        {S("5u"), Gives(KvExprKind::INT64, "5")},
        {S("1.9"), Gives(KvExprKind::INT64, "1")},
        {S("-1.9"), Gives(KvExprKind::INT64, "-1")},
        {S("true"), Gives(KvExprKind::INT64, "1")},
        {S("18446744073709551615"), Gives(KvExprKind::INT64, "-1")},
        {S("abc"), Gives(KvExprKind::ERROR, "Unable to convert \"abc\" to int64.")},
        {S(" abc "), Gives(KvExprKind::ERROR, "Unable to convert \" abc \" to int64.")},
        {F(1e30), Gives(KvExprKind::INT64, "-9223372036854775808")},
        {F(kNaN), Gives(KvExprKind::INT64, "-9223372036854775808")},
        {F(kInf), Gives(KvExprKind::INT64, "-9223372036854775808")},
        {F(-kInf), Gives(KvExprKind::INT64, "-9223372036854775808")},
        {F(9223372036854775808.0), Gives(KvExprKind::INT64, "-9223372036854775808")},
        {F(-9223372036854775808.0), Gives(KvExprKind::INT64, "-9223372036854775808")},
        {F(-1e19), Gives(KvExprKind::INT64, "-9223372036854775808")},
        {F(9223372036854774784.0), Gives(KvExprKind::INT64, "9223372036854774784")},
        {F(-2.7), Gives(KvExprKind::INT64, "-2")},
        {U(kUint64Max), Gives(KvExprKind::INT64, "-1")},
        {B(true), Gives(KvExprKind::INT64, "1")},
        {E("color", 2), Gives(KvExprKind::INT64, "2")},
        {Err("broken"), Gives(KvExprKind::ERROR, "broken")},
    });
}

TEST_F(ConversionTable, IntoUint64)
{
    // -1 as text or int64 wraps to the maximum. -1.5 truncates to -1 and wraps too, while -0.5
    // truncates to 0. Floats outside the range, NaN and -inf give 9223372036854775808; 1e19 fits
    // and converts exactly.
    check(mgr.uint64Type(), {
        {S("-1"), Gives(KvExprKind::UINT64, "18446744073709551615")},
        {S("0x10U"), Gives(KvExprKind::UINT64, "16")},
        {S("18446744073709551615u"), Gives(KvExprKind::UINT64, "18446744073709551615")},
        {S("2.9"), Gives(KvExprKind::UINT64, "2")},
        {S("x1"), Gives(KvExprKind::ERROR, "Unable to convert \"x1\" to uint64.")},
        {F(-1.5), Gives(KvExprKind::UINT64, "18446744073709551615")},
        {F(-0.5), Gives(KvExprKind::UINT64, "0")},
        {F(1e30), Gives(KvExprKind::UINT64, "9223372036854775808")},
        {F(1e19), Gives(KvExprKind::UINT64, "10000000000000000000")},
        {F(18446744073709551616.0), Gives(KvExprKind::UINT64, "9223372036854775808")},
        {F(-1e19), Gives(KvExprKind::UINT64, "9223372036854775808")},
        {F(kNaN), Gives(KvExprKind::UINT64, "9223372036854775808")},
        {F(-kInf), Gives(KvExprKind::UINT64, "9223372036854775808")},
        {I(-1), Gives(KvExprKind::UINT64, "18446744073709551615")},
        {E("color", -2), Gives(KvExprKind::UINT64, "18446744073709551614")},
        {B(false), Gives(KvExprKind::UINT64, "0")},
        {Err("broken"), Gives(KvExprKind::ERROR, "broken")},
    });
}

TEST_F(ConversionTable, IntoFloat)
{
    // The all-ones decimal string gives -1, so integer text is read as an integer first and wraps
    // before becoming a float. `"1.5u"` fails because the `u` suffix belongs only to integer text.
    check(mgr.floatType(), {
        {S("18446744073709551615"), Gives(KvExprKind::FLOAT, "-1")},
        {S("1.5"), Gives(KvExprKind::FLOAT, "1.5")},
        {S(" 1e3 "), Gives(KvExprKind::FLOAT, "1000")},
        {S("0x10"), Gives(KvExprKind::FLOAT, "16")},
        {S("TRUE"), Gives(KvExprKind::FLOAT, "1")},
        {S("1.5u"), Gives(KvExprKind::ERROR, "Unable to convert \"1.5u\" to float.")},
        {S("abc"), Gives(KvExprKind::ERROR, "Unable to convert \"abc\" to float.")},
        {B(true), Gives(KvExprKind::FLOAT, "1")},
        {I(-7), Gives(KvExprKind::FLOAT, "-7")},
        {U(7), Gives(KvExprKind::FLOAT, "7")},
        {E("color", 2), Gives(KvExprKind::FLOAT, "2")},
        {Err("broken"), Gives(KvExprKind::ERROR, "broken")},
    });
}

TEST_F(ConversionTable, IntoEnum)
{
    // Names match after trimming but with exact case, so `" red "` gives 1 and `"Red"` fails.
    // Numbers with no name, such as 3 or 9, are still accepted, and -2.5 truncates to -2.
    check(mgr.findType(QStringLiteral("color")), {
        {S(" red "), Gives(KvExprKind::ENUM, "1")},
        {S("Red"), Gives(KvExprKind::ERROR, "Unable to convert \"Red\" to color.")},
        {S("3"), Gives(KvExprKind::ENUM, "3")},
        {S("true"), Gives(KvExprKind::ENUM, "1")},
        {S("2.7"), Gives(KvExprKind::ENUM, "2")},
        {E("color", 9), Gives(KvExprKind::ENUM, "9")},
        {B(true), Gives(KvExprKind::ENUM, "1")},
        {F(-2.5), Gives(KvExprKind::ENUM, "-2")},
        {I(4), Gives(KvExprKind::ENUM, "4")},
        {U(5), Gives(KvExprKind::ENUM, "5")},
        {Err("broken"), Gives(KvExprKind::ERROR, "broken")},
    });
}

TEST_F(ConversionTable, IntoError)
{
    // The source's text form becomes the message; an enum gives its name.
    check(mgr.errorType(), {
        {B(true), Gives(KvExprKind::ERROR, "true")},
        {I(42), Gives(KvExprKind::ERROR, "42")},
        {F(2.5), Gives(KvExprKind::ERROR, "2.5")},
        {E("color", 1), Gives(KvExprKind::ERROR, "red")},
        {S(" x "), Gives(KvExprKind::ERROR, " x ")},
        {Err("broken"), Gives(KvExprKind::ERROR, "broken")},
    });
}

// Between two enum types only the number 1 carries over, so the same number reads as `"dark"` in
// shade and `"red"` in color.
TEST_F(ConversionTable, EnumValueOfAnotherEnumTypeGoesThroughItsNumber)
{
    mgr.addEnumType(QStringLiteral("shade"), {{QStringLiteral("dark"), 1}});
    const KvExprType *color = mgr.findType(QStringLiteral("color"));
    const KvExprValue dark = make(mgr, E("shade", 1));
    const KvExprValue asColor = color->convert(dark);
    EXPECT_EQ(asColor.type(), color);
    EXPECT_EQ(asColor.value().toInt(), 1);
    EXPECT_EQ(dark.asString().value().toString(), QStringLiteral("dark"));
    EXPECT_EQ(asColor.asString().value().toString(), QStringLiteral("red"));
}

TEST_F(ConversionTable, ConversionMessageKeepsPlaceholdersOfThePayload)
{
    // The message shows the payload literally; its `%2%1` is not filled in.
    const KvExprValue v = mgr.int64Type()->convert(make(mgr, S("%2%1")));
    EXPECT_EQ(v.value().toString(), QStringLiteral("Unable to convert \"%2%1\" to int64."));
}

// `classifyText` trims first. Per the rows, `"5u"` and `"-3"` are integer text, `".5"` is float
// text, bool words ignore case, and `"1.5u"`, `"truex"` and `""` are Other.
TEST(KvExprTextClass, ReadsTheTrimmedText)
{
    const struct
    {
        const char *text;
        KvExprTextClass expected;
    } rows[] = {
        {"5u", KvExprTextClass::IntegerText},  {"1.5u", KvExprTextClass::Other},
        {"1e3", KvExprTextClass::FloatText},   {"010", KvExprTextClass::IntegerText},
        {"0x1F", KvExprTextClass::IntegerText}, {" TRUE ", KvExprTextClass::BoolWord},
        {"False", KvExprTextClass::BoolWord},  {"-3", KvExprTextClass::IntegerText},
        {".5", KvExprTextClass::FloatText},    {"", KvExprTextClass::Other},
        {"truex", KvExprTextClass::Other},
    };
    for (const auto &row : rows)
        EXPECT_EQ(classifyText(QString::fromUtf8(row.text)), row.expected) << row.text;
}

// An empty `QVariant` is refused with a message naming `UnknownType`. A string payload is accepted
// for bool and keeps the bool type, while a `QStringList` is refused for float.
TEST(KvExprValue, ConstructionChecksThePayloadAgainstTheType)
{
    KvExprTypeMgr mgr;
    try {
        KvExprValue(mgr.int64Type(), QVariant());
        FAIL() << "an empty payload is accepted by no type";
    } catch (const KvExprException &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("UnknownType does not match type int64"));
    }
    const KvExprValue text(mgr.boolType(), QStringLiteral("yes"));
    EXPECT_EQ(text.type(), mgr.boolType());
    EXPECT_THROW(KvExprValue(mgr.floatType(), QVariant::fromValue(QStringList())), KvExprException);
}

// Each `as` conversion returns the exact type objects of the manager behind the value's type. On
// an error value, `asString` stays an error.
TEST(KvExprValue, AsConversionsUseTheManagerOfTheValuesType)
{
    KvExprTypeMgr mgr;
    const KvExprValue text = make(mgr, S("12"));
    EXPECT_EQ(text.asInt64().type(), mgr.int64Type());
    EXPECT_EQ(text.asUint64().type(), mgr.uint64Type());
    EXPECT_EQ(text.asFloat().type(), mgr.floatType());
    EXPECT_EQ(text.asBool().type(), mgr.boolType());
    EXPECT_EQ(make(mgr, I(3)).asString().value().toString(), QStringLiteral("3"));
    const KvExprValue error = make(mgr, Err("broken"));
    EXPECT_EQ(error.asString().type(), mgr.errorType());
    EXPECT_EQ(error.asString().value().toString(), QStringLiteral("broken"));
}

// A value streams as `"(type) payload"`, a type as its name, and a kind as its enumerator name, or
// as its number when it has none, as with 9.
TEST(KvExprValue, StreamOutput)
{
    KvExprTypeMgr mgr;
    std::ostringstream out;
    out << make(mgr, I(42)) << '|' << *mgr.uint64Type() << '|' << KvExprKind::INT64 << '|' << KvExprKind(9);
    EXPECT_EQ(out.str(), "(int64) 42|uint64|INT64|9");
}

} // namespace
