/*
 * Checks how a tool finds programs by short name and how a ProgramRunner shows and runs a
 * program's command. The fixture writes two shell scripts into a temporary tool folder whose name
 * contains a blank: one prints each argument on its own line, the other writes its first argument
 * to a file through a temporary name. An executable outside the tool folder, a released tool and a
 * missing executable are each refused with an error text. A waited run ends with finished carrying
 * the program and a success flag; a detached run relays none.
 */
#include "query/api/program.h"
#include "query/api/programrunner.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/runner.h"
#include "query/api/tool.h"
#include "query/core/macroevaluator.h"
#include "tests/common/testutils.h"
#include "tests/query/macrofakes.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tessaly::zel::zelqueryapi;

namespace {

std::shared_ptr<Tool> makeTool()
{
    // Short names that repeat or differ only in case let the lookup test show exact,
    // case-sensitive, first-match behaviour; ids count up from "p-0" as programs are added.
    auto tool = std::make_shared<Tool>("id", "tool", QDir("/opt/tools/tool"));
    for (const char *shortName : {"server", "Server", "server"}) {
        Program program(tool, QStringLiteral("p-%1").arg(tool->programs().size()), "Display", "bin/run", "none");
        program.setShortName(shortName);
        tool->addProgram(program);
    }
    return tool;
}

// A tool in a temporary folder whose program "echo" prints every argument on a line.
class ProgramRunnerRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString toolDir = m_dir.filePath("tool dir");
        const QString script = toolDir + "/bin/echo args";
        // printf puts each argument on its own line, so empty arguments and "$$" text show up
        // unchanged in the output.
        kvtest::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString mark = toolDir + "/bin/mark";
        // The script writes to a temporary name and then renames it, so the marker appears only
        // with its full content and the detached test can poll for it.
        kvtest::writeFile(mark, "#!/bin/sh\necho \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"\n");
        QFile::setPermissions(mark, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_tool = std::make_shared<Tool>("id", "tool", QDir(toolDir));
        // The last two executables, a ".." path and an absolute path, are used by the refusal
        // test.
        for (const char *exe : {"bin/echo args", "bin/mark", "../outside", "/bin/sh"}) {
            Program program(m_tool, exe, "Display", exe, "none");
            program.setShortName(exe);
            m_tool->addProgram(program);
        }
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Tool> m_tool;
};

} // namespace

TEST(Tool, FindsTheFirstProgramByExactShortName)
{
    const auto tool = makeTool();
    ASSERT_TRUE(tool->findProgram("server"));
    EXPECT_EQ(tool->findProgram("server")->id(), QStringLiteral("p-0"));
    EXPECT_EQ(tool->findProgram("Server")->id(), QStringLiteral("p-1"));
    EXPECT_FALSE(tool->findProgram("SERVER"));
    EXPECT_FALSE(tool->findProgram(QString()));
    EXPECT_EQ(tool->findProgram("server")->tool().lock(), tool);
}

TEST(ProgramRunner, ShowsTheCommandLineWithoutQuoting)
{
    const auto tool = makeTool();
    const auto runner = tool->findProgram("server")->createRunner({"a", "b c"});
    // The command line joins arguments with single spaces and no quotes, so "b c" looks like two
    // arguments there; arguments() keeps them apart.
    EXPECT_EQ(runner->commandLine(), QStringLiteral("bin/run a b c"));
    EXPECT_EQ(runner->arguments(), (QStringList{"a", "b c"}));
}

TEST(ProgramRunner, NeedsAProgramOwnedBySharedPointer)
{
    const auto tool = makeTool();
    const Program loose(*tool->findProgram("server"));
    EXPECT_THROW(loose.createRunner({}), std::bad_weak_ptr);
}

TEST_F(ProgramRunnerRun, RunsTheToolsExecutableWithWholeArguments)
{
    const auto program = m_tool->findProgram("bin/echo args");
    const auto runner = program->createRunner({"a b", "$$X$$", ""});
    // In this mode the output is gathered into standardOutputLines, which the checks below read
    // after the run.
    runner->runner()->setOutputMode(false, true);
    QSignalSpy finished(runner.get(), &ProgramRunner::finished);
    runner->run(true);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().at(0).value<std::shared_ptr<const Program>>(), program);
    EXPECT_TRUE(finished.first().at(1).toBool());
    // The script prints three lines, the third empty; the fourth empty entry comes after the final
    // newline.
    EXPECT_EQ(runner->runner()->standardOutputLines, (QStringList{"a b", "$$X$$", "", ""}));
    EXPECT_TRUE(runner->errorText().isEmpty());

    // Streamed output is relayed with the program.
    runner->runner()->setOutputMode(true, false);
    QSignalSpy out(runner.get(), &ProgramRunner::standardOutReady);
    // A start with RunAndWait also emits finished, which brings the count to two.
    runner->start(ProgramRunner::RunAndWait);
    ASSERT_GE(out.count(), 1);
    EXPECT_EQ(out.first().at(0).value<std::shared_ptr<const Program>>(), program);
    EXPECT_EQ(finished.count(), 2);
}

TEST_F(ProgramRunnerRun, RefusesExecutablesOutsideTheToolAndVanishedTools)
{
    // A path climbing out with ".." and an absolute path both count as outside the tool folder.
    // Creating the runner succeeds; the refusal comes when it runs.
    for (const char *exe : {"../outside", "/bin/sh"}) {
        SCOPED_TRACE(exe);
        const auto runner = m_tool->findProgram(exe)->createRunner({"x"});
        QSignalSpy finished(runner.get(), &ProgramRunner::finished);
        runner->run(false);
        EXPECT_TRUE(runner->errorText().contains("lies outside its tool's folder")) << runner->errorText().toStdString();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(finished.first().at(1).toBool());
    }

    const auto orphan = m_tool->findProgram("bin/echo args")->createRunner({});
    QSignalSpy finished(orphan.get(), &ProgramRunner::finished);
    // After the fixture's pointer to the tool is released, the runner finds no tool and reports it
    // instead of starting.
    m_tool.reset();
    orphan->run(true);
    EXPECT_TRUE(orphan->errorText().contains("the program's tool no longer exists"));
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(ProgramRunnerRun, ReportsFailedStartsThroughTheRunner)
{
    Program missing(m_tool, "missing", "Missing", "bin/missing", "none");
    missing.setShortName("missing");
    m_tool->addProgram(missing);
    const auto runner = m_tool->findProgram("missing")->createRunner({"x"});
    QSignalSpy finished(runner.get(), &ProgramRunner::finished);
    runner->start(ProgramRunner::RunAndWait);
    EXPECT_TRUE(runner->errorText().contains("child program failed to start"));
    // The error text gives the executable's absolute path followed by the arguments.
    EXPECT_TRUE(runner->errorText().contains(m_tool->directory().absoluteFilePath("bin/missing") + " x"));
    EXPECT_EQ(finished.count(), 1);

    // A second failed start, through run(false), reports the error but emits no further finished
    // signal.
    runner->run(false);
    EXPECT_TRUE(runner->errorText().contains("failed to start"));
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(ProgramRunnerRun, DetachedRunRelaysNoFinished)
{
    const QString marker = m_dir.filePath("marker");
    const auto runner = m_tool->findProgram("bin/mark")->createRunner({"a b", marker});
    QSignalSpy finished(runner.get(), &ProgramRunner::finished);
    runner->run(false);
    EXPECT_TRUE(runner->errorText().isEmpty());
    // The detached call returns before the script ends, so the test polls for the marker for up to
    // 20 seconds. Its content shows that "a b" arrived as one argument.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 20000));
    EXPECT_EQ(kvtest::readFile(marker), QByteArray("a b\n"));
    EXPECT_EQ(finished.count(), 0);
}
