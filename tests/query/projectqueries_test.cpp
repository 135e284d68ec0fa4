/*
 * Tests ZelProjectInfo's project-level queries against throwaway project trees: finding
 * device-support libraries and the kind of one folder, choosing a device database from an asset or
 * the global version folders, evaluating FINDFILE macros, and collecting documentation links. Each
 * test writes a ProjectTree, makes the project from it, scans its assets with scanAssets, and only
 * then queries it. The withAssets helper writes one ".zel" file and one libs folder per asset
 * before that scan. Table-driven tests run every row under SCOPED_TRACE, so a failing expectation
 * names its row.
 */
#include "query/core/projects/zelprojectinfo.h"

#include "query/api/documentationlink.h"
#include "query/core/appprojectdataset.h"
#include "query/core/macroevaluator.h"
#include "query/core/projects/globalassetversions.h"
#include "tests/query/macrofakes.h"
#include "tests/query/projecttree.h"
#include "tests/query/querytestutils.h"

#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace tessaly::zel::zelqueryapi;
using querytest::ProjectTree;

namespace {

/// The project with one local asset per name, each with the given "props.json" (empty: none).
std::shared_ptr<ZelProjectInfo> withAssets(ProjectTree &tree, const QList<QPair<QString, QByteArray>> &assets)
{
    // Each asset gets a ".zel" file in deps naming the location $$LOCAL$$/<name>, plus a
    // libs/<name> folder. The expectations below treat that location as libs/<name>, so both parts
    // must be written.
    for (const auto &asset : assets) {
        tree.assetFile("deps/" + asset.first + ".zel", asset.first, "$$LOCAL$$/" + asset.first);
        tree.folder("libs/" + asset.first);
        if (!asset.second.isEmpty())
            tree.file("libs/" + asset.first + "/props.json", asset.second);
    }
    auto info = tree.make();
    QueryAPIErrorList errors;
    // EXPECT rather than ASSERT because gtest's ASSERT macros return void, which a function
    // returning a value cannot use. A failed scan prints every entry of the error list.
    EXPECT_TRUE(info->scanAssets(errors, {}, {})) << querytest::entries(errors).join('\n').toStdString();
    return info;
}

} // namespace

TEST(ProjectQueries, DeviceSupportKindsAsATable)
{
    const struct
    {
        const char *name;
        // Asset name and its props.json text, passed straight to withAssets; empty text means no
        // props.json is written.
        QList<QPair<QString, QByteArray>> assets;
        QStringList files;   // below the project
        QString searchPath;  // ZEL_DEVICESUPPORT_SEARCH_PATH
        // Expected return of findDeviceSupportLibraries: in these rows 0 means libraries declaring
        // configurator support were found, 1 means the older devicesupport.xml layout, 2 means
        // nothing.
        int kind;
        // Expected library folders, relative to the project and in order; asset b in the first row
        // has "{}" and so is not listed.
        QStringList libraries;
    } cases[] = {
        {"two configurator libraries",
         {{"a", R"({"configurator_support": true})"}, {"b", "{}"}, {"c", R"({"configurator_support": true})"}},
         {},
         "",
         0,
         {"libs/a", "libs/c"}},
        {"text true does not count", {{"a", R"({"configurator_support": "true"})"}}, {}, "", 2, {}},
        {"configurator support wins over the older layout",
         {{"a", "{}"}, {"b", R"({"configurator_support": true})"}},
         {"libs/a/devicesupport.xml"},
         "",
         0,
         {"libs/b"}},
        {"older layout", {{"a", ""}, {"b", "{}"}}, {"libs/a/devicesupport.xml", "libs/b/devicesupport.xml"}, "", 1,
         {"libs/a", "libs/b"}},
        {"search path variable", {}, {"support/dsl/devicesupport.xml"}, "support/dsl/devicesupport.xml", 1,
         {"support/dsl"}},
        {"search path naming nothing", {}, {}, "support/none.xml", 2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree per row, so no row sees another's files or assets.
        ProjectTree tree;
        for (const QString &file : c.files)
            tree.file(file);
        auto info = withAssets(tree, c.assets);
        AppProjectDataSet data;
        data.setVariable("ZEL_DEVICESUPPORT_SEARCH_PATH", c.searchPath);
        info->setDataSet(data);
        QList<QDir> libraries;
        // The kind comes back as the return value and the folders through the out-parameter; both
        // are checked.
        EXPECT_EQ(info->findDeviceSupportLibraries(libraries), c.kind);
        QStringList relative;
        for (const QDir &library : libraries)
            relative.append(QDir(tree.project).relativeFilePath(library.absolutePath()));
        EXPECT_EQ(relative, c.libraries);
    }
}

TEST(ProjectQueries, DeviceSupportKindOfOneFolder)
{
    const struct
    {
        const char *name;
        QByteArray props; // empty: no "props.json"
        bool deviceSupportFile;
        // Same 0/1/2 meaning as above. A true configurator_support, or an object whose "enabled"
        // is true, gives 0 even next to devicesupport.xml. Otherwise devicesupport.xml gives 1,
        // and text values never count.
        int kind;
    } cases[] = {
        {"configurator support true", R"({"configurator_support": true})", false, 0},
        {"configurator support enabled in an object", R"({"configurator_support": {"enabled": true}})", true, 0},
        {"object not enabled", R"({"configurator_support": {"enabled": false}})", true, 1},
        {"object without enabled", R"({"configurator_support": {}})", false, 2},
        {"enabled as text does not count", R"({"configurator_support": {"enabled": "true"}})", false, 2},
        {"text true does not count", R"({"configurator_support": "true"})", false, 2},
        {"false", R"({"configurator_support": false})", true, 1},
        {"older layout only", "", true, 1},
        {"unparsable props", "{not json", true, 1},
        {"nothing", "{}", false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        if (!c.props.isEmpty())
            kvtest::writeFile(root.filePath("props.json"), c.props);
        if (c.deviceSupportFile)
            kvtest::writeFile(root.filePath("devicesupport.xml"), "<devicesupport/>");
        // deviceSupportKind is static and looks only at the one folder passed in.
        EXPECT_EQ(ZelProjectInfo::deviceSupportKind(QDir(root.path())), c.kind);
    }
    // A folder named "props.json" is no declaration.
    QTemporaryDir root;
    // A folder named props.json must not be read as the declaration, so the empty folder gives 2.
    ASSERT_TRUE(QDir(root.path()).mkdir("props.json"));
    EXPECT_EQ(ZelProjectInfo::deviceSupportKind(QDir(root.path())), 2);
}

TEST(ProjectQueries, DeviceDatabaseOfAnAssetOrTheNewestGlobalVersion)
{
    ProjectTree tree;
    // Five version folders. "release-v1..2" is badly formed, "named" has no version, and 1.10.0
    // must rank above 1.2.0 numerically.
    for (const char *version : {"release-v1.2.0", "release-v1.10.0", "latest-v1.X", "release-v1..2", "named"})
        QDir().mkpath(tree.root.filePath(QStringLiteral("global/device-db/%1").arg(QLatin1String(version))));
    auto info = withAssets(tree, {{"a", "{}"}});
    QueryAPIErrorList errors;
    // A badly named version folder is reported and left out; the configurator still starts.
    EXPECT_EQ(info->deviceDbPath(errors), tree.root.filePath("global/device-db/latest-v1.X"));
    ASSERT_EQ(errors.size(), 1);
    // Severity 3, which QueryAPIError prints as WARNING: the bad folder is reported but does not
    // stop the lookup.
    EXPECT_EQ(errors.at(0).severity(), 3);
    EXPECT_TRUE(errors.at(0).message().contains("release-v1..2"));
    // The overload without an error list returns the same path.
    EXPECT_EQ(info->deviceDbPath(), tree.root.filePath("global/device-db/latest-v1.X"));

    QDir(tree.root.filePath("global/device-db/latest-v1.X")).removeRecursively();
    errors.clear();
    const QList<VersionKey> keys = globalAssetVersions(QDir(tree.root.filePath("global")), "device-db", errors);
    QStringList names;
    for (const VersionKey &key : keys)
        names.append(key.name());
    // With latest-v1.X gone, the keys come back in ascending rank. "named" sorts first, and 1.2.0
    // comes before 1.10.0 because the parts compare as numbers. The malformed "release-v1..2" is
    // left out.
    EXPECT_EQ(names, QStringList({"named", "release-v1.2.0", "release-v1.10.0"}));
    // A kind with no folder under global gives an empty list.
    EXPECT_TRUE(globalAssetVersions(QDir(tree.root.filePath("global")), "absent", errors).isEmpty());

    ProjectTree marked;
    QDir().mkpath(marked.root.filePath("global/device-db/release-v9.0.0"));
    // An asset whose props.json has "devicedb": true wins over the global release-v9.0.0.
    auto withDb = withAssets(marked, {{"a", "{}"}, {"db", R"({"devicedb": true})"}});
    EXPECT_EQ(withDb->deviceDbPath(), marked.path("libs/db"));

    ProjectTree empty;
    // No assets and no global folder: the path is empty.
    EXPECT_EQ(withAssets(empty, {})->deviceDbPath(), QString());
}

TEST(ProjectQueries, FindFileOverARealProjectFindsTheBspFile)
{
    ProjectTree tree;
    tree.bsp("TARGET_B");
    tree.file("TARGET_B/config/design.modus");
    tree.file("TARGET_B/COMPONENT_X/other.modus");
    tree.file("src/main.c");
    tree.file("TARGET_C/design.modus");
    // Decoys: other.modus under a COMPONENT folder, a design.modus in the non-target BSP TARGET_C,
    // and one inside ".git".
    tree.file(".git/design.modus");
    auto info = tree.make();
    QueryAPIErrorList errors;
    ASSERT_TRUE(info->scanAssets(errors, {}, {}));

    querytest::FakeEnv env;
    // The evaluator keeps the raw project pointer; info lives to the end of the test, so it
    // outlives the evaluator.
    MacroEvaluator evaluator(&env, info.get());
    const struct
    {
        const char *input;
        int status;
        QString output;
    } cases[] = {
        {"$$FINDFILE:design\\.modus:bsp:relative$$", MacroEvaluator::Ok, "TARGET_B/config/design.modus"},
        {"$$FINDFILE:design\\.modus:all:absolute$$", MacroEvaluator::Ok, tree.path("TARGET_B/config/design.modus")},
        {"$$FINDFILE:design\\.modus:project:relative$$", MacroEvaluator::Ignore, ""},
        {"$$FINDFILE:main\\.c:bsp_project:relative$$", MacroEvaluator::Ok, "src/main.c"},
        {"$$FINDFILE:\\.modus$:bsp:relative$$", MacroEvaluator::Ok, "TARGET_B/config/design.modus"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        QString output;
        QString messages;
        EXPECT_EQ(evaluator.evaluate(nullptr, QString::fromUtf8(c.input), output, messages), c.status)
            << messages.toStdString();
        EXPECT_EQ(output, c.output);
    }
}

TEST(ProjectQueries, DocumentationOfLibsAssetsAndBspMatchingComponents)
{
    ProjectTree tree;
    // An upper-case INDEX.HTML still counts as an index page, and its title is used.
    tree.file("libs/INDEX.HTML", "<html><title>Libraries</title></html>");
    tree.file("libs/lib/doc/index.htm", "<title>Lib pages</title>");
    // An index page without a title gives no link.
    tree.file("libs/lib/doc/untitled/index.html", "no title");
    tree.file("libs/doc/props.json", R"({"opt": {"documentation": [
        {"type": "help", "title": "Guide", "location": "guide.pdf", "path": []},
        {"type": "help", "title": "Other", "location": "other.pdf", "path": [], "filters": {"components": ["BAR"]}},
        "not an object"]}})");
    tree.assetFile("deps/lib.zel", "lib", "$$LOCAL$$/lib");
    tree.assetFile("deps/doc.zel", "doc", "$$LOCAL$$/doc");
    tree.bsp("TARGET_B");
    tree.file("TARGET_B/docs/index.html", "<title>Board</title>");
    auto info = tree.make();
    // Components are set before the scan because the "filters" entries are matched against them.
    info->setComponents({"FOO"});
    QueryAPIErrorList errors;
    ASSERT_TRUE(info->scanAssets(errors, {}, {}));
    QStringList titles;
    for (const DocumentationLink &link : info->documentationLinks())
        titles.append(link.title() + "@" + QDir(tree.project).relativeFilePath(link.location()));
    EXPECT_EQ(titles, QStringList({"Libraries@libs/INDEX.HTML", "Guide@libs/doc/guide.pdf",
                                   "Lib pages@libs/lib/doc/index.htm", "Board@TARGET_B/docs/index.html"}));
}
