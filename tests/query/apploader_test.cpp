// The application loader over fixture applications answered by real make: the application
// made from the data sets, failed and missing projects, the common tools folder, and the
// loaded application's own queries.
#include "query/core/projects/zelappinfo.h"

#include "query/api/iorvaneenv.h"
#include "query/api/loadflags.h"
#include "query/api/macroexpansion.h"
#include "query/core/orvaneenvfactory.h"
#include "query/core/projects/zelbspinstance.h"
#include "query/core/projects/zelprojectinfo.h"
#include "tests/common/scopedenv.h"
#include "tests/query/appfixture.h"
#include "tests/query/orvaneenvfixture.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>

using namespace tessaly::zel::zelqueryapi;
using querytest::AppTree;

namespace {

// Fixture giving each test a fresh AppTree, plus an error list and an override map that every
// loader it makes shares by pointer; the ScopedEnv holds ZEL__GAI_CACHE_INVALID with a null value
// for the test's lifetime.
class AppLoaderTest : public ::testing::Test
{
protected:
    /// Loads the application; the outcome of appLoadComplete, false when it never came.
    bool load(ZelAppLoader &loader, const QString &dir)
    {
        QSignalSpy complete(&loader, &AppLoader::appLoadComplete);
        // start refuses synchronously, for example when the folder has no Makefile; no completion
        // signal follows then, so waiting would only time out.
        if (!loader.start(QDir(dir), false, nullptr, nullptr))
            return false;
        // A completion that has not arrived within 30 seconds counts as a failed load rather than
        // hanging the test.
        if (complete.isEmpty() && !complete.wait(30000))
            return false;
        // The first emission's first argument is the loader's success flag.
        return complete.first().first().toBool();
    }

    std::unique_ptr<ZelAppLoader> loader()
    {
        // Loaders made here report into the fixture's errors and read its overrides, so tests that
        // loop must clear errors between cases themselves.
        return std::make_unique<ZelAppLoader>(nullptr, &errors, &overrides, nullptr, QDir(tree.tools));
    }

    QStringList errorTexts() const { return querytest::messages(errors); }

    AppTree tree;
    QueryAPIErrorList errors;
    QMap<QString, QString> overrides;
    // Restored when the test ends, so setting the variable inside a test (see
    // CacheFileOfTheApplication) cannot leak into another test.
    kvtest::ScopedEnv invalid{"ZEL__GAI_CACHE_INVALID", nullptr};
};

TEST_F(AppLoaderTest, TypedApplicationGetsOneFilledProjectPerDataSet)
{
    tree.typedApplication({"proj_b", "proj_a"});
    tree.folder("proj_a/libs");
    const auto appLoader = loader();
    ASSERT_TRUE(load(*appLoader, tree.app)) << errorTexts().join('\n').toStdString();
    EXPECT_TRUE(appLoader->loaded());
    const auto app = std::dynamic_pointer_cast<ZelAppInfo>(appLoader->appInfo());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->structure(), AppStructure::Typed);
    EXPECT_EQ(app->dataKind(), 2);
    EXPECT_EQ(app->flowVersion(), 1);
    EXPECT_EQ(app->toolsDirectory(), tree.tools);
    EXPECT_EQ(app->buildSupport(), "fixture");
    EXPECT_EQ(app->directory().absolutePath(), tree.app);
    EXPECT_EQ(app->projectNames(), QStringList({"proj_a", "proj_b"}));
    ASSERT_EQ(app->zelProjects().size(), 2);
    const ZelProjectInfo &a = *app->zelProjects().first();
    EXPECT_EQ(a.directory().absolutePath(), tree.path("proj_a"));
    EXPECT_FALSE(a.isApplicationRoot());
    EXPECT_EQ(a.appName(), "proj_a");
    EXPECT_EQ(a.device(), "DEV1");
    EXPECT_EQ(a.libsDir().absolutePath(), tree.path("proj_a/libs"));
    EXPECT_EQ(a.depsDir().absolutePath(), tree.path("proj_a/deps"));
    EXPECT_EQ(a.bspsRoot().absolutePath(), tree.path("bsps"));
    EXPECT_EQ(a.sharedDir().absolutePath(), tree.path("shared"));
    EXPECT_EQ(a.importsDir().absolutePath(), tree.path("proj_a/imports"));
    EXPECT_TRUE(a.hasBuildVariables());
    EXPECT_EQ(a.components(), QStringList({"A", "B"}));
    EXPECT_EQ(a.buildDir().absolutePath(), tree.path("proj_a/build"));
    EXPECT_EQ(a.toolsDir(), tree.tools);
    EXPECT_EQ(app->findProject("proj_b"), app->projects().at(1));
    // An unknown name yields a null pointer, not an error.
    EXPECT_EQ(app->findProject("proj_c"), nullptr);
    // Without the environment facade there are no device paths to give.
    EXPECT_TRUE(app->assetPaths().directory().isEmpty());
    // The make timing is only required to be non-negative, since fast fixture runs can round to
    // zero.
    EXPECT_TRUE(appLoader->makeMilliseconds() >= 0);
}

TEST_F(AppLoaderTest, UntypedAndCombinedApplicationsAreTheirOwnProject)
{
    // An empty type gives an untyped application and COMBINED a typed one, but in both cases the
    // single project is the application folder itself.
    for (const QString type : {"", "COMBINED"}) {
        SCOPED_TRACE(type.toStdString());
        AppTree fresh;
        fresh.makefile({}, AppTree::projectLines(type), {}, "makefile"); // lower case starts it as well
        // Each case has its own tree and loader, while errors stay the fixture's and accumulate
        // across the two cases.
        const auto appLoader = std::make_unique<ZelAppLoader>(nullptr, &errors, &overrides, nullptr, QDir(fresh.tools));
        ASSERT_TRUE(load(*appLoader, fresh.app)) << errorTexts().join('\n').toStdString();
        const auto app = std::dynamic_pointer_cast<ZelAppInfo>(appLoader->appInfo());
        ASSERT_TRUE(app);
        ASSERT_EQ(app->zelProjects().size(), 1);
        EXPECT_EQ(app->structure(), type.isEmpty() ? AppStructure::Untyped : AppStructure::Typed);
        EXPECT_EQ(app->zelProjects().first()->directory().absolutePath(), fresh.app);
        EXPECT_TRUE(app->zelProjects().first()->isApplicationRoot());
        // Untyped applications look for BSPs in the application folder, combined ones in its bsps
        // subfolder.
        EXPECT_EQ(app->zelProjects().first()->bspsRoot().absolutePath(),
                  type.isEmpty() ? fresh.app : fresh.path("bsps"));
    }
}

// A broken middle project still lets the load succeed, but a broken last project fails it; all
// three projects are kept either way.
TEST_F(AppLoaderTest, FailedProjectsBetweenGoodOnesAndAtTheEnd)
{
    struct Case
    {
        QString broken;
        bool expected;
    };
    for (const Case &c : {Case{"p2", true}, Case{"p3", false}}) {
        SCOPED_TRACE(c.broken.toStdString());
        AppTree fresh;
        fresh.typedApplication({"p1", "p2", "p3"});
        // Writes a line that cannot be read as an asset into the chosen project's deps folder, so
        // the error text must name broken.zel.
        kvtest::writeFile(fresh.path(c.broken + "/deps/broken.zel"), "not an asset line\n");
        // Cleared per case because the list is shared by the fixture and both cases expect at
        // least one error of their own.
        errors.clear();
        const auto appLoader = std::make_unique<ZelAppLoader>(nullptr, &errors, &overrides, nullptr, QDir(fresh.tools));
        EXPECT_EQ(load(*appLoader, fresh.app), c.expected);
        EXPECT_EQ(appLoader->loaded(), c.expected);
        EXPECT_EQ(appLoader->zelAppInfo()->zelProjects().size(), 3);
        EXPECT_GE(errors.errorCount(), 1);
        EXPECT_TRUE(errorTexts().join('\n').contains("broken.zel")) << errorTexts().join('\n').toStdString();
        EXPECT_EQ(appLoader->appInfo() != nullptr, c.expected);
    }
}

// An application listing no projects still loads, with no projects, no tools folder and no errors.
TEST_F(AppLoaderTest, ApplicationWithoutProjectsLoadsEmpty)
{
    tree.makefile({}, AppTree::applicationLines(""));
    const auto appLoader = loader();
    ASSERT_TRUE(load(*appLoader, tree.app));
    const auto app = std::dynamic_pointer_cast<ZelAppInfo>(appLoader->appInfo());
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->projects().isEmpty());
    // No project reports a tools folder, so the application keeps none.
    EXPECT_TRUE(app->toolsDirectory().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(AppLoaderTest, ProjectsDisagreeingOnTheToolsFolderFailTheLoad)
{
    tree.typedApplication({"p1", "p2"});
    QStringList lines = AppTree::projectLines("PROJECT", "p2");
    // Only p2's tools line is redirected to a folder named other, so p1 and p2 disagree on
    // ZEL_TOOLS_DIR.
    lines.replaceInStrings("ZEL_TOOLS_DIR=$(KV_TOOLS_PATHS)", "ZEL_TOOLS_DIR=" + tree.root.filePath("other"));
    tree.makefile("p2", lines);
    const auto appLoader = loader();
    // finishStep is spied to check that the last finished step reports failure in its third
    // argument.
    QSignalSpy finished(appLoader.get(), &AppLoader::finishStep);
    EXPECT_FALSE(load(*appLoader, tree.app));
    EXPECT_FALSE(appLoader->loaded());
    // Unlike a failed asset file, this conflict leaves the application with no projects at all.
    EXPECT_TRUE(appLoader->zelAppInfo()->projects().isEmpty());
    // The exact message is compared, including the space before the first newline, with p2's value
    // as proj and p1's as prevproj.
    EXPECT_EQ(errorTexts(), QStringList{"project 'p2' and project 'p1' returned different values for 'ZEL_TOOLS_DIR' \n"
                                        "proj = " + tree.root.filePath("other") + "\nprevproj = " + tree.tools + "\n"});
    ASSERT_FALSE(finished.isEmpty());
    EXPECT_FALSE(finished.last().at(2).toBool());
}

TEST_F(AppLoaderTest, FolderWithoutMakefileDoesNotStart)
{
    const auto appLoader = loader();
    QSignalSpy complete(appLoader.get(), &AppLoader::appLoadComplete);
    // start fails at once; no signal is emitted and exactly one error names the missing Makefile.
    EXPECT_FALSE(appLoader->start(QDir(tree.app), false, nullptr, nullptr));
    EXPECT_TRUE(complete.isEmpty());
    EXPECT_EQ(errorTexts(), QStringList{"the directory '" + tree.app + "' does not contain the file 'Makefile'"});
}

TEST_F(AppLoaderTest, FailedMakeEndsTheLoadAlone)
{
    // The get_app_info target makes make itself fail, before any project data exists.
    kvtest::writeFile(tree.path("Makefile"), "get_app_info:\n\t$(error broken)\n");
    const auto appLoader = loader();
    QSignalSpy started(appLoader.get(), &AppLoader::startStep);
    EXPECT_FALSE(load(*appLoader, tree.app));
    // One startStep means the load stopped after make without starting any later step.
    EXPECT_EQ(started.size(), 1); // the make step only
    EXPECT_EQ(appLoader->appInfo(), nullptr);
}

TEST_F(AppLoaderTest, CacheFileOfTheApplication)
{
    tree.typedApplication({"p1"});
    const auto appLoader = loader();
    ASSERT_TRUE(load(*appLoader, tree.app));
    const auto app = appLoader->zelAppInfo();
    const QString cache = tree.path(".zelqueryapi");
    // Removing any earlier cache ensures the existence checks below see only what writeCacheFile
    // does now.
    QFile::remove(cache);
    {
        // With the variable set, writeCacheFile still reports success but leaves no file behind.
        kvtest::ScopedEnv set{"ZEL__GAI_CACHE_INVALID", "yes"};
        EXPECT_TRUE(app->writeCacheFile());
        EXPECT_FALSE(QFileInfo::exists(cache));
    }
    // Once the inner scope ends, the variable is back to the fixture's setting and the file is
    // really written.
    ASSERT_TRUE(app->writeCacheFile());
    AppProjectDataSet written;
    // The cache is read back as a data set to check the keys the loader took from make.
    ASSERT_TRUE(written.readCacheFile(cache));
    EXPECT_EQ(written.value("ZEL_TYPE"), "APPLICATION");
    EXPECT_EQ(written.value("ZEL_PROJECTS"), "p1");
    EXPECT_EQ(written.value("ZEL_TOOLS_DIR"), tree.tools);
    EXPECT_EQ(written.value("ZEL_BUILD_SUPPORT"), "fixture");

    // The rewritten cache serves the next load.
    const auto next = loader();
    QSignalSpy finished(next.get(), &AppLoader::finishStep);
    // Only one finishStep on the second load shows that the cached data replaced the per-project
    // make steps.
    ASSERT_TRUE(load(*next, tree.app));
    EXPECT_EQ(finished.size(), 1); // only the step that makes the application
}

TEST_F(AppLoaderTest, ProjectsSharingABspEachGetTheirOwnInstanceAndMessages)
{
    // The projects of one load read the shared BSP folder once; what each project makes of it
    // and reports stays its own.
    struct Case
    {
        QByteArray props;
        bool loads;
    };
    // The first case gives a valid property file with a version and an ignore list naming docs;
    // the second cannot be parsed.
    for (const Case &c : {Case{R"({"core": {"version": "1.2.0"}, "opt": {"ignore": ["docs"]}})", true},
                          Case{"{ not json", false}}) {
        SCOPED_TRACE(c.props.toStdString());
        AppTree fresh;
        fresh.typedApplication({"p1", "p2"});
        kvtest::writeFile(fresh.path("bsps/TARGET_B/bsp.mk"), "");
        kvtest::writeFile(fresh.path("bsps/TARGET_B/props.json"), c.props);
        fresh.folder("bsps/TARGET_B/docs");
        errors.clear();
        // Selects bsps/TARGET_B for both projects; inserting again in the next case only rewrites
        // the same value.
        overrides.insert("ZEL_TARGET", "B");
        const auto appLoader = std::make_unique<ZelAppLoader>(nullptr, &errors, &overrides, nullptr, QDir(fresh.tools));
        ASSERT_EQ(load(*appLoader, fresh.app), c.loads) << errorTexts().join('\n').toStdString();
        const QList<std::shared_ptr<ZelProjectInfo>> projects = appLoader->zelAppInfo()->zelProjects();
        ASSERT_EQ(projects.size(), 2);
        if (!c.loads) {
            const QString props = fresh.path("bsps/TARGET_B/props.json");
            // Each project fails on the file; the list keeps one of equal entries.
            EXPECT_EQ(errorTexts().filter("cannot parse middleware property file '" + props + "'").size(), 1)
                << errorTexts().join('\n').toStdString();
            for (const auto &project : projects)
                EXPECT_TRUE(project->zelBspInstances().isEmpty());
            continue;
        }
        EXPECT_TRUE(errors.isEmpty()) << errorTexts().join('\n').toStdString();
        const auto first = std::dynamic_pointer_cast<ZelBspInstance>(projects.at(0)->bspInstance());
        const auto second = std::dynamic_pointer_cast<ZelBspInstance>(projects.at(1)->bspInstance());
        ASSERT_TRUE(first && second);
        // Reading the folder once must still yield a separate instance object per project.
        EXPECT_NE(first, second);
        for (const auto &bsp : {first, second}) {
            EXPECT_EQ(bsp->directory().absolutePath(), fresh.path("bsps/TARGET_B"));
            EXPECT_EQ(bsp->version().toString(true), "1.2.0");
            EXPECT_EQ(bsp->layout(), 1);
        }
        for (const auto &project : projects)
            EXPECT_TRUE(project->ignoreSet().contains(QFileInfo(fresh.path("bsps/TARGET_B/docs"))));
    }
}

// Projects added with the same folder share a name, and findProject returns the one added later; a
// project whose folder does not exist has an empty name.
TEST(AppInfoProjects, SameNameGivesTheLaterProject)
{
    AppTree tree;
    tree.folder("a");
    auto app = std::make_shared<ZelAppInfo>(nullptr);
    const auto first = std::make_shared<ZelProjectInfo>(app, QDir(tree.path("a")), 2, false);
    const auto second = std::make_shared<ZelProjectInfo>(app, QDir(tree.path("a")), 2, false);
    const auto gone = std::make_shared<ZelProjectInfo>(app, QDir(tree.path("gone")), 2, false);
    app->addProject(first);
    app->addProject(second);
    app->addProject(gone);
    EXPECT_EQ(app->findProject("a"), second);
    EXPECT_EQ(app->findProject(""), gone);
    EXPECT_EQ(app->projectNames(), QStringList({"a", "a", ""}));
}

} // namespace

namespace {

using querytest::OrvaneEnvTest;

TEST_F(OrvaneEnvTest, MadeEnvironmentLoadsAnApplicationThroughMakeAndAnswersFromIt)
{
    AppTree tree;
    tree.typedApplication({"p1"});
    // The BSP's own asset file, separate from p1's deps file, which lets libraryPaths on the BSP
    // folder find the library.
    kvtest::writeFile(tree.path("bsps/TARGET_B/deps/dsl.zelx"), "https://git.example/dsl.git#c1#$$LOCAL$$/dsl\n");
    kvtest::writeFile(tree.path("bsps/TARGET_B/bsp.mk"), "");
    kvtest::writeFile(tree.path("bsps/TARGET_B/props.json"), "{}");
    kvtest::writeFile(tree.path("p1/libs/dsl/devicesupport.xml"), "<devicesupport/>\n");
    kvtest::writeFile(tree.path("p1/deps/dsl.zel"), "https://git.example/dsl.git#c1#$$LOCAL$$/dsl\n");
    QStringList lines = AppTree::projectLines("PROJECT", "p1");
    // Pins the target to B so that p1 uses bsps/TARGET_B regardless of the TARGET variable.
    lines.replaceInStrings("ZEL_TARGET=$(value TARGET)", "ZEL_TARGET=B");
    tree.makefile("p1", lines);

    // The tools folder reaches the environment as a command-line style argument; the byte array
    // must outlive createOrvaneEnv because argv points into it.
    const QByteArray tools = ("@TEST_TOOLS_DIR=" + tree.tools).toLocal8Bit();
    char program[] = "prog";
    char *argv[] = {program, const_cast<char *>(tools.constData())};
    QueryAPIErrorList errors;
    OrvaneEnvPtr env(createOrvaneEnv(0, 2, argv, errors));
    ASSERT_TRUE(env) << errors.size();
    // SYNCHRONOUS makes loadEnvironmentData return only after the application load is done, so the
    // checks below need no signal wait.
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS, QDir(tree.app)))
        << querytest::entries(env->errors()).join('\n').toStdString();
    ASSERT_TRUE(env->isLoaded(LoadFlags::APP_INFO));
    const std::shared_ptr<AppInfo> app = env->appInfo();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->directory().absolutePath(), tree.app);
    ASSERT_EQ(app->projects().size(), 1);
    EXPECT_EQ(app->toolsDirectory(), tree.tools);

    QueryAPIErrorList macroErrors;
    // $$PROJECT_DIR$$ resolves against the named project p1, while $$DEVICE$$ with no project
    // still gives the fixture device.
    EXPECT_EQ(env->evaluateMacros(macroErrors, {}, "$$PROJECT_DIR$$", "p1"), tree.path("p1"));
    EXPECT_EQ(env->evaluateMacros(macroErrors, {}, "$$DEVICE$$", QString()), "DEV1");
    EXPECT_TRUE(macroErrors.isEmpty());

    // The BSP's asset files are read with the application's first project.
    const AssetPathList paths = env->libraryPaths(tree.path("bsps/TARGET_B"));
    EXPECT_EQ(paths.paths().size(), 1);
    // The found library is reported as an entry in the environment's error list, compared here in
    // its full text.
    EXPECT_TRUE(querytest::entries(env->errors())
                    .contains("2:Found device support library (dsl,c1) in " + tree.path("bsps/TARGET_B/deps/dsl.zelx")));
    // The application's own device paths come from its projects' asset files.
    const AssetPathList appPaths = app->assetPaths();
    EXPECT_EQ(appPaths.paths(), QStringList{tree.path("p1/libs/dsl")});
    EXPECT_EQ(appPaths.directory(), tree.path("p1/libs/dsl"));
    // Clears the macro expanders set during this test so that later tests start without them.
    setMacroExpanders({}, {});
}

TEST_F(OrvaneEnvTest, ApplicationWithoutProjectsGivesNoDevicePaths)
{
    AppTree tree;
    tree.makefile({}, AppTree::applicationLines(""));
    const QByteArray tools = ("@TEST_TOOLS_DIR=" + tree.tools).toLocal8Bit();
    char program[] = "prog";
    char *argv[] = {program, const_cast<char *>(tools.constData())};
    OrvaneEnvPtr env(createOrvaneEnv(0, 2, argv));
    ASSERT_TRUE(env);
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS, QDir(tree.app)))
        << querytest::entries(env->errors()).join('\n').toStdString();
    const std::shared_ptr<AppInfo> app = env->appInfo();
    ASSERT_TRUE(app);
    const int before = env->errors().errorCount();
    const AssetPathList paths = app->assetPaths();
    // With no project, no asset file exists, so both the directory and the path list stay empty.
    EXPECT_TRUE(paths.directory().isEmpty());
    EXPECT_TRUE(paths.paths().isEmpty());
    EXPECT_EQ(env->errors().errorCount(), before + 1);
    setMacroExpanders({}, {});
}

} // namespace
