/*
 * Checks the scans that report deprecated command-line options and environment variables into a
 * QueryAPIErrorList. Each scan takes caller-supplied entries plus the built-in ones when its last
 * argument is true. It returns whether something was found and appends each finding at most once.
 * The messages helper flattens an error list to "severity:message" strings, so whole lists compare
 * in one assertion.
 */
#include "shared/deprecations.h"

#include "query/api/queryapierrorlist.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

using namespace tessaly::zel::shared_toolkit;
using kvtest::ScopedEnv;

namespace {

// These are the expected texts of the built-in option findings, compared word for word.
const char kOfflineMessage[] =
    "The commandline option '--offline' has been deprecated. The Orvane Offline Content package is being replaced "
    "by a more flexible Local Content Storage. For more details, refer to the user guide located in the "
    "stashel-cli/docs directory.";
const char kToolsMessage[] = "The commandline option '--halvern-tools' is deprecated. You must specify environment "
                             "variable KV_TOOLS_PATHS or ZEL_TOOLS_DIR instead.";

QStringList messages(const QueryAPIErrorList &errors)
{
    QStringList result;
    for (const auto &error : errors)
        result.append(QString::number(error.severity()) + ":" + error.message());
    return result;
}

} // namespace

TEST(Deprecations, ReportsEachDeprecatedOptionOnce)
{
    struct Case
    {
        std::vector<const char *> argv;
        bool found;
        QStringList expected;
    };
    // Findings follow argv order, and a repeated option is reported once. Unknown options and
    // plain arguments are skipped, and nothing after "--" is examined. A caller entry is named
    // without dashes and matches "--old-flag". Every option finding has severity 4.
    const Case cases[] = {
        {{"tool"}, false, {}},
        {{"tool", "--offline", "--offline"}, true, {QStringLiteral("4:") + kOfflineMessage}},
        {{"tool", "--bogus", "--offline", "-x"}, true, {QStringLiteral("4:") + kOfflineMessage}},
        {{"tool", "--help", "--halvern-tools", "file", "--offline"},
         true,
         {QStringLiteral("4:") + kToolsMessage, QStringLiteral("4:") + kOfflineMessage}},
        {{"tool", "--", "--offline"}, false, {}},
        {{"tool", "--old-flag"}, true, {"4:use --new-flag"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "none");
        QueryAPIErrorList errors;
        const QList<DeprecatedOption> own{{"old-flag", "use --new-flag"}};
        // The last argument true adds the built-in options to the caller's list.
        EXPECT_EQ(checkDeprecatedOptions(int(c.argv.size()), c.argv.data(), errors, own, true), c.found);
        EXPECT_EQ(messages(errors), c.expected);
    }
}

TEST(Deprecations, IgnoresBuiltInOptionsWhenNotAsked)
{
    const char *argv[] = {"tool", "--offline"};
    QueryAPIErrorList errors;
    // With the built-in list off and no caller entries, "--offline" is not reported. An argument
    // count of 0 with a null argv returns false as well.
    EXPECT_FALSE(checkDeprecatedOptions(2, argv, errors, {}, false));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(checkDeprecatedOptions(0, nullptr, errors, {}, true));
}

TEST(Deprecations, ReportsSetDeprecatedVariablesOnce)
{
    struct Case
    {
        const char *offlinePath;
        const char *offline;
        const char *removed;
        bool found;
        QStringList severities;
    };
    // Each severities string holds a two-character severity prefix and a piece the message must
    // contain. The trailing space in "KV_FETCHLIBS_OFFLINE " keeps that piece from matching the
    // _PATH message. Empty values report nothing, like the null row. The offline variables add
    // only severity 3 entries and leave the result false. The caller variable, flagged true, gives
    // severity 4 and makes the result true.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false, {}},
        {"", "", "", false, {}},
        {"/x", nullptr, nullptr, false, {"3:KV_FETCHLIBS_OFFLINE_PATH"}},
        {"/x", "1", nullptr, false, {"3:KV_FETCHLIBS_OFFLINE_PATH", "3:KV_FETCHLIBS_OFFLINE "}},
        {nullptr, nullptr, "1", true, {"4:KV_TEST_REMOVED_VARIABLE"}},
    };
    for (const auto &c : cases) {
        // The ScopedEnv guards limit the three variables to one pass of the loop.
        ScopedEnv a("KV_FETCHLIBS_OFFLINE_PATH", c.offlinePath);
        ScopedEnv b("KV_FETCHLIBS_OFFLINE", c.offline);
        ScopedEnv d("KV_TEST_REMOVED_VARIABLE", c.removed);
        const QList<DeprecatedVariable> own{{"KV_TEST_REMOVED_VARIABLE", "KV_TEST_REMOVED_VARIABLE is gone", true}};
        QueryAPIErrorList errors;
        EXPECT_EQ(checkDeprecatedEnvironmentVariables(errors, own, true), c.found);
        // Reporting twice adds nothing new.
        checkDeprecatedEnvironmentVariables(errors, own, true);
        ASSERT_EQ(errors.size(), c.severities.size());
        for (int i = 0; i < errors.size(); ++i) {
            const QString severity = c.severities[i].left(2);
            EXPECT_EQ(QString::number(errors[i].severity()) + ":", severity);
            EXPECT_TRUE(errors[i].message().contains(c.severities[i].mid(2))) << errors[i].message().toStdString();
        }
    }
    // With no caller entries, the built-in check alone still reports a set KV_FETCHLIBS_OFFLINE,
    // with exactly this text.
    ScopedEnv a("KV_FETCHLIBS_OFFLINE", "1");
    QueryAPIErrorList errors;
    checkDeprecatedEnvironmentVariables(errors, {}, true);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].message(),
              QStringLiteral("The environment variable KV_FETCHLIBS_OFFLINE have been deprecated. The Orvane Offline "
                             "Content package has been replaced by a more flexible Local Content Storage feature. "
                             "For more details, refer to the user guide located in the stashel-cli/docs directory."));
}
