/*
 * Tests for the per-platform value map and the tool object. PlatformDataMap holds common values
 * and per-platform values under the same key, and resolves a lookup for one named platform. Tool
 * owns its Program entries and finds them by short name or by id. makeVariables turns the tool's
 * and its programs' make variables into NAME=value strings after macro expansion, and adds
 * compatibility open templates only when a project is passed. The make-variable test runs in a
 * fixture that calls installMacroEvaluator in SetUp and resets the expanders in TearDown.
 */
#include "query/api/macroexpansion.h"
#include "query/api/platformdatamap.h"
#include "query/api/program.h"
#include "query/api/tool.h"
#include "query/core/macroevaluator.h"
#include "tests/query/macrofakes.h"

#include <QJsonValue>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;

TEST(PlatformDataMap, CommonValuesWinAndKeysListThePlatformFirst)
{
    PlatformDataMap<QString> map;
    map.setCommon("both", "common");
    map.setForPlatform("both", "linux value", "linux");
    map.setForPlatform("only", "linux only", "linux");
    map.setForPlatform("zeta", "z", "linux");
    map.setCommon("alpha", "a");
    map.setForPlatform("other", "o", "windows");

    struct Case { const char *key; const char *platform; bool contained; const char *value; };
    const Case cases[] = {
        {"both", "linux", true, "common"},     {"both", "windows", true, "common"},
        {"only", "linux", true, "linux only"}, {"only", "windows", false, ""},
        {"only", "macos", false, ""},          {"alpha", "macos", true, "a"},
        {"missing", "linux", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "/" + c.platform);
        EXPECT_EQ(map.contains(c.key, c.platform), c.contained);
        // value() gives an empty string wherever contains() is false, whether the key is missing
        // everywhere or is only set for another platform.
        EXPECT_EQ(map.value(c.key, c.platform), c.value);
    }
    // The linux keys come first as they were set (both, only, zeta), then the common keys sorted,
    // so alpha comes before both although both was set first; both appears in each part.
    EXPECT_EQ(map.keys("linux"), QStringList({"both", "only", "zeta", "alpha", "both"}));
    // A platform with no values of its own lists only the common keys.
    EXPECT_EQ(map.keys("macos"), QStringList({"alpha", "both"}));

    PlatformDataMap<QJsonValue> props;
    // A missing key in a QJsonValue map reads as a null value.
    EXPECT_TRUE(props.value("x", "linux").isNull());
    props.setForPlatform("x", QJsonValue(5), "linux");
    // Setting the same key for the same platform again replaces the value instead of adding a
    // second one.
    props.setForPlatform("x", QJsonValue(6), "linux");
    EXPECT_EQ(props.value("x", "linux"), QJsonValue(6));
}

TEST(Tool, FindsProgramsByExactShortNameAndId)
{
    const auto tool = std::make_shared<Tool>("t", "tool", QDir("/opt/tools/t"));
    Program first(tool, "first-id", "First", "a", "none");
    first.setShortName("server");
    Program second(tool, "second-id", "Second", "b", "none");
    second.setShortName("server");
    second.setIcon("icon.png");
    // Both programs share the short name "server"; a short-name lookup answers the one added
    // first.
    tool->addProgram(first);
    tool->addProgram(second);

    EXPECT_EQ(tool->findProgram("server")->id(), "first-id");
    // Short-name and id matching is exact and case-sensitive, so "Server" and "SERVER" miss, and a
    // prefix of an id does not match.
    EXPECT_EQ(tool->findProgram("Server"), nullptr);
    EXPECT_TRUE(tool->hasProgram("server"));
    EXPECT_FALSE(tool->hasProgram("SERVER"));
    EXPECT_TRUE(tool->hasProgramWithId("second-id"));
    EXPECT_FALSE(tool->hasProgramWithId("second"));
    // Only the program that was given an icon is listed.
    ASSERT_EQ(tool->programsWithIcon().size(), 1);
    EXPECT_EQ(tool->programsWithIcon().first()->id(), "second-id");
    // The stored program keeps a weak link back to its tool, and locking it gives the same shared
    // pointer.
    EXPECT_EQ(tool->programs().first()->tool().lock(), tool);
}

class ToolMakeVariables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The fake environment's tools folder is the temporary root, so tool folders made under it
        // resolve to real paths.
        env.toolsDir = root.path();
        installMacroEvaluator();
    }
    // Passes empty expander sets so that the evaluator installed in SetUp does not carry over into
    // other tests.
    void TearDown() override { setMacroExpanders({}, {}); }

    QTemporaryDir root;
    querytest::FakeEnv env;
};

TEST_F(ToolMakeVariables, ExpandsToolAndProgramVariablesAndCompatTemplatesWithAProject)
{
    const auto tool = std::make_shared<Tool>("t", "tool", QDir(root.filePath("mytool")));
    tool->setMakeVar("COMMON", "c");
    tool->setMakeVar("BOTH", "common wins");
    tool->setMakeVar("BOTH", "linux value", "linux");
    // $$TOOLDIR:absolute$$ expands to the tool's folder, which the expected list shows as
    // root/mytool.
    tool->setMakeVar("DIR", "$$TOOLDIR:absolute$$", "linux");
    tool->setMakeVar("WIN", "w", "windows");
    // A macro with no expander leaves its variable out: no KV_TOOL_BAD appears below, and PBAD and
    // the "bad" compat template drop out the same way.
    tool->setMakeVar("BAD", "$$NO_SUCH_NAME$$");

    Program withCompat(tool, "my-tool", "Mine", "mine", "project");
    withCompat.setMakeVar("P2", "two");
    // Program variables come out sorted, P1 before P2, whatever order they were set in.
    withCompat.setMakeVar("P1", "one");
    withCompat.setMakeVar("PBAD", "$$NO_SUCH_NAME$$");
    withCompat.setCompatOpen("ext", "open $$TOOLDIR:absolute$$");
    withCompat.setCompatOpen("bad", "$$NO_SUCH_NAME$$");
    // A program with an empty id adds no compatibility template.
    Program noId(tool, "", "No id", "x", "none");
    noId.setCompatOpen("ext", "never");
    tool->addProgram(withCompat);
    tool->addProgram(noId);

    const QString dir = root.filePath("mytool");
    // Platform keys first (BOTH listed twice, the common value winning), then the common ones.
    const QStringList common = {"KV_TOOL_BOTH=common wins", "KV_TOOL_DIR=" + dir, "KV_TOOL_BOTH=common wins",
                                "KV_TOOL_COMMON=c",
                                "KV_TOOL_P1=one", "KV_TOOL_P2=two"};
    // Without a project no KV_OPEN entry is produced; WIN is missing because the linux values are
    // the ones that apply here.
    EXPECT_EQ(tool->makeVariables(&env, nullptr), common);

    auto project = std::make_shared<querytest::FakeProject>();
    project->path = root.path();
    // With a project the compat template is added as KV_OPEN_<id>_<extension>, with the id's
    // hyphen turned into an underscore.
    EXPECT_EQ(tool->makeVariables(&env, project), common + QStringList{"KV_OPEN_my_tool_ext=open " + dir});
}
