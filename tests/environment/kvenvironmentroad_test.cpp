// The environment adapter over the real query layer: the tools database finds the back end of
// the fixture suite and the design-file manager opens the sample design with it; a makefile
// without the suite's markers above a design is never run.
#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"
#include "tests/design/kvdesignfiletestsupport.h"

#include "toolkit/design/ikvdesignenvironment.h"
#include "toolkit/design/iservertoollookup.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvlibraryinfo.h"
#include "toolkit/environment/kvzelenv.h"
#include "toolkit/environment/kvzelenvholder.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

using namespace velden::config_toolkit;

namespace {

/// An environment object over the real query layer with the tools folder of the last argument.
std::unique_ptr<KvZelEnvHolder> startEnvironment(char *program, const QString &toolsDir)
{
    static QByteArray toolsArgument;
    static char *queryArgv[3];
    toolsArgument = ("@TEST_TOOLS_DIR=" + toolsDir).toLocal8Bit();
    queryArgv[0] = program;
    queryArgv[1] = toolsArgument.data();
    auto holder = std::make_unique<KvZelEnvHolder>();
    holder->setZelEnv(std::make_unique<KvZelEnv>(2, queryArgv, true));
    return holder;
}

// argv: ... <design> <tools folder or "marker">. Prints the server program found in the tools
// database (none with the marker: then the tools folder) and whether the design opened.
int openRole(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString design = args.at(args.size() - 2);
    const bool marker = args.last() == QLatin1String("marker");
    std::unique_ptr<KvZelEnvHolder> holder;
    if (marker) {
        holder = std::make_unique<KvZelEnvHolder>();
        holder->setZelEnv(std::make_unique<KvZelEnv>(1, argv, true));
        if (appQueryEnv() || designEnvironment().toolDb())
            return 32;
        std::printf("TOOLS %s\n", qPrintable(designEnvironment().toolsDirectory()));
    } else {
        holder = startEnvironment(argv[0], args.last());
        const auto lookup = appQueryEnv() ? designEnvironment().toolDb() : nullptr;
        if (!lookup)
            return 31;
        const auto answer = lookup->findToolProgram("tarnhold-server");
        std::printf("FOUND %d %s\n", int(answer.outcome), answer.program.c_str());
    }
    auto *prompts = new kvtest::RecordingPrompts;
    KvDesignFileManager manager(std::nullopt, prompts, new QUndoStack, nullptr, false);
    const bool opened = manager.openFile(design);
    std::printf("OPENED %d\n", int(opened));
    for (const auto &shown : prompts->shown)
        std::printf("%s %s\n", qPrintable(shown.kind), qPrintable(shown.text));
    if (opened)
        manager.close();
    std::fflush(stdout);
    return 0;
}

// argv: ... <design below a foreign makefile> <tools folder>.
int foreignMakefileRole(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto holder = startEnvironment(argv[0], args.last());
    if (!appQueryEnv())
        return 30;
    appSetDesignFolder(args.at(args.size() - 2));
    appSetDesignFolder(args.at(args.size() - 2) + QStringLiteral(".other"));
    const bool noApplication = appZelEnv()->applicationInfo() == nullptr;
    const QString mpns = appBspMpnList(args.at(args.size() - 2)).join(',');
    std::printf("APP %d MPNS %s\n", int(noApplication), qPrintable(mpns));
    std::fflush(stdout);
    return 0;
}

/// Opens the design, prints whether it opened and the libraries the back end recorded in its
/// lock file while it served the design, then the prompts shown; closes it again.
int openAndReportLibraries(const QString &design)
{
    auto *prompts = new kvtest::RecordingPrompts;
    KvDesignFileManager manager(std::nullopt, prompts, new QUndoStack, nullptr, false);
    const bool opened = manager.openFile(design);
    std::printf("OPENED %d\n", int(opened));
    QFile lock(design + QStringLiteral(".lock"));
    if (lock.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : lock.readAll().split('\n')) {
            if (line.startsWith("LIBRARIES="))
                std::printf("LOCK %s\n", line.constData());
        }
    }
    for (const auto &shown : prompts->shown)
        std::printf("%s %s\n", qPrintable(shown.kind), qPrintable(shown.text));
    if (opened)
        manager.close();
    std::fflush(stdout);
    return 0;
}

// argv: ... <design> <library file>. Without a query environment (marker) and with the library
// on the command line: prints the libraries found and exported, whether the design opened and
// the libraries the back end recorded in its lock file while it served the design.
int libraryRole(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString design = args.at(args.size() - 2);
    static QByteArray libraryArgument;
    static char libraryOption[] = "--library";
    static char *envArgv[3];
    libraryArgument = args.last().toLocal8Bit();
    envArgv[0] = argv[0];
    envArgv[1] = libraryOption;
    envArgv[2] = libraryArgument.data();
    KvZelEnvHolder holder;
    holder.setZelEnv(std::make_unique<KvZelEnv>(3, envArgv, true));
    if (appQueryEnv())
        return 33;
    const KvResultOrError<KvDeviceLibraries> libraries = appLoadLibraryInfo(design);
    if (!libraries.hasValue()) {
        std::printf("NO LIBRARIES %s\n", qPrintable(libraries.error().message()));
        return 34;
    }
    std::printf("KIND %d\nLIBS %s\nENV %s\n", libraries.value().kind(),
                qPrintable(libraries.value().libraryPaths().join(',')),
                qPrintable(qEnvironmentVariable("ZEL_DEVICE_LIBRARY_PATHS")));
    return openAndReportLibraries(design);
}

// argv: ... <design inside an application> <tools folder>. With the real query layer: loads the
// application of the design through make, prints the libraries it names, whether the design
// opened and the libraries the back end recorded in its lock file.
int applicationRole(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString design = args.at(args.size() - 2);
    const auto holder = startEnvironment(argv[0], args.last());
    if (!appQueryEnv())
        return 35;
    const KvResultOrError<KvDeviceLibraries> libraries = appLoadLibraryInfo(design);
    if (!libraries.hasValue()) {
        std::printf("NO LIBRARIES %s\n", qPrintable(libraries.error().message()));
        return 36;
    }
    std::printf("LIBS %s\n", qPrintable(libraries.value().libraryPaths().join(',')));
    return openAndReportLibraries(design);
}

const bool registered = kvtest::registerChildRole("environment-open", openRole)
                        && kvtest::registerChildRole("environment-application", applicationRole)
                        && kvtest::registerChildRole("environment-foreign-makefile", foreignMakefileRole)
                        && kvtest::registerChildRole("environment-library", libraryRole);

/// The shell tools the tools-folder check of the query layer looks for.
void addShellTools(const QString &toolsDir)
{
    for (const char *name : {"make", "git", "bash"})
        kvtest::writeFile(toolsDir + "/velden-shell/bin/" + name, "#!/bin/sh\nexit 0\n");
}

QString runRole(const QString &role, const QProcessEnvironment &environment, const QStringList &arguments,
                int *exitCode, const QString &program = kvtest::testBinaryPath())
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(program, QStringList{"--kv-child-role=" + role} + arguments);
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        *exitCode = -1;
        return QString();
    }
    *exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
    return QString::fromUtf8(child.readAllStandardOutput()) + QString::fromUtf8(child.readAllStandardError());
}

/// Runs the role in a copy of the test program inside the suite (a program finds its folder,
/// and so the marker, through its resolved path); its back end ends soon after the close.
QString runInstalledRole(kvtest::KvFixtureSuite &suite, const QString &role, QProcessEnvironment environment,
                         const QStringList &arguments, int *exitCode)
{
    if (!suite.installProgram(kvtest::testBinaryPath())) {
        *exitCode = -3;
        return QStringLiteral("the program could not be installed");
    }
    environment.insert(QStringLiteral("TARNHOLD_STANDIN_IDLE_MS"), QStringLiteral("300"));
    return runRole(role, environment, arguments, exitCode,
                   QDir(suite.programDir()).filePath(QStringLiteral("pinwright")));
}

} // namespace

TEST(KvEnvironmentRoad, ToolsDatabaseFindsTheServerAndTheDesignOpens)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(registered);
    kvtest::KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    addShellTools(suite.toolsDir());
    QProcessEnvironment environment = suite.environment();
    environment.insert(QStringLiteral("TARNHOLD_STANDIN_IDLE_MS"), QStringLiteral("300")); // ends soon after the close
    int exitCode = 0;
    const QString out = runRole("environment-open", environment, {suite.designPath(), suite.toolsDir()}, &exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("FOUND 2 %1").arg(QDir(suite.toolsDir()).absoluteFilePath(
                    "tarnhold-server/tarnhold-server"))))
        << out.toStdString();
    EXPECT_TRUE(out.contains("OPENED 1")) << out.toStdString();
}

TEST(KvEnvironmentRoad, MarkerLeavesTheQueryLayerOutAndTheClientSearches)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(registered);
    kvtest::KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    int exitCode = 0;
    const QString out = runInstalledRole(suite, "environment-open", suite.environment(),
                                         {suite.designPath(), QStringLiteral("marker")}, &exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("TOOLS " + QDir(suite.programDir()).absolutePath() + "\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("OPENED 1")) << out.toStdString();
}

TEST(KvEnvironmentRoad, ForeignMakefileAboveTheDesignIsNeverRun)
{
    ASSERT_TRUE(registered);
    kvtest::KvFixtureSuite suite(KVTEST_FIXTURES_DIR, QString());
    ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    addShellTools(suite.toolsDir());
    QTemporaryDir foreign;
    const QString recipe = QStringLiteral("all:\n\ttouch %1\n\n.DEFAULT:\n\ttouch %1\n")
                               .arg(foreign.filePath("created"));
    kvtest::writeFile(foreign.filePath("app/Makefile"), recipe.toUtf8());
    kvtest::writeFile(foreign.filePath("app/sub/d.velden"), "<design/>");
    int exitCode = 0;
    const QString out = runRole("environment-foreign-makefile", suite.environment(),
                                {foreign.filePath("app/sub/d.velden"), suite.toolsDir()}, &exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("APP 1 MPNS \n")) << out.toStdString();
    EXPECT_FALSE(QFile::exists(foreign.filePath("created")));
}

TEST(KvEnvironmentRoad, LibraryOnTheCommandLineReachesTheBackEnd)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(registered);
    kvtest::KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    QProcessEnvironment environment = suite.environment();
    environment.remove(QStringLiteral("ZEL_DEVICE_LIBRARY_PATHS")); // the option alone names the library
    int exitCode = 0;
    const QString out = runInstalledRole(suite, "environment-library", environment,
                                         {suite.designPath(), suite.libraryFile()}, &exitCode);
    ASSERT_EQ(exitCode, 0) << out.toStdString();
    const QString library = QFileInfo(suite.libraryFile()).absoluteFilePath();
    EXPECT_TRUE(out.contains("KIND 0\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("LIBS " + library + "\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("ENV " + library + "\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("OPENED 1")) << out.toStdString();
    EXPECT_TRUE(out.contains("LOCK LIBRARIES=" + library)) << out.toStdString();
}

TEST(KvEnvironmentRoad, DesignInsideAnApplicationGetsTheLibraryItsBoardNames)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(registered);
    kvtest::KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
    ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
    const QString tools = suite.toolsDir();
    QDir().mkpath(tools + "/velden-shell/bin");
    for (const char *program : {"make", "git", "bash"})
        QFile::link(QStringLiteral("/usr/bin/") + program, tools + "/velden-shell/bin/" + program);
    kvtest::writeFile(tools + "/make/application.mk", "# the suite's application rules\n");
    kvtest::writeFile(tools + "/make/start.mk", "# the suite's project rules\n");

    // An application with one project on board B, whose board package names the sample library.
    const QString app = QDir(suite.root()).filePath("apps/blinky");
    const QByteArray common = "KV_TOOLS_DIR ?= $(KV_TOOLS_PATHS)\n";
    kvtest::writeFile(app + "/Makefile", common + "include $(KV_TOOLS_DIR)/make/application.mk\nget_app_info:\n"
                                                  "\t$(info ZEL_TYPE=APPLICATION)\n\t$(info ZEL_PROJECTS=p1)\n"
                                                  "\t$(info ZEL_QUERY=1)\n\t$(info ZEL_TOOLS_DIR=$(KV_TOOLS_DIR))\n"
                                                  "\t$(info ZEL_BUILD_SUPPORT=fixture)\n");
    QByteArray project = common + "include $(KV_TOOLS_DIR)/make/start.mk\nget_app_info:\n";
    for (const char *line : {"ZEL_TYPE=PROJECT", "ZEL_QUERY=1", "ZEL_TOOLS_DIR=$(KV_TOOLS_DIR)", "ZEL_DEVICE=DEV1",
                             "ZEL_SEARCH=", "ZEL_TARGET=B", "ZEL_APP_NAME=blinky", "ZEL_LIBS=libs", "ZEL_DEPS=deps",
                             "ZEL_WKS_SHARED_NAME=shared", "ZEL_WKS_SHARED_DIR=.."})
        project += QByteArray("\t$(info ") + line + ")\n";
    kvtest::writeFile(app + "/p1/Makefile", project);
    const QByteArray request = "https://git.example/samplelib.git#release-v1.0.0#$$LOCAL$$/samplelib\n";
    kvtest::writeFile(app + "/bsps/TARGET_B/bsp.mk", "");
    kvtest::writeFile(app + "/bsps/TARGET_B/props.json", "{}");
    kvtest::writeFile(app + "/bsps/TARGET_B/deps/samplelib.zelx", request);
    kvtest::writeFile(app + "/p1/libs/samplelib.zel", request); // what fetching the board's libraries records
    ASSERT_TRUE(QFile::link(suite.libraryDir(), app + "/p1/libs/samplelib"));
    const QString design = app + "/p1/design.velden";
    ASSERT_TRUE(QFile::copy(suite.designPath(), design));

    QProcessEnvironment environment = suite.environment();
    environment.remove(QStringLiteral("ZEL_DEVICE_LIBRARY_PATHS")); // the application alone names the library
    environment.insert(QStringLiteral("TARNHOLD_STANDIN_IDLE_MS"), QStringLiteral("300"));
    int exitCode = 0;
    const QString out = runRole("environment-application", environment, {design, tools}, &exitCode);
    ASSERT_EQ(exitCode, 0) << out.toStdString();
    const QString library = app + "/p1/libs/samplelib";
    EXPECT_TRUE(out.contains("LIBS " + library)) << out.toStdString();
    EXPECT_TRUE(out.contains("OPENED 1")) << out.toStdString();
    EXPECT_TRUE(out.contains("LOCK LIBRARIES=" + library)) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(app + "/.zelqueryapi"));
}
