// Help, version and a bad command line at start-up, each in a child process: the test program,
// installed in a fixture suite as `pinwright`, runs the same entry as the program.

#include "tests/app/kvpinwrightrun.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kvtest;

namespace {

class CommandLineAnswers : public PinwrightSuiteTest<CommandLineAnswers>
{
};

const char kHelpText[] = "Provides graphical configuration of hardware peripherals.";
const char kHelpAllText[] = "--platform <platformName[:options]>";
const char kVersionText[] = "5.50.0.1\n";
const char kUnknownOption[] = "Unknown option 'no-such-option'.";

// A shell without a display: no display variable and no platform forced.
const std::vector<std::pair<QString, QString>> kNoDisplay = {
    {QStringLiteral("DISPLAY"), QString()},
    {QStringLiteral("WAYLAND_DISPLAY"), QString()},
    {QStringLiteral("QT_QPA_PLATFORM"), QString()},
};

struct Spelling
{
    QStringList arguments;
    const char *text; // on standard output
};

// Every way of asking the parser for the help or the version; a group of short options
// answers with the version first, as the parser does.
const std::vector<Spelling> kSpellings = {
    {{"--help"}, kHelpText},     {{"-h"}, kHelpText},           {{"--h"}, kHelpText},
    {{"-?"}, kHelpText},         {{"--?"}, kHelpText},          {{"-h?"}, kHelpText},
    {{"--help-all"}, kHelpAllText},
    {{"--version"}, kVersionText}, {{"-v"}, kVersionText},      {{"--v"}, kVersionText},
    {{"-hv"}, kVersionText},     {{"-vh"}, kVersionText},
    {{"@absent.rsp", "--help"}, kHelpText},
};

// The threads that warm the libraries up at start-up must have ended before the parser ends
// the process: its exit handlers tear down what they fill. Many runs of each spelling, several
// at a time, make an unlucky timing show.
TEST_F(CommandLineAnswers, EveryHelpAndVersionSpellingEndsTheProcessWithItsText)
{
    const int runsEach = 32;
    for (const Spelling &spelling : kSpellings) {
        SCOPED_TRACE(spelling.arguments.join(QLatin1Char(' ')).toStdString());
        const std::vector<QStringList> runs(runsEach, spelling.arguments);
        int failed = 0;
        std::string firstFailure;
        for (const PinwrightRun &run : PinwrightSuite::runEach(*s_suite, runs, {}, 8)) {
            if (run.finished && run.exitCode == 0 && run.out.contains(QString::fromUtf8(spelling.text)))
                continue;
            if (failed++ == 0)
                firstFailure = "exit code " + std::to_string(run.exitCode) + " (-1: crashed)\n" + run.transcript();
        }
        EXPECT_EQ(failed, 0) << "of " << runsEach << " runs; the first:\n" << firstFailure;
    }
}

// Without a display the same texts come as with one: help and version on standard output
// with exit code 0; a bad option on standard error with exit code 1, as the parser ends a
// command line it cannot use. Nothing runs beside these either.
TEST_F(CommandLineAnswers, HelpVersionAndABadOptionAreAnsweredWithoutADisplay)
{
    for (const Spelling &spelling : kSpellings) {
        SCOPED_TRACE(spelling.arguments.join(QLatin1Char(' ')).toStdString());
        const PinwrightRun withDisplay = PinwrightSuite::run(*s_suite, spelling.arguments);
        const PinwrightRun without = PinwrightSuite::run(*s_suite, spelling.arguments, kNoDisplay);
        ASSERT_TRUE(without.finished) << without.transcript();
        EXPECT_EQ(without.exitCode, 0) << without.transcript();
        EXPECT_TRUE(without.out.contains(QString::fromUtf8(spelling.text))) << without.transcript();
        EXPECT_EQ(without.out, withDisplay.out);
    }

    // "-?" answers without being listed: the help is the parser's own.
    const PinwrightRun help = PinwrightSuite::run(*s_suite, {QStringLiteral("--help")}, kNoDisplay);
    EXPECT_TRUE(help.out.contains(QRegularExpression(QStringLiteral("\\n  -h, --help +Displays help"))))
        << help.transcript();

    const QStringList bad{QStringLiteral("--no-such-option"), QStringLiteral("--library"), s_suite->libraryFile()};
    // The parser's lines on standard error, without the log's.
    const auto errorLines = [](const PinwrightRun &run) {
        QStringList lines;
        for (const QString &line : run.err.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("no-such-option")) && !line.startsWith(QLatin1Char('[')))
                lines.append(line);
        }
        return lines;
    };
    const PinwrightRun shown = PinwrightSuite::run(*s_suite, bad);
    ASSERT_EQ(errorLines(shown), QStringList{QString::fromUtf8(kUnknownOption)}) << shown.transcript();
    const std::vector<QStringList> badRuns(16, bad);
    for (const PinwrightRun &run : PinwrightSuite::runEach(*s_suite, badRuns, kNoDisplay, 8)) {
        ASSERT_TRUE(run.finished) << run.transcript();
        EXPECT_EQ(run.exitCode, 1) << run.transcript();
        EXPECT_EQ(errorLines(run), errorLines(shown)) << run.transcript();
        EXPECT_FALSE(run.out.contains(QStringLiteral("SHOWN|"))) << run.transcript();
    }
}

} // namespace
