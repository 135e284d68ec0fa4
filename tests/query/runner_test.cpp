/*
 * Tests Runner, which starts a program with arguments and either waits for it or reports its end
 * through the finished signal. The fixture writes small /bin/sh scripts into a temporary folder;
 * scripts that report process ids write them to a .tmp file and rename it, so pidIn sees either
 * nothing or a whole number. The tests cover start failures and exit codes, how output is
 * collected, merged, streamed, decoded and capped, how a quit signal, a cancel token or the
 * Runner's destruction ends a child together with the process it started, detached starts, and
 * runs started one after another or from inside finished.
 */
#include "platform/kvprocess.h"
#include "query/api/runner.h"
#include "query/api/zelcanceltoken.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tessaly::zel::zelqueryapi;

namespace {

class RunnerTest : public ::testing::Test
{
protected:
    // Every test writes into the folder, so an invalid one stops the test before it starts.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // An executable /bin/sh script in the temporary folder.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = m_dir.filePath(name);
        kvtest::writeFile(path, "#!/bin/sh\n" + body);
        // Only the owner may read, write and run the script; the execute bit lets it be started by
        // path.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The process id a script wrote into the file; 0 until it is there.
    static long long pidIn(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        // trimmed drops the newline echo writes; a file whose text is no number also gives 0.
        return f.readAll().trimmed().toLongLong();
    }

    // A script that writes its own and its child's process ids and then hangs in the child.
    QString hangingScript()
    {
        // $1 is the file for the script's own id and $2 for its child's; the child execs sleep, so
        // the id it wrote is that of the sleeping process, which runs for 300 seconds unless
        // stopped.
        return script("hang.sh", "echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n"
                                 "sh -c 'echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"; exec sleep 300' child \"$2\"\n");
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(RunnerTest, MissingProgramFinishesOnceWithTheFailedToStartText)
{
    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    // The third argument waits for the end, so finished has fired by the time run returns; no
    // working directory is set, hence directory ''. The arguments are joined with spaces, so "b c"
    // reads as two words in the text.
    runner.run(path("missing"), {"a", "b c"}, true);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_FALSE(runner.success);
    EXPECT_FALSE(runner.running);
    EXPECT_EQ(runner.errorText,
              QStringLiteral("the command '%1 a b c', directory '' - child program failed to start").arg(path("missing")));
    // Lets queued events run, to show that no second finished comes later.
    QTest::qWait(0);
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(RunnerTest, ReportsExitCodesAndCrashes)
{
    const QString cwd = QDir::currentPath();
    const QString exit3 = script("exit3.sh", "exit 3\n");
    // The script kills itself with SIGSEGV, which Runner reports as a crash; its exit code is then
    // not checked, marked by -1 in the table.
    const QString crash = script("crash.sh", "kill -SEGV $$\n");
    const QString quiet = script("quiet.sh", "exit 0\n");
    struct Case
    {
        QString program;
        bool success;
        int exitCode;
        QString errorText;
    };
    const Case cases[] = {
        {exit3, false, 3,
         QStringLiteral("command '%1 x'\n  directory '%2'\n  child process exited with error code 3").arg(exit3, cwd)},
        {crash, false, -1, QStringLiteral("command '%1 x', directory '%2' - process crashed").arg(crash, cwd)},
        {quiet, true, 0, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        Runner runner;
        QSignalSpy finished(&runner, &Runner::finished);
        runner.run(c.program, {"x"}, true);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(runner.success, c.success);
        if (c.exitCode >= 0)
            EXPECT_EQ(runner.exitCode, c.exitCode);
        EXPECT_EQ(runner.errorText, c.errorText);
        EXPECT_TRUE(runner.standardOutputLines.isEmpty());
        EXPECT_FALSE(runner.running);
        EXPECT_EQ(runner.currentProcess(), nullptr);
    }
}

TEST_F(RunnerTest, SplitsCollectedOutputIntoLinesKeepingEmptyOnes)
{
    Runner runner;
    runner.run(script("lines.sh", "printf 'a\\n\\nb\\n'\n"), {}, true);
    EXPECT_TRUE(runner.success);
    EXPECT_EQ(runner.standardOutput, QStringLiteral("a\n\nb\n"));
    // Splitting keeps the empty line between a and b and adds an empty last element after the
    // final newline, giving four entries for three newlines.
    EXPECT_EQ(runner.standardOutputLines, (QStringList{"a", "", "b", ""}));
    EXPECT_TRUE(runner.standardErrorLines.isEmpty());
}

TEST_F(RunnerTest, KeepsOrMergesTheChannels)
{
    const QString both = script("both.sh", "echo out\necho err >&2\n");
    struct Case
    {
        bool merged;
        QStringList outLines;
        QString error;
    };
    // Unmerged, standard error is kept as text of its own; merged, its line joins the output lines
    // and standardError stays empty.
    const Case cases[] = {
        {false, {"out", ""}, "err\n"},
        {true, {"out", "err", ""}, ""},
    };
    for (const auto &c : cases) {
        Runner runner;
        runner.setOutputMode(false, c.merged);
        runner.run(both, {}, true);
        EXPECT_EQ(runner.standardOutputLines, c.outLines) << c.merged;
        EXPECT_EQ(runner.standardError, c.error) << c.merged;
    }
}

TEST_F(RunnerTest, StreamsNonEmptyChunksWithoutCollecting)
{
    Runner runner;
    runner.setOutputMode(true, false);
    QStringList out;
    QStringList err;
    QObject::connect(&runner, &Runner::standardOutReady, [&](const QString &text) { out.append(text); });
    QObject::connect(&runner, &Runner::standardErrorReady, [&](const QString &text) { err.append(text); });
    // printf 'two' ends without a newline, yet streaming still delivers it, and the chunks joined
    // give the exact output.
    runner.run(script("stream.sh", "printf 'one\\n'\nprintf 'two'\nprintf 'bad\\n' >&2\n"), {}, true);
    EXPECT_TRUE(runner.success);
    EXPECT_EQ(out.join(QString()), QStringLiteral("one\ntwo"));
    EXPECT_EQ(err.join(QString()), QStringLiteral("bad\n"));
    // No empty chunk is emitted, and in streaming mode nothing is collected into the fields.
    EXPECT_FALSE(out.contains(QString()));
    EXPECT_TRUE(runner.standardOutput.isEmpty());
    EXPECT_TRUE(runner.standardError.isEmpty());
    EXPECT_TRUE(runner.standardOutputLines.isEmpty());
}

TEST_F(RunnerTest, JoinsACharacterWrittenInTwoHalves)
{
    // The second half comes only after the first read arrived, so the halves are two reads.
    const QString halves = script("halves.sh", "printf 'A\\303'\n"
                                               "while [ ! -e \"$1\" ]; do sleep 0.01; done\n"
                                               "printf '\\251\\n'\n");
    // The bytes \303 and \251 are the two halves of é in UTF-8; each pass checks that the first
    // read shows only A, with the lone first byte held back, and that it later joins the second
    // half into one character.
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream);
        // Each pass uses its own go file, so the file written in the first pass cannot release the
        // second script early.
        const QString go = path(stream ? "go-stream" : "go-collect");
        Runner runner;
        runner.setOutputMode(stream, false);
        QString streamed;
        QObject::connect(&runner, &Runner::standardOutReady, [&](const QString &text) { streamed += text; });
        QSignalSpy finished(&runner, &Runner::finished);
        // Not waited, so the test can watch the first half arrive and then write the go file the
        // script polls for.
        runner.run(halves, {go}, false);
        const QString &seen = stream ? streamed : runner.standardOutput;
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen == QStringLiteral("A"); }, 20000));
        kvtest::writeFile(go, "");
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(seen, QStringLiteral("A\u00e9\n"));
    }
}

TEST_F(RunnerTest, CapsCollectedOutputPerChannelButNotStreamedOutput)
{
    const QString noisy = script("noisy.sh", "printf 'abcdefghijklmnopqrstuvwxyz'\nprintf 'ERR\\n' >&2\n");
    Runner runner;
    // With a 10-byte cap the 26 letters keep abcdefghij and the note counts 26 - 10 = 16 dropped
    // bytes; the 4 bytes of ERR\n stay under the cap, which standard error has separately.
    runner.setOutputLimit(10);
    runner.run(noisy, {}, true);
    EXPECT_TRUE(runner.success);
    EXPECT_EQ(runner.standardOutput, QStringLiteral("abcdefghij\n[output truncated: 16 further bytes were dropped]\n"));
    EXPECT_EQ(runner.standardError, QStringLiteral("ERR\n"));

    Runner streaming;
    streaming.setOutputLimit(10);
    streaming.setOutputMode(true, false);
    QString out;
    QObject::connect(&streaming, &Runner::standardOutReady, [&](const QString &text) { out += text; });
    // Streamed output passes through in full despite the same cap.
    streaming.run(noisy, {}, true);
    EXPECT_EQ(out, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
}

TEST_F(RunnerTest, QuitSignalStopsTheChildAndWhatItStarted)
{
    const QString hang = hangingScript();
    for (const bool throughToken : {false, true}) {
        SCOPED_TRACE(throughToken);
        const QString own = path(throughToken ? "own-t" : "own-d");
        const QString child = path(throughToken ? "child-t" : "child-d");
        Runner runner;
        runner.quitSignalEnabled = true;
        const auto token = std::make_shared<ZelCancelToken>();
        // The token reaches the runner only through this connection, so both passes end the child
        // by sendQuitSignal.
        QObject::connect(token.get(), &ZelCancelToken::canceled, &runner, &Runner::sendQuitSignal);
        QSignalSpy finished(&runner, &Runner::finished);
        runner.run(hang, {own, child}, false);
        EXPECT_TRUE(runner.errorText.isEmpty());
        // Both ids must be written before the quit signal, or the processes could not be checked
        // afterwards.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pidIn(own) > 0 && pidIn(child) > 0; }, 20000));

        if (throughToken) {
            token->cancel();
            EXPECT_TRUE(token->isCanceled());
        } else {
            runner.sendQuitSignal();
        }
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_FALSE(runner.success);
        // The sleeping child may end a little after the script, hence the wait, while the script
        // itself is already gone once finished has fired.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !velden::platform::isProcessRunning(pidIn(child)); }, 20000));
        EXPECT_FALSE(velden::platform::isProcessRunning(pidIn(own)));
    }
}

TEST_F(RunnerTest, QuitSignalIsIgnoredWithoutQuitSignalEnabledOrDetached)
{
    Runner idle;
    // A Runner that never ran ignores the call and stays not running.
    idle.sendQuitSignal();
    EXPECT_FALSE(idle.running);

    // Without quitSignalEnabled the child keeps running until the Runner goes.
    const QString own = path("own");
    const QString child = path("child");
    {
        Runner runner;
        QSignalSpy finished(&runner, &Runner::finished);
        runner.run(hangingScript(), {own, child}, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pidIn(own) > 0 && pidIn(child) > 0; }, 20000));
        runner.sendQuitSignal();
        // Gives any queued reaction a chance to run before checking that the child is untouched.
        QTest::qWait(0);
        EXPECT_TRUE(runner.running);
        EXPECT_TRUE(velden::platform::isProcessRunning(pidIn(own)));
        EXPECT_EQ(finished.count(), 0);
    }
    // Destroying it killed the group.
    EXPECT_FALSE(velden::platform::isProcessRunning(pidIn(own)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !velden::platform::isProcessRunning(pidIn(child)); }, 20000));
}

TEST_F(RunnerTest, DestroyedRunnerLeavesNoProcessBehind)
{
    const QString own = path("own");
    const QString child = path("child");
    auto runner = std::make_unique<Runner>();
    runner->run(hangingScript(), {own, child}, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pidIn(own) > 0 && pidIn(child) > 0; }, 20000));
    // Destroying the Runner ends the script at once and the sleeping child shortly after.
    runner.reset();
    EXPECT_FALSE(velden::platform::isProcessRunning(pidIn(own)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !velden::platform::isProcessRunning(pidIn(child)); }, 20000));
}

TEST_F(RunnerTest, DetachedStartIsNeverWatchedAndTheNextRunFinishesOnce)
{
    const QString marker = path("detached.out");
    const QString writer = script("writer.sh", "echo \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"\n");
    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    // finished has not been emitted for this run and running is still true even after the writer
    // has ended.
    runner.detached = true;
    runner.quitSignalEnabled = true;
    runner.run(writer, {"hello world", marker}, false);
    EXPECT_TRUE(runner.errorText.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 20000));
    EXPECT_EQ(kvtest::readFile(marker), QByteArray("hello world\n"));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(runner.running);
    runner.sendQuitSignal();

    runner.detached = false;
    // The following waited run emits finished exactly once, as the first finished this Runner
    // reports.
    runner.run(script("line.sh", "echo again\n"), {}, true);
    QTest::qWait(0);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(runner.success);
    EXPECT_EQ(runner.standardOutputLines, (QStringList{"again", ""}));

    runner.detached = true;
    // A failed detached start uses the plain "failed to start" text with the current folder,
    // unlike the waited failure of the first test.
    runner.run(path("missing"), {}, false);
    EXPECT_EQ(runner.errorText,
              QStringLiteral("command '%1', directory '%2' - failed to start").arg(path("missing"), QDir::currentPath()));
}

TEST_F(RunnerTest, TwoWaitedRunsCollectBothOutputs)
{
    Runner runner;
    QSignalSpy finished(&runner, &Runner::finished);
    runner.run(script("first.sh", "echo first\n"), {}, true);
    // The second run's output is added to the first's and the lines are split from the whole text,
    // so only one empty element ends the list.
    runner.run(script("second.sh", "echo second\n"), {}, true);
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(runner.standardOutputLines, (QStringList{"first", "second", ""}));
}

TEST_F(RunnerTest, WaitingRunStartedFromFinishedWaitsToo)
{
    Runner runner;
    const QString second = script("second.sh", "echo second\n");
    bool nestedDone = false;
    int finishedCount = 0;
    QObject::connect(&runner, &Runner::finished, [&] {
        if (++finishedCount == 1) {
            // Run from inside the first finished handler, the nested waited run still completes
            // before run returns, so running is false and success true on the next line.
            runner.run(second, {}, true);
            nestedDone = !runner.running && runner.success;
        }
    });
    runner.run(script("first.sh", "echo first\n"), {}, true);
    EXPECT_TRUE(nestedDone);
    EXPECT_EQ(finishedCount, 2);
    EXPECT_EQ(runner.standardOutputLines, (QStringList{"first", "second", ""}));
}

TEST_F(RunnerTest, NonWaitingRunReportsTheEndThroughTheSignal)
{
    Runner runner;
    // The script prints its folder; the expectation uses the canonical path because pwd may give
    // the folder with symbolic links resolved.
    runner.setWorkingDirectory(m_dir.path());
    QSignalSpy finished(&runner, &Runner::finished);
    runner.run(script("pwd.sh", "pwd\n"), {}, false);
    EXPECT_TRUE(runner.errorText.isEmpty());
    EXPECT_TRUE(runner.running);
    // The non-waited run is running when run returns, and its end comes only through finished.
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(runner.started);
    EXPECT_EQ(runner.standardOutputLines.value(0), QDir(m_dir.path()).canonicalPath());
    EXPECT_GE(runner.elapsedMs, 0);

    // A run while the child still runs is refused and leaves the first run alone.
    Runner busy;
    busy.run(hangingScript(), {path("o"), path("c")}, false);
    // The refusal is stated in errorText, while running still refers to the hanging first run.
    busy.run(path("missing"), {}, true);
    EXPECT_TRUE(busy.errorText.contains("the previous command is still running"));
    EXPECT_TRUE(busy.running);
}
