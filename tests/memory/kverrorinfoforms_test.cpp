// The error value's formatting forms, the form of a caught exception, and the status made
// of the query layer's collected errors.
#include "query/api/queryapierror.h"
#include "query/api/queryapierrorlist.h"
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/environment/kvlibraryinfo.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace velden::config_toolkit;
using tessaly::zel::zelqueryapi::QueryAPIError;
using tessaly::zel::zelqueryapi::QueryAPIErrorList;

TEST(KvErrorInfoForms, FormattingFormsFillThePlaceholdersInOrder)
{
    // Each case pairs an error built by one of the formatting forms with the exact text it must
    // produce.
    const struct
    {
        KvErrorInfo error;
        const char *message;
    } cases[] = {
        {makeErrorInfo(QStringLiteral("%1: memory data not valid: %2"), QStringLiteral("A"), QStringLiteral("B")),
         "A: memory data not valid: B"},
        // One pass: a placeholder inside a text is not filled again.
        {makeErrorInfo(QStringLiteral("%2 then %1"), QStringLiteral("%2"), QStringLiteral("x")), "x then %2"},
        {makeErrorInfo(QStringLiteral("failed: %1"), QStringLiteral("why")), "failed: why"},
        // The one-text form fills the lowest placeholder.
        {makeErrorInfo(QStringLiteral("%3 and %2"), QStringLiteral("low")), "%3 and low"},
        {makeErrorInfo(QStringLiteral("[%1]"), QString()), "[]"},
    };
    // SCOPED_TRACE labels any failure with the expected message, so the failing case can be told
    // apart.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // None of the formatting forms sets a code, so each is expected to keep -1.
        EXPECT_EQ(c.error.code(), -1);
        EXPECT_EQ(c.error.message(), QString::fromUtf8(c.message));
    }
}

TEST(KvErrorInfoForms, FromExceptionTakesTheCodeAndTheUtf8Text)
{
    const std::runtime_error error("gr\xc3\xb6\xc3\x9f" "er Fehler");
    const KvErrorInfo plain = KvErrorInfo::fromException(error);
    EXPECT_EQ(plain.code(), -1);
    EXPECT_EQ(plain.message(), QStringLiteral(u"größer Fehler"));
    const KvErrorInfo coded = KvErrorInfo::fromException(std::logic_error("x"), 7);
    EXPECT_EQ(coded.code(), 7);
    EXPECT_EQ(coded.message(), QStringLiteral("x"));
}

// Going by the cases, severity 4 gives ERROR lines, 5 gives FATAL lines, and 0 to 3 and 6 are left
// out. Any ERROR or FATAL line makes the code -1; otherwise the code is 0 and the message is
// "Success!". Each text line becomes its own prefixed line ending in a line feed, and empty or
// blank lines are dropped. An entry that is all blanks still yields a lone line feed.
TEST(KvErrorInfoForms, FromQueryErrors)
{
    const struct
    {
        const char *what;
        std::vector<std::pair<int, const char *>> entries; // severity, text
        int code;
        const char *message;
    } cases[] = {
        {"empty list", {}, 0, "Success!"},
        {"warnings, infos and the like only", {{0, "n"}, {1, "d"}, {2, "i"}, {3, "w"}, {6, "bad"}}, 0, "Success!"},
        {"one line per text line", {{4, "a\nb"}}, -1, "ERROR:a\nERROR:b\n"},
        {"fatal", {{5, "gone"}}, -1, "FATAL:gone\n"},
        {"entries one after the other", {{4, "one"}, {3, "skip"}, {5, "two\n\nthree"}}, -1,
         "ERROR:one\nFATAL:two\nFATAL:three\n"},
        {"a blank entry is a lone line feed", {{4, "   "}}, -1, "\n"},
        {"lines keep their blanks", {{4, "  indented\n \t\n"}}, -1, "ERROR:  indented\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh list per case, so entries of earlier cases do not carry over.
        QueryAPIErrorList list;
        for (const auto &[severity, text] : c.entries)
            list.add(QueryAPIError(severity, QString::fromUtf8(text)));
        const KvErrorInfo status = fromQueryErrors(list);
        EXPECT_EQ(status.code(), c.code);
        EXPECT_EQ(status.message(), QString::fromUtf8(c.message));
    }
}
