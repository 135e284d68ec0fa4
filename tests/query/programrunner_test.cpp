#include "query/api/program.h"
#include "query/api/programrunner.h"
#include "query/api/tool.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

using namespace tessaly::zel::zelqueryapi;

namespace {

std::shared_ptr<Tool> makeTool()
{
    auto tool = std::make_shared<Tool>("id", "tool", QDir("/opt/tools/tool"));
    for (const char *shortName : {"server", "Server", "server"}) {
        Program program(tool, QStringLiteral("p-%1").arg(tool->programs().size()), "Display", "bin/run", "none");
        program.setShortName(shortName);
        tool->addProgram(program);
    }
    return tool;
}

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
    EXPECT_EQ(runner->commandLine(), QStringLiteral("bin/run a b c"));
    EXPECT_EQ(runner->arguments(), (QStringList{"a", "b c"}));
}

TEST(ProgramRunner, NeedsAProgramOwnedBySharedPointer)
{
    const auto tool = makeTool();
    const Program loose(*tool->findProgram("server"));
    EXPECT_THROW(loose.createRunner({}), std::bad_weak_ptr);
}

TEST(ProgramRunner, ReportsStartsItCannotMake)
{
    auto tool = makeTool();
    const auto program = tool->findProgram("server");

    struct Case
    {
        int mode;
        const char *error;
    };
    const Case cases[] = {
        {ProgramRunner::RunAndWait, "only detached starts are supported"},
        {0, "only detached starts are supported"},
        {ProgramRunner::Detached, "failed to start"},
    };
    for (const auto &c : cases) {
        const auto runner = program->createRunner({"x"});
        QSignalSpy finished(runner.get(), &ProgramRunner::finished);
        runner->start(c.mode);
        EXPECT_TRUE(runner->errorText().contains(c.error)) << runner->errorText().toStdString();
        EXPECT_TRUE(runner->errorText().contains("/opt/tools/tool/bin/run x"));
        EXPECT_EQ(finished.count(), c.mode == ProgramRunner::Detached ? 0 : 1);
    }

    const auto orphan = program->createRunner({});
    tool.reset();
    orphan->run(false);
    EXPECT_TRUE(orphan->errorText().contains("no longer exists"));
}
