/*
 * Tests the main window frame: help entries built from documents found beside the program, the
 * About text, menu insertion helpers and action factories, first-start geometry and saved state,
 * the Ready status message, the deferred command-line step and the error boxes. TestWindow exposes
 * protected members and records what handleCommandLine saw, so tests can check when the step ran
 * and how failures are handled. Two checks run in child processes of this same binary, chosen by a
 * --kv-child-role argument: one needs a program folder of its own, the other a two-screen
 * offscreen platform. Each child prints lines to standard output, and the parent compares them
 * with expected lists. Window settings live in the KvMainWindow group of the shared KvAppSettings
 * store, so the tests that rely on them remove that group first.
 */
#include "tests/common/testutils.h"
#include "tests/windows/kvboxcatcher.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/windows/kvcommandlineoptions.h"
#include "toolkit/windows/kvmainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using kvtest::BoxCatcher;
using velden::config_toolkit::KvAppSettings;
using velden::config_toolkit::KvCommandLineOptions;
using velden::config_toolkit::KvMainWindow;

namespace {

// Registers itself as the QDesktopServices handler for one URL scheme while it exists, so URLs the
// window opens are collected in urls instead of reaching an external viewer; the destructor
// unregisters the scheme.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit UrlRecorder(const QString &scheme) : m_scheme(scheme) { QDesktopServices::setUrlHandler(scheme, this, "record"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> urls;
public slots:
    // setUrlHandler calls this slot by its name given as a string, so the name and the QUrl
    // parameter must stay as they are or no URL is ever recorded.
    void record(const QUrl &url) { urls.append(url); }

private:
    QString m_scheme;
};

// Opens the protected parts of the window to the tests and records the command-line step.
class TestWindow : public KvMainWindow
{
public:
    using KvMainWindow::aboutToQuit;
    using KvMainWindow::addMenuBeforeHelp;
    using KvMainWindow::fileMenu;
    using KvMainWindow::helpActions;
    using KvMainWindow::helpMenu;
    using KvMainWindow::insertFileMenuAction;
    using KvMainWindow::insertFileMenuSeparator;
    using KvMainWindow::insertFileMenuSubmenu;
    using KvMainWindow::insertHelpMenuAction;
    using KvMainWindow::openDocument;
    using KvMainWindow::viewHelp;

    // Records the status message current when the step runs, keeps the options pointer for an
    // identity check, and throws when failure is set so that the caller's error handling can be
    // tested.
    void handleCommandLine(const KvCommandLineOptions &options) override
    {
        handled.append(statusBar()->currentMessage());
        seenOptions = &options;
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
    }

    QStringList handled;
    const KvCommandLineOptions *seenOptions = nullptr;
    // Empty means the step succeeds; any other text becomes the exception message.
    QString failure;
};

// Flattens actions to their texts, with "|" for each separator, so a whole menu layout compares as
// one list.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList result;
    for (QAction *action : actions)
        result << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return result;
}

// The child: a window of a program whose folder may hold help documents.
int helpDocumentsRole(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Intercepts file URLs so that opening a help document is recorded rather than shown.
    UrlRecorder recorder(QStringLiteral("file"));
    TestWindow window;
    // Prints each help action with its shortcut, then the help menu layout, then the file names
    // opened by F1, by viewHelp and by the second help action; the recorder is cleared before the
    // later blocks so each output line belongs to one trigger.
    for (QAction *action : window.helpActions)
        std::printf("action|%s|%s\n", qPrintable(action->text()), qPrintable(action->shortcut().toString()));
    std::printf("menu|%s\n", qPrintable(texts(window.helpMenu->actions()).join(QLatin1Char(','))));
    window.show();
    // A key shortcut reaches its action only through an active window. The wait result is ignored,
    // so a failed activation shows up in the parent as a missing f1 line.
    QApplication::setActiveWindow(&window);
    (void)QTest::qWaitForWindowActive(&window);
    QTest::keyClick(&window, Qt::Key_F1);
    for (const QUrl &url : recorder.urls)
        std::printf("f1|%s\n", qPrintable(QFileInfo(url.toLocalFile()).fileName()));
    recorder.urls.clear();
    window.viewHelp();
    for (const QUrl &url : recorder.urls)
        std::printf("viewHelp|%s\n", qPrintable(QFileInfo(url.toLocalFile()).fileName()));
    // A second help action exists only when both an HTML and a PDF document were found.
    if (window.helpActions.size() > 1) {
        recorder.urls.clear();
        window.helpActions.at(1)->trigger();
        for (const QUrl &url : recorder.urls)
            std::printf("second|%s\n", qPrintable(QFileInfo(url.toLocalFile()).fileName()));
    }
    // stdout is a pipe to the parent here, so flushing sends every line before the role returns.
    std::fflush(stdout);
    return 0;
}

// The child: first start of a window on a second screen whose area does not begin at 0,0.
int secondScreenRole(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without the saved group, restoreSettings takes the first-start path.
    KvAppSettings::settings()->remove(QStringLiteral("KvMainWindow"));
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Exit code 2 tells the parent that the platform configuration did not give exactly two
    // screens.
    if (screens.size() != 2)
        return 2;
    TestWindow window;
    // The first-start size and position are computed against the window's screen, so it is placed
    // on the second screen before restoring.
    window.setScreen(screens.at(1));
    window.restoreSettings();
    std::printf("%d %d %d %d\n", window.x(), window.y(), window.width(), window.height());
    std::fflush(stdout);
    return 0;
}

// A namespace-scope initialiser, so both roles are registered before main; because of &&, the
// second is registered only if the first call returns true.
const bool registered = kvtest::registerChildRole("help-documents", helpDocumentsRole)
    && kvtest::registerChildRole("second-screen", secondScreenRole);

// Writes an HTML index under docs/help and a PDF named baseName under docs, in the layout the help
// tests expect.
void writeDocs(const QString &folder, bool html, bool pdf, const QString &baseName)
{
    if (html)
        kvtest::writeFile(folder + QStringLiteral("/docs/help/index.html"), "<html></html>");
    if (pdf)
        kvtest::writeFile(folder + QStringLiteral("/docs/") + baseName + QStringLiteral(".pdf"), "%PDF");
}

// Removes the whole KvMainWindow group so that the next restoreSettings sees a first start.
void clearWindowSettings()
{
    QSettings *settings = KvAppSettings::settings();
    settings->remove(QStringLiteral("KvMainWindow"));
}

} // namespace

// Each case runs a hard link or a copy of the test binary, named kvhelp, from a fresh folder
// beside it. This controls the program's name and folder. The child's working folder holds both
// documents, yet the expectations count only the documents in the program folder. With no
// documents, Help holds only a separator and About. With a PDF only, one action has F1. With both,
// HTML has F1 and the PDF becomes a second action without a shortcut.
TEST(KvMainWindow, HelpDocumentsBesideTheProgramOnly)
{
    struct Case
    {
        const char *name;
        bool html;
        bool pdf;
        QStringList expected;
    };
    const Case cases[] = {
        {"none", false, false, {"menu||,&About %1"}},
        {"PDF only", false, true,
         {"action|&View Help|F1", "menu|&View Help,|,&About %1", "f1|kvhelp.pdf", "viewHelp|kvhelp.pdf"}},
        {"both", true, true,
         {"action|&View Help (HTML)|F1", "action|View Help (PDF)|", "menu|&View Help (HTML),View Help (PDF),|,&About %1",
          "f1|index.html", "viewHelp|index.html", "second|kvhelp.pdf"}},
    };
    // The working folder holds both documents: finding them there would be wrong.
    QTemporaryDir workingFolder;
    writeDocs(workingFolder.path(), true, true, QStringLiteral("kvhelp"));
    const QString binary = kvtest::testBinaryPath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The program's own folder: a link to the test binary beside the documents.
        QTemporaryDir programFolder(QFileInfo(binary).absolutePath() + QStringLiteral("/kvhelp-XXXXXX"));
        ASSERT_TRUE(programFolder.isValid());
        const QString program = programFolder.filePath(QStringLiteral("kvhelp"));
        // When the hard link cannot be made, a copy serves the same purpose.
        if (::link(QFile::encodeName(binary).constData(), QFile::encodeName(program).constData()) != 0)
            ASSERT_TRUE(QFile::copy(binary, program));
        writeDocs(programFolder.path(), c.html, c.pdf, QStringLiteral("kvhelp"));

        QProcess child;
        child.setWorkingDirectory(workingFolder.path());
        child.start(program, {QStringLiteral("--kv-child-role=help-documents")});
        // A child that hangs for sixty seconds fails the test instead of blocking the run.
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        // SkipEmptyParts drops the empty piece after the final newline.
        QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList expected;
        for (const QString &line : c.expected)
            expected << QString(line).replace(QStringLiteral("%1"), QStringLiteral("kvhelp"));
        EXPECT_EQ(lines, expected);
    }
}

TEST(KvMainWindow, AboutTextYearsAndLogs)
{
    struct Case
    {
        const char *name;
        QVariant starting;
        QVariant revise;
        QString years;
    };
    // __DATE__ has the form "Mmm dd yyyy", so right(4) is the compile year; a build made in 2018
    // expects a single year.
    const QString buildYear = QString::fromLatin1(__DATE__).right(4);
    const Case cases[] = {
        {"same year", QStringLiteral("2024"), QStringLiteral("2024"), QStringLiteral("2024")},
        {"range", QStringLiteral("2018"), QStringLiteral("2025"), QStringLiteral("2018-2025")},
        {"neither set", QVariant(), QVariant(), buildYear == QStringLiteral("2018") ? buildYear : "2018-" + buildYear},
    };
    QCoreApplication::setApplicationVersion(QStringLiteral("5.50.0.1"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qApp->setProperty("startingYear", c.starting);
        qApp->setProperty("reviseYear", c.revise);
        const QString text = KvMainWindow::aboutText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("<h2>%1 5.50.0.1</h2>").arg(KvMainWindow::applicationTitle())));
        // The trailing space keeps a single year from matching as the prefix of a longer range.
        EXPECT_TRUE(text.contains(QStringLiteral("Copyright &copy; ") + c.years + QLatin1Char(' ')))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Visit: <a href=")));
    }
    // Cleared so that later tests see the years as unset.
    qApp->setProperty("startingYear", QVariant());
    qApp->setProperty("reviseYear", QVariant());

    // No files give an empty string. Otherwise each path becomes a file URL link whose href is
    // percent-encoded (space to %20, < and > to %3C and %3E) and whose visible text is
    // HTML-escaped; & appears as &amp; in both.
    EXPECT_TRUE(KvMainWindow::logFilesHtml({}).isEmpty());
    EXPECT_EQ(KvMainWindow::logFilesHtml({QStringLiteral("/tmp/a b.log"), QStringLiteral("/tmp/x<&>.log")}),
              QStringLiteral("<p>Log(s): "
                             "<p><a href=\"file:///tmp/a%20b.log\">/tmp/a b.log</a><p/>"
                             "<p><a href=\"file:///tmp/x%3C&amp;%3E.log\">/tmp/x&lt;&amp;&gt;.log</a><p/>"
                             "</p>"));
}

// Checks the frame the constructor builds. The title has an Untitled placeholder and the [*]
// modified marker. Menus added before Help are followed by a separator and then Help. File entries
// go in before the final separator and Exit. Help entries go after the help document actions and
// before About. Then each action factory is checked for parent, text, shortcut, enabled state,
// icon and status tip.
TEST(KvMainWindow, FrameMenusAndFactories)
{
    TestWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Untitled[*] - %1").arg(QGuiApplication::applicationDisplayName()));
    QMenu *edit = window.addMenuBeforeHelp(QStringLiteral("&Edit"));
    window.addMenuBeforeHelp(QStringLiteral("&View"));
    window.insertFileMenuAction(new QAction(QStringLiteral("&Open..."), &window));
    window.insertFileMenuSeparator();
    window.insertFileMenuSubmenu(new QMenu(QStringLiteral("Recent"), &window));
    window.insertHelpMenuAction(new QAction(QStringLiteral("Tips"), &window));
    // The window is the menu's parent, so the menu is deleted with it.
    EXPECT_EQ(edit->parent(), &window);
    EXPECT_EQ(texts(window.menuBar()->actions()),
              (QStringList{"&File", "&Edit", "&View", "|", "&Help"}));
    EXPECT_EQ(texts(window.fileMenu->actions()), (QStringList{"&Open...", "|", "Recent", "|", "E&xit"}));
    // mid skips the help document actions, whose number depends on the documents found beside the
    // test binary.
    EXPECT_EQ(texts(window.helpMenu->actions()).mid(window.helpActions.size()),
              (QStringList{"Tips", "|", QStringLiteral("&About %1").arg(KvMainWindow::applicationTitle())}));

    struct Factory
    {
        QAction *action;
        const char *text;
        const char *shortcut;
        bool enabled;
        bool icon;
    };
    // Every factory action gets this parent, so all of them are deleted when owner goes out of
    // scope.
    QObject owner;
    // For Save, Close and Open in System Explorer, the bool argument sets the initial enabled
    // state, as the enabled column shows.
    const Factory factories[] = {
        {KvMainWindow::createNewAction(&owner), "&New...", "Ctrl+N", true, true},
        {KvMainWindow::createOpenAction(&owner), "&Open...", "Ctrl+O", true, true},
        {KvMainWindow::createSaveAction(false, &owner), "&Save", "Ctrl+S", false, true},
        {KvMainWindow::createCloseAction(true, &owner), "&Close", "Ctrl+W", true, false},
        {KvMainWindow::createOpenInExplorerAction(false, &owner), "Open in S&ystem Explorer", "", false, false},
    };
    for (const Factory &f : factories) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(f.action->parent(), &owner);
        EXPECT_EQ(f.action->text(), QString::fromLatin1(f.text));
        EXPECT_EQ(f.action->shortcut(), QKeySequence(QString::fromLatin1(f.shortcut)));
        EXPECT_EQ(f.action->isEnabled(), f.enabled);
        // Close and Open in System Explorer are expected to have no icon.
        EXPECT_EQ(!f.action->icon().isNull(), f.icon);
        EXPECT_FALSE(f.action->statusTip().isEmpty());
    }
}

// On a first start the window takes half the available area, rounded, centred in it; for example
// 1920x1040 at 0,0 gives 960x520 at 480,260. restoreSettings also writes the window state at once.
// Closing the shown window stores the geometry, and a second window then restores the 321x234
// size.
TEST(KvMainWindow, FirstStartIsCentredAndWritesTheWindowState)
{
    clearWindowSettings();
    TestWindow window;
    window.restoreSettings();
    const QRect available = window.screen()->availableGeometry();
    EXPECT_EQ(window.size(), QSize(qRound(available.width() / 2.0), qRound(available.height() / 2.0)));
    EXPECT_EQ(window.pos(), QPoint(available.x() + (available.width() - window.width()) / 2,
                                   available.y() + (available.height() - window.height()) / 2));
    QSettings *settings = KvAppSettings::settings();
    EXPECT_EQ(settings->value(QStringLiteral("KvMainWindow/windowState")).toByteArray(), window.saveState(0));

    window.show();
    window.resize(321, 234);
    // The resize gives a size different from the first-start one, and closing the shown window is
    // expected to store the geometry.
    window.close();
    EXPECT_FALSE(settings->value(QStringLiteral("KvMainWindow/geometry")).toByteArray().isEmpty());

    TestWindow second;
    second.restoreSettings();
    EXPECT_EQ(second.size(), QSize(321, 234));
    // Removed again so that other tests see a first start.
    clearWindowSettings();
}

// Runs in a child because the offscreen platform reads its screen layout, through configfile in
// QT_QPA_PLATFORM, only when the application starts.
TEST(KvMainWindow, FirstStartOnASecondScreenStaysOnIt)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    // Screen two begins at 800,100. A position computed from 0,0 would give 250,175 on screen one,
    // while 800+(1000-500)/2 = 1050 and 100+(700-350)/2 = 275 show that the screen's offset is
    // used.
    kvtest::writeFile(config, R"({"screens": [
        {"name": "one", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpiX": 96, "logicalDpiY": 96},
        {"name": "two", "x": 800, "y": 100, "width": 1000, "height": 700, "logicalDpiX": 96, "logicalDpiY": 96}]})");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    child.setProcessEnvironment(env);
    child.start(kvtest::testBinaryPath(), {QStringLiteral("--kv-child-role=second-screen")});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    // Half of 1000x700, centred on the area that starts at 800,100.
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()).trimmed().toStdString(), "1050 275 500 350");
}

// Both clearMessage and the expiry of a timed message leave "Ready" rather than an empty bar.
TEST(KvMainWindow, ReadyAfterClearedOrExpiredMessage)
{
    TestWindow window;
    QStatusBar *bar = window.statusBar();
    bar->showMessage(QStringLiteral("Busy"));
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Busy"));
    bar->clearMessage();
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Ready"));
    bar->showMessage(QStringLiteral("Brief"), 10);
    // The message expires after 10 ms; QTRY keeps the event loop running so the timer can fire.
    QTRY_COMPARE_WITH_TIMEOUT(bar->currentMessage(), QStringLiteral("Ready"), 5000);
}

// initFromCommandLine defers handleCommandLine. Nothing runs during the call. Once the event loop
// turns, the step runs once while "Initializing application..." is shown, receives the same
// options object, and Ready follows.
TEST(KvMainWindow, CommandLineStepRunsOnTheFirstTurnOfTheEventLoop)
{
    KvCommandLineOptions options(QString(), true, QDir::current());
    TestWindow window;
    window.initFromCommandLine(qApp, options, true);
    EXPECT_TRUE(window.handled.isEmpty());
    // QTRY spins the event loop until the deferred step has run.
    QTRY_COMPARE_WITH_TIMEOUT(window.handled.size(), 1, 5000);
    EXPECT_EQ(window.handled.front(), QStringLiteral("Initializing application..."));
    EXPECT_EQ(window.seenOptions, &options);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Ready"));
    EXPECT_TRUE(window.isInteractive());
}

// When the interactive argument is false, no step is scheduled and Ready is not restored after
// clearMessage.
TEST(KvMainWindow, NotInteractiveRunsNoStepAndShowsNoReady)
{
    KvCommandLineOptions options(QString(), true, QDir::current());
    TestWindow window;
    window.initFromCommandLine(qApp, options, true, false);
    EXPECT_FALSE(window.isInteractive());
    // Two passes give any queued call the chance to run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.handled.isEmpty());
    window.statusBar()->showMessage(QStringLiteral("x"));
    window.statusBar()->clearMessage();
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());

    // A window gone before the first turn of the event loop is left alone.
    auto *gone = new TestWindow;
    gone->initFromCommandLine(qApp, options, true);
    // Deleting the window before the loop turns must not run the step on it; processEvents then
    // delivers whatever was queued.
    delete gone;
    QCoreApplication::processEvents();
}

// An exception from the step is caught and shown in a critical box as plain text, so the markup in
// the message appears literally; the status bar still returns to Ready.
TEST(KvMainWindow, FailingCommandLineStepIsCaughtAndReported)
{
    KvCommandLineOptions options(QString(), true, QDir::current());
    TestWindow window;
    window.failure = QStringLiteral("cannot open <b>x</b>");
    // Created before the step is scheduled so that it sees the box.
    BoxCatcher catcher;
    window.initFromCommandLine(qApp, options, true);
    QTRY_VERIFY_WITH_TIMEOUT(!catcher.text.isEmpty(), 5000);
    EXPECT_TRUE(catcher.text.contains(QStringLiteral("cannot open <b>x</b>")));
    EXPECT_EQ(catcher.format, Qt::PlainText);
    EXPECT_EQ(catcher.icon, QMessageBox::Critical);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Ready"));
}

// A URL that cannot be opened is reported in a critical box titled with the application name. The
// box holds a rich-text link whose href is percent-encoded. A non-file URL is shown in its encoded
// form, and a local file as its path with <, > and & written as entities.
TEST(KvMainWindow, DocumentThatCannotBeOpenedIsReported)
{
    TestWindow window;
    BoxCatcher catcher;
    // No handler exists for this scheme, so opening fails.
    window.openDocument(QUrl(QStringLiteral("kvnosuchscheme:/a<b>")));
    EXPECT_EQ(catcher.icon, QMessageBox::Critical);
    EXPECT_EQ(catcher.title, QCoreApplication::applicationName());
    EXPECT_EQ(catcher.text.toStdString(), "Unable to open document: <a href=\"kvnosuchscheme:/a%3Cb%3E\">"
                                          "kvnosuchscheme:/a%3Cb%3E</a>");

    catcher.text.clear();
    window.openDocument(QUrl::fromLocalFile(QStringLiteral("/kv-no-such-folder/a<b>&.pdf")));
    EXPECT_EQ(catcher.text.toStdString(), "Unable to open document: <a href=\"file:///kv-no-such-folder/a%3Cb%3E&amp;.pdf\">"
                                          "/kv-no-such-folder/a&lt;b&gt;&amp;.pdf</a>");
}

// aboutToQuit sets the application property isClosing to true; the test clears it afterwards so
// other tests start without it.
TEST(KvMainWindow, AboutToQuitMarksTheApplicationClosing)
{
    TestWindow window;
    EXPECT_FALSE(qApp->property("isClosing").isValid());
    window.aboutToQuit();
    EXPECT_TRUE(qApp->property("isClosing").toBool());
    qApp->setProperty("isClosing", QVariant());
}

#include "kvmainwindow_test.moc"
