#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/core/kvversion.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

TEST(KvVersion, ParseTable)
{
    struct Case { const char *text; bool ok; KvVersion expected; const char *message; };
    const Case cases[] = {
        {"1", true, KvVersion(1, 0, -1, -1), ""},
        {" 2.3 ", true, KvVersion(2, 3, -1, -1), ""},
        {"1.2.3.4", true, KvVersion(1, 2, 3, 4), ""},
        {"", false, {}, "String version is empty"},
        {"  ", false, {}, "String version is empty"},
        {"1.2.3.4.5", false, {}, "Invalid version number: 1.2.3.4.5"},
        {"1..2", false, {}, "Invalid version number: 1..2"},
        {"1.x", false, {}, "Invalid version number: 1.x"},
        {"99999999999", false, {}, "Invalid version number: 99999999999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parseVersion(QString::fromUtf8(c.text));
        EXPECT_EQ(bool(result), c.ok);
        if (c.ok)
            EXPECT_EQ(result.value(), c.expected);
        else
            EXPECT_EQ(result.error().message(), QString::fromUtf8(c.message));
    }
}

TEST(KvVersion, OrderAndPrecision)
{
    EXPECT_LT(KvVersion(1, 2, -1, -1), KvVersion(1, 2, 0, -1));
    EXPECT_LT(KvVersion(1, 2), KvVersion(1, 10));
    EXPECT_LE(KvVersion(3, 1), KvVersion(3, 1));
    EXPECT_EQ(KvVersion::withPrecisionOf(KvVersion(1, 2, 3, 4), KvVersion(1, 2)), KvVersion(1, 2));
    EXPECT_EQ(versionToString(KvVersion(1, 2, 3, 4)), QStringLiteral("1.2"));
    EXPECT_EQ(versionToString(KvVersion(1, 2, 3, 4), true), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(versionToString(KvVersion(1, 2, -1, 4), true), QStringLiteral("1.2"));
}

TEST(NaturalCompare, Table)
{
    struct Case { const char *a; const char *b; int sign; };
    const Case cases[] = {
        {"", "", 0}, {"", "a", -1}, {"a", "", 1},
        {"a2", "a10", -1}, {"a01", "a1", 0}, {"ABC", "abc", 0},
        {"x1y", "x1", 1}, {"port9", "Port10", -1}, {"10", "9", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int r = naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}
