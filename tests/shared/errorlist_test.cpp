/*
 * Tests the text, JSON and exception-line helpers for QueryAPIErrorList. errorListText writes one
 * LEVEL:line per non-blank line, errorListToJson and errorListFromJson round-trip level words and
 * texts, and exceptionLines splits an exception's message into lines. The cases fix the severity
 * words (4 as ERROR, 3 as WARNING, 2 as INFO), how blank lines are dropped, and when reading JSON
 * replaces the list or leaves it unchanged.
 */
#include "shared/errorlist.h"

#include "query/api/queryapierrorlist.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

using namespace tessaly::zel::shared_toolkit;
using tessaly::zel::zelqueryapi::QueryAPIError;

TEST(ErrorList, PrintsEveryLineOfEveryErrorWithItsLevel)
{
    // The second error shows that blank lines are dropped while leading spaces are kept. The third
    // is only whitespace, so it contributes no line at all.
    const QueryAPIErrorList errors{QueryAPIError(4, "bad value"), QueryAPIError(3, "first\n\n  second\n"),
                                   QueryAPIError(2, " \n")};
    EXPECT_EQ(errorListText(errors), QStringLiteral("ERROR:bad value\nWARNING:first\nWARNING:  second\n"));
    EXPECT_EQ(errorListText({}), QString());
}

TEST(ErrorList, WritesJsonArrayOfTypesAndTexts)
{
    // Embedded quotes and non-ASCII text check that escaping and UTF-8 survive the round trip
    // through toUtf8 and fromJson.
    const QueryAPIErrorList errors{QueryAPIError(4, "disk \"full\""), QueryAPIError(2, "Grüße")};
    const QJsonDocument document = QJsonDocument::fromJson(errorListToJson(errors).toUtf8());
    ASSERT_TRUE(document.isArray());
    const QJsonArray expected{QJsonObject{{"type", "ERROR"}, {"what", "disk \"full\""}},
                              QJsonObject{{"type", "INFO"}, {"what", "Grüße"}}};
    EXPECT_EQ(document.array(), expected);
    EXPECT_TRUE(errorListToJson(errors).contains(QLatin1Char('\n'))); // indented form
}

TEST(ErrorList, ReadsBackWhatItWrote)
{
    QueryAPIErrorList errors;
    for (int severity = 0; severity <= 6; ++severity)
        errors.add(QueryAPIError(severity, QStringLiteral("text %1").arg(severity)));
    errors.add(QueryAPIError(4, "non-ASCII: Grüße €"));

    // restored starts with an entry of its own, showing that a successful read replaces the list
    // rather than appending to it; the size must match errors exactly, eight entries.
    QueryAPIErrorList restored{QueryAPIError(5, "old entry")};
    ASSERT_TRUE(errorListFromJson(errorListToJson(errors), restored));
    ASSERT_EQ(restored.size(), errors.size());
    for (int i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(restored[i].message(), errors[i].message());
        // INVALID is not a level word, so severity 6 comes back as 0.
        EXPECT_EQ(restored[i].severity(), errors[i].severity() == 6 ? 0 : errors[i].severity());
    }
}

TEST(ErrorList, ReadingJsonReplacesOrKeepsTheList)
{
    struct Case
    {
        const char *json;
        bool parsed;
        int size;
    };
    // Malformed JSON returns false and leaves the list unchanged. Valid JSON that is not an array,
    // such as a lone object, still counts as parsed and empties the list. Entries with a missing
    // or non-string field are kept.
    const Case cases[] = {
        {"not json", false, 1},
        {"[{\"type\": \"ERROR\", \"what\": \"x\"}", false, 1},
        {"[]", true, 0},
        {"{\"type\": \"ERROR\"}", true, 0},
        // Duplicates are kept as they were written.
        {"[{\"type\":\"ERROR\",\"what\":\"x\"},{\"type\":\"ERROR\",\"what\":\"x\"},{\"what\":7}]", true, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        QueryAPIErrorList errors{QueryAPIError(3, "kept")};
        EXPECT_EQ(errorListFromJson(c.json, errors), c.parsed);
        EXPECT_EQ(errors.size(), c.size);
        if (!c.parsed) {
            EXPECT_EQ(errors.first().message(), QStringLiteral("kept"));
        }
    }
    QueryAPIErrorList errors;
    // The lower-case word warning does not match a level word, so it reads back as severity 0. A
    // non-string what reads back as an empty message.
    ASSERT_TRUE(errorListFromJson("[{\"type\":\"warning\",\"what\":\"w\"},{\"what\":7}]", errors));
    EXPECT_EQ(errors[0].severity(), 0);
    EXPECT_EQ(errors[1].message(), QString());
}

TEST(ErrorList, SplitsExceptionTextIntoNonBlankLines)
{
    // Lines of only whitespace are dropped, indentation inside a kept line is preserved, and an
    // empty message gives no lines.
    EXPECT_EQ(exceptionLines(std::runtime_error("one\n  \n  two\n")), (QStringList{"one", "  two"}));
    EXPECT_EQ(exceptionLines(std::runtime_error("")), QStringList());
}
