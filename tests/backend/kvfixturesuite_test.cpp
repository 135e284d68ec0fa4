/*
 * Checks KvFixtureSuite itself. It must lay out the server executable, the library with its model,
 * the design and the program files, and keep its runtime folder unreadable to group and others. It
 * must point ZEL_DEVICE_LIBRARY_PATHS at its library file. A server started detached, so that it
 * is no child of the test, must be reported by stopServers as one non-fatal failure. That server
 * must be gone once the suite is destroyed.
 */
#include "tests/backend/kvserverprocess.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFileInfo>

#include <cerrno>
#include <csignal>

using kvtest::KvFixtureSuite;

TEST(KvFixtureSuite, LaysOutASuiteAndReportsAndStopsTheServersLeftRunning)
{
    qint64 pid = 0;
    {
        KvFixtureSuite suite(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
        ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
        for (const QString &file : {suite.serverExecutable(), suite.libraryFile(),
                                    QDir(suite.libraryDir()).filePath(QStringLiteral("version.xml")),
                                    QDir(suite.libraryDir()).filePath(QStringLiteral("devicemodels/VM0S32-QFN32.xml")),
                                    suite.designPath(), QDir(suite.programDir()).filePath(QStringLiteral("props.json")),
                                    QDir(suite.programDir()).filePath(QStringLiteral("pinwright.config"))})
            EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        // Masks the group-read and other-read bits; both must be clear.
        EXPECT_EQ(QFileInfo(suite.runtimeDir()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        EXPECT_EQ(suite.environment().value(QStringLiteral("ZEL_DEVICE_LIBRARY_PATHS")), suite.libraryFile());

        // A server the test forgot: not a child of the test, alive long after the test.
        QProcess detached;
        detached.setProgram(suite.serverExecutable());
        detached.setArguments({QStringLiteral("--config"), suite.designPath()});
        detached.setProcessEnvironment(suite.environment());
        ASSERT_TRUE(detached.startDetached(&pid));
        const QDeadlineTimer deadline(30000);
        // The server counts as up once its lock file beside the design contains PIPE=. The loop
        // gives up after 30 seconds, and the checks below then fail.
        while (!kvtest::readFile(suite.designPath() + QStringLiteral(".lock")).contains("PIPE=")
               && !deadline.hasExpired())
            QThread::msleep(10);
        ASSERT_GT(pid, 0);
        // Signal 0 delivers nothing: kill only checks that the process exists and may be
        // signalled.
        ASSERT_EQ(::kill(pid_t(pid), 0), 0);

        // The leak is a failure of the test, and the server is stopped all the same.
        ::testing::TestPartResultArray failures;
        {
            // The fake reporter captures the failures raised on this thread, so the expected leak
            // report is collected here instead of failing this test.
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            suite.stopServers(true, 100);
        }
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
        EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("still runs at the end of the test"),
                  std::string::npos)
            << failures.GetTestPartResult(0).message();
    }
    // After the suite leaves scope, the detached process is polled every 10 ms for up to 30
    // seconds until it has gone.
    const QDeadlineTimer deadline(30000);
    while (::kill(pid_t(pid), 0) == 0 && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(::kill(pid_t(pid), 0), -1);
    // ESRCH means no such process, so the server has ended rather than merely refusing the signal.
    EXPECT_EQ(errno, ESRCH);
}
