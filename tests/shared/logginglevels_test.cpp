/*
 * Checks the free logging-level helpers: naming levels and reading names back, finding levels in a
 * lower or upper range, converting to and from a three-way choice, and accepting BSP kinds by two
 * flags. Each test runs a table of cases, so a new rule is one more row.
 */
#include "shared/logginglevels.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tessaly::zel::shared_toolkit;

TEST(LoggingLevels, NamesLevelsAndReadsNamesBack)
{
    struct Case
    {
        int level;
        const char *name;
        int readBack;
    };
    // Levels above FATAL or below zero are named "INVALID", and that name reads back as 0, the
    // same as NONE.
    const Case cases[] = {
        {0, "NONE", 0},  {1, "DEBUG", 1}, {2, "INFO", 2},     {3, "WARNING", 3},
        {4, "ERROR", 4}, {5, "FATAL", 5}, {6, "INVALID", 0}, {-1, "INVALID", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(loggingLevelName(c.level), QString(c.name)) << c.level;
        EXPECT_EQ(levelFromName(c.name), c.readBack) << c.name;
    }
    // Lookup is exact: a different case, an empty string or an unknown word all give 0.
    for (const char *unknown : {"error", "", "Warning", "LOUD"})
        EXPECT_EQ(levelFromName(unknown), 0) << unknown;
    EXPECT_EQ(levelFromName("ERROR"), 4);
    EXPECT_EQ(defaultLoggingLevel(), WARNING);
}

TEST(LoggingLevels, FindsLevelsInTheLowerAndUpperRange)
{
    struct Case
    {
        QList<int> levels;
        bool lower;
        bool upper;
        bool expected;
    };
    // Per these rows, the lower range holds 1 and 2 and the upper range 4 and above, as 7 shows;
    // 0, 3, negatives and an empty list match neither.
    const Case cases[] = {
        {{}, true, true, false},
        {{0}, true, true, false},
        {{1}, true, false, true},
        {{3}, false, true, false},
        {{4}, false, true, true},
        {{4}, true, false, false},
        {{0, 2}, true, false, true},
        {{7}, false, true, true},
        {{-3}, true, true, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hasLevelsInRange(c.levels, c.lower, c.upper), c.expected)
            << c.levels.size() << " " << c.lower << c.upper;
}

TEST(LoggingLevels, ConvertsBetweenThreeWayChoicesAndLevels)
{
    EXPECT_EQ(levelFromThreeWay(0), INFO);
    EXPECT_EQ(levelFromThreeWay(1), WARNING);
    EXPECT_EQ(levelFromThreeWay(2), FATAL);
    EXPECT_EQ(levelFromThreeWay(3), std::numeric_limits<int>::max());
    // Indexed by level, so level 2 (INFO) gives choice 0 and level 3 (WARNING) gives 1.
    const int threeWay[] = {2, 2, 0, 1, 2, 1, 2};
    for (int level = 0; level <= 6; ++level)
        EXPECT_EQ(threeWayFromLevel(level), threeWay[level]) << level;

    EXPECT_TRUE(isLevelWithin(3, 3));
    EXPECT_TRUE(isLevelWithin(-1, 0));
    EXPECT_FALSE(isLevelWithin(4, 3));
}

TEST(LoggingLevels, AcceptsBspKindsByTheirFlags)
{
    struct Case
    {
        int kind;
        bool zero;
        bool one;
        bool accepted;
    };
    // A kind is accepted only with its own flag set; kinds 2 and -1 are refused even with both
    // flags set.
    const Case cases[] = {
        {0, true, false, true}, {0, false, true, false}, {1, false, true, true},
        {1, true, false, false}, {2, true, true, false}, {-1, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(isBspKindAccepted(c.kind, c.zero, c.one), c.accepted);
    }
    EXPECT_TRUE(isKindOne(1));
    EXPECT_FALSE(isKindOne(0));
    EXPECT_FALSE(isKindOne(2));
}
