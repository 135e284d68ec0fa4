/*
 * Tests QueryAPIError and QueryAPIErrorList: severity and message, the optional detail, display
 * lines prefixed with the severity's name, equality that ignores the detail, and a list that skips
 * duplicates unless asked not to.
 */
#include "query/api/queryapierrorlist.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;

TEST(QueryAPIError, StartsWithoutFileLineOrDetail)
{
    QueryAPIError error(4, "bad value");
    EXPECT_EQ(error.severity(), 4);
    EXPECT_EQ(error.message(), QStringLiteral("bad value"));
    EXPECT_STREQ(error.what(), "bad value");
    EXPECT_FALSE(error.hasFile());
    EXPECT_FALSE(error.hasLine());
    EXPECT_FALSE(error.hasDetail());

    error.setDetail("shown<lifetime>reset</lifetime>");
    EXPECT_TRUE(error.hasDetail());
    // Setting an empty detail clears it again.
    error.setDetail(QString());
    EXPECT_FALSE(error.hasDetail());

    const QueryAPIError empty;
    EXPECT_EQ(empty.severity(), 0);
    EXPECT_TRUE(empty.toStringList().isEmpty());
}

TEST(QueryAPIError, SplitsItsMessageIntoPrefixedDisplayLines)
{
    struct Case
    {
        int severity;
        QString message;
        QStringList lines;
    };
    // Names as these rows show them: 0 NONE, 2 INFO, 3 WARNING, 4 ERROR, and 7 or -2 INVALID.
    // Blank lines are dropped but leading spaces are kept, so a blank message gives no lines.
    const Case cases[] = {
        {4, "bad value", {"ERROR:bad value"}},
        {3, "first\n  second\n", {"WARNING:first", "WARNING:  second"}},
        {2, "a\n \n\nb", {"INFO:a", "INFO:b"}},
        {5, "", {}},
        {1, "\n  \n", {}},
        {7, "odd", {"INVALID:odd"}},
        {-2, "neg", {"INVALID:neg"}},
        {0, "Grüße", {"NONE:Grüße"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QueryAPIError(c.severity, c.message).toStringList(), c.lines) << c.message.toStdString();
}

TEST(QueryAPIError, EqualsBySeverityAndTextOnly)
{
    QueryAPIError a(3, "same");
    QueryAPIError b(3, "same");
    b.setDetail("other detail");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, QueryAPIError(4, "same"));
    // A trailing space makes the text differ.
    EXPECT_NE(a, QueryAPIError(3, "same "));
    EXPECT_NE(a, QueryAPIError(3, "sam"));
}

TEST(QueryAPIErrorList, AddsAnErrorOnlyOnceUnlessAskedTo)
{
    QueryAPIErrorList list;
    list.add(QueryAPIError(3, "x"));
    list.add(QueryAPIError(3, "x"));
    list.add(QueryAPIError(4, "x"));
    EXPECT_EQ(list.size(), 2);
    list.add(QueryAPIError(3, "x"), true);
    EXPECT_EQ(list.size(), 3);

    // Adding the list to itself without the flag adds nothing; with it, the three entries double
    // to six.
    list.addAll(list);
    EXPECT_EQ(list.size(), 3);
    list.addAll(list, true);
    EXPECT_EQ(list.size(), 6);

    list.add(QueryAPIError(5, "f"));
    EXPECT_EQ(list.countOfType(3), 4);
    EXPECT_EQ(list.countOfType(5), 1);
    // errorCount is 3: the two severity-4 entries plus the one of severity 5.
    EXPECT_EQ(list.errorCount(), 3);
}
