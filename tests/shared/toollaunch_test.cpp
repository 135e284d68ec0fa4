/*
 * Tests starting a tool's program through a tool database, passing arguments to a child process,
 * reporting exceptions from BSP instance creation, and loading proxy settings without the proxy
 * tool. The fixture writes a shell script into a folder whose name is full of shell-special
 * characters and registers the script as a tool program. waitForArgv then reads the argv.out file
 * the script writes, to see exactly what the child received.
 */
#include "shared/toollaunch.h"

#include "query/api/bspinstancefactory.h"
#include "query/api/itooldb.h"
#include "query/api/program.h"
#include "query/api/programrunner.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/tool.h"
#include "query/core/tooldb.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace tessaly::zel::shared_toolkit;
using namespace tessaly::zel::zelqueryapi;

namespace {

// Writes its own path and every argument, one per line, to argv.out beside itself.
const char kArgvScript[] = "#!/bin/sh\n"
                           "out=\"$(dirname \"$0\")/argv.out\"\n"
                           "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
                           "mv \"$out.tmp\" \"$out\"\n";

class ToolLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // A folder name that a shell would split and unquote.
        m_toolDir = m_root.filePath("zel settings 'q\" $HOME;x");
        m_script = m_toolDir + "/zel settings.sh";
        kvtest::writeFile(m_script, kArgvScript);
        // Owner-only execute permission is enough for the script to run as a child process.
        QFile::setPermissions(m_script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The tool has id "settings-id" and name "zel-settings"; lookups below go by that name and
        // by the program's short name.
        m_tool = std::make_shared<Tool>("settings-id", "zel-settings", QDir(m_toolDir));
        Program program(m_tool, "zel-settings", "Settings", "zel settings.sh", "none");
        program.setShortName("zel-settings");
        m_tool->addProgram(program);
        m_db = std::make_shared<ToolDb>();
        m_db->addTool(m_tool);
    }

    QStringList waitForArgv() const
    {
        const QString out = m_toolDir + "/argv.out";
        // Starts are detached, so output is polled for up to 20 seconds; a timeout returns an
        // empty list, which fails the comparisons instead of hanging.
        if (!QTest::qWaitFor([&] { return QFile::exists(out); }, 20000))
            return {};
        QStringList lines = QString::fromUtf8(kvtest::readFile(out)).split('\n');
        // Only the empty piece after the final newline is dropped, so an empty argument in the
        // middle survives.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir m_root;
    QString m_toolDir;
    QString m_script;
    std::shared_ptr<Tool> m_tool;
    std::shared_ptr<ToolDb> m_db;
};

} // namespace

TEST_F(ToolLaunch, StartsTheToolProgramDetached)
{
    ASSERT_TRUE(launchToolProgram("zel-settings", "zel-settings", m_db));
    // With no arguments, the only line is the script's own path, passed unchanged despite the
    // special characters in its folder.
    EXPECT_EQ(waitForArgv(), QStringList{m_script});
}

TEST_F(ToolLaunch, PassesArgumentsToTheChildUnchanged)
{
    // Quotes, substitutions, separators, globs, an empty string and padded spaces must all arrive
    // verbatim, so neither the arguments nor the path pass through shell interpretation.
    const QStringList arguments{"plain",           "with space",   "double \"quoted\" text", "single 'quoted'",
                                "$HOME `id` $(id)", "a;b|c&d>e", "*",                      "",
                                "back\\slash",     " lead and trail "};
    const auto program = m_tool->findProgram("zel-settings");
    ASSERT_TRUE(program);
    const auto runner = program->createRunner(arguments);
    runner->run(false);
    EXPECT_EQ(runner->errorText(), QString());
    EXPECT_EQ(waitForArgv(), QStringList{m_script} + arguments);
}

TEST_F(ToolLaunch, RefusesUnknownToolsProgramsAndFailedStarts)
{
    struct Case
    {
        const char *tool;
        const char *program;
        bool withDb;
    };
    // A missing database, a tool name in a different case, a tool id in place of its name, and an
    // unknown program each refuse to launch.
    const Case cases[] = {
        {"zel-settings", "zel-settings", false},
        {"Zel-Settings", "zel-settings", true},
        {"settings-id", "zel-settings", true},
        {"zel-settings", "zel-settings-x", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tool) + "/" + c.program);
        EXPECT_FALSE(launchToolProgram(c.tool, c.program, c.withDb ? m_db : nullptr));
    }
    // Once the script is gone the start fails, and no output file appears.
    QFile::remove(m_script);
    EXPECT_FALSE(launchToolProgram("zel-settings", "zel-settings", m_db));
    EXPECT_FALSE(QFile::exists(m_toolDir + "/argv.out"));
}

TEST(BspInstanceCreation, TurnsExceptionsIntoErrorEntries)
{
    struct Case
    {
        std::function<void()> thrower;
        QString message;
    };
    // Only a runtime_error keeps its message, behind "Runtime error: "; any other exception,
    // including one that is not derived from std::exception, gives a generic message.
    const Case cases[] = {
        {[] { throw std::runtime_error("bad props.json"); }, "Runtime error: bad props.json"},
        {[] { throw std::logic_error("logic"); }, "An unknown exception occurred"},
        {[] { throw 42; }, "An unknown exception occurred"},
    };
    for (const auto &c : cases) {
        setBspInstanceFactory([&](QueryAPIErrorList &, const QDir &) -> std::shared_ptr<BspInstance> {
            c.thrower();
            return {};
        });
        QueryAPIErrorList errors;
        EXPECT_EQ(tryCreateBspInstance(errors, QDir("/nowhere")), nullptr);
        EXPECT_EQ(tryCreateBspInstance(errors, QDir("/nowhere")), nullptr);
        // Two failing calls on the same list still leave one severity-4 entry, so a repeated
        // identical error is not added again.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.first().severity(), 4);
        EXPECT_EQ(errors.first().message(), c.message);
    }

    QDir seen;
    // Errors the factory adds itself pass through as they are, no exception entry is added, and
    // the directory reaches the factory unchanged.
    setBspInstanceFactory([&](QueryAPIErrorList &errors, const QDir &dir) -> std::shared_ptr<BspInstance> {
        seen = dir;
        errors.add(QueryAPIError(3, "no bsp.mk"));
        return {};
    });
    QueryAPIErrorList errors;
    EXPECT_EQ(tryCreateBspInstance(errors, QDir("/boards/TARGET_X")), nullptr);
    EXPECT_EQ(seen.path(), QStringLiteral("/boards/TARGET_X"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().message(), QStringLiteral("no bsp.mk"));

    // With no factory set, the call reports a "Runtime error: " entry instead of crashing.
    setBspInstanceFactory({});
    errors.clear();
    EXPECT_EQ(tryCreateBspInstance(errors, QDir("/boards")), nullptr);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().message().startsWith("Runtime error: "));
}

TEST(ProxySettingsLoad, WarnsWithoutTheProxyTool)
{
    // Without the proxy tool, loading gives exactly one severity-3 warning.
    const QueryAPIErrorList errors = loadProxySettings(std::nullopt);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().severity(), 3);
    EXPECT_EQ(errors.first().message(), QStringLiteral("Failed to load proxy settings. Fernlink not found."));
}
