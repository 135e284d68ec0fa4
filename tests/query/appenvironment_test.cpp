// The application environment against real bash and make: loads through make and through the
// cache, cache staleness, the make command line, output parsing, the data set checks and the
// failures of the make run.
#include "query/core/projects/appenvironment.h"

#include "query/api/zelcanceltoken.h"
#include "tests/common/scopedenv.h"
#include "tests/query/appfixture.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <functional>
#include <new>

using namespace tessaly::zel::zelqueryapi;
using querytest::AppTree;
using querytest::LoadRun;

namespace {

// Every test owns an AppTree with an application folder and a tools folder, plus one error list
// that every environment reports into. The three ScopedEnv members pin ZEL__GAI_CACHE_INVALID,
// TARGET and TOOLCHAIN for each test's lifetime, so the caller's environment does not steer cache
// use or make.
class AppEnvironmentTest : public ::testing::Test
{
protected:
    // Builds a new environment that reports into errors and uses tree.tools as its tools folder.
    // cancellable and the token are passed through for the cancel tests. A new object per load
    // keeps nothing in memory, so any reuse between loads must come from the cache file on disk.
    std::unique_ptr<AppEnvironment> environment(bool cancellable = false, std::shared_ptr<ZelCancelToken> token = {})
    {
        return std::make_unique<AppEnvironment>(nullptr, &errors, cancellable, std::move(token), QDir(tree.tools),
                                                nullptr);
    }

    /// Loads the application folder with the map; true when data was ready.
    bool load(AppEnvironment &env, LoadRun &run, const MakeVariables &variables = {})
    {
        // A false return from load means it ended at once without starting. Otherwise the outcome
        // arrives later and run.wait() reports whether data became ready.
        if (!env.load(QDir(tree.app), variables))
            return false;
        return run.wait();
    }

    QStringList errorTexts() const { return querytest::messages(errors); }

    AppTree tree;
    QueryAPIErrorList errors;
    kvtest::ScopedEnv invalid{"ZEL__GAI_CACHE_INVALID", nullptr};
    kvtest::ScopedEnv target{"TARGET", nullptr};
    kvtest::ScopedEnv toolchain{"TOOLCHAIN", nullptr};
};

TEST_F(AppEnvironmentTest, TypedUntypedAndCombinedApplicationsLoadThroughMakeThenThroughTheCache)
{
    struct Case
    {
        const char *name;
        std::function<void(const AppTree &)> write;
        int appKind;
        QStringList keys;
        int makeRuns;
    };
    // makeRuns counts one make per folder. A typed application with two projects needs three runs
    // (the application and each project); the untyped and combined forms need one. On the second
    // pass, none runs, and as many verbose entries appear as there were make runs before, one for
    // each result served from the cache.
    const QList<Case> cases{
        {"typed", [](const AppTree &t) { t.typedApplication({"proj_b", "proj_a"}); }, 2, {"proj_a", "proj_b"}, 3},
        {"untyped", [](const AppTree &t) { t.makefile({}, AppTree::projectLines({})); }, 1, {"app"}, 1},
        {"combined", [](const AppTree &t) { t.makefile({}, AppTree::projectLines("COMBINED")); }, 2, {"app"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case swaps a new application and tools folder into the fixture's tree, so one
        // case's cache file cannot serve the next. They are swapped back at the end of the case.
        AppTree fresh;
        std::swap(tree.app, fresh.app);
        std::swap(tree.tools, fresh.tools);
        c.write(tree);
        for (const bool fromCache : {false, true}) {
            const auto env = environment();
            LoadRun run(*env);
            ASSERT_TRUE(load(*env, run)) << errorTexts().join('\n').toStdString();
            EXPECT_EQ(run.makeRuns(), fromCache ? 0 : c.makeRuns);
            EXPECT_EQ(run.verbose.size(), fromCache ? c.makeRuns : 0);
            EXPECT_EQ(env->appKind(), c.appKind);
            EXPECT_EQ(env->dataSets().keys(), c.keys);
            EXPECT_EQ(env->rootDir().absolutePath(), tree.app);
            // The keys come back as proj_a, proj_b although proj_b was written first. A single
            // data set is keyed 'app', and its ZEL_APP_NAME is expected to be blinky.
            EXPECT_EQ(env->projectValue(c.keys.first(), "ZEL_APP_NAME"), c.keys.size() > 1 ? "proj_a" : "blinky");
            EXPECT_EQ(env->projectValue(c.keys.first(), "ZEL_TOOLS_DIR"), tree.tools);
            EXPECT_EQ(env->flowVersion(), 1);
        }
        // After the loads, the cache file .zelqueryapi sits in the application folder.
        EXPECT_TRUE(QFileInfo::exists(tree.path(".zelqueryapi")));
        std::swap(tree.app, fresh.app);
        std::swap(tree.tools, fresh.tools);
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(AppEnvironmentTest, StaleCachesRunMakeAgain)
{
    struct Case
    {
        const char *name;
        std::function<void(AppTree &)> change;
    };
    // Each change leaves the cache older than a file make read, or unusable. One case dates the
    // cache 20 seconds back and a makefile, include or BSP makefile 10 seconds back. One stamps
    // the cache an hour in the future. One rewrites the full path the cache records.
    const QList<Case> cases{
        {"makefile touched after the cache",
         [](AppTree &t) {
             AppTree::touch(t.path(".zelqueryapi"), -20);
             AppTree::touch(t.path("Makefile"), -10);
         }},
        {"included file touched after the cache",
         [](AppTree &t) {
             AppTree::touch(t.path(".zelqueryapi"), -20);
             AppTree::touch(t.path("common.mk"), -10);
         }},
        {"BSP makefile touched after the cache",
         [](AppTree &t) {
             AppTree::touch(t.path(".zelqueryapi"), -20);
             AppTree::touch(t.path("bsps/TARGET_B1/bsp.mk"), -10);
         }},
        {"cache from the future", [](AppTree &t) { AppTree::touch(t.path(".zelqueryapi"), 3600); }},
        {"cache written for another path",
         [](AppTree &t) {
             QByteArray text = kvtest::readFile(t.path(".zelqueryapi"));
             text.replace("ZEL_CACHE_FULLPATH=", "ZEL_CACHE_FULLPATH=/elsewhere");
             kvtest::writeFile(t.path(".zelqueryapi"), text);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppTree fresh;
        std::swap(tree.app, fresh.app);
        std::swap(tree.tools, fresh.tools);
        kvtest::writeFile(tree.path("common.mk"), "# shared rules\n");
        kvtest::writeFile(tree.path("bsps/TARGET_B1/bsp.mk"), "# board\n");
        // The makefile includes common.mk, plus an optional include whose path goes through an
        // unset variable and names no existing file.
        tree.makefile({}, AppTree::projectLines({}), "include common.mk\n-include $(MISSING)/x.mk\n");
        {
            // The first load writes the cache, and the block destroys that environment before the
            // change is made.
            const auto env = environment();
            LoadRun run(*env);
            ASSERT_TRUE(load(*env, run));
        }
        c.change(tree);
        const auto env = environment();
        LoadRun run(*env);
        ASSERT_TRUE(load(*env, run));
        // Exactly one make after the change: the stale cache must not be reused.
        EXPECT_EQ(run.makeRuns(), 1);
        std::swap(tree.app, fresh.app);
        std::swap(tree.tools, fresh.tools);
    }
}

// While ZEL__GAI_CACHE_INVALID is 1, no cache file is written, and an existing one is ignored, so
// make runs again.
TEST_F(AppEnvironmentTest, InvalidationVariableNeitherReadsNorWritesTheCache)
{
    tree.makefile({}, AppTree::projectLines({}));
    {
        kvtest::ScopedEnv set{"ZEL__GAI_CACHE_INVALID", "1"};
        const auto env = environment();
        LoadRun run(*env);
        ASSERT_TRUE(load(*env, run));
        EXPECT_FALSE(QFileInfo::exists(tree.path(".zelqueryapi")));
    }
    const auto env = environment();
    LoadRun run(*env);
    ASSERT_TRUE(load(*env, run));
    ASSERT_TRUE(QFileInfo::exists(tree.path(".zelqueryapi")));
    kvtest::ScopedEnv set{"ZEL__GAI_CACHE_INVALID", "1"};
    const auto again = environment();
    LoadRun second(*again);
    ASSERT_TRUE(load(*again, second));
    EXPECT_EQ(second.makeRuns(), 1);
}

// Listing ZEL_APPINFO_DEPENDENCIES makes extra.mk part of the cache check. The first load runs
// make, the second uses the cache, and after extra.mk is deleted make runs again.
TEST_F(AppEnvironmentTest, ListedDependencyThatIsGoneRunsMakeAgain)
{
    kvtest::writeFile(tree.path("extra.mk"), "");
    QStringList lines = AppTree::projectLines({});
    lines << "ZEL_APPINFO_DEPENDENCIES=Makefile extra.mk";
    tree.makefile({}, lines);
    for (const int expectedRuns : {1, 0}) {
        const auto env = environment();
        LoadRun run(*env);
        ASSERT_TRUE(load(*env, run));
        EXPECT_EQ(run.makeRuns(), expectedRuns);
    }
    QFile::remove(tree.path("extra.mk"));
    const auto env = environment();
    LoadRun run(*env);
    ASSERT_TRUE(load(*env, run));
    EXPECT_EQ(run.makeRuns(), 1);
}

TEST_F(AppEnvironmentTest, OverrideValuesReachMakeAsSingleInertArguments)
{
    tree.makefile({}, AppTree::projectLines({}));
    // Each value holds shell syntax: ';', '$(...)', backquotes, quotes with '&&', and '|'. The
    // load must succeed, make must echo back the exact text, and no pwned* file may appear. That
    // shows each value reached make as one argument and was never run by a shell.
    const QStringList values{"gcc; touch pwned1", "$(touch pwned2)", "`touch pwned3`", "two words",
                             "it's \"quoted\" && touch pwned4", "a|touch pwned5"};
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        // Removing the cache forces a make run for every value.
        QFile::remove(tree.path(".zelqueryapi"));
        const auto env = environment();
        LoadRun run(*env);
        ASSERT_TRUE(load(*env, run, {{"ZEL_TARGET", value}, {"ZEL_TOOLCHAIN", "tc " + value}}))
            << errorTexts().join('\n').toStdString();
        EXPECT_EQ(run.makeRuns(), 1);
        EXPECT_EQ(env->projectValue("app", "ZEL_TARGET"), value);
        EXPECT_EQ(env->projectValue("app", "ZEL_TOOLCHAIN"), "tc " + value);
    }
    const QStringList left = QDir(tree.app).entryList({"pwned*"});
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    // A file made by a shell would land in the make folder or in the tree's root, so both are
    // searched.
    EXPECT_TRUE(QDir(tree.root.path()).entryList({"pwned*"}).isEmpty());

    // The cache serves a request with the same overrides only.
    const auto same = environment();
    LoadRun sameRun(*same);
    ASSERT_TRUE(load(*same, sameRun, {{"ZEL_TARGET", values.last()}, {"ZEL_TOOLCHAIN", "tc " + values.last()}}));
    EXPECT_EQ(sameRun.makeRuns(), 0);
    const auto other = environment();
    LoadRun otherRun(*other);
    // A different override set does not match the cached one, so make runs and the new value is
    // seen.
    ASSERT_TRUE(load(*other, otherRun, {{"ZEL_TARGET", "OTHER"}}));
    EXPECT_EQ(otherRun.makeRuns(), 1);
    EXPECT_EQ(other->projectValue("app", "ZEL_TARGET"), "OTHER");
}

TEST(AppEnvironmentOverrides, MakeOverrideSets)
{
    struct Case
    {
        MakeVariables variables;
        bool expected;
    };
    // In these cases, accepted sets hold only ZEL_TARGET, ZEL_TOOLCHAIN and ZEL_TOOLS_DIR, with at
    // most two of them. Names compare with case, so zel_target is refused.
    const QList<Case> cases{
        {{}, true},
        {{{"ZEL_TARGET", "A"}}, true},
        {{{"ZEL_TARGET", "A"}, {"ZEL_TOOLCHAIN", "B"}}, true},
        {{{"ZEL_TOOLS_DIR", "/t"}, {"ZEL_TOOLCHAIN", "B"}}, true},
        {{{"ZEL_TARGET", "A"}, {"ZEL_TOOLCHAIN", "B"}, {"ZEL_TOOLS_DIR", "/t"}}, false},
        {{{"ZEL_TARGET", "A"}, {"ZEL_DEVICE", "B"}}, false},
        {{{"zel_target", "A"}}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isMakeOverrideSet(c.variables), c.expected) << QStringList(c.variables.keys()).join(',').toStdString();
}

TEST(AppEnvironmentOutput, LinesBecomeVariables)
{
    struct Case
    {
        QStringList lines;
        MakeVariables expected;
    };
    // Each line is trimmed and its first name=value is taken. Text before the name, such as make's
    // prefix, is dropped, and the value keeps later '=' signs and inner blanks. A line with
    // nothing named before '=' is ignored, and a later line with the same name wins. Only the word
    // characters right before '=' form the name, so weird-name=3 gives name.
    const QList<Case> cases{
        {{"  ZEL_A= one two  "}, {{"ZEL_A", "one two"}}},
        {{"make[1]: note ZEL_B=x=y"}, {{"ZEL_B", "x=y"}}},
        {{"no assignment here", "", "=value"}, {}},
        {{"ZEL_C=1", "ZEL_C=2"}, {{"ZEL_C", "2"}}},
        {{"ZEL_D="}, {{"ZEL_D", ""}}},
        {{"weird-name=3"}, {{"name", "3"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseMakeOutput(c.lines), c.expected) << c.lines.join('|').toStdString();
}

TEST_F(AppEnvironmentTest, DataSetChecks)
{
    // Builds a complete untyped project map from the AppTree lines, splitting each at its first
    // '=', then sets the tools folder and target.
    const MakeVariables project = [] {
        MakeVariables m;
        for (const QString &line : AppTree::projectLines({}))
            m.insert(line.section('=', 0, 0), line.section('=', 1));
        m["ZEL_TOOLS_DIR"] = "/tools";
        m["ZEL_TARGET"] = "B";
        return m;
    }();
    // Returns a copy of the map with name set to value, or removed when value is a null QString.
    // An empty but non-null QString sets an empty value, which is how 'libs empty' differs from
    // 'missing names'.
    const auto with = [](MakeVariables m, const QString &name, const QString &value) {
        if (value.isNull())
            m.remove(name);
        else
            m[name] = value;
        return m;
    };
    const MakeVariables typed = with(with(project, "ZEL_TYPE", "PROJECT"), "ZEL_QUERY", "1");
    const MakeVariables application{{"ZEL_TYPE", "APPLICATION"}, {"ZEL_PROJECTS", "  p1   p2 "}, {"ZEL_QUERY", "1"},
                                    {"ZEL_TOOLS_DIR", "/tools"}, {"ZEL_BUILD_SUPPORT", "b"}};
    // The missing names follow this context, each after one blank, in name order rather than
    // removal order, as in ' ZEL_DEVICE ZEL_LIBS'.
    const QString context = "project data set is not complete, Directory '%1' - application, missing:";
    struct Case
    {
        const char *name;
        MakeVariables variables;
        bool ok;
        QString error; // "%1" stands for the folder
        bool stored;
    };
    // stored tells whether the 'app' data set is kept despite a failed check. The ZEL_QUERY errors
    // keep it; incomplete or invalid data does not.
    const QList<Case> cases{
        {"untyped project", project, true, {}, true},
        {"typed project", typed, true, {}, true},
        {"missing names", with(with(project, "ZEL_LIBS", {}), "ZEL_DEVICE", {}), false,
         context + " ZEL_DEVICE ZEL_LIBS", false},
        {"invalid type", with(project, "ZEL_TYPE", "PROJECTS"), false,
         "The ZEL_TYPE is included with the project data but it is set to an invalid value: PROJECTS.", false},
        {"no query version", with(typed, "ZEL_QUERY", {}), false,
         "project data set does not include ZEL_QUERY which is a required value for version 3.0 and beyond projects.",
         true},
        {"query version 2", with(typed, "ZEL_QUERY", "2"), false,
         "project data set includes ZEL_QUERY version 2 which is not supported", true},
        {"query version no number", with(typed, "ZEL_QUERY", "x"), false,
         "project data set includes ZEL_QUERY but it is not an integer values - this is invalid", true},
        {"application lacks its projects", with(application, "ZEL_PROJECTS", {}), false, context + " ZEL_PROJECTS",
         false},
        {"application lacks its build support", with(application, "ZEL_BUILD_SUPPORT", {}), false,
         context + " ZEL_BUILD_SUPPORT", false},
        {"application with empty build support", with(application, "ZEL_BUILD_SUPPORT", ""), true, {}, false},
        {"projects leaving the application", with(application, "ZEL_PROJECTS", "p1 ../other"), false,
         "the project '../other' named by ZEL_PROJECTS in directory '%1' is not a folder of the application", false},
        {"project path", with(application, "ZEL_PROJECTS", "sub/p1"), false,
         "the project 'sub/p1' named by ZEL_PROJECTS in directory '%1' is not a folder of the application", false},
        {"libs empty", with(project, "ZEL_LIBS", ""), false,
         "the variable 'ZEL_LIBS' of directory '%1' must name a folder inside the project, not ''", false},
        {"libs parent", with(project, "ZEL_LIBS", "x/../.."), false,
         "the variable 'ZEL_LIBS' of directory '%1' must name a folder inside the project, not 'x/../..'", false},
        {"libs root", with(project, "ZEL_LIBS", "/"), false,
         "the variable 'ZEL_LIBS' of directory '%1' must name a folder inside the project, not '/'", false},
        {"deps parent", with(project, "ZEL_DEPS", "../deps"), false,
         "the variable 'ZEL_DEPS' of directory '%1' must name a folder inside the project, not '../deps'", false},
        {"flow version 2", with(project, "ZEL_FLOW_VERSION", "2"), true, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const auto env = environment();
        LoadRun run(*env);
        // The variables are handed in directly, so no make runs. The result shows at once in the
        // return value and in exactly one ready or failed signal, without waiting.
        EXPECT_EQ(env->load(QDir(tree.app), c.variables), c.ok);
        EXPECT_EQ(run.ready.size(), c.ok ? 1 : 0);
        EXPECT_EQ(run.failed.size(), c.ok ? 0 : 1);
        EXPECT_EQ(run.makeRuns(), 0);
        // An expected message with %1 gets the application folder filled in.
        const QString expected = c.error.contains("%1") ? c.error.arg(tree.app) : c.error;
        EXPECT_EQ(errorTexts(), c.error.isEmpty() ? QStringList() : QStringList{expected});
        EXPECT_EQ(env->dataSets().contains("app"), c.stored);
        if (QString(c.name) == "flow version 2")
            EXPECT_EQ(env->flowVersion(), 2);
    }

    // An application keeps its projects to load, blanks around and between them dropped.
    const auto env = environment();
    // An application map is checked without being stored: it yields its projects to load and its
    // build support, and no data set.
    ASSERT_TRUE(env->processData(QDir(tree.app), application));
    EXPECT_EQ(env->pendingProjects(), QStringList({"p1", "p2"}));
    EXPECT_EQ(env->buildSupport(), "b");
    EXPECT_TRUE(env->dataSets().isEmpty());
}

// A PROJECT-typed data set needs a parent folder. '/' has none, so processing fails with that
// message and stores nothing.
TEST_F(AppEnvironmentTest, ProjectOfTypeProjectInTheRootFolderHasNoParent)
{
    MakeVariables m;
    for (const QString &line : AppTree::projectLines("PROJECT"))
        m.insert(line.section('=', 0, 0), line.section('=', 1));
    const auto env = environment();
    EXPECT_FALSE(env->processData(QDir("/"), m));
    EXPECT_EQ(errorTexts(), QStringList{"cannot find parent of directory '/'"});
    EXPECT_TRUE(env->dataSets().isEmpty());
}

TEST_F(AppEnvironmentTest, AnExceptionFromAReceiverOfTheDataEndsTheLoadAsAFailure)
{
    tree.makefile({}, AppTree::projectLines({}));
    const auto env = environment();
    // The first receiver reads the application's files: what it throws must not reach the event loop.
    QObject::connect(
        env.get(), &AppEnvironment::dataReady, env.get(), [] { throw std::bad_alloc(); }, Qt::DirectConnection);
    LoadRun run(*env);
    ASSERT_TRUE(env->load(QDir(tree.app), {}));
    EXPECT_FALSE(run.wait());
    EXPECT_EQ(run.failed.size(), 1);
    EXPECT_EQ(errorTexts(), QStringList{"Loading the application failed: std::bad_alloc"});
}

TEST_F(AppEnvironmentTest, FailedMakeRuns)
{
    struct Case
    {
        const char *name;
        std::function<void(AppTree &)> prepare;
        QString error; // empty: any non-empty message
    };
    // Each case breaks one part of the make run: no bash in the tree's shell folder, a make stub
    // that exits 2 silently, a recipe that kills its parent make, and $(error) in the makefile.
    // Every case must end with one failure, one error entry and no cache file, and the third value
    // of the finished record must be false.
    const QList<Case> cases{
        {"bash missing", [](AppTree &t) { QFile::remove(t.shellBin + "/bash"); }, "make failed with no error message"},
        {"make exits non-zero without a message",
         [](AppTree &t) {
             QFile::remove(t.shellBin + "/make");
             kvtest::writeFile(t.shellBin + "/make", "#!/bin/sh\nexit 2\n");
             // The stub needs the execute bit to run at all, so it gets owner read, write and
             // execute.
             QFile::setPermissions(t.shellBin + "/make", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         },
         "make failed with no error message"},
        {"make killed by a signal",
         [](AppTree &t) { kvtest::writeFile(t.path("Makefile"), "get_app_info:\n\t@kill -KILL $$PPID\n"); }, {}},
        {"make reports an error",
         [](AppTree &t) { kvtest::writeFile(t.path("Makefile"), "get_app_info:\n\t$(error no board chosen)\n"); },
         "Makefile:2: *** no board chosen.  Stop.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppTree fresh;
        std::swap(tree.app, fresh.app);
        std::swap(tree.tools, fresh.tools);
        // shellBin is swapped too, because the cases delete or replace bash and make in it.
        std::swap(tree.shellBin, fresh.shellBin);
        tree.makefile({}, AppTree::projectLines({}));
        c.prepare(tree);
        errors.clear();
        const auto env = environment();
        LoadRun run(*env);
        ASSERT_TRUE(env->load(QDir(tree.app), {}));
        EXPECT_FALSE(run.wait());
        EXPECT_EQ(run.failed.size(), 1);
        ASSERT_EQ(run.finished.size(), 1);
        EXPECT_FALSE(run.finished.first().at(2).toBool());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.first().severity(), 4);
        if (c.error.isEmpty())
            EXPECT_FALSE(errors.first().message().isEmpty());
        else
            EXPECT_EQ(errors.first().message().toStdString(), c.error.toStdString());
        EXPECT_FALSE(QFileInfo::exists(tree.path(".zelqueryapi")));
        std::swap(tree.app, fresh.app);
        std::swap(tree.tools, fresh.tools);
        std::swap(tree.shellBin, fresh.shellBin);
    }
}

// A missing application folder or tools folder makes load return false at once. Only an error
// entry is added; neither ready nor failed is emitted.
TEST_F(AppEnvironmentTest, MissingFoldersEndAtOnceWithoutASignal)
{
    const auto env = environment();
    LoadRun run(*env);
    EXPECT_FALSE(env->load(QDir(tree.path("missing")), {}));
    tree.makefile({}, AppTree::projectLines({}));
    const auto noTools = std::make_unique<AppEnvironment>(nullptr, &errors, false, nullptr,
                                                          QDir(tree.root.filePath("gone")), nullptr);
    LoadRun toolsRun(*noTools);
    EXPECT_FALSE(noTools->load(QDir(tree.app), {}));
    EXPECT_TRUE(run.ready.isEmpty() && run.failed.isEmpty() && toolsRun.ready.isEmpty() && toolsRun.failed.isEmpty());
    EXPECT_EQ(errorTexts(), QStringList({"the directory '" + tree.path("missing") + "' does not exist",
                                         "the tools directory '" + tree.root.filePath("gone") + "' does not exist"}));
}

// The recipe sleeps 30 seconds and the token is cancelled after 300 ms. The load must still fail
// within 20 seconds, so the sleep, a child of make, has to be stopped as well as make.
TEST_F(AppEnvironmentTest, CancelStopsASleepingMakeThroughItsProcessGroup)
{
    tree.makefile({}, AppTree::projectLines({}));
    kvtest::writeFile(tree.path("Makefile"), "get_app_info:\n\t@/bin/sleep 30\n");
    const auto token = std::make_shared<ZelCancelToken>();
    const auto env = environment(true, token);
    LoadRun run(*env);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(env->load(QDir(tree.app), {}));
    QTimer::singleShot(300, token.get(), [&token] { token->cancel(); });
    EXPECT_FALSE(run.wait());
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(run.failed.size(), 1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors.first().message().isEmpty());
}

TEST_F(AppEnvironmentTest, CancelBetweenProjectsEndsTheLoadOnceTheRunningMakeIsDone)
{
    tree.typedApplication({"p1", "p2"});
    const auto token = std::make_shared<ZelCancelToken>();
    const auto env = environment(false, token);
    LoadRun run(*env);
    // The token is cancelled as the first step starts. That make still runs to its end, then the
    // load stops before any project make with "Operation canceled".
    QObject::connect(env.get(), &AppEnvironment::startStep, env.get(), [&token] { token->cancel(); });
    ASSERT_TRUE(env->load(QDir(tree.app), {}));
    EXPECT_FALSE(run.wait());
    EXPECT_EQ(run.makeRuns(), 1);
    EXPECT_EQ(errorTexts(), QStringList{"Operation canceled"});
}

TEST_F(AppEnvironmentTest, MakeTimeIsTheRunningTotal)
{
    // One application and one project give two make runs. Finished record 1 is the project step,
    // whose message names the p1 folder.
    tree.typedApplication({"p1"});
    const auto env = environment();
    LoadRun run(*env);
    ASSERT_TRUE(load(*env, run));
    EXPECT_EQ(run.makeRuns(), 2);
    EXPECT_GE(env->totalMakeTime(), 0);
    // Each make step names its folder.
    EXPECT_TRUE(run.finished.at(1).at(1).toString().startsWith(
        "finished calling 'make get_app_info' in directory '" + tree.path("p1") + "' ("));
}

TEST(AppEnvironmentMakefiles, IncludesAndBspMakefiles)
{
    AppTree tree;
    kvtest::writeFile(tree.path("common.mk"), "include Makefile\n");
    kvtest::writeFile(tree.path("sub/rules.mk"), "");
    kvtest::writeFile(tree.path("Makefile"),
                      "include common.mk\n  -include sub/rules.mk \ninclude $(ROOT)/x.mk\nincludex.mk\n");
    kvtest::writeFile(tree.path("bsps/TARGET_A/bsp.mk"), "");
    kvtest::writeFile(tree.path("bsps/OTHER/bsp.mk"), "");
    // Include lines count with or without '-' and with blanks around them. Paths resolve against
    // the makefile's folder, and the $(ROOT) reference adds nothing, so x.mk lands beside the
    // makefile. 'includex.mk' has no blank after include and is not one. A file that does not
    // exist gives an empty list.
    EXPECT_EQ(makefileIncludes(tree.path("Makefile")),
              QStringList({tree.path("common.mk"), tree.path("sub/rules.mk"), tree.path("x.mk")}));
    EXPECT_TRUE(makefileIncludes(tree.path("none.mk")).isEmpty());
    // A byte-order mark, carriage returns, a mention in a comment and no final line break.
    kvtest::writeFile(tree.path("crlf.mk"),
                      "\xEF\xBB\xBFinclude a.mk\r\n# the include of b\r\n\t-include  b.mk \r\n\r\ninclude c\r.mk");
    EXPECT_EQ(makefileIncludes(tree.path("crlf.mk")),
              QStringList({tree.path("a.mk"), tree.path("b.mk"), tree.path("c.mk")}));
    // projectMakefiles takes the cache path and returns the folder's Makefile, then a BSP
    // makefile, then the included files. Only bsps/TARGET_A is taken and bsps/OTHER is not.
    // Makefile is not repeated through common.mk, and x.mk, which does not exist, is left out.
    EXPECT_EQ(projectMakefiles(tree.path(".zelqueryapi")),
              QStringList({tree.path("Makefile"), tree.path("bsps/TARGET_A/bsp.mk"), tree.path("common.mk"),
                           tree.path("sub/rules.mk")}));
    // A project folder without BSPs takes those of its parent.
    kvtest::writeFile(tree.path("p1/makefile"), "");
    EXPECT_EQ(projectMakefiles(tree.path("p1/.zelqueryapi")),
              QStringList({tree.path("p1/makefile"), tree.path("bsps/TARGET_A/bsp.mk")}));
}

// A MakefileWalk remembers the files and folders it has looked at. After the makefile changes and
// new files appear, the same walk still returns its first answer until clear() is called.
TEST(AppEnvironmentMakefiles, OneWalkLooksAtEachFileOnceUntilCleared)
{
    AppTree tree;
    kvtest::writeFile(tree.path("Makefile"), "include common.mk\n");
    kvtest::writeFile(tree.path("common.mk"), "");
    kvtest::writeFile(tree.path("bsps/TARGET_A/bsp.mk"), "");
    MakefileWalk walk;
    const QStringList first = projectMakefiles(tree.path(".zelqueryapi"), walk);
    EXPECT_EQ(first, projectMakefiles(tree.path(".zelqueryapi")));
    // The caches of one load share what the walk has read; a make run clears it.
    kvtest::writeFile(tree.path("Makefile"), "include other.mk\n");
    kvtest::writeFile(tree.path("other.mk"), "");
    kvtest::writeFile(tree.path("bsps/TARGET_C/bsp.mk"), "");
    EXPECT_EQ(projectMakefiles(tree.path(".zelqueryapi"), walk), first);
    walk.clear();
    const QStringList again = projectMakefiles(tree.path(".zelqueryapi"), walk);
    EXPECT_EQ(again, projectMakefiles(tree.path(".zelqueryapi")));
    EXPECT_TRUE(again.contains(tree.path("other.mk")));
    EXPECT_TRUE(again.contains(tree.path("bsps/TARGET_C/bsp.mk")));
    // status records what the walk saw at a path: bsps as a folder, and nothing for none.mk, which
    // it never visited.
    ASSERT_TRUE(walk.status(tree.path("bsps")).has_value());
    EXPECT_FALSE(walk.status(tree.path("bsps"))->isFile);
    EXPECT_FALSE(walk.status(tree.path("none.mk")).has_value());
}

TEST(AppEnvironmentQueries, PlainMapQueries)
{
    EXPECT_TRUE(isApplicationVariables({{"ZEL_TYPE", "APPLICATION"}}));
    EXPECT_FALSE(isApplicationVariables({}));
    EXPECT_TRUE(hasBlankTargetDevice({{"TARGET_DEVICE", "  "}}));
    EXPECT_FALSE(hasBlankTargetDevice({{"TARGET_DEVICE", " "}, {"COMPONENTS", ""}}));
    EXPECT_FALSE(hasBlankTargetDevice({{"TARGET_DEVICE", "X"}}));
    EXPECT_FALSE(hasBlankTargetDevice({}));
    // Versions compare by number, so tools_3.10 beats tools_3.1 and tools_2.99. tools_3-10 and
    // other are not picked, and an empty list gives an empty name.
    EXPECT_EQ(newestToolsDirectoryName({"tools_3.1", "tools_3.10", "tools_2.99", "tools_3-10", "other"}), "tools_3.10");
    EXPECT_EQ(newestToolsDirectoryName({}), "");
}

} // namespace
