// The environment's tools folder: its sources in order, its check, its version from the name;
// and the application root found from a path inside an application.
#include "query/api/iorvaneenv.h"
#include "query/api/version.h"
#include "query/core/orvaneenvfactory.h"
#include "tests/common/testutils.h"
#include "tests/query/orvaneenvloadfakes.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <functional>
#include <stdexcept>

using namespace tessaly::zel::zelqueryapi;

namespace {

using querytest::entries;
using querytest::thrownText;
using querytest::EnvPtr;
using querytest::OrvaneEnvLoadTest;

// Fixture for the tests of tools folder resolution and application roots; it adds a helper that
// runs a full application load through the step fakes.
class ToolsDirectoryTest : public OrvaneEnvLoadTest
{
protected:
    /// Loads the application through the fakes and returns whether the load ended ready.
    bool loadApplication(OrvaneEnv &env, const QString &appTools)
    {
        // The loaders and the application are new on each call, so each load sees only the tools
        // folder passed in.
        auto loaders = std::make_shared<querytest::StepLoaders>();
        auto app = std::make_shared<querytest::StepApp>();
        app->path = folder("app");
        // The tools folder the application asks for, which the resolution weighs against the other
        // sources.
        app->tools = appTools;
        loaders->app = app;
        env.setLoaders(loaders);
        // APP_INFO with SYNCHRONOUS asks for the application data and waits for the result; the
        // load starts from the application's path.
        return env.loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS, QDir(app->path));
    }
};

TEST_F(ToolsDirectoryTest, SourcesAreTakenInOrder)
{
    struct Case
    {
        const char *name;
        QStringList arguments;              // "$" is the temporary folder
        QByteArray toolsPaths;              // KV_TOOLS_PATHS, "$" likewise
        QStringList folders;                // made before the environment
        QString applicationTools;           // loads an application naming it when set
        QString expected;                   // empty: the resolution fails
        // The source phrase expected in the "1:Using the … for the tools directory" entry when
        // resolution succeeds.
        QString source;
        // Further entries that must appear, each written as a severity digit, a colon and the
        // message, with "$" replaced as in the other fields.
        QStringList expectedEntries;
    };
    // TEST_APP_DIR pointing at a plain/bin folder that no case creates, so the executable's
    // location offers no tools folder.
    const QString none = "@TEST_APP_DIR=$/plain/bin";
    // TEST_TOOLS_DIR beats an application's request. ZEL_TOOLS_DIR given with a trailing slash
    // resolves without it. An application's request beats the executable's folder, with a warning.
    // Climbing from a/b under tools_1.3, where a/b does not exist, beats KV_TOOLS_PATHS, also with
    // a warning. KV_TOOLS_PATHS takes its first existing space-separated folder ahead of the
    // common install location. When none of its folders exist, resolution fails without trying
    // home/Orvane. The common location picks 3.10 over 3.2.
    const Case cases[] = {
        {"test tools dir over the application",
         {"@TEST_TOOLS_DIR=$/tools_1.0", none},
         "",
         {"tools_1.0", "tools_2.0"},
         "$/tools_2.0",
         "$/tools_1.0",
         "TEST_TOOLS_DIR variable",
         {}},
        {"zel tools dir variable", {"@ZEL_TOOLS_DIR=$/tools_1.1/", none}, "", {"tools_1.1"}, "", "$/tools_1.1",
         "ZEL_TOOLS_DIR variable", {}},
        {"application against executable",
         {"@TEST_APP_DIR=$/tools_1.2/bin"},
         "",
         {"tools_1.2/bin", "tools_2.0"},
         "$/tools_2.0",
         "$/tools_2.0",
         "application settings",
         {"3:The application requested the tool directory '$/tools_2.0' but the executable was run from the "
          "'$/tools_1.2' directory. Using the directory requested by the application."}},
        {"climb from the test application folder", {"@TEST_APP_DIR=$/tools_1.3/a/b"}, "$/tools_1.4",
         {"tools_1.3", "tools_1.4"}, "", "$/tools_1.3", "executable path",
         {"3:The executable was a run from the tool directory '$/tools_1.3' but the KV_TOOLS_PATHS  variable is set "
          "to use '$/tools_1.4'. Using the directory from the executable path."}},
        {"tools paths with an existing folder", {none}, "$/missing $/tools_1.4", {"tools_1.4", "home/Orvane/tools_3.2"},
         "", "$/tools_1.4", "KV_TOOLS_PATHS variable", {}},
        {"tools paths with only missing folders",
         {none},
         "$/missing $/gone",
         {"home/Orvane/tools_3.2"},
         "",
         "",
         "",
         {"4:The KV_TOOLS_PATHS variable was set but none of the directories on that path exist.",
          "4:A suitable tools directory could not be found."}},
        {"common install location", {none}, "", {"home/Orvane/tools_3.2", "home/Orvane/tools_3.10"}, "",
         "$/home/Orvane/tools_3.10", "common install location", {}},
        {"nothing at all",
         {none},
         "",
         {},
         "",
         "",
         "",
         {"4:Unable to find a tools directory in any location.", "4:A suitable tools directory could not be found."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new temporary folder per case, so folders made for one case cannot count as sources in
        // the next.
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        // Takes its text by value and replaces every "$" with the scratch path; an empty text
        // stays empty, which is how failing cases expect an empty resolved folder.
        const auto at = [&](QString text) { return text.replace(QLatin1Char('$'), scratch.path()); };
        for (const QString &name : c.folders)
            ASSERT_TRUE(QDir().mkpath(at("$/" + name)));
        // HOME points into the scratch folder, so the common install location is searched under
        // $/home/Orvane and never in the real home folder.
        kvtest::ScopedEnv home("HOME", QFile::encodeName(at("$/home")));
        // A case with no tools paths passes nullptr instead of an empty string.
        kvtest::ScopedEnv paths("KV_TOOLS_PATHS", c.toolsPaths.isEmpty() ? nullptr : at(c.toolsPaths).toUtf8().constData());
        // The bypass argument lets folders without the velden-shell programs count as tools
        // folders, so these cases test only where the folder comes from.
        QStringList arguments{"prog", "@TEST_BYPASS_TOOLS_CHECKS=TRUE"};
        for (const QString &argument : c.arguments)
            arguments.append(at(argument));
        const EnvPtr env = make(arguments);

        // Cases that name application tools resolve through a full application load; the others
        // call the resolution on its own.
        const bool ok = c.applicationTools.isEmpty() ? env->resolveToolsDirectory()
                                                     : loadApplication(*env, at(c.applicationTools));
        // Success is expected exactly when the case names a folder.
        EXPECT_EQ(ok, !c.expected.isEmpty());
        EXPECT_EQ(env->resolvedToolsDir(), at(c.expected));
        const QStringList got = entries(env->errors());
        // Every success also leaves a level 1 entry naming the source and the folder it gave.
        if (!c.expected.isEmpty())
            EXPECT_TRUE(got.contains(at("1:Using the %1 for the tools directory: %2").arg(c.source, at(c.expected))))
                << got.join('\n').toStdString();
        // Entries are only checked for presence, so other messages may appear alongside them.
        for (const QString &entry : c.expectedEntries)
            EXPECT_TRUE(got.contains(at(entry))) << got.join('\n').toStdString();
    }
}

TEST_F(ToolsDirectoryTest, CommonInstallVersionComparesNumbers)
{
    // Two install folders that differ only in the minor number; compared as text, "3.2" would sort
    // after "3.10".
    QDir().mkpath(path("home/Orvane/tools_3.2"));
    QDir().mkpath(path("home/Orvane/tools_3.10"));
    // TEST_APP_DIR names a folder not made here, which leaves the common install location as the
    // source.
    const EnvPtr env = make({"prog", "@TEST_BYPASS_TOOLS_CHECKS=TRUE", fill("@TEST_APP_DIR=$/plain")});
    ASSERT_TRUE(env->resolveToolsDirectory());
    // The version comes from the chosen folder's name, so 3.10 becomes 3.10.0.0.
    EXPECT_EQ(env->toolsVersion(), Version(3, 10, 0, 0));
    EXPECT_EQ(env->toolsDir(), path("home/Orvane/tools_3.10"));
}

TEST_F(ToolsDirectoryTest, ValidationNamesEveryMissingProgram)
{
    struct Case
    {
        const char *name;
        QStringList present; // programs written into velden-shell/bin
        bool bypass;
        QStringList expectedEntries;
    };
    // %1 is filled with each missing program in turn; the message names its path under
    // velden-shell/bin in the resolved folder.
    const QString missing = "4:The tools directory was resolved to '$/tools_2.1' which does not contain "
                            "'velden-shell/bin/%1'";
    // Each missing program gets its own error, in the order make, git, bash; with the bypass
    // argument none are reported.
    const Case cases[] = {
        {"complete", {"make", "git", "bash"}, false, {}},
        {"no make", {"git", "bash"}, false, {missing.arg("make")}},
        {"no git", {"make", "bash"}, false, {missing.arg("git")}},
        {"no bash", {"make", "git"}, false, {missing.arg("bash")}},
        {"none of them", {}, false, {missing.arg("make"), missing.arg("git"), missing.arg("bash")}},
        {"none but bypassed", {}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is removed and rebuilt for each case, so programs written for an earlier case
        // do not linger.
        QDir(path("tools_2.1")).removeRecursively();
        QDir().mkpath(path("tools_2.1/velden-shell/bin"));
        for (const QString &program : c.present)
            kvtest::writeFile(path("tools_2.1/velden-shell/bin/" + program), "#!/bin/sh\n");
        // The bypass argument is only added when the case asks for it, so otherwise the program
        // check runs.
        QStringList arguments{"prog", fill("@TEST_TOOLS_DIR=$/tools_2.1")};
        if (c.bypass)
            arguments.append("@TEST_BYPASS_TOOLS_CHECKS=TRUE");
        const EnvPtr env = make(arguments);
        // Resolution succeeds only when no error is expected.
        EXPECT_EQ(env->resolveToolsDirectory(), c.expectedEntries.isEmpty());
        QStringList errorsOnly;
        // Only level 4 entries are compared, so info and warning entries do not affect the case.
        for (const QString &entry : entries(env->errors())) {
            if (entry.startsWith("4:"))
                errorsOnly.append(entry);
        }
        QStringList expected;
        for (const QString &entry : c.expectedEntries)
            expected.append(fill(entry));
        EXPECT_EQ(errorsOnly, expected);
        // A failed check leaves the resolved folder empty even though a folder was named.
        EXPECT_EQ(env->resolvedToolsDir().isEmpty(), !c.expectedEntries.isEmpty());
    }
}

TEST_F(ToolsDirectoryTest, MissingFolderFailsTheCheck)
{
    // The folder named by TEST_TOOLS_DIR is never created, and without the bypass argument its
    // absence fails the check.
    const EnvPtr env = make({"prog", fill("@TEST_TOOLS_DIR=$/tools_9.9")});
    EXPECT_FALSE(env->resolveToolsDirectory());
    // Exactly one level 4 entry is expected: the missing velden-shell programs are not reported on
    // top of the missing folder.
    EXPECT_EQ(entries(env->errors()).filter(QRegularExpression("^4:")),
              QStringList({fill("4:The tools directory was resolved to '$/tools_9.9' which does not exist")}));
    // The error-level entries also reach the query log.
    EXPECT_TRUE(logLines().contains(fill("The tools directory was resolved to '$/tools_9.9' which does not exist")));
}

TEST_F(ToolsDirectoryTest, VersionComesFromTheFolderName)
{
    struct Case
    {
        const char *directory;
        bool ok;
        Version expected;
    };
    // The version comes from the digits after "tools_". A prefix before it and text after the
    // digits are ignored, a third number is kept, and a trailing slash is allowed. A single number
    // with no minor part is refused, and so is a number too large to hold.
    const Case cases[] = {
        {"/x/tools_3.1", true, Version(3, 1, 0, 0)},
        {"/x/tools_3.1.2", true, Version(3, 1, 2, 0)},
        {"/x/mytools_3.1x", true, Version(3, 1, 0, 0)},
        {"/x/tools_3.1/", true, Version(3, 1, 0, 0)},
        {"/x/tools_3", false, Version()},
        {"/x/tools_99999999999999999999.1", false, Version()},
        {"/x/other", false, Version()},
    };
    const EnvPtr env = make({"prog"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.directory);
        // The version is compared only when the call succeeds, so what a failing call leaves in it
        // is not checked.
        Version version;
        EXPECT_EQ(env->toolsVersionFromDirectoryName(c.directory, version), c.ok);
        if (c.ok) {
            EXPECT_EQ(version.toString(true), c.expected.toString(true));
        }
    }
}

TEST_F(ToolsDirectoryTest, NameOutsideTheConventionIsRefused)
{
    // "mytools" has no "_x.y" suffix.
    QDir().mkpath(path("mytools"));
    const EnvPtr env = make({"prog", "@TEST_BYPASS_TOOLS_CHECKS=TRUE", fill("@TEST_TOOLS_DIR=$/mytools")});
    // The naming check refuses the folder even though the bypass argument is set.
    EXPECT_FALSE(env->resolveToolsDirectory());
    EXPECT_TRUE(entries(env->errors())
                    .contains(fill("4:The tools directory was resolved to '$/mytools'. This directory name doesn't "
                                   "follow the tools_x.y naming convention.")));
    // The refused folder is not kept as the resolved one.
    EXPECT_TRUE(env->resolvedToolsDir().isEmpty());
}

TEST_F(ToolsDirectoryTest, ToolsDirThrowsUntilResolvedAndAFailureIsTriedAgainInFull)
{
    // Nothing has resolved the folder yet, so toolsDir() throws, and a failed resolution leaves it
    // throwing with the same text.
    const EnvPtr env = make({"prog", fill("@TEST_APP_DIR=$/plain")});
    EXPECT_EQ(thrownText([&] { env->toolsDir(); }), "the toolsDir() method is only valid after loading data");
    EXPECT_FALSE(env->resolveToolsDirectory());
    EXPECT_EQ(thrownText([&] { env->toolsDir(); }), "the toolsDir() method is only valid after loading data");

    // An install folder supplied after the failure is found by the next call, so a failed
    // resolution is not remembered.
    const QString tools = toolsFolder("home/Orvane/tools_4.0");
    EXPECT_TRUE(env->resolveToolsDirectory());
    EXPECT_EQ(env->toolsDir(), tools);
    // 4.0 from the folder name gives 4.0.0.0.
    EXPECT_EQ(env->toolsVersion(), Version(4, 0, 0, 0));
}

TEST_F(ToolsDirectoryTest, ToolsDirTextIsReadWithoutTheCheck)
{
    struct Case
    {
        const char *name;
        QString folder;   // the tools folder given to the environment
        bool resolves;    // whether the tools data load
    };
    // A name that follows the convention loads and its text is reported; a name outside it fails
    // the load and its text stays empty.
    const Case cases[] = {
        {"a folder of the naming convention", "tools_4.0", true},
        {"a name outside the convention", "mytools", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString tools = toolsFolder(c.folder);
        const OrvaneEnvPtr env = makeSuiteEnvironment(tools);
        ASSERT_TRUE(env);
        // Empty before anything was loaded, where toolsDir throws.
        EXPECT_TRUE(env->toolsDirText().isEmpty());
        EXPECT_EQ(thrownText([&] { env->toolsDir(); }), "the toolsDir() method is only valid after loading data");
        // TOOLS with SYNCHRONOUS loads the tools data and waits for it; the streamed error entries
        // explain a result that differs from the case.
        EXPECT_EQ(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS), c.resolves)
            << entries(env->errors()).join('\n').toStdString();
        // toolsDirText gives the folder only after a successful load.
        EXPECT_EQ(env->toolsDirText(), c.resolves ? tools : QString());
        if (c.resolves)
            EXPECT_EQ(env->toolsDir(), tools);
    }
}

TEST_F(ToolsDirectoryTest, ApplicationRootFromItsMakefiles)
{
    // The markers are whole include lines from the tools make folder; a makefile counts only when
    // one of them starts a line.
    const QString applicationMarker = "include $(KV_TOOLS_DIR)/make/application.mk\n";
    const QString startMarker = "include $(KV_TOOLS_DIR)/make/start.mk\n";
    // The application makefile has a comment line first, so the marker need not be on the first
    // line.
    kvtest::writeFile(path("app/Makefile"), ("# app\n" + applicationMarker).toUtf8());
    // The project makefile includes only start.mk; a search starting inside it still ends at app,
    // whose makefile includes application.mk.
    kvtest::writeFile(path("app/proj/Makefile"), startMarker.toUtf8());
    kvtest::writeFile(path("app/proj/src/main.c"), "int main;\n");
    // A lowercase "makefile" is accepted, and a start.mk include with no application above it
    // makes its own folder the root.
    kvtest::writeFile(path("single/makefile"), startMarker.toUtf8());
    // Two leading spaces before the application.mk include are enough for this makefile not to
    // count.
    kvtest::writeFile(path("lookalike/Makefile"), ("  " + applicationMarker).toUtf8());
    QDir().mkpath(path("app/proj/empty"));

    struct Case
    {
        const char *path;
        bool ok;
        const char *expected;
    };
    // A file, an empty folder and the path of a file that does not exist all climb to the same
    // root as their folder.
    const Case cases[] = {
        {"app", true, "app"},
        {"app/proj/src/main.c", true, "app"},
        {"app/proj/empty", true, "app"},
        {"app/proj/src/missing.c", true, "app"},
        {"single", true, "single"},
        {"lookalike", false, ""},
    };
    const EnvPtr env = make({"prog"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // root starts out holding text, so the test can see it cleared on failure and overwritten
        // on success.
        QString root = "stale";
        EXPECT_EQ(env->findApplicationRoot(path(c.path), root), c.ok);
        EXPECT_EQ(root, c.ok ? path(c.expected) : QString());
    }
}

TEST_F(ToolsDirectoryTest, MakefileWithoutMarkersIsNeverRun)
{
    // Even with a usable tools folder nothing may run the recipes of this makefile.
    const QString tools = toolsFolder("tools_5.0");
    // Both the all target and .DEFAULT would create a file if make ran this makefile, so the
    // absence of that file shows it was only read.
    kvtest::writeFile(path("other/Makefile"), "all:\n\ttouch created\n\n.DEFAULT:\n\ttouch created\n");
    QDir().mkpath(path("other/sub"));
    const EnvPtr env = make({"prog", "@TEST_TOOLS_DIR=" + tools});

    QString root = "stale";
    // The makefile above other/sub has no marker, so no root is found; the refusal is reported as
    // a level 1 entry and not as an error.
    EXPECT_FALSE(env->findApplicationRoot(path("other/sub"), root));
    EXPECT_TRUE(root.isEmpty());
    EXPECT_FALSE(QFile::exists(path("other/created")));
    EXPECT_FALSE(QFile::exists(path("other/sub/created")));
    EXPECT_TRUE(entries(env->errors())
                    .contains(fill("1:The makefile '$/other/Makefile' includes neither application.mk nor start.mk, "
                                   "so its folder is not taken as an application root.")));
}

TEST_F(ToolsDirectoryTest, NoMakefileUpToTheRootAnswersFalse)
{
    QDir().mkpath(path("a/b"));
    const EnvPtr env = make({"prog"});
    // An empty start path also answers false and clears root, just as a folder with no makefile
    // above it does.
    for (const QString &start : {path("a/b"), QString()}) {
        QString root = "stale";
        EXPECT_FALSE(env->findApplicationRoot(start, root));
        EXPECT_TRUE(root.isEmpty());
    }
}

} // namespace
