/*
 * Table-driven checks pin down how the text helpers behave. wrapText turns blanks into the given
 * separator once a line runs past the width. prefixLines drops empty lines, prefixes the rest and
 * ends each with a line feed. The file-name helpers append ".h" or ".c", and joinWithUnderscore
 * joins two names in a single pass.
 */
#include "tests/common/qtprinters.h"
#include "toolkit/codegen/kvcodewritertexthelpers.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit::codegen;

TEST(KvCodeWriterTextHelpers, WrapTextTable)
{
    const QString word10 = QStringLiteral("abcdefghi ");     // nine letters and a blank
    const QString sixteenWords = word10.repeated(16).trimmed(); // blanks at 9, 19, ..., 149
    QString broken = sixteenWords;
    broken[69] = QLatin1Char('\n');
    broken[139] = QLatin1Char('\n');
    // 70 letters, a blank at 70 and five more letters make 76 characters, one past 75; the case
    // after it adds a letter for 77, and the blank at 70 then becomes the break.
    const QString exactlyOnePast = QString(70, QLatin1Char('a')) + QLatin1Char(' ') + QString(5, QLatin1Char('b'));

    struct Case
    {
        const char *name;
        QString text;
        int width;
        QString expected;
    };
    // In "small width", "aa" breaks at 2 and "bb" at 5, but "cc dd" is only five characters, one
    // past 4, so like exactlyOnePast it is left whole.
    const Case cases[] = {
        {"no blanks stays whole", QString(100, QLatin1Char('x')), 75, QString(100, QLatin1Char('x'))},
        // The line passes 75 at position 75: the last blank seen before, at 69, breaks; the
        // next line passes it at 145, after the blank at 139.
        {"breaks at the last blank before the width", sixteenWords, 75, broken},
        {"one character past the width is not broken", exactlyOnePast, 75, exactlyOnePast},
        {"two past the width breaks", exactlyOnePast + QLatin1Char('b'), 75,
         QString(70, QLatin1Char('a')) + QLatin1Char('\n') + QString(6, QLatin1Char('b'))},
        {"a long word is followed by a break at the next blank",
         QString(80, QLatin1Char('w')) + QStringLiteral(" tail more"), 75,
         QString(80, QLatin1Char('w')) + QStringLiteral("\ntail more")},
        {"a blank at position 0 is never used", QLatin1Char(' ') + QString(80, QLatin1Char('z')), 75,
         QLatin1Char(' ') + QString(80, QLatin1Char('z'))},
        {"line feeds restart the count",
         QString(60, QLatin1Char('a')) + QLatin1Char('\n') + QString(60, QLatin1Char('b')) + QStringLiteral(" c"), 75,
         QString(60, QLatin1Char('a')) + QLatin1Char('\n') + QString(60, QLatin1Char('b')) + QStringLiteral(" c")},
        {"small width", QStringLiteral("aa bb cc dd"), 4, QStringLiteral("aa\nbb\ncc dd")},
        {"empty", QString(), 75, QString()},
    };
    // SCOPED_TRACE tags any failure with the case name, since every case shares the one EXPECT_EQ
    // below.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The separator is passed in rather than fixed, so each expected break here is a plain
        // line feed.
        EXPECT_EQ(wrapText(c.text, c.width, QStringLiteral("\n")), c.expected);
    }
}

TEST(KvCodeWriterTextHelpers, PrefixLinesAndFileNames)
{
    const QStringList lines{QStringLiteral("a"), QString(), QStringLiteral("b")};
    // The empty middle entry yields no line at all, not even a bare prefix, and every kept line
    // ends with a line feed, the last one included.
    EXPECT_EQ(prefixLines(lines, QStringLiteral("* ")), QStringLiteral("* a\n* b\n"));
    EXPECT_EQ(prefixLines(lines, QString()), QStringLiteral("a\nb\n"));
    // A list of only empty strings gives the same empty result as an empty list.
    EXPECT_EQ(prefixLines({QString(), QString()}, QStringLiteral("* ")), QString());
    EXPECT_EQ(prefixLines({}, QStringLiteral("* ")), QString());

    EXPECT_EQ(headerFileName(QStringLiteral("cfg")), QStringLiteral("cfg.h"));
    EXPECT_EQ(sourceFileName(QStringLiteral("cfg")), QStringLiteral("cfg.c"));
    EXPECT_EQ(joinWithUnderscore(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a_b"));
    // One pass: a placeholder inside the first value is not filled by the second.
    EXPECT_EQ(joinWithUnderscore(QStringLiteral("%2"), QStringLiteral("b")), QStringLiteral("%2_b"));
}
