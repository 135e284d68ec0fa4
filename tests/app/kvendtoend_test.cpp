// The whole road on a real X server: the program (the test program in the fixture suite as
// `pinwright`, on the xcb platform under Xvfb) opens the sample design from its command line;
// inside it QTest selects the UART, edits its baud rate in the Parameters dock and saves with
// Ctrl+S; closing the window ends the program with 0. A screenshot of the window is kept under
// the build folder's test-artifacts.

#include "tests/app/kvpinwrightrun.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>

using namespace kvtest;

namespace {

/// An Xvfb server of its own for the life of the object; the display is empty when it did not start.
class XvfbServer
{
public:
    XvfbServer()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return;
        // The server writes the display number it picked to the file descriptor named.
        m_process.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                  QStringLiteral("tcp")});
        QByteArray out;
        while (!out.contains('\n') && m_process.waitForReadyRead(20000))
            out += m_process.readAllStandardOutput();
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (ok)
            display = QStringLiteral(":%1").arg(number);
    }
    ~XvfbServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    QString display;

private:
    QProcess m_process;
};

/// Every file below the folder with its bytes.
std::map<QString, QByteArray> filesBelow(const QString &folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = readFile(path);
    }
    return files;
}

TEST(EndToEnd, OpenEditAndSaveTheSampleDesignOnAnXServer)
{
    if (KVTEST_SERVER_EXE.isEmpty())
        GTEST_SKIP() << "the stand-in back end is not built";
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
    XvfbServer xserver;
    ASSERT_FALSE(xserver.display.isEmpty()) << "Xvfb did not start";
    QString error;
    const auto suite = PinwrightSuite::make(&error);
    ASSERT_TRUE(suite) << error.toStdString();

    const QString design = suite->designPath();
    const QString generated = QDir(suite->workDir()).filePath(QStringLiteral("GeneratedSource"));
    const QByteArray designBefore = readFile(design);
    const auto generatedBefore = filesBelow(generated);
    const QString artifacts = QStringLiteral(KV_BUILD_DIR "/test-artifacts");
    QDir().mkpath(artifacts);
    const QString screenshot = QDir(artifacts).filePath(QStringLiteral("pinwright-end-to-end.png"));
    QFile::remove(screenshot);

    const PinwrightRun run = PinwrightSuite::run(
        *suite, {QStringLiteral("--design"), design, QStringLiteral("--library"), suite->libraryFile()},
        {{QStringLiteral("KV_PINWRIGHT_TEST_ROLE"), QStringLiteral("e2e")},
         {QStringLiteral("KV_PINWRIGHT_TEST_SCREENSHOT"), screenshot},
         {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
         {QStringLiteral("DISPLAY"), xserver.display},
         // Under the sanitizer build: what the xcb platform's system libraries keep is theirs.
         {QStringLiteral("LSAN_OPTIONS"),
          QStringLiteral("suppressions=" KV_FIXTURES_DIR "/lsan-system-libraries.supp")}});
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_EQ(run.exitCode, 0) << run.transcript();
    EXPECT_TRUE(run.records(QStringLiteral("E2E-FAIL")).isEmpty()) << run.transcript();
    EXPECT_TRUE(run.records(QStringLiteral("BOX")).isEmpty()) << run.transcript();
    const auto selected = run.records(QStringLiteral("SELECTED"));
    ASSERT_EQ(selected.size(), 1) << run.transcript();
    EXPECT_EQ(selected.first().value(1), QStringLiteral("115200"));
    const auto saved = run.records(QStringLiteral("SAVED"));
    ASSERT_EQ(saved.size(), 1) << run.transcript();
    EXPECT_EQ(saved.first().value(0), QStringLiteral("%1[*] - Pinwright 5.50").arg(design));

    const QByteArray designAfter = readFile(design);
    EXPECT_NE(designAfter, designBefore);
    EXPECT_TRUE(designAfter.contains("\"57600\"")) << designAfter.toStdString();
    const auto generatedAfter = filesBelow(generated);
    EXPECT_FALSE(generatedAfter.empty());
    EXPECT_NE(generatedAfter, generatedBefore);

    const QImage image(screenshot);
    EXPECT_FALSE(image.isNull()) << screenshot.toStdString();
}

} // namespace
