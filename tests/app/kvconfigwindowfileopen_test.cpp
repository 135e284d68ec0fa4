// The application object's file-open requests reach a configuration-file window. The window
// and the program's application object live in a child process of their own.

#include "app/kvapplication.h"
#include "tests/common/testutils.h"
#include "tests/windows/kvconfigtoys.h"
#include "toolkit/windows/kvcommandlineoptions.h"

#include <QDir>
#include <QFileOpenEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::configtest;

namespace {

// A request before the command line is handled waits for it; one after it opens at once.
int fileOpenRole(int argc, char **argv)
{
    // The child builds its own application object, file manager and window; the window is given
    // the manager before any request is posted, and loaded files are recorded in the manager's
    // loaded list.
    KvApplication app(argc, argv, true);
    ToyFileManager manager;
    ToyWindow window;
    window.setConfigFileManager(&manager);
    // This first request is posted before the command line is handled, so the window should keep
    // it as its pending path instead of loading it.
    QCoreApplication::postEvent(&app, new QFileOpenEvent(qEnvironmentVariable("KV_TEST_FIRST")));
    QCoreApplication::processEvents();
    // The parent matches this line against the first path.
    std::printf("PENDING|%s\n", qPrintable(window.pendingFilePath()));
    // An argument list holding only the program name names no file. After handleCommandLine the
    // pending first path is loaded.
    KvCommandLineOptions options(QStringLiteral("test"), false, QDir::current());
    options.processArgumentList({QStringLiteral("prog")}, true);
    window.handleCommandLine(options);
    // This request comes after the command line was handled, so it should load straight away,
    // after the first file.
    QCoreApplication::postEvent(&app, new QFileOpenEvent(qEnvironmentVariable("KV_TEST_SECOND")));
    QCoreApplication::processEvents();
    // Joining with '|' gives "first|second" when both loaded in request order.
    std::printf("LOADED|%s\n", qPrintable(manager.loaded.join(QLatin1Char('|'))));
    // The parent reads standard output only after the child exits, so both lines must have left
    // the buffer by then.
    std::fflush(stdout);
    return 0;
}

// The registration runs at static initialisation. Its name is the one the parent passes as
// --kv-child-role.
const bool registered = kvtest::registerChildRole("config-file-open", fileOpenRole);

} // namespace

TEST(ConfigWindowFileOpen, TheApplicationsRequestsReachTheWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("first.toy"));
    const QString second = dir.filePath(QStringLiteral("second.toy"));
    kvtest::writeFile(first, "one");
    kvtest::writeFile(second, "two");

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child reads both paths from these variables. The working directory becomes the temporary
    // folder that QDir::current() refers to in the child.
    env.insert(QStringLiteral("KV_TEST_FIRST"), first);
    env.insert(QStringLiteral("KV_TEST_SECOND"), second);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir.path());
    child.start(kvtest::testBinaryPath(), {QStringLiteral("--kv-child-role=config-file-open")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // On a failing exit, both of the child's streams are printed.
    ASSERT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("PENDING|" + first + "\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("LOADED|" + first + "|" + second + "\n")) << out.toStdString();
}
