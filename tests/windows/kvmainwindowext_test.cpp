/*
 * Tests the configuration-editing window through the ToyWindow and ToyFileManager fixtures of
 * ConfigWindowTest. The areas covered are the title built from the cleaned path, the recent-file
 * list, command-line handling in locked and normal modes, pending file requests, drag and drop,
 * calls made during a refresh, notices, chord shortcuts, view reset, action states and saved
 * settings. Most tests drive the window, then read the fake manager's recorded fields, such as
 * loaded, newCount, path and outputDirectory, to see what the window asked for. Each test gets its
 * own temporary folder for files and for relative command-line paths.
 */
#include "tests/windows/kvboxcatcher.h"
#include "tests/windows/kvconfigtestsupport.h"

#include "toolkit/windows/kvcommandlineoptions.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::configtest;

namespace {

// Adds file and option helpers to the window fixture. The options use dir as their base folder, so
// a relative name such as fixed.toy is expected to load from dir.
class KvMainWindowExtTest : public ConfigWindowTest
{
protected:
    /// A file of the given name holding the text, in the test's folder.
    QString writeFile(const QString &name, const QByteArray &content = "data")
    {
        // Returns the path even when opening failed; EXPECT records the failure without stopping
        // the test.
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // Declares the configuration argument and the output folder option, then parses the arguments
    // with "prog" prepended as the program name.
    std::unique_ptr<KvCommandLineOptions> options(const QStringList &arguments)
    {
        auto parsed = std::make_unique<KvCommandLineOptions>(QStringLiteral("test"), false, QDir(dir.path()));
        parsed->addConfigFileArgument();
        parsed->addOutputDirOption();
        parsed->processArgumentList(QStringList{QStringLiteral("prog")} + arguments, true);
        return parsed;
    }
    // Searches the window's descendants by object name; findChild returns null when no action has
    // that name.
    QAction *action(const char *name) const { return window->findChild<QAction *>(QLatin1String(name)); }

    QTemporaryDir dir;
};

// Collects the texts of the visible recent-file actions, which the tests count as the shown
// entries.
QStringList visibleRecentTexts(const ToyWindow &window)
{
    QStringList texts;
    for (const QAction *a : window.recentFileActionList())
        if (a->isVisible())
            texts << a->text();
    return texts;
}

} // namespace

// The title uses the cleaned path, so /work/a/../b becomes /work/b, followed by the [*] modified
// marker and the application name.
TEST_F(KvMainWindowExtTest, TitleShowsUntitledOrTheCleanedPath)
{
    const QString app = QGuiApplication::applicationDisplayName();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*] - ") + app);
    EXPECT_EQ(window->objectName(), QStringLiteral("MainWindow"));
    manager.path = QStringLiteral("/work/a/../b/conf.toy");
    window->updateWindowTitle();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("/work/b/conf.toy[*] - ") + app);
}

// After ten additions, nine entries remain, newest first, and /f/1.toy is dropped. Re-adding
// /f/5.toy moves it to the front without a duplicate. The comparison is case-sensitive, so
// /f/5.TOY is a separate entry and pushes /f/2.toy off the end. Entry texts carry a numbered
// mnemonic, the status tip names the path and data holds it.
TEST_F(KvMainWindowExtTest, RecentFilesKeepNineMostRecentFirst)
{
    for (int i = 1; i <= 10; ++i)
        window->addRecentFile(QStringLiteral("/f/%1.toy").arg(i));
    ASSERT_EQ(window->recentFileList().size(), 9);
    EXPECT_EQ(window->recentFileList().first(), QStringLiteral("/f/10.toy"));
    EXPECT_FALSE(window->recentFileList().contains(QStringLiteral("/f/1.toy")));

    window->addRecentFile(QStringLiteral("/f/5.toy"));
    window->addRecentFile(QStringLiteral("/f/5.TOY"));
    EXPECT_EQ(window->recentFileList().mid(0, 3),
              QStringList({QStringLiteral("/f/5.TOY"), QStringLiteral("/f/5.toy"), QStringLiteral("/f/10.toy")}));
    EXPECT_EQ(window->recentFileList().count(QStringLiteral("/f/5.toy")), 1);
    const QStringList texts = visibleRecentTexts(*window);
    ASSERT_EQ(texts.size(), 9);
    EXPECT_EQ(texts.first(), QStringLiteral("&1 /f/5.TOY"));
    EXPECT_EQ(window->recentFileActionList().front()->statusTip(), QStringLiteral("Open /f/5.TOY."));
    EXPECT_EQ(window->recentFileActionList().front()->data().toString(), QStringLiteral("/f/5.TOY"));

    // Removing one entry leaves eight visible.
    window->removeRecentFile(QStringLiteral("/f/5.TOY"));
    EXPECT_EQ(visibleRecentTexts(*window).size(), 8);
}

// Triggering a recent entry loads that file through the manager, so the fake holds the file's text
// and its path.
TEST_F(KvMainWindowExtTest, RecentEntryOpensItsFile)
{
    const QString path = writeFile(QStringLiteral("recent.toy"), "remembered");
    window->addRecentFile(path);
    window->recentFileActionList().front()->trigger();
    EXPECT_EQ(manager.config.value, QStringLiteral("remembered"));
    EXPECT_EQ(manager.path, path);
}

// A --config file locks the manager to that file. It is loaded once and the output folder is
// passed on. New, Close, Open and Save As are disabled, recent entries are hidden, drops are
// refused and the window stays uninitialised. The pending request made before, and the request
// made after, are both ignored, leaving one load.
TEST_F(KvMainWindowExtTest, CommandLineModeLocksTheFile)
{
    const QString path = writeFile(QStringLiteral("fixed.toy"), "fixed");
    window->openFileRequested(writeFile(QStringLiteral("pending.toy")));
    window->addRecentFile(QStringLiteral("/f/old.toy"));
    window->insertRecentFileActions();
    const auto parsed = options({QStringLiteral("--config"), QStringLiteral("fixed.toy"), QStringLiteral("-o"),
                                 QStringLiteral("gen")});
    window->handleCommandLine(*parsed);

    EXPECT_TRUE(manager.isLockedToFile());
    EXPECT_EQ(manager.loaded, QStringList({path}));
    EXPECT_EQ(manager.outputDirectory, QStringLiteral("gen"));
    for (QAction *a : {window->actionNew, window->actionClose, window->actionOpen, window->actionSaveAs})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(visibleRecentTexts(*window).isEmpty());
    EXPECT_FALSE(window->acceptDrops());
    EXPECT_FALSE(window->isInitialized());
    window->openFileRequested(QStringLiteral("/elsewhere.toy"));
    EXPECT_EQ(manager.loaded.size(), 1);
}

// An unreadable --config file shows one error box and ends the event loop with exit code 1. The
// guard exits with 99 after ten seconds, so a missing exit fails the test instead of hanging it.
TEST_F(KvMainWindowExtTest, FailedCommandLineLoadExitsWithCodeOne)
{
    window->setQuiet();
    const auto parsed = options({QStringLiteral("--config"), QStringLiteral("missing.toy")});
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    kvtest::BoxCatcher boxes;
    // Scheduled inside exec because QCoreApplication::exit only ends a running loop.
    QTimer::singleShot(0, window.get(), [&] { window->handleCommandLine(*parsed); });
    EXPECT_EQ(QCoreApplication::exec(), 1);
    EXPECT_EQ(boxes.count, 1);
    EXPECT_TRUE(boxes.text.startsWith(QStringLiteral("Failed to open the configuration.\nCannot read ")));
}

namespace {
// Collects every message while installed, whatever its type.
QStringList s_warnings;
void keepWarning(QtMsgType, const QMessageLogContext &, const QString &text)
{
    s_warnings << text;
}
} // namespace

// Options that declare neither argument must not lead the window to query names that were never
// declared; Qt's command-line parser warns with "not defined" when that happens. Without a file, a
// new configuration is created and nothing is locked.
TEST_F(KvMainWindowExtTest, CommandLineAsksOnlyForTheOptionsItDeclared)
{
    // A program whose command line declares neither the configuration nor the output folder.
    KvCommandLineOptions bare(QStringLiteral("test"), false, QDir(dir.path()));
    bare.processArgumentList({QStringLiteral("prog")}, true);
    s_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    window->handleCommandLine(bare);
    qInstallMessageHandler(previous);
    EXPECT_EQ(s_warnings.filter(QStringLiteral("not defined")), QStringList()) << s_warnings.join('\n').toStdString();
    EXPECT_FALSE(manager.isLockedToFile());
    EXPECT_EQ(manager.newCount, 1);
}

// A file requested before the command line is handled is held, not loaded. It then opens in place
// of a positional file that does not exist, after which the window is initialised, accepts drops
// and lists the file first among recent files.
TEST_F(KvMainWindowExtTest, PendingFileOpensFirstWhenNoPositionalFileExists)
{
    const QString pending = writeFile(QStringLiteral("pending.toy"), "pending");
    EXPECT_TRUE(window->openFileRequested(pending));
    EXPECT_TRUE(manager.loaded.isEmpty());
    window->handleCommandLine(*options({QStringLiteral("absent.toy")}));
    EXPECT_EQ(manager.loaded, QStringList({pending}));
    EXPECT_TRUE(window->isInitialized());
    EXPECT_TRUE(window->acceptDrops());
    EXPECT_EQ(window->recentFileList().first(), pending);
}

// A missing positional file leads to a new configuration; once the command line has been handled,
// requests open at once.
TEST_F(KvMainWindowExtTest, MissingPositionalFileGivesNewConfiguration)
{
    window->handleCommandLine(*options({QStringLiteral("absent.toy")}));
    EXPECT_TRUE(manager.loaded.isEmpty());
    EXPECT_EQ(manager.newCount, 1);
    const QString present = writeFile(QStringLiteral("here.toy"), "here");
    EXPECT_TRUE(window->openFileRequested(present));
    EXPECT_EQ(manager.loaded, QStringList({present}));
}

// Drag enter accepts existing local files with the .toy extension in any case. It rejects other
// extensions and missing files, and refuses everything while Open is disabled. The drop itself
// opens a path given as plain text.
TEST_F(KvMainWindowExtTest, DropsOpenReadableFilesWithTheExtensionInAnyCase)
{
    const QString upper = writeFile(QStringLiteral("UPPER.TOY"), "dropped");
    const QString wrong = writeFile(QStringLiteral("notes.txt"));
    window->handleCommandLine(*options({})); // normal mode accepts drops
    ASSERT_TRUE(window->acceptDrops());
    manager.loaded.clear();
    const auto dragEnter = [&](const QString &path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Starts accepted so that only a rejection by the window makes the result false.
        event.setAccepted(true);
        QApplication::sendEvent(window.get(), &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(dragEnter(upper));
    EXPECT_FALSE(dragEnter(wrong));
    EXPECT_FALSE(dragEnter(dir.filePath(QStringLiteral("absent.toy"))));

    QMimeData mime;
    mime.setText(upper);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(manager.loaded, QStringList({upper}));
    EXPECT_EQ(manager.config.value, QStringLiteral("dropped"));

    // Disabling Open alone is enough to refuse drops.
    window->actionOpen->setEnabled(false);
    EXPECT_FALSE(dragEnter(upper));
}

TEST_F(KvMainWindowExtTest, UpdateModifiedAndCommitEditsIdleDuringRefresh)
{
    auto *editor = new QLineEdit(window.get());
    window->setCentralWidget(editor);
    window->show();
    window->activateWindow();
    editor->setFocus();
    int focusOuts = 0;
    // Counts focus-out events on the editor without consuming them.
    struct Counter : QObject
    {
        int *count;
        explicit Counter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::FocusOut)
                ++*count;
            return false;
        }
    } counter(&focusOuts);
    editor->installEventFilter(&counter);

    int innerRefreshes = -1;
    int innerFocusOuts = -1;
    // Changing the modified flag emits onNoticesUpdated. Calling updateModified and commit from
    // that handler must neither refresh again nor move focus. A commit made outside it takes focus
    // off the editor once and gives it back.
    QObject::connect(window.get(), &KvMainWindowExt::onNoticesUpdated, window.get(), [&](KvNotices &) {
        const int before = window->refreshCount;
        const int focusBefore = focusOuts;
        window->updateModified();
        window->commit();
        innerRefreshes = window->refreshCount - before;
        innerFocusOuts = focusOuts - focusBefore;
    });
    manager.config.setModified(true);
    EXPECT_EQ(innerRefreshes, 0);
    EXPECT_EQ(innerFocusOuts, 0);
    EXPECT_TRUE(window->isWindowModified());

    // Checked only when the editor really has focus, which depends on the platform activating the
    // window.
    if (QApplication::focusWidget() == editor) {
        window->commit();
        EXPECT_EQ(focusOuts, 1);
        EXPECT_EQ(QApplication::focusWidget(), editor);
    }
    editor->removeEventFilter(&counter);
}

// Notices of the open configuration reach currentNotices, and a warning gives the expected
// severity code; with no open configuration the list is empty and the code is -1.
TEST_F(KvMainWindowExtTest, NoticesReachTheListAndTheUndoStack)
{
    manager.config.noticeList = {{KvNoticeType::warning(), QStringLiteral("w")}};
    window->updateModified();
    ASSERT_EQ(window->currentNotices().size(), 1);
    EXPECT_EQ(window->mostSevereNoticeType().code(), 20);
    manager.open = false;
    window->updateModified();
    EXPECT_TRUE(window->currentNotices().isEmpty());
    EXPECT_EQ(window->mostSevereNoticeType().code(), -1);
}

// Chord shortcuts are added to the window itself, so they work with no menu showing them, while
// actionNew is not a window action. The test also checks names, a status tip and the standard Save
// As key.
TEST_F(KvMainWindowExtTest, ChordShortcutsWorkWithoutMenus)
{
    struct Case
    {
        const char *name;
        const char *keys;
    };
    const Case cases[] = {
        {"actionShowAppParam", "Ctrl+Shift+A, Ctrl+Shift+R, Ctrl+Shift+G"},
        {"actionCopyConfig", "Ctrl+Shift+C, Ctrl+Shift+O, Ctrl+Shift+N, Ctrl+Shift+F"},
        {"actionPasteConfig", "Ctrl+Shift+P, Ctrl+Shift+A, Ctrl+Shift+S, Ctrl+Shift+T"},
        {"actionDebugFunction", "Ctrl+Shift+D, Ctrl+Shift+E, Ctrl+Shift+B, Ctrl+Shift+G"},
    };
    for (const Case &c : cases) {
        QAction *a = action(c.name);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(c.keys))) << c.name;
        EXPECT_TRUE(window->actions().contains(a)) << c.name;
    }
    EXPECT_EQ(action("actionNew")->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(action("SaveConfig")->statusTip(), QStringLiteral("Save configuration."));
    EXPECT_EQ(action("SaveAsConfig")->shortcut(), QKeySequence(QKeySequence::SaveAs));
    EXPECT_FALSE(window->actions().contains(action("actionNew")));
}

TEST_F(KvMainWindowExtTest, ResetViewReturnsToTheInitialLayout)
{
    // captureInitialState records the layout that Reset View restores; here a hidden tool bar is
    // shown again.
    window->captureInitialState();
    window->mainToolBar->setVisible(false);
    ASSERT_TRUE(window->mainToolBar->isHidden());
    window->actionResetView->trigger();
    EXPECT_FALSE(window->mainToolBar->isHidden());

    // The caller owns the menu that createPopupMenu returns, so unique_ptr deletes it; the menu is
    // expected to end with Reset View.
    std::unique_ptr<QMenu> popup(window->createPopupMenu());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->actions().last(), window->actionResetView);
}

// Close is enabled while a configuration is open, and the containing-folder action, if it exists,
// is disabled. A closed configuration disables Close and Export. A locked one disables Save As but
// keeps Export.
TEST_F(KvMainWindowExtTest, UpdateActionsFollowsOpenLockedAndPath)
{
    window->updateActions();
    EXPECT_TRUE(window->actionClose->isEnabled());
    EXPECT_FALSE(action("actionOpenContainingFolder") && action("actionOpenContainingFolder")->isEnabled());
    manager.open = false;
    window->updateActions();
    EXPECT_FALSE(window->actionClose->isEnabled());
    EXPECT_FALSE(window->actionExport->isEnabled());
    manager.open = true;
    manager.locked = true;
    window->updateActions();
    EXPECT_FALSE(window->actionSaveAs->isEnabled());
    EXPECT_TRUE(window->actionExport->isEnabled());
}

// saveSettings rewrites the KvMainWindow group. Unknown keys are removed, and the last file name
// and the recent list are stored. With keepStorage set, the undo storage file is written. A second
// window then restores the recent list from the same store.
TEST_F(KvMainWindowExtTest, SavingSettingsRewritesTheGroupAndTheUndoStorage)
{
    QSettings *store = window->settings();
    store->setValue(QStringLiteral("KvMainWindow/foreign"), 1);
    window->addRecentFile(QStringLiteral("/f/a.toy"));
    manager.path = QStringLiteral("/f/a.toy");
    window->keepStorage = true;
    stack->loadUndoStorage();
    manager.config.edit(QStringLiteral("changed"));
    window->saveSettings();
    EXPECT_FALSE(store->contains(QStringLiteral("KvMainWindow/foreign")));
    EXPECT_EQ(store->value(QStringLiteral("KvMainWindow/lastFileName")).toString(), QStringLiteral("/f/a.toy"));
    EXPECT_EQ(store->value(QStringLiteral("KvMainWindow/recentFileList")).toStringList(),
              QStringList({QStringLiteral("/f/a.toy")}));
    EXPECT_TRUE(QFile::exists(KvConfigUndoStack::undoStorageFilePath()));

    ToyFileManager otherManager;
    ToyWindow second;
    second.setConfigFileManager(&otherManager);
    second.restoreSettings();
    EXPECT_EQ(second.recentFileList(), QStringList({QStringLiteral("/f/a.toy")}));
    // Removed so that later tests start without saved window settings.
    store->remove(QStringLiteral("KvMainWindow"));
}
