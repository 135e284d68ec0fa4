/*
 * Table-driven tests of the pseudo-variable evaluator's handlers, run against real files in a
 * temporary folder. Each Case gives an input, a bit set that decides whether the evaluator gets
 * the project, a tool and a loaded application, the expected status, output and error text, and an
 * optional hook that edits the fakes first. The single table test re-runs the fixture's SetUp for
 * every row so that no row's edits reach the next. Before comparing, it expands placeholders such
 * as <P> in the expected text to this run's real paths. AppInfoFileTest checks the response file
 * that APPINFO writes under XDG_RUNTIME_DIR.
 */
#include "query/core/macroevaluator.h"

#include "query/api/tool.h"
#include "tests/common/scopedenv.h"
#include "tests/query/macrofakes.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace tessaly::zel::zelqueryapi;
using querytest::FakeApp;
using querytest::FakeBsp;
using querytest::FakeEnv;
using querytest::FakeProject;
using querytest::writeFile;

namespace {

// What a case runs with: the evaluator's project, a tool, the loaded application.
enum Context : unsigned { NoContext = 0, InProject = 1, WithTool = 2, AppLoaded = 4, All = 7 };

// A suite on real folders:
//   tools/mytool/bin/prog, tools/mytool/bin/win.exe
//   app/proj/{app.mk, src/main.c, src/util.c, cfg/board.cfgx, cfg/top.modus, other/other.cfgx, top.modus}
//   app/proj/TARGET_X/{bsp.mk, bsp.xml}
//   libs/one, libs/two, db
class MacroHandlersTest : public ::testing::Test
{
protected:
    // Builds every path, file and fake from scratch. The table test calls it again before each row
    // on the same fixture object, so anything kept in members has to be reset here.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        toolsDir = root.filePath(QStringLiteral("tools"));
        toolDir = toolsDir + QStringLiteral("/mytool");
        appDir = root.filePath(QStringLiteral("app"));
        projectDir = appDir + QStringLiteral("/proj");
        bspDir = projectDir + QStringLiteral("/TARGET_X");
        // bin/win.exe exists so that the failing TOOLPATH bin/win row shows no .exe suffix is
        // tried. TARGET_X inside the project lets FINDFILE rows tell the bsp, project and
        // bsp_project scopes apart.
        for (const QString &file : {toolDir + "/bin/prog", toolDir + "/bin/win.exe", projectDir + "/app.mk",
                                    projectDir + "/src/main.c", projectDir + "/src/util.c",
                                    projectDir + "/cfg/board.cfgx", projectDir + "/cfg/top.modus",
                                    projectDir + "/other/other.cfgx", projectDir + "/top.modus", bspDir + "/bsp.mk",
                                    bspDir + "/bsp.xml"})
            ASSERT_TRUE(writeFile(file));
        for (const char *folder : {"libs/one", "libs/two", "db"})
            ASSERT_TRUE(QDir().mkpath(root.filePath(QLatin1String(folder))));

        project = std::make_shared<FakeProject>();
        project->path = projectDir;
        // The BSP folder lies inside the project folder, which is the case projectSearchRoots
        // excludes.
        project->bsp = std::make_shared<FakeBsp>(bspDir);
        project->extraDevices = {QStringLiteral("A"), QStringLiteral("B")};
        project->mpns = {QStringLiteral("M1"), QStringLiteral("M2")};
        app = std::make_shared<FakeApp>();
        app->path = appDir;
        app->projectList = {project};
        env.toolsDir = toolsDir;
        // The env member outlives repeated SetUp calls, so without this reset a row would inherit
        // the previous row's loaded flag and application.
        env.loaded = LoadFlags::NONE;
        env.app.reset();
        // Relative TOOLPATH and TOOL_DIR answers are expected relative to env.toolsDir, e.g.
        // <T>/bin/prog becomes mytool/bin/prog.
        tool = std::make_shared<Tool>(QStringLiteral("my-tool"), QStringLiteral("mytool"), QDir(toolDir));
    }

    // Replaces each bracketed placeholder with this run's temporary path. For example,
    // '<P>/src/main.c' becomes the project folder followed by /src/main.c. Text without
    // placeholders, such as an empty expectation, comes back unchanged.
    QString expand(const char *text) const
    {
        QString out = QString::fromUtf8(text);
        out.replace(QStringLiteral("<P>"), projectDir)
            .replace(QStringLiteral("<T>"), toolDir)
            .replace(QStringLiteral("<A>"), appDir)
            .replace(QStringLiteral("<B>"), bspDir)
            .replace(QStringLiteral("<L1>"), root.filePath(QStringLiteral("libs/one")))
            .replace(QStringLiteral("<L2>"), root.filePath(QStringLiteral("libs/two")))
            .replace(QStringLiteral("<DB>"), root.filePath(QStringLiteral("db")));
        return out;
    }

    // One temporary tree per fixture object; all rows of the table test reuse it, and SetUp
    // rewrites its files as empty each time.
    QTemporaryDir root;
    QString toolsDir, toolDir, appDir, projectDir, bspDir;
    std::shared_ptr<FakeProject> project;
    std::shared_ptr<FakeApp> app;
    std::shared_ptr<Tool> tool;
    FakeEnv env;
};

// One table row. Its errors text holds every reported message joined by commas and ended by a
// newline, as the rows show, e.g. two validation failures for FINDFILE come back in one line.
struct Case
{
    const char *input;
    unsigned context;
    int status;
    const char *output;
    const char *errors;
    // Empty by default. When set, it runs after SetUp and before the application is loaded, and
    // receives the temporary root path.
    std::function<void(FakeProject &, FakeApp &, const QString &root)> setUp = {};
};

// Each severity becomes one preset problem that every later search copies into its error list. The
// message carries the severity so expected text can tell entries apart, e.g. 3 prints as WARNING
// and 4 as ERROR in the FINDFILE rows.
void withSearchProblems(FakeProject &project, const QList<int> &severities)
{
    for (int severity : severities)
        project.problems.add(QueryAPIError(severity, QStringLiteral("deep %1: Directory depth limit exceeded").arg(severity)));
}

// Library folders are <root>/libs/<name>. An empty deviceDb leaves the project's database path
// empty, while a name never created, such as 'missing', gives a path to nothing; the rows expect
// the same message for both.
void withLibraries(FakeProject &project, int kind, const QStringList &names, const QString &root,
                   const QString &deviceDb = QString())
{
    project.libraryKind = kind;
    for (const QString &name : names)
        project.libraries.append(root + QStringLiteral("/libs/") + name);
    if (!deviceDb.isEmpty())
        project.deviceDb = root + QLatin1Char('/') + deviceDb;
}

// Factories that return row hooks. They capture names and deviceDb by value, so each row keeps its
// own list after the factory call returns.
const auto deviceLib = [](const QStringList &names) {
    return [names](FakeProject &p, FakeApp &, const QString &root) {
        withLibraries(p, ProjectInfo::DeviceSupportLibraries, names, root);
    };
};
const auto configuratorLib = [](const QStringList &names, const QString &deviceDb) {
    return [names, deviceDb](FakeProject &p, FakeApp &, const QString &root) {
        withLibraries(p, ProjectInfo::ConfiguratorSupportLibraries, names, root, deviceDb);
    };
};
// Drops the BSP, so BSP-scoped searches find nothing and BSP_DIR reports that there is no
// instance.
const auto noBsp = [](FakeProject &p, FakeApp &, const QString &) { p.bsp.reset(); };

// Traced example: FINDFILE bsp\.mk with scope project gives status 1, because projectSearchRoots
// skips TARGET_X, while the bsp scope finds it as TARGET_X/bsp.mk relative to the project. A
// severity 3 search problem alone still gives status 0 with no errors, but adding severity 4 gives
// status 2.
const Case kCases[] = {
    // FINDFILE: scopes, return types, match counts, search problems, validation.
    {"$$FINDFILE:main\\.c:all:absolute$$", All, 0, "<P>/src/main.c", ""},
    {"$$FINDFILE:main\\.c:project:full$$", All, 0, "<P>/src/main.c", ""},
    {"$$FINDFILE:main\\.c:bsp_project:relative$$", All, 0, "src/main.c", ""},
    {"$$FINDFILE:bsp\\.mk:bsp:relative$$", All, 0, "TARGET_X/bsp.mk", ""},
    {"$$FINDFILE:bsp\\.mk:project:full$$", All, 1, "", "No files found that match the expression given\n"},
    {"$$FINDFILE:\\.xml:bsp:full$$", All, 1, "", "No files found that match the expression given\n", noBsp},
    {"$$FINDFILE:\\.c$:all:full$$", All, 2, "",
     "found multiple files matching '\\.c$':\n\n<P>/src/main.c\n<P>/src/util.c\n"},
    {"$$FINDFILE:\\.mk$:bsp_project:full$$", All, 2, "", "found multiple files matching '\\.mk$':\n\n<B>/bsp.mk\n<P>/app.mk\n"},
    {"$$FINDFILE:main\\.c:all:full$$", All, 2, "",
     "Encountered errors while searching for files:\n\nWARNING:deep 3: Directory depth limit exceeded\n"
     "ERROR:deep 4: Directory depth limit exceeded\n",
     [](FakeProject &p, FakeApp &, const QString &) { withSearchProblems(p, {3, 4}); }},
    {"$$FINDFILE:main\\.c:all:full$$", All, 0, "<P>/src/main.c", "",
     [](FakeProject &p, FakeApp &, const QString &) { withSearchProblems(p, {3}); }},
    {"$$FINDFILE:(:all:full$$", All, 2, "",
     "invalid argument '(' for 'FINDFILE'. It was not a valid regular expression.\n"},
    {"$$FINDFILE:x:everywhere:Full$$", All, 2, "",
     "invalid argument 'everywhere' for 'FINDFILE'. Must be 'bsp', 'project', 'all', or 'bsp_project'.,invalid "
     "argument 'Full' for 'FINDFILE'. Must be 'relative', 'absolute', or 'full'\n"},
    {"$$FINDFILE:x:all:full$$", WithTool | AppLoaded, 2, "", "'FINDFILE' must be used in the context of a project.\n"},
    {"$$FINDFILE:(:x$$", NoContext, 2, "",
     "invalid number of arguments for 'FINDFILE' pseudo variable, expected 3 (regexp, search_scope and return_type), "
     "got 2\n"},

    // FINDDIR.
    {"$$FINDDIR:main\\.c:all:absolute:error$$", All, 0, "<P>/src", ""},
    {"$$FINDDIR:main\\.c:all:relative:error$$", All, 0, "src", ""},
    {"$$FINDDIR:bsp\\.xml:bsp:full:error$$", All, 0, "<B>", ""},
    {"$$FINDDIR:none:all:full:error$$", All, 2, "", "did not found a directory that matched the expressions 'none'.\n"},
    {"$$FINDDIR:none:all:full:ignore$$", All, 1, "", "\n"},
    {"$$FINDDIR:none:all:full:project$$", All, 0, "<P>", ""},
    {"$$FINDDIR:none:all:relative:project$$", All, 0, ".", ""},
    {"$$FINDDIR:\\.c$:all:full:error$$", All, 2, "",
     "found multiple directories matching '\\.c$':\n\n<P>/src/main.c\n<P>/src/util.c\n"},
    {"$$FINDDIR:main:all:full:error$$", All, 2, "",
     "Encountered errors while searching for directories:\n\nFATAL:deep 5: Directory depth limit exceeded\n",
     [](FakeProject &p, FakeApp &, const QString &) { withSearchProblems(p, {5}); }},
    {"$$FINDDIR:x:all:full$$", All, 2, "",
     "invalid number of arguments for 'FINDDIR' pseudo variable, expected 4 (regexp, search_scope, return_type and "
     "fail_type), got 3\n"},
    {"$$FINDDIR:x:all:full:warn$$", All, 2, "",
     "invalid argument 'warn' for 'FINDDIR'. Must be 'project', 'error', or 'ignore'.\n"},

    // DEVICE_SUPPORT_LIB and its option form, for every answer of the library lookup.
    {"$$DEVICE_SUPPORT_LIB$$", All, 0, "<L1>/devicesupport.xml", "", deviceLib({"one"})},
    {"$$DEVICE_SUPPORT_LIB_OPT$$", All, 0, "--library <L1>/devicesupport.xml", "", deviceLib({"one"})},
    {"$$DEVICE_SUPPORT_LIB$$", All, 2, "",
     "found multiple assets that were included in the project with the 'devicesupport.xml' file\n",
     deviceLib({"one", "two"})},
    {"$$DEVICE_SUPPORT_LIB_OPT$$", All, 2, "",
     "found multiple assets that were included in the project with the 'devicesupport.xml' file\n",
     deviceLib({"one", "two"})},
    {"$$DEVICE_SUPPORT_LIB$$", All, 1, "", "did not find any type of device and configurator support library\n"},
    {"$$DEVICE_SUPPORT_LIB_OPT$$", All, 0, "", ""},
    {"$$DEVICE_SUPPORT_LIB$$", All, 2, "", "Didn't find any configurator support libraries\n",
     configuratorLib({}, "db")},
    {"$$DEVICE_SUPPORT_LIB$$", All, 1, "", "device database was not found as an asset referenced by the project\n",
     configuratorLib({"one"}, "")},
    {"$$DEVICE_SUPPORT_LIB$$", All, 1, "", "device database was not found as an asset referenced by the project\n",
     configuratorLib({"one"}, "missing")},
    {"$$DEVICE_SUPPORT_LIB_OPT$$", All, 0, "", "", configuratorLib({"one"}, "missing")},
    {"$$DEVICE_SUPPORT_LIB$$", All, 0, "<L1>/props.json,<L2>/props.json,<DB>/props.json", "",
     configuratorLib({"one", "two"}, "db")},
    {"$$DEVICE_SUPPORT_LIB_OPT$$", All, 0, "--library <L1>/props.json,<DB>/props.json", "",
     configuratorLib({"one"}, "db")},
    {"$$DEVICE_SUPPORT_LIB$$", All, 0, "", "", [](FakeProject &p, FakeApp &, const QString &) { p.libraryKind = 7; }},
    {"$$DEVICE_SUPPORT_LIB$$", WithTool, 2, "", "'DEVICE_SUPPORT_LIB' must be used in the context of a project.\n"},
    {"$$DEVICE_SUPPORT_LIB_OPT$$", WithTool, 0, "", ""},
    {"$$DEVICE_SUPPORT_LIB_OPT:x$$", All, 2, "",
     "invalid number of arguments for 'DEVICE_SUPPORT_LIB_OPT' pseudo variable, expected 0 (), got 1\n"},

    // MPN_LIST_OPT.
    {"$$MPN_LIST_OPT$$", All, 0, "--check-mpn-list M1,M2", ""},
    {"$$MPN_LIST_OPT$$", All, 0, "", "", [](FakeProject &p, FakeApp &, const QString &) { p.mpns.clear(); }},
    {"$$MPN_LIST_OPT$$", NoContext, 0, "", ""},

    // Project folder, device, additional devices.
    {"$$PROJECT_DIR$$", InProject, 0, "<P>", ""},
    {"$$PROJECTDIR$$", NoContext, 2, "", "'PROJECT_DIR' must be used in the context of a project.\n"},
    {"$$DEVICE$$", InProject, 0, "DEV1", ""},
    {"$$ADDITIONAL_DEVICES:%space$$", InProject, 0, "A B", ""},
    {"$$ADDITIONAL_DEVICES:,$$", InProject, 0, "A,B", ""},
    {"$$ADDITIONAL_DEVICES:%space$$", InProject, 0, "", "",
     [](FakeProject &p, FakeApp &, const QString &) { p.extraDevices.clear(); }},
    {"$$ADDITIONAL_DEVICES$$", InProject, 2, "",
     "invalid number of arguments for 'ADDITIONAL_DEVICES' pseudo variable, expected 1 (separator), got 0\n"},
    {"$$ADDITIONAL_DEVICES$$", NoContext, 2, "",
     "invalid number of arguments for 'ADDITIONAL_DEVICES' pseudo variable, expected 1 (separator), got 0,"
     "'ADDITIONAL_DEVICES' must be used in the context of a project.\n"},

    // TOOLPATH: return types, the application kind, missing files, no second try with a suffix here.
    {"$$TOOLPATH:bin/prog:absolute$$", WithTool, 0, "<T>/bin/prog", ""},
    {"$$TOOLPATH:bin/prog:relative$$", WithTool, 0, "mytool/bin/prog", ""},
    {"$$TOOLPATH:bin/prog:zel3x_zel2x$$", WithTool, 0, "<T>/bin/prog", ""},
    {"$$TOOLPATH:bin/prog:zel3x_zel2x$$", WithTool | AppLoaded, 0, "mytool/bin/prog", ""},
    {"$$TOOLPATH:bin/prog:zel3x_zel2x$$", WithTool | AppLoaded, 0, "<T>/bin/prog", "",
     [](FakeProject &, FakeApp &a, const QString &) { a.kind = 2; }},
    {"$$TOOLPATH:bin/none:absolute$$", WithTool, 2, "",
     "file 'bin/none' does not exists relative to the tool directory '<T>'.\n"},
    {"$$TOOLPATH:bin/win:absolute$$", WithTool, 2, "",
     "file 'bin/win' does not exists relative to the tool directory '<T>'.\n"},
    {"$$TOOLPATH:bin/prog:Absolute$$", WithTool, 2, "",
     "invalid argument 'Absolute' for 'TOOLPATH'. Must be 'relative', 'absolute', or 'zel3x_zel2x'\n"},
    {"$$TOOLPATH:bin/prog:absolute$$", InProject | AppLoaded, 2, "",
     "'TOOLPATH' must be used in the context of a tool.\n"},
    {"$$TOOLPATH:bin/prog:full$$", NoContext, 2, "",
     "'TOOLPATH' must be used in the context of a tool.,invalid argument 'full' for 'TOOLPATH'. Must be "
     "'relative', 'absolute', or 'zel3x_zel2x'\n"},

    // TOOL_DIR in its three forms, without tool or project.
    {"$$TOOL_DIR:absolute$$", WithTool, 0, "<T>", ""},
    {"$$TOOLDIR:relative$$", WithTool, 0, "mytool", ""},
    {"$$TOOL_DIR:zel3x_zel2x$$", WithTool | InProject, 0, "mytool", ""},
    {"$$TOOL_DIR:zel3x_zel2x$$", WithTool | InProject, 0, "<T>", "",
     [](FakeProject &p, FakeApp &, const QString &) { p.kind = 2; }},
    {"$$TOOLDIR:relative$$", InProject, 2, "", "'TOOLDIR' must be used in the context of a tool.\n"},
    {"$$TOOLDIR:Relative$$", InProject, 2, "", "'TOOLDIR' must be used in the context of a tool.\n"},
    {"$$TOOLDIR:Relative$$", WithTool, 2, "",
     "invalid argument 'Relative' for 'TOOLDIR'. Must be 'relative', 'absolute', or 'zel3x_zel2x'\n"},
    {"$$TOOL_DIR:zel3x_zel2x$$", WithTool, 2, "", "'TOOLDIR' must be used in the context of a project.\n"},
    {"$$TOOL_DIR:zel3x_zel2x$$", NoContext, 2, "",
     "'TOOLDIR' must be used in the context of a tool.,'TOOLDIR' must be used in the context of a project.\n"},

    // Application and BSP folders.
    {"$$APP_DIR$$", AppLoaded, 0, "<A>", ""},
    {"$$APPDIR$$", InProject | WithTool, 2, "", "'APP_DIR' must be used in the context of an application.\n"},
    {"$$BSP_DIR$$", AppLoaded, 0, "<B>", ""},
    {"$$BSPDIR$$", All, 2, "", "'BSP_DIR': No BSP instance for project 'proj' (target 'TGT')\n", noBsp},
    {"$$BSP_DIR$$", AppLoaded, 2, "", "'BSP_DIR' requires that projects must be loaded\n",
     [](FakeProject &, FakeApp &a, const QString &) { a.projectList.clear(); }},
    {"$$BSPDIR$$", InProject, 2, "", "'BSP_DIR' must be used in the context of an application.\n"},

    // CFGARGS: with and without the design file, nothing found, several found.
    {"$$CFGARGS:board\\.cfgx:top.modus:board.cfgx:--design:--config:all$$", InProject, 0,
     "--design <P>/cfg/top.modus --config <P>/cfg/board.cfgx", ""},
    {"$$CFGARGS:other\\.cfgx:top.modus:other.cfgx:--design:--config:project$$", InProject, 0,
     "--config <P>/other/other.cfgx", ""},
    {"$$CFGARGS:none:top.modus:x.cfgx:-d:-c:all$$", InProject, 0, "-d <P>/top.modus -c <P>/x.cfgx", ""},
    {"$$CFGARGS:none:none.modus:x.cfgx:-d:-c:bsp$$", InProject, 0, "-c <P>/x.cfgx", ""},
    {"$$CFGARGS:\\.cfgx$:top.modus:x.cfgx:-d:-c:all$$", InProject, 2, "",
     "found multiple files matching '\\.cfgx$':\n\n<P>/cfg/board.cfgx\n<P>/other/other.cfgx\n"},
    {"$$CFGARGS:board\\.cfgx:top.modus:board.cfgx:-d:-c:all$$", InProject, 0,
     "-d <P>/cfg/top.modus -c <P>/cfg/board.cfgx", "",
     [](FakeProject &p, FakeApp &, const QString &) { withSearchProblems(p, {5}); }},
    {"$$CFGARGS:[:a:b:c:d:nowhere$$", InProject, 2, "",
     "invalid argument '[' for 'CFGARGS'. It was not a valid regular expression.,invalid argument 'nowhere' for "
     "'CFGARGS'. Must be 'bsp', 'project', 'all', or 'bsp_project'.\n"},
    {"$$CFGARGS:a:b:c:d:e:all$$", WithTool, 2, "", "'CFGARGS' must be used in the context of a project.\n"},

    // APPINFO validation (the file itself has tests of its own).
    {"$$APPINFO$$", WithTool, 2, "", "'APP_INFO' must be used in the context of a project.\n"},
    {"$$APPINFO$$", InProject, 2, "", "'APP_INFO': the project has no make variables\n"},
    {"$$APPINFO:x$$", NoContext, 2, "",
     "invalid number of arguments for 'APP_INFO' pseudo variable, expected 0 (), got 1,'APP_INFO' must be used in "
     "the context of a project.\n"},
};

TEST_F(MacroHandlersTest, ExpandEachNameInItsContext)
{
    for (const Case &c : kCases) {
        // All rows share one test, so the trace names the failing row by input and context bits.
        SCOPED_TRACE(std::string(c.input) + " context " + std::to_string(c.context));
        // gtest already ran SetUp once before the body; calling it again per row undoes the
        // previous row's hook edits and loaded state.
        SetUp();
        if (c.setUp)
            c.setUp(*project, *app, root.path());
        // Only AppLoaded rows make appInfo succeed; other rows leave env unloaded, so any handler
        // asking for the application gets the thrown error.
        if (c.context & AppLoaded)
            env.load(app);
        // Without InProject the evaluator gets a null project, which the handlers report as not
        // being in the context of a project.
        MacroEvaluator evaluator(&env, (c.context & InProject) ? project.get() : nullptr);
        QString output;
        QString errors;
        EXPECT_EQ(evaluator.evaluate((c.context & WithTool) ? tool : nullptr, QString::fromUtf8(c.input), output,
                                     errors),
                  c.status);
        // Expectations are expanded only here, because the temporary root path changes on every
        // run.
        EXPECT_EQ(output, expand(c.output));
        EXPECT_EQ(errors, expand(c.errors));
    }
}

// Adds a per-user runtime folder, exported as XDG_RUNTIME_DIR, and gives the project make
// variables so that APPINFO has something to write.
class AppInfoFileTest : public MacroHandlersTest
{
protected:
    void SetUp() override
    {
        // The base setup must run first: it creates the project that the variables are attached to
        // below.
        MacroHandlersTest::SetUp();
        ASSERT_TRUE(runtime.isValid());
        // Limits the runtime folder to its owner, so in these tests only a subfolder open to
        // others can be the reason APPINFO refuses.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto variables = std::make_shared<AppProjectDataSet>();
        variables->setVariable(QStringLiteral("ZEL_TARGET"), QStringLiteral("TGT"));
        variables->setVariable(QStringLiteral("ZEL_DEVICE"), QStringLiteral("DEV1"));
        variables->setVariable(QStringLiteral("ZEL_GIT_CLONE_EXTRA_ARGS"), QStringLiteral("--token=secret"));
        project->variables = variables;
    }

    // Runs APPINFO with no tool, expects success and no errors, and returns the response file path
    // with the leading '@' removed from the output.
    QString evaluateAppInfo()
    {
        MacroEvaluator evaluator(&env, project.get());
        QString output;
        QString errors;
        EXPECT_EQ(evaluator.evaluate({}, QStringLiteral("$$APPINFO$$"), output, errors), MacroEvaluator::Ok);
        EXPECT_EQ(errors, QString());
        EXPECT_TRUE(output.startsWith(QLatin1Char('@')));
        return output.mid(1);
    }

    QTemporaryDir runtime;
    // Declared after runtime because members are initialised in declaration order, and the value
    // read here is runtime's path.
    kvtest::ScopedEnv xdg{"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())};
};

TEST_F(AppInfoFileTest, WritesAPrivateResponseFileInThePerUserFolderEachTime)
{
    const QString first = evaluateAppInfo();
    const QString second = evaluateAppInfo();
    // Two evaluations must give two distinct files, so each call writes a new response file
    // instead of reusing one.
    EXPECT_NE(first, second);
    for (const QString &path : {first, second}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(QFileInfo(path).absolutePath(), runtime.path() + QStringLiteral("/tarnhold"));
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("ZELQUERYAPI_")));
        // 0600 is read and write for the owner only.
        EXPECT_EQ(querytest::fileMode(path), 0600);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The lines come in variable-name order, and ZEL_CACHE_FULLPATH, naming the file itself,
        // is added to the project's variables.
        EXPECT_EQ(lines, QStringList({"ZEL_CACHE_FULLPATH=" + path, "ZEL_DEVICE=DEV1",
                                      "ZEL_GIT_CLONE_EXTRA_ARGS=--token=secret", "ZEL_TARGET=TGT"}));
        AppProjectDataSet readBack;
        // The written file must also parse back through readCacheFile.
        EXPECT_TRUE(readBack.readCacheFile(path));
    }
}

TEST_F(AppInfoFileTest, RefusesARuntimeFolderOpenToOthers)
{
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(runtime.path() + QStringLiteral("/tarnhold")));
    // The tarnhold subfolder is made readable, writable and searchable by others before APPINFO
    // runs.
    QFile::setPermissions(runtime.path() + QStringLiteral("/tarnhold"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                              | QFile::ExeOther | QFile::WriteOther);
    MacroEvaluator evaluator(&env, project.get());
    QString output;
    QString errors;
    EXPECT_EQ(evaluator.evaluate({}, QStringLiteral("$$APPINFO$$"), output, errors), MacroEvaluator::Error);
    EXPECT_TRUE(output.isEmpty());
    EXPECT_TRUE(errors.startsWith(QStringLiteral("'APP_INFO': no private folder for the temporary file: ")))
        << errors.toStdString();
    // After the refusal nothing has been written into that open folder.
    EXPECT_TRUE(QDir(runtime.path() + QStringLiteral("/tarnhold")).isEmpty());
}

} // namespace
