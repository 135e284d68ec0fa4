// The whole road on a real X server: the program (the test program in the fixture suite as
// `pinwright`, on the xcb platform under Xvfb) opens the sample design from its command line;
// inside it QTest selects the UART, edits its baud rate in the Parameters dock and saves with
// Ctrl+S; closing the window ends the program with 0. Before that it shows every category tab
// of the device and every page of its panels and compares the X screen with what the widgets
// render themselves, row by row for the resource trees. A screenshot of the window and the
// screen's picture of every tab and page are kept under the build folder's test-artifacts.

#include "tests/app/kvpinwrightrun.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <set>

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
    // ctest may run this test and the shuffled run of the whole binary at once: one run at a
    // time owns the pictures, or one clears what the other is writing.
    QLockFile artifactsLock(QDir(artifacts).filePath(QStringLiteral("end-to-end.lock")));
    artifactsLock.setStaleLockTime(0);
    ASSERT_TRUE(artifactsLock.lock());
    const QString screenshot = QDir(artifacts).filePath(QStringLiteral("pinwright-end-to-end.png"));
    QFile::remove(screenshot);
    for (const QString &picture : QDir(artifacts).entryList({QStringLiteral("pinwright-screen-*.png")}, QDir::Files))
        QFile::remove(QDir(artifacts).filePath(picture));

    const PinwrightRun run = PinwrightSuite::run(
        *suite, {QStringLiteral("--design"), design, QStringLiteral("--library"), suite->libraryFile()},
        {{QStringLiteral("KV_PINWRIGHT_TEST_ROLE"), QStringLiteral("e2e")},
         {QStringLiteral("KV_PINWRIGHT_TEST_SCREENSHOT"), screenshot},
         {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
         {QStringLiteral("DISPLAY"), xserver.display},
         // Under the sanitizer build: what the xcb platform's system libraries keep is theirs.
         {QStringLiteral("LSAN_OPTIONS"),
          QStringLiteral("suppressions=" KV_FIXTURES_DIR "/lsan-system-libraries.supp")}},
        // A view that never matches is retried for seconds before the next is shown.
        240000);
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

    // Every tab and every page of the Memory tab was on the screen as its widgets draw it,
    // the trees' rows included; the address maps hold boxes.
    EXPECT_TRUE(run.records(QStringLiteral("SCREEN-FAIL")).isEmpty()) << run.transcript();
    std::set<QString> tabs;
    std::set<QString> memoryPages;
    for (const QStringList &record : run.records(QStringLiteral("SCREEN"))) {
        ASSERT_EQ(record.size(), 4) << run.transcript();
        if (record.at(2).isEmpty()) {
            tabs.insert(record.at(1));
            EXPECT_GT(record.at(3).toInt(), 0) << "rows of " << record.at(1).toStdString();
        } else if (record.at(1) == QLatin1String("Memory")) {
            memoryPages.insert(record.at(2));
        }
    }
    for (const char *tab : {"Clocks", "Pins", "Communication", "Timers", "Analog", "Memory"})
        EXPECT_TRUE(tabs.count(QString::fromLatin1(tab))) << tab << "\n" << run.transcript();
    EXPECT_EQ(memoryPages, (std::set<QString>{QStringLiteral("Memory Regions"), QStringLiteral("Memory Address View"),
                                              QStringLiteral("Peripheral Address View"), QStringLiteral("Read Me")}))
        << run.transcript();
    std::map<QString, int> boxes;
    for (const QStringList &record : run.records(QStringLiteral("BOXES")))
        boxes[record.value(0)] = record.value(1).toInt();
    EXPECT_GT(boxes[QStringLiteral("Memory Address View")], 0) << run.transcript();
    EXPECT_GT(boxes[QStringLiteral("Peripheral Address View")], 0) << run.transcript();
    const QStringList pictures =
        QDir(artifacts).entryList({QStringLiteral("pinwright-screen-*.png")}, QDir::Files);
    EXPECT_GE(pictures.size(), run.records(QStringLiteral("SCREEN")).size());
}

} // namespace
