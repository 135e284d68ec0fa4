/*
 * Tests how the tarnhold-server executable is found: parsing the key=value lines the zelquery tool
 * prints, running that tool under a time limit and a folder-permission check, climbing parent
 * folders to a tarnhold-server folder, and resolving program names. Each test builds real shell
 * scripts and folders under a QTemporaryDir, so the tools run as real processes. When the given
 * folder holds zelquery/zelquery, locateServer takes its answer from that tool. Every failure
 * carries an error code, a detail text and a path. Most tests are case tables traced with
 * SCOPED_TRACE.
 */
#include "toolkit/design/kvserverlocator.h"

#include "tests/common/testutils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velden::config_hw::client;
namespace fs = std::filesystem;

namespace {

void writeScript(const QString &path, const QByteArray &body)
{
    // The shebang makes the file run under /bin/sh. Mode 0755 makes it executable. A failing
    // ASSERT_EQ in this void helper ends only the helper, not the calling test.
    kvtest::writeFile(path, "#!/bin/sh\n" + body);
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0755), 0);
}

// A tools folder with a query tool whose body is given.
QString toolsWithQueryTool(const QTemporaryDir &dir, const char *name, const QByteArray &body)
{
    // Naming the tools folder after the case gives each case its own zelquery inside one shared
    // temporary folder.
    const QString tools = dir.path() + "/" + name;
    writeScript(tools + "/zelquery/zelquery", body);
    return tools;
}

} // namespace

TEST(ServerLocator, ParseToolVariables)
{
    // Trace: the "\r" after "A=1" is stripped and the blank line is skipped. "B=/x=y" splits at
    // the first '=', so the value keeps its '='. The line without '=' is dropped. The duplicate
    // "A=2" loses to the first value. "=empty" gives an empty key. That leaves four entries.
    const ToolPathMap map = parseToolVariables("A=1\r\n\r\nB=/x=y\nno equals line\nA=2\nKV_TOOL_x_EXE_ABS=/t/x\n=empty\n");
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at("A"), fs::path("1"));
    EXPECT_EQ(map.at("B"), fs::path("/x=y"));
    EXPECT_EQ(map.at("KV_TOOL_x_EXE_ABS"), fs::path("/t/x"));
    EXPECT_EQ(map.at(""), fs::path("empty"));
    EXPECT_TRUE(parseToolVariables("").empty());
}

TEST(ServerLocator, QueryToolOutputs)
{
    QTemporaryDir dir;
    // An empty code means the case must succeed with found. The detail and path fields are checked
    // only on failure.
    struct Case {
        const char *name;
        QByteArray body;
        std::error_code code;
        std::string detail;
        std::string found;
    };
    const std::error_code zelqueryFailed = HardwareConfigClientErrc::ZelqueryFailed;
    const std::error_code notFound = HardwareConfigClientErrc::ServerNotFound;
    // "lf" exits 9 unless its first argument is --alltools, so its success shows locateServer
    // passes that argument. The other cases show that CRLF endings are stripped and that the first
    // of two duplicate lines wins. They also show the key match is case-sensitive, so "other case"
    // gives ServerNotFound. A nonzero exit fails even when the output is valid, with detail "code
    // 2".
    const Case cases[] = {
        {"lf", "[ \"$1\" = --alltools ] || exit 9\necho 'KV_TOOL_tarnhold-server_EXE_ABS=/opt/t/tarnhold-server'\n",
         {}, "", "/opt/t/tarnhold-server"},
        {"crlf", "printf 'OTHER=1\\r\\nKV_TOOL_tarnhold-server_EXE_ABS=/opt/c/srv\\r\\n'\n", {}, "", "/opt/c/srv"},
        {"duplicates", "echo KV_TOOL_tarnhold-server_EXE_ABS=/first\necho KV_TOOL_tarnhold-server_EXE_ABS=/second\n",
         {}, "", "/first"},
        {"other case", "echo KV_TOOL_TARNHOLD-SERVER_EXE_ABS=/x\n", notFound, "", ""},
        {"exit code", "echo KV_TOOL_tarnhold-server_EXE_ABS=/x\nexit 2\n", zelqueryFailed, "code 2", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString tools = toolsWithQueryTool(dir, c.name, c.body);
        const auto result = locateServer(tools.toStdString());
        if (!c.code) {
            ASSERT_TRUE(result) << errorText(result.error());
            EXPECT_EQ(result.value(), fs::path(c.found));
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code, c.code);
            EXPECT_EQ(result.error().detail, c.detail);
            // ServerNotFound carries an empty path here, while a failed run carries the path of
            // the tool that was run.
            if (c.code == notFound)
                EXPECT_TRUE(result.error().path.empty());
            else
                EXPECT_EQ(result.error().path, tools.toStdString() + "/zelquery/zelquery");
        }
    }
}

TEST(ServerLocator, QueryToolLimits)
{
    QTemporaryDir dir;
    // A hung query tool is stopped at the time limit, together with its children.
    const QString hung = toolsWithQueryTool(dir, "hung", "sleep 600 & sleep 600\n");
    const auto timedOut = queryToolExecutables(hung.toStdString() + "/zelquery/zelquery", 300);
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(timedOut.error().code, std::errc::timed_out);
    EXPECT_EQ(timedOut.error().detail, "failed to run zelquery");

    // Output that has ended but a process that lingers is stopped as well.
    const QString lingering = toolsWithQueryTool(dir, "lingering", "exec >/dev/null\nsleep 600\n");
    const auto lingered = runQueryTool(lingering.toStdString() + "/zelquery/zelquery", 300);
    ASSERT_FALSE(lingered);
    EXPECT_EQ(lingered.error().code, std::errc::timed_out);

    // A query tool in a folder other users can write to is never run.
    const QString open = toolsWithQueryTool(dir, "open", "touch \"$0.ran\"\necho KV_TOOL_tarnhold-server_EXE_ABS=/x\n");
    // Mode 0777 on the zelquery folder makes it writable by everyone. The script would create a
    // ".ran" file beside itself, so that file's absence shows the script never started.
    ASSERT_EQ(::chmod((open + "/zelquery").toLocal8Bit().constData(), 0777), 0);
    const auto refused = locateServer(open.toStdString());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().detail, "failed to run zelquery");
    EXPECT_FALSE(QFile::exists(open + "/zelquery/zelquery.ran"));

    // A query tool that is not executable cannot be started.
    const QString plain = dir.path() + "/plain";
    // Written without writeScript: the file has no shebang and no chmod to 0755.
    kvtest::writeFile(plain + "/zelquery/zelquery", "echo hi\n");
    const auto notRun = locateServer(plain.toStdString());
    ASSERT_FALSE(notRun);
    EXPECT_EQ(notRun.error().detail, "failed to run zelquery");
}

TEST(ServerLocator, ClimbsToServerFolder)
{
    // The suite folder holds the server and a nested tools/deeper/still. The props folder holds
    // tools/zelprops.json and a server beside tools.
    QTemporaryDir dir;
    const QString suite = dir.path() + "/suite";
    writeScript(suite + "/tarnhold-server/tarnhold-server", "exit 0\n");
    ASSERT_TRUE(QDir().mkpath(suite + "/tools/deeper/still"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/props/tools"));
    kvtest::writeFile(dir.path() + "/props/tools/zelprops.json", "{}");
    writeScript(dir.path() + "/props/tarnhold-server/tarnhold-server", "exit 0\n");

    const std::error_code notFound = HardwareConfigClientErrc::ServerNotFound;
    struct Case { QString start; std::error_code code; QString expected; };
    // Starting at suite, at a folder three levels down, or at the same folder with a trailing
    // slash all find suite/tarnhold-server. In the props case, the failure path is the candidate
    // in the folder where the climb stopped.
    const Case cases[] = {
        {suite, {}, suite + "/tarnhold-server/tarnhold-server"},
        {suite + "/tools/deeper/still", {}, suite + "/tarnhold-server/tarnhold-server"},
        {suite + "/tools/deeper/still/", {}, suite + "/tarnhold-server/tarnhold-server"},
        // The climb stops at a folder with zelprops.json, even with a server above it.
        {dir.path() + "/props/tools", notFound, dir.path() + "/props/tools/tarnhold-server/tarnhold-server"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start.toStdString());
        const auto result = locateServer(c.start.toStdString());
        if (!c.code) {
            ASSERT_TRUE(result) << errorText(result.error());
            EXPECT_EQ(result.value(), fs::path(c.expected.toStdString()));
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code, c.code);
            EXPECT_EQ(result.error().detail, "failed to locate server");
            EXPECT_EQ(result.error().path, c.expected.toStdString());
        }
    }
}

TEST(ServerLocator, ClimbEndsAtRoot)
{
    // The climb ends at "/", so a server or zelprops.json there would change the expected result.
    if (fs::exists("/tarnhold-server") || fs::exists("/zelprops.json"))
        GTEST_SKIP() << "the root folder holds a server";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/a/b"));
    // The expected failure path is the candidate checked in the root folder, the last folder the
    // climb reaches.
    const auto result = findToolInToolsDir((dir.path() + "/a/b").toStdString());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, HardwareConfigClientErrc::ServerNotFound);
    EXPECT_EQ(result.error().detail, "failed to locate server");
    EXPECT_EQ(result.error().path, "/tarnhold-server/tarnhold-server");
}

TEST(ServerLocator, FindExecutable)
{
    QTemporaryDir dir;
    const QString tool = dir.path() + "/bin/tool";
    writeScript(tool, "exit 0\n");
    // A path containing a slash comes back unchanged, even when nothing exists there. The bare
    // name "sh" resolves to an absolute path ending in sh. An unknown bare name comes back exactly
    // as given.
    EXPECT_EQ(findExecutable(tool.toStdString()), fs::path(tool.toStdString()));
    EXPECT_EQ(findExecutable((dir.path() + "/bin/absent").toStdString()),
              fs::path((dir.path() + "/bin/absent").toStdString()));
    EXPECT_EQ(findExecutable("sh").filename(), fs::path("sh"));
    EXPECT_TRUE(findExecutable("sh").is_absolute());
    EXPECT_EQ(findExecutable("no-such-program-here"), fs::path("no-such-program-here"));
}
