/*
 * These tests cover Version in four ways: parsing text under a strict grammar, building from
 * numeric parts, ordering and hashing, and the non-throwing parse that records errors in a list.
 * The table-driven tests wrap each case in SCOPED_TRACE, so a failure names the input that caused
 * it.
 */
#include "query/api/queryapierrorlist.h"
#include "query/api/version.h"

#include <QHash>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tessaly::zel::zelqueryapi;

namespace {

// Throws like the constructor on bad input, so the tests call it only for rows marked valid.
std::string text(const char *input, bool full)
{
    return Version(QString::fromUtf8(input)).toString(full).toStdString();
}

} // namespace

TEST(Version, ParsesTextsInTheStrictGrammar)
{
    struct Case { const char *input; bool valid; const char *shortText; const char *fullText; };
    const Case cases[] = {
        {"", false, "", ""},
        {"   ", false, "", ""},
        {".", false, "", ""},
        {" 3.1 ", true, "3.1", "3.1"},
        {"7", true, "7.0", "7.0"},
        {"1.2.3", true, "1.2", "1.2.3"},
        {"1.2.3.4", true, "1.2", "1.2.3.4"},
        {"0.0", true, "0.0", "0.0"},
        {"1.2.3.4.5", false, "", ""},
        {"1..2", false, "", ""},
        {"1.2.", false, "", ""},
        {"-1.2", false, "", ""},
        {"+1.2", true, "1.2", "1.2"},
        {"1.x", false, "", ""},
        {"1.2.3.-4", false, "", ""},
        {"9223372036854775807.1", true, "9223372036854775807.1", "9223372036854775807.1"},
        // A part beyond 64 bits is refused, never wrapped.
        {"9223372036854775808.1", false, "", ""},
        {"1.18446744073709551617", false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        if (!c.valid) {
            EXPECT_THROW(Version(QString::fromUtf8(c.input)), std::runtime_error);
            // Builds the value a second time to read the exception message, which EXPECT_THROW
            // does not check.
            try {
                Version(QString::fromUtf8(c.input));
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), "Invalid version");
            }
            continue;
        }
        EXPECT_EQ(text(c.input, false), c.shortText);
        EXPECT_EQ(text(c.input, true), c.fullText);
    }
    // A text with one part fills minor with 0 but leaves patch at -1, the value for an absent
    // part.
    const Version seven(QStringLiteral("7"));
    EXPECT_EQ(seven.major(), 7);
    EXPECT_EQ(seven.minor(), 0);
    EXPECT_EQ(seven.patch(), -1);
}

TEST(Version, BuildsFromComponentsWithPresentPartsFirst)
{
    // Parts must be present from left to right: a -1 before a present part throws, and so does any
    // other negative value. Unlike parsed text, a single given part prints as "0" with no padding.
    EXPECT_THROW(Version(1, -1, 3), std::runtime_error);
    EXPECT_THROW(Version(-1), std::runtime_error);
    EXPECT_THROW(Version(1, 2, -5), std::runtime_error);
    EXPECT_EQ(Version(0).toString(true), "0");
    EXPECT_EQ(Version(1, 2, 3, 4).toString(true), "1.2.3.4");
    EXPECT_TRUE(Version(1, 2).isValid());
    EXPECT_FALSE(Version().isValid());
    EXPECT_EQ(Version().toString(true), "");

    const Version version(1, 2, 3);
    // For a version with three parts, validate passes with 3 and throws with 2, 0 or 5.
    EXPECT_NO_THROW(version.validate(3));
    EXPECT_THROW(version.validate(2), std::runtime_error);
    EXPECT_THROW(version.validate(0), std::runtime_error);
    EXPECT_THROW(version.validate(5), std::runtime_error);
}

TEST(Version, OrdersWithAbsentPartsAsZeroAndHashesEqualVersionsAlike)
{
    struct Case { const char *a; const char *b; int expected; };
    const Case cases[] = {
        {"1.10", "1.9", 1},       {"1.2", "1.2.0.0", 0}, {"2", "1.99", 1},
        {"1.2.3", "1.2.3.1", -1}, {"0.0", "0", 0},       {"5.50.0.1", "5.50", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const Version a{QString::fromUtf8(c.a)};
        const Version b{QString::fromUtf8(c.b)};
        EXPECT_EQ(a.compare(b), c.expected);
        // Swapping the operands must negate the result.
        EXPECT_EQ(b.compare(a), -c.expected);
        if (c.expected == 0) {
            // Versions that compare equal must also hash alike under the same seed and satisfy ==.
            EXPECT_EQ(qHash(a, 17), qHash(b, 17));
            EXPECT_TRUE(a == b);
        }
    }
    EXPECT_EQ(qHash(Version(QStringLiteral("1.2"))), qHash(Version(1, 2, 0)));
    EXPECT_EQ(qHash(Version(1)), qHash(Version(1, 0)));

    // Because "1.2" and "1.2.0" hash and compare as equal, the second insert replaces the first,
    // leaving one entry.
    QHash<Version, int> byVersion;
    byVersion.insert(Version(QStringLiteral("1.2")), 1);
    byVersion.insert(Version(QStringLiteral("1.2.0")), 2);
    EXPECT_EQ(byVersion.size(), 1);
}

TEST(Version, ParseRecordsOneErrorAndNeverThrows)
{
    QueryAPIErrorList errors;
    const QString format = QStringLiteral("Error parsing version string '%1': %2");
    // %1 receives the input and %2 the exception text, and the given severity is stored with the
    // error. A failed parse returns a Version whose major is -1.
    const Version bad = Version::parse(QStringLiteral("abc"), errors, format, {}, 3);
    EXPECT_EQ(bad.major(), -1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().severity(), 3);
    EXPECT_EQ(errors.first().message(), "Error parsing version string 'abc': Invalid version");

    // Parsing the same bad text again with the same format leaves the list at one entry.
    Version::parse(QStringLiteral("abc"), errors, format, {}, 3);
    EXPECT_EQ(errors.size(), 1);

    const Version good = Version::parse(QStringLiteral("2.1"), errors, format, {}, 3);
    EXPECT_EQ(good.toString(), "2.1");
    EXPECT_EQ(errors.size(), 1);

    // The extra arguments fill %3 and %4 in order.
    Version::parse(QStringLiteral("x"), errors, QStringLiteral("%1|%2|%3|%4"), {"file", "7"}, 4);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors.last().message(), "x|Invalid version|file|7");
    EXPECT_EQ(errors.last().severity(), 4);
}
