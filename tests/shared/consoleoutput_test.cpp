/*
 * Checks the console printing helpers against a recording console and the shared ZelEnv singleton,
 * which collects errors and holds the console options. Each test prints through a free function
 * and compares the recorded entries (text, console level, flag bits) with an expected list. ZelEnv
 * is process-wide, so the fixture resets its new-error store and its console options before and
 * after every test, and flags set in one case cannot leak into the next. The last test checks the
 * severity-to-level table that the printed levels follow.
 */
#include "shared/consoleoutput.h"

#include "query/api/queryapierrorlist.h"
#include "shared/statusconsolebase.h"
#include "shared/zelenv.h"
#include "tests/shared/recordingconsole.h"

#include <gtest/gtest.h>

#include <QList>
#include <QSignalSpy>

using namespace tessaly::zel::shared_toolkit;

namespace {

using Entry = kvtest::ConsoleEntry;
using kvtest::RecordingConsole;

class ConsoleOutput : public ::testing::Test
{
protected:
    void SetUp() override { resetEnv(); }
    void TearDown() override { resetEnv(); }
    // This runs in both SetUp and TearDown because every test in the process shares
    // ZelEnv::instance(). Clearing only at the start would leave options changed by the last test
    // here in force for other suites.
    static void resetEnv()
    {
        ZelEnv::instance()->clearNewErrors();
        ZelEnv::instance()->consoleOptions() = ZelEnv::defaultConsoleOptions();
    }
    RecordingConsole console;
};

} // namespace

TEST_F(ConsoleOutput, PrintsLinesWithJobSuffixesMoved)
{
    // A trailing "(Git#N)" job suffix becomes a "Git#N>" prefix, placed ahead of the Success:,
    // Failure: or Starting: word that the helper adds. Lines without a suffix, such as "push", get
    // only the added word.
    printToConsole(&console, "cloning (Git#4)");
    printResult(&console, "result", false);
    printSuccessOrFailure(&console, "fetched (Git#2)", true);
    printSuccessOrFailure(&console, "push", false);
    printStarting(&console, "clone (Git#9)");
    const QList<Entry> expected{
        {"Git#4>cloning", StatusConsoleBase::Auto, 0},
        {"result", StatusConsoleBase::Auto, 0},
        {"Git#2>Success: fetched", StatusConsoleBase::Auto, 0},
        {"Failure: push", StatusConsoleBase::Auto, 0},
        {"Git#9>Starting: clone", StatusConsoleBase::Auto, 0},
    };
    EXPECT_EQ(console.entries, expected);
}

TEST_F(ConsoleOutput, PrintsNothingWithoutConsoleOrText)
{
    // Each call lacks either a console or something to print, so none may record an entry,
    // including the summary given a null console.
    printToConsole(&console, QString());
    printToConsole(nullptr, "text");
    printStarting(nullptr, "text");
    printErrorList(&console, {});
    printErrorList(nullptr, {QueryAPIError(4, "e")});
    printErrorWarningSummary(nullptr, 0);
    EXPECT_TRUE(console.entries.isEmpty());
}

TEST_F(ConsoleOutput, PrintsErrorListAtTheConsoleLevelOfEachSeverity)
{
    const QueryAPIErrorList errors{QueryAPIError(2, "info"), QueryAPIError(3, "warn"), QueryAPIError(4, "err"),
                                   QueryAPIError(5, "fatal"), QueryAPIError(1, "debug")};
    struct Case
    {
        unsigned addFlags;
        unsigned removeFlags;
        QList<Entry> expected;
    };
    // Levels follow the table tested at the bottom: info 2→0, warn 3→1, err 4→3, fatal 5→3, debug
    // 1→5. In the second case 1|2|4|8 = 15 gives 11 (15 without 4) on the first entry and 8 on the
    // rest. In the third case removeFlags wins over addFlags for 8, and removing 4 drops the
    // trailing empty line, so only 2 remains, on the first entry.
    const Case cases[] = {
        {0, 0, {{"info", 0, 0}, {"warn", 1, 0}, {"err", 3, 0}, {"fatal", 3, 0}, {"debug", 5, 0}, {"", 5, 0}}},
        // Clear-first and blank-before only on the first entry; blank-after becomes the final empty line.
        {1 | 2 | 4 | 8,
         0,
         {{"info", 0, 11}, {"warn", 1, 8}, {"err", 3, 8}, {"fatal", 3, 8}, {"debug", 5, 8}, {"", 5, 8}}},
        {2 | 8, 8 | 4, {{"info", 0, 2}, {"warn", 1, 0}, {"err", 3, 0}, {"fatal", 3, 0}, {"debug", 5, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.addFlags);
        console.entries.clear();
        ZelEnv::instance()->consoleOptions().addFlags = c.addFlags;
        ZelEnv::instance()->consoleOptions().removeFlags = c.removeFlags;
        printErrorList(&console, errors);
        EXPECT_EQ(console.entries, c.expected);
    }
}

TEST_F(ConsoleOutput, SummarisesNewErrorsAndWarningsOfTheSharedEnvironment)
{
    ZelEnv *env = ZelEnv::instance();
    // The summary counts e1 (4) and f1 (5) as errors and w1 and w2 as warnings. The debug and info
    // entries are not counted, and the repeated e1 is not counted twice.
    env->addErrors({QueryAPIError(4, "e1"), QueryAPIError(3, "w1"), QueryAPIError(1, "debug dropped")});
    env->addErrors({QueryAPIError(5, "f1"), QueryAPIError(3, "w2"), QueryAPIError(2, "i")}, QString("project"));
    env->addError(QueryAPIError(4, "e1")); // already filed
    // The argument 4 comes back as the entry's flag field, at Normal level.
    printErrorWarningSummary(&console, 4);
    ASSERT_EQ(console.entries.size(), 1);
    EXPECT_EQ(console.entries.first(), (Entry{"2 error(s), 2 warning(s)", StatusConsoleBase::Normal, 4}));
    // Only entries filed without a project name land in general, here e1 and w1; the debug entry
    // and the repeat are not stored.
    EXPECT_EQ(env->newErrors().general.size(), 2);
}

TEST_F(ConsoleOutput, SharedEnvironmentSignalsErrorsOnlyWithActiveConsoleOptions)
{
    ZelEnv *env = ZelEnv::instance();
    QSignalSpy spy(env, &ZelEnv::errorsOccurred);
    // The default console options are inactive, so adding an error emits no errorsOccurred.
    env->addError(QueryAPIError(4, "quiet"));
    EXPECT_EQ(spy.count(), 0);

    ConsoleOptions seen;
    // The slot reads the environment's options while the signal runs. This shows that the options
    // passed to addError apply only during emission, because active is false again afterwards.
    const auto connection = QObject::connect(env, &ZelEnv::errorsOccurred, env,
                                             [&](QueryAPIErrorList, std::optional<QString>) {
                                                 seen = env->consoleOptions();
                                             });
    ConsoleOptions own;
    own.addFlags = 8;
    own.active = true;
    env->addError(QueryAPIError(4, "loud"), QString("app"), own);
    QObject::disconnect(connection);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(seen.addFlags, 8u);
    EXPECT_FALSE(env->consoleOptions().active);

    // Activating the stored options makes a plain addError emit as well.
    env->setConsoleOptionsActive(true);
    env->addError(QueryAPIError(3, "active"));
    EXPECT_EQ(spy.count(), 2);
}

TEST(StatusConsoleBase, MapsSeveritiesToConsoleLevels)
{
    // The index is the severity: 2→0, 3→1, 4 and 5→3, and 0, 1, 6 and 7→5. Both lookup functions
    // must agree, and a negative severity maps to Auto.
    const int expected[] = {5, 5, 0, 1, 3, 3, 5, 5};
    for (int severity = 0; severity < 8; ++severity) {
        EXPECT_EQ(consoleSeverity(severity), expected[severity]) << severity;
        EXPECT_EQ(consoleLevelForSeverity(severity), expected[severity]) << severity;
    }
    EXPECT_EQ(consoleSeverity(-1), StatusConsoleBase::Auto);
}
