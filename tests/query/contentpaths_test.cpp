/*
 * Checks the content path helpers. Defaults lie under the user suite folder and settings override
 * them. Environment variables pick the offline and tools paths. The newest tools installation is
 * chosen by numeric version. The makefile and a tool's help page are each located by rule.
 * TextSettings answers path settings from a plain map, so each test sets exactly the ids it needs.
 */
#include "query/core/contentpaths.h"
#include "query/core/tooldb.h"

#include "query/api/isettings.h"
#include "query/api/itooldb.h"
#include "query/api/tool.h"
#include "query/core/platformpaths.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

using namespace tessaly::zel::zelqueryapi;
using kvtest::ScopedEnv;

namespace {

// Only value and contains read the map. Every other member answers empty, and setValue always
// fails, so the code under test can only read.
class TextSettings : public ISettings
{
public:
    // QMap::value gives an invalid QVariant for an id that is not present.
    QVariant value(int id) override { return values.value(id); }
    SettingEntry entry(int) override { return {}; }
    bool contains(int id) const override { return values.contains(id); }
    bool setValue(int, const QVariant &) override { return false; }
    void setChoices(int, const QStringList &) override {}
    QStringList choices(int) override { return {}; }
    SettingValueSource valueSource(int) override { return {}; }
    QList<SettingEntry> entries() const override { return {}; }
    QMap<int, QVariant> values;
};


} // namespace

TEST(ContentPaths, DefaultsLieInTheUserSuiteFolder)
{
    const QString suite = userSuiteDirectory().absolutePath();
    EXPECT_EQ(defaultGlobalContentPath(), suite + "/global");
    EXPECT_EQ(defaultLocalContentPath(), suite + "/lcs");
    EXPECT_EQ(defaultManifestLocPath(), suite + "/manifest.loc");

    const std::shared_ptr<TextSettings> settings = std::make_shared<TextSettings>();
    // A null settings object falls back to the default, and so does one with no entries.
    EXPECT_EQ(globalContentPath(nullptr), defaultGlobalContentPath());
    EXPECT_EQ(localContentPath(settings), defaultLocalContentPath());
    settings->values = {{SettingGlobalPath, "/g"}, {SettingLcsPath, "/l"}, {SettingManifestLocPath, "/m.loc"}};
    EXPECT_EQ(globalContentPath(settings), "/g");
    EXPECT_EQ(localContentPath(settings), "/l");
    EXPECT_EQ(manifestLocPath(settings), "/m.loc");
    // An empty string counts as unset, so the default comes back.
    settings->values[SettingManifestLocPath] = QString();
    EXPECT_EQ(manifestLocPath(settings), defaultManifestLocPath());

    // Only 0, 1 and 2 have names; every other value, including negatives, is Unknown.
    EXPECT_EQ(contentKindName(0), "System");
    EXPECT_EQ(contentKindName(1), "Pack");
    EXPECT_EQ(contentKindName(2), "Local");
    EXPECT_EQ(contentKindName(3), "Unknown");
    EXPECT_EQ(contentKindName(-1), "Unknown");
}

TEST(ContentPaths, OfflinePathFromTheVariableElseTheSuiteFolder)
{
    {
        ScopedEnv offline("KV_FETCHLIBS_OFFLINE_PATH", "relative/offline");
        // A relative value is returned as given, not made absolute.
        EXPECT_EQ(lcsOfflinePath(), "relative/offline");
    }
    // An empty variable behaves like an unset one and falls back to the offline folder under the
    // suite folder.
    ScopedEnv offline("KV_FETCHLIBS_OFFLINE_PATH", "");
    EXPECT_EQ(lcsOfflinePath(), userSuiteDirectory().absolutePath() + "/offline");
}

TEST(ContentPaths, ToolsDirectoryFromTheEnvironment)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("tools")));
    kvtest::writeFile(dir.filePath("file"), "x");
    struct Case
    {
        QString value;
        QString expected;
    };
    // Candidates are separated by whitespace. A path that does not exist and a plain file both
    // give an empty result. In the third case the surrounding spaces are ignored and the one
    // existing directory is returned in clean form, without the "./" and the trailing slash.
    const Case cases[] = {
        {"", ""},
        {dir.filePath("missing") + "  " + dir.filePath("file"), ""},
        {"  " + dir.filePath("missing") + " " + dir.path() + "/./tools/ ", dir.filePath("tools")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        ScopedEnv tools("KV_TOOLS_PATHS", c.value.toLocal8Bit());
        EXPECT_EQ(toolsDirFromEnvironment(), c.expected);
    }
}

TEST(ContentPaths, LatestToolsDirectoryComparesNumbers)
{
    QTemporaryDir home;
    // HOME points at an empty temporary folder, so the search starts with no Orvane folder at all
    // and then with an empty one.
    ScopedEnv homeVariable("HOME", home.path().toLocal8Bit());
    EXPECT_EQ(latestToolsDirectory(), QString()); // no installation folder
    const QDir install(home.filePath("Orvane"));
    ASSERT_TRUE(install.mkpath("."));
    EXPECT_EQ(latestToolsDirectory(), QString());
    // tools_3.10 beats tools_3.2 because the parts compare as numbers, 10 against 2; as text,
    // "3.2" would sort after "3.10". The other two names never win.
    for (const char *name : {"tools_3.2", "tools_3.10", "old-tools_2.99", "tools_x.1"})
        ASSERT_TRUE(install.mkpath(name));
    kvtest::writeFile(install.filePath("notes"), "not a candidate");
    EXPECT_EQ(latestToolsDirectory(), install.filePath("tools_3.10"));
    // A plain file with the tools_ prefix is a candidate too, and 4.0 beats 3.10.
    kvtest::writeFile(install.filePath("tools_4.0.zip"), "files count too");
    EXPECT_EQ(latestToolsDirectory(), install.filePath("tools_4.0.zip"));
}

TEST(ContentPaths, FindsTheMakefile)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    EXPECT_FALSE(findMakefile(dir.path()).exists());
    // Only a file counts, so the folder named makefile is passed over.
    ASSERT_TRUE(root.mkpath("makefile/inner")); // a folder of that name does not count
    EXPECT_FALSE(findMakefile(dir.path()).exists());
    kvtest::writeFile(root.filePath("Makefile"), "all:\n");
    EXPECT_EQ(findMakefile(dir.path()).fileName(), "Makefile");
}

TEST(ContentPaths, ToolHelpLocationTakesTheFirstMatchingHelpLink)
{
    // A null database, an empty one and a tool without documentation all give an empty string.
    ToolDb db;
    EXPECT_EQ(toolHelpLocation("cfg", nullptr), QString());
    EXPECT_EQ(toolHelpLocation("cfg", &db), QString());
    const auto tool = std::make_shared<Tool>("id", "cfg", QDir("/opt/tools/cfg"));
    db.addTool(tool);
    EXPECT_EQ(toolHelpLocation("cfg", &db), QString());
    tool->setDocumentation({
        DocumentationLink("Guide", "/opt/tools/cfg/docs/guide.html", "guide"),
        DocumentationLink("Other", "/opt/tools/other/help.html", "help"),
        DocumentationLink("Help", "/opt/tools/cfg/docs/help.html", "help"),
        DocumentationLink("Later", "/opt/tools/cfg/docs/later.html", "help"),
    });
    // "Guide" is not of the help kind and "Other" lies outside the tool's folder, so "Help" is the
    // first match and "Later" is never reached.
    EXPECT_EQ(toolHelpLocation("cfg", &db), "/opt/tools/cfg/docs/help.html");
    // The tool name is matched case-sensitively.
    EXPECT_EQ(toolHelpLocation("CFG", &db), QString());
}
