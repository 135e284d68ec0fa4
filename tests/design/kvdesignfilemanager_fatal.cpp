// A back end that dies while a design is open. The fatal path is process-wide (it
// ends the event loop and is taken once per process), so each road runs in a child
// process of its own.

#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"
#include "tests/design/kvdesignfiletestsupport.h"
#include "toolkit/design/kvserverlauncher.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

using namespace kvtest;

namespace {

pid_t lockPid(const QString &lockPath)
{
    for (const QByteArray &line : kvtest::readFile(lockPath).split('\n')) {
        if (line.startsWith("PID="))
            return line.mid(4).trimmed().toInt();
    }
    return 0;
}

void killServer(pid_t pid)
{
    ::kill(pid, SIGKILL);
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        velden::config_hw::client::reapLaunchedServers();
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return;
        QThread::msleep(10);
    }
}

// argv: ... <design> <library file> <tools folder> <mode>. Mode "kill": the server is
// killed and the poll timer finds out; mode "call": the server ends inside a call;
// mode "early": the server is killed and found out before the event loop runs.
// Prints what the user was shown and what the save reported.
int fatalSessionRole(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5)
        return 20;
    const QString design = args.at(args.size() - 4);
    const QString mode = args.last();

    FakeEnvironment environment;
    environment.libraries = {args.at(args.size() - 3)};
    environment.toolsDir = args.at(args.size() - 2);
    ScopedEnvironment scoped(&environment);
    auto *prompts = new RecordingPrompts;
    KvDesignFileManager manager(std::nullopt, prompts, new QUndoStack, nullptr, false);
    if (!manager.openFile(design))
        return 21;
    QObject::connect(&manager, &KvDesignFileManager::saveFileAttempted,
                     [](bool saved, std::optional<QString> error, bool, std::optional<bool>, std::optional<QString>) {
                         std::printf("SAVE %d %d\n", int(saved), int(error.has_value()));
                     });

    if (mode == QLatin1String("early")) {
        // The failure comes before any event loop runs: the program ends right there.
        killServer(lockPid(design + QStringLiteral(".lock")));
        manager.processServerMessages();
        std::printf("NOT ENDED\n");
    } else if (mode == QLatin1String("kill"))
        killServer(lockPid(design + QStringLiteral(".lock")));
    else
        QTimer::singleShot(0, &manager, [&manager] { manager.processServerMessages(); });
    // Never wait forever, whatever happens to the back end.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(7); });
    const int exitCode = app.exec();

    // Failures after the first are not reported again; a close that cannot reach the
    // back end leaves the design as it was.
    manager.save(false);
    manager.processServerMessages();
    std::printf("CLOSE %d %d\n", int(manager.close()), int(manager.serverConnection() != nullptr));
    for (const RecordingPrompts::Shown &shown : prompts->shown)
        std::printf("%s %s\n", qPrintable(shown.kind), qPrintable(QString(shown.text).replace(QLatin1Char('\n'), QLatin1Char('|'))));
    std::fflush(stdout);
    return exitCode;
}

const bool registered = kvtest::registerChildRole("fatal-session", fatalSessionRole);

} // namespace

TEST(DesignFileManagerFatal, DeadBackEndEndsTheProgramWithOneMessage)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    ASSERT_TRUE(registered);
    struct Case
    {
        const char *name;
        const char *mode;
        const char *faults;
        QString out;
    };
    const QString afterTheLoop = QStringLiteral("SAVE 0 1\nCLOSE 0 1\n"
                                                "error A fatal error has occurred.|The configurator will now exit.\n");
    const std::vector<Case> cases = {
        {"killed between calls", "kill", "", afterTheLoop},
        {"ends inside a call", "call", "getServerMessages=exit", afterTheLoop},
        {"found out before the loop runs", "early", "", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
        ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
        QProcessEnvironment environment = suite.environment();
        environment.insert(QStringLiteral("TARNHOLD_STANDIN_FAULTS"), QString::fromLatin1(c.faults));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(kvtest::testBinaryPath(),
                    {QStringLiteral("--kv-child-role=fatal-session"), suite.designPath(), suite.libraryFile(),
                     suite.toolsDir(), QString::fromLatin1(c.mode)});
        ASSERT_TRUE(child.waitForStarted());
        if (!child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished();
            FAIL() << "the program did not end";
        }
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 1) << out.toStdString() << child.readAllStandardError().toStdString();
        EXPECT_EQ(out, c.out);
        suite.stopServers();
    }
}
