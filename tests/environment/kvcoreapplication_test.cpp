/*
 * Runs checks that need a fresh process in child processes of the test binary. Each role is
 * registered under a name during static initialisation, and runRole starts the binary with
 * --kv-child-role=<name>; the child's exit code then reports the result. consoleRole checks that
 * the accessors find the environment owned by a KvCoreApplication. fatalWarningsRole checks how
 * logQueryErrors lifts and restores QT_FATAL_WARNINGS. LogQueryErrorsLevels runs in the test's own
 * process.
 */
#include "tests/common/testutils.h"
#include "tests/environment/environmenttestsupport.h"

#include "toolkit/design/ikvdesignenvironment.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvcoreapplication.h"
#include "toolkit/environment/kvexcludeuserinputseventfilter.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

using namespace envtest;
using namespace velden::config_toolkit;

namespace {

// A console application object owns the environment object; every accessor finds it as in
// the GUI application.
int consoleRole(int argc, char **argv)
{
    FakeFactory factory;
    // Builds the fake environment that the application will own. Its resolved tools folder gives
    // the design environment check below a known path to compare against.
    factory.next = [] {
        auto *env = new FakeOrvaneEnv;
        env->resolvedTools = QStringLiteral("/suite/tools_5.50");
        return env;
    };
    KvCoreApplication app(argc, argv, factory.make());
    int failures = 0;
    // Collects failures instead of stopping at the first one. Each failure is printed to stderr,
    // which runRole passes back into the test's failure message.
    const auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    check(appZelEnv() == app.zelEnv() && appZelEnv(), "appZelEnv");
    check(appQueryEnv() && appQueryEnv() == app.zelEnv()->queryEnv, "appQueryEnv");
    check(appStartupDirectory() == QDir::current().absolutePath(), "appStartupDirectory");
    check(designEnvironment().toolsDirectory() == QStringLiteral("/suite/tools_5.50"), "design environment");
    // The factory should have received the process arguments, starting with the program path.
    check(factory.arguments.constFirst() == QString::fromLocal8Bit(argv[0]), "arguments");
    // A console application has no GUI, so the filter installs nothing, yet release must still be
    // callable.
    KvExcludeUserInputsEventFilter filter; // no GUI: nothing installed
    filter.release();
    return failures;
}

// QT_FATAL_WARNINGS is lifted only while a warning is written and holds its first value after.
int fatalWarningsRole(int, char **)
{
    QueryAPIErrorList list;
    // Each call logs one warning, of severity 3, and one info line, of severity 2.
    list.add(QueryAPIError(3, QStringLiteral("a warning")));
    list.add(QueryAPIError(2, QStringLiteral("an info")));
    LocalLog log;
    logQueryErrors(list);
    qputenv("QT_FATAL_WARNINGS", "changed"); // the recorded value comes back, not this one
    logQueryErrors(list);
    // The value is expected to be unset while each warning is written and "1" for each info line,
    // in both calls. After the "changed" assignment, the second call still restores the first
    // recorded value. Exit codes 2 and 3 tell the two failed checks apart.
    if (log.fatalWarningsSeen() != QList<QByteArray>({QByteArray(), "1", QByteArray(), "1"}))
        return 2;
    return qgetenv("QT_FATAL_WARNINGS") == "1" ? 0 : 3;
}

// Registration happens during static initialisation, and the test asserts its result.
const bool registered = kvtest::registerChildRole("console-env", consoleRole)
                        && kvtest::registerChildRole("fatal-warnings", fatalWarningsRole);

int runRole(const char *role, const QProcessEnvironment &environment, QString *errors)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(kvtest::testBinaryPath(), {QStringLiteral("--kv-child-role=%1").arg(QString::fromLatin1(role))});
    // A child still running after 60 seconds returns -1 and a crash returns -2, so neither outcome
    // can pass as 0.
    if (!child.waitForFinished(60000))
        return -1;
    *errors = QString::fromLocal8Bit(child.readAllStandardError());
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
}

} // namespace

TEST(KvCoreApplication, AccessorsFindTheConsoleEnvironment)
{
    ASSERT_TRUE(registered);
    QString errors;
    EXPECT_EQ(runRole("console-env", QProcessEnvironment::systemEnvironment(), &errors), 0)
        << errors.toStdString();
}

TEST(KvZelEnv, LogQueryErrorsLevels)
{
    // Severities 0 to 5 map to info, debug, info, warning, critical and critical. Severity 9 falls
    // back to info, and severity 5 gets a fixed fatal-error prefix.
    QueryAPIErrorList list;
    for (int severity : {0, 1, 2, 3, 4, 5, 9})
        list.add(QueryAPIError(severity, QStringLiteral("text %1").arg(severity)));
    LocalLog log;
    logQueryErrors(list);
    QList<QtMsgType> types;
    for (const auto &line : log.lines())
        types.append(line.type);
    EXPECT_EQ(types, QList<QtMsgType>({QtInfoMsg, QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg, QtCriticalMsg,
                                       QtInfoMsg}));
    EXPECT_EQ(log.texts().at(5), QStringLiteral("A fatal internal error has occurred that cannot be recovered from. text 5"));
    EXPECT_EQ(log.texts().at(3), QStringLiteral("text 3"));
}

TEST(KvZelEnv, FatalWarningsLiftedForWarningsAndRestored)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child starts with fatal warnings on, and its final check expects the value 1 to be
    // restored.
    environment.insert(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("1"));
    QString errors;
    EXPECT_EQ(runRole("fatal-warnings", environment, &errors), 0) << errors.toStdString();
}
