// The design-file window over a mocked manager: menus, recent files, drops, title,
// save status, close, layout reset, notices, links and the device change.

#include "tests/common/testutils.h"
#include "tests/windows/kvboxcatcher.h"
#include "tests/windows/kvdesignwindowtestsupport.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/core/kvnoticetype.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/notices/kvgenericlocation.h"
#include "toolkit/notices/kvnoticesetview.h"
#include "toolkit/windows/kvcommandlineoptions.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kvtest;
using namespace velden::config_toolkit;
using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

const char kGroup[] = "KvMainWindowWithDesignFileSupport";

// Collects the text of each visible action and writes a separator as "-", so a hidden entry such
// as the settings menu's action drops out of the list entirely.
QStringList visibleTexts(const QList<QAction *> &actions)
{
    QStringList result;
    for (QAction *action : actions) {
        if (action->isVisible())
            result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return result;
}

// The titles of the visible menus, without the separator before Help.
QStringList menuTitles(const QMenuBar *bar)
{
    // removeAll drops every "-" entry, so any separator between menus disappears, not just one.
    QStringList titles = visibleTexts(bar->actions());
    titles.removeAll(QStringLiteral("-"));
    return titles;
}

// The location carries the message both as its text and as its only path entry. This lets
// navigation checks read the same string back from the window's recorded locations, as with
// "here".
KvNotice errorNotice(const QString &message)
{
    return KvNotice(KvNoticeType::error(), std::make_shared<KvGenericLocation>(message, QStringList{message}), message,
                    {});
}

// Renders the item-state icon at 16x16 in normal/off mode so that label pixmaps can be compared as
// images. In the cases below, state 1 marks a successful save, 2 unsaved changes and 3 a failure.
QImage stateImage(int state)
{
    return itemStateIcon(state).pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off).toImage();
}

// Each test gets a fresh temporary folder, cleared settings groups, new scripted prompts and a
// nice mock manager, so recent files and layouts cannot leak between tests.
class DesignWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Designs are written into this folder, so nothing else can run if it could not be
        // created.
        ASSERT_TRUE(m_dir.isValid());
        // Remembered so that TearDown can restore the working directory whatever a test or the
        // window changes.
        m_savedCurrent = QDir::currentPath();
        ensureToolkitResources();
        // Both groups are removed because recent files and the stored window state persist in the
        // shared application settings across tests.
        KvAppSettings::settings()->remove(QLatin1String(kGroup));
        KvAppSettings::settings()->remove(QStringLiteral("KvMainWindow"));
        m_prompts = new ScriptedWindowPrompts;
        // NiceMock keeps calls that no test sets an expectation on silent, such as notices() or
        // fileName().
        m_manager = std::make_unique<NiceMock<MockWindowManager>>(m_prompts);
        // These defaults make opening and closing succeed and report one log file. Individual
        // tests override them with EXPECT_CALL for a specific path or failure.
        ON_CALL(*m_manager, openExistingFile(_)).WillByDefault(Return(true));
        ON_CALL(*m_manager, close()).WillByDefault(Return(true));
        ON_CALL(*m_manager, logFiles()).WillByDefault(Return(QStringList{QStringLiteral("/logs/app.log")}));
    }

    void TearDown() override
    {
        // The window is destroyed first because it was built over the manager's pointer.
        // Destroying it this way means it never outlives the manager it was given.
        m_window.reset();
        m_manager.reset();
        QDir::setCurrent(m_savedCurrent);
    }

    // Replacing m_window destroys any earlier window, so looped cases each start from a new window
    // with no parent. withUndo decides whether the Edit menu and the undo buttons exist.
    TestDesignWindow &makeWindow(bool withUndo = true)
    {
        m_window = std::make_unique<TestDesignWindow>(m_manager.get(), nullptr, withUndo);
        return *m_window;
    }

    // Writes the content "design" to the name inside the temporary folder and returns the absolute
    // path. Reusing a name overwrites the same file.
    QString makeDesign(const QString &name)
    {
        const QString path = QDir(m_dir.path()).filePath(name);
        writeFile(path, "design");
        return path;
    }

    // The undo stack takes ownership of the pushed command. Advancing its index past the clean
    // state is what marks the design as modified.
    void edit() { m_manager->undoStack()->push(new QUndoCommand(QStringLiteral("edit"))); }

    QTemporaryDir m_dir;
    QString m_savedCurrent;
    ScriptedWindowPrompts *m_prompts = nullptr;
    std::unique_ptr<NiceMock<MockWindowManager>> m_manager;
    std::unique_ptr<TestDesignWindow> m_window;
};

// ---- menus and toolbar ----

TEST_F(DesignWindowTest, MenusAndToolbarWithUndo)
{
    TestDesignWindow &window = makeWindow(true);
    // No environment supplies settings entries here, so the Settings menu stays hidden and is left
    // out of the visible titles.
    EXPECT_EQ(menuTitles(window.menuBar()), (QStringList{"&File", "&Edit", "&View", "&Help"}));
    EXPECT_FALSE(window.settingsMenu->menuAction()->isVisible());
    EXPECT_EQ(visibleTexts(window.fileMenu->actions()),
              (QStringList{"&Open...", "&Close", "&Save", "-", "Open in S&ystem Explorer", "-", "E&xit"}));
    // Comparing the third entry with itself checks only that Edit has exactly three actions. The
    // first two must be undo and redo, and the separator is asserted next.
    EXPECT_EQ(window.editMenu->actions(), (QList<QAction *>{window.undoAction, window.redoAction,
                                                           window.editMenu->actions().at(2)}));
    EXPECT_TRUE(window.editMenu->actions().at(2)->isSeparator());
    EXPECT_EQ(visibleTexts(window.viewMenu->actions()),
              (QStringList{"&Notice List", "-", "&Toolbar", "-", "&Reset View"}));
    // A derived window's dock toggles come before the first separator.
    window.insertViewMenuAction(new QAction(QStringLiteral("&Parameters"), &window));
    EXPECT_EQ(visibleTexts(window.viewMenu->actions()),
              (QStringList{"&Notice List", "&Parameters", "-", "&Toolbar", "-", "&Reset View"}));
    EXPECT_EQ(window.fileToolBar->objectName(), QStringLiteral("File Toolbar"));
    // isHidden holds even before the window is shown, which means the toolbar is explicitly hidden
    // by default.
    EXPECT_TRUE(window.fileToolBar->isHidden());
    EXPECT_EQ(window.fileToolBar->toggleViewAction()->statusTip(),
              QStringLiteral("Show/hide the main application toolbar."));
    const QList<QAction *> tools = window.fileToolBar->actions();
    // Open, Save, a separator, then Undo and Redo; without undo support only the first two remain.
    ASSERT_EQ(tools.size(), 5);
    EXPECT_EQ(tools.at(0), window.openAction);
    EXPECT_EQ(tools.at(1), window.saveAction);
    EXPECT_TRUE(tools.at(2)->isSeparator());
    EXPECT_EQ(tools.at(3), window.undoAction);
    EXPECT_EQ(tools.at(4), window.redoAction);
    EXPECT_EQ(window.noticeDock->objectName(), QStringLiteral("Notice List"));
    EXPECT_EQ(window.dockWidgetArea(window.noticeDock), Qt::BottomDockWidgetArea);
    EXPECT_EQ(window.resetViewAction->objectName(), QStringLiteral("actionResetView"));
    // No design yet: Save, Close and the folder action wait for one.
    EXPECT_FALSE(window.saveAction->isEnabled());
    EXPECT_FALSE(window.closeAction->isEnabled());
    EXPECT_FALSE(window.openContainingFolderAction->isEnabled());
    // Building the window with undo support turns undo on in the manager as well.
    EXPECT_TRUE(m_manager->undoEnabled());
}

TEST_F(DesignWindowTest, WithoutUndoNoEditMenuAndNoUndoButtons)
{
    TestDesignWindow &window = makeWindow(false);
    EXPECT_EQ(window.editMenu, nullptr);
    EXPECT_EQ(menuTitles(window.menuBar()), (QStringList{"&File", "&View", "&Help"}));
    // Without undo the toolbar holds just Open and Save, with no trailing separator.
    EXPECT_EQ(window.fileToolBar->actions(), (QList<QAction *>{window.openAction, window.saveAction}));
    EXPECT_FALSE(m_manager->undoEnabled());
}

TEST_F(DesignWindowTest, SettingsMenuShownOnlyWithEntries)
{
    RecordingWindowEnvironment environment;
    ScopedWindowEnvironment scope(&environment);
    // With addEntry set the environment supplies an entry, so Settings appears between Edit and
    // View. Exactly one settings call is recorded, with every flag set.
    environment.addEntry = true;
    TestDesignWindow &window = makeWindow();
    EXPECT_TRUE(window.settingsMenu->menuAction()->isVisible());
    EXPECT_EQ(menuTitles(window.menuBar()), (QStringList{"&File", "&Edit", "&Settings", "&View", "&Help"}));
    ASSERT_EQ(environment.settingsCalls.size(), 1u);
    EXPECT_TRUE(environment.settingsCalls[0].hasStatusBar);
    EXPECT_TRUE(environment.settingsCalls[0].canChange);
    EXPECT_TRUE(environment.settingsCalls[0].confirmChange);
    EXPECT_TRUE(environment.settingsCalls[0].flag);
}

TEST_F(DesignWindowTest, PopupMenuEndsWithResetView)
{
    TestDesignWindow &window = makeWindow();
    // createPopupMenu hands back a new menu owned by the caller, so unique_ptr deletes it. Its
    // last two entries must be a separator and Reset View.
    std::unique_ptr<QMenu> menu(window.createPopupMenu());
    const QList<QAction *> actions = menu->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions.at(actions.size() - 2)->isSeparator());
    EXPECT_EQ(actions.last(), window.resetViewAction);
}

// ---- opening, title, recent files ----

TEST_F(DesignWindowTest, TitleFollowsTheOpenDesign)
{
    RecordingWindowEnvironment environment;
    ScopedWindowEnvironment scope(&environment);
    TestDesignWindow &window = makeWindow();
    const QString display = QGuiApplication::applicationDisplayName();
    // The "[*]" placeholder is where Qt shows the modified mark. An unnamed design is titled
    // "Untitled".
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Untitled[*] - %1").arg(display));

    const QString design = makeDesign(QStringLiteral("a.velden"));
    // Overrides the fixture's default for this path only, so the open must be requested exactly
    // once with the exact path.
    EXPECT_CALL(*m_manager, openExistingFile(design)).WillOnce(Return(true));
    ASSERT_TRUE(window.loadFile(design));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("%1[*] - %2").arg(design, display));
    EXPECT_EQ(window.windowFilePath(), design);
    EXPECT_TRUE(window.saveAction->isEnabled());
    EXPECT_TRUE(window.closeAction->isEnabled());
    EXPECT_TRUE(window.openContainingFolderAction->isEnabled());
    // The log file list is read from the manager once a design is open, and here it comes from the
    // fixture default.
    EXPECT_EQ(window.logFiles, QStringList{"/logs/app.log"});
    EXPECT_EQ(environment.designFolders, QStringList{design});

    edit();
    EXPECT_TRUE(window.isWindowModified());

    // Closing drops the design name entirely: the title becomes the bare display name, and Save
    // and Close are disabled again.
    window.closeAction->trigger();
    EXPECT_EQ(window.windowTitle(), display);
    EXPECT_FALSE(window.saveAction->isEnabled());
    EXPECT_FALSE(window.closeAction->isEnabled());
    EXPECT_FALSE(window.isWindowModified());
}

TEST_F(DesignWindowTest, FailedOpenStillSetsTheDesignFolder)
{
    RecordingWindowEnvironment environment;
    ScopedWindowEnvironment scope(&environment);
    TestDesignWindow &window = makeWindow();
    const QString design = makeDesign(QStringLiteral("a.velden"));
    // Even when the manager refuses the file, the environment is told its folder, but the path is
    // not added to the recent list.
    EXPECT_CALL(*m_manager, openExistingFile(design)).WillOnce(Return(false));
    EXPECT_FALSE(window.loadFile(design));
    EXPECT_EQ(environment.designFolders, QStringList{design});
    EXPECT_TRUE(window.recentFileList().isEmpty());
}

TEST_F(DesignWindowTest, ElevenFilesGiveTenRecentEntriesAndElevenStoredPaths)
{
    TestDesignWindow &window = makeWindow();
    QStringList designs;
    // Loads d0 to d10 in order, so d10 is the newest.
    for (int i = 0; i < 11; ++i) {
        designs.append(makeDesign(QStringLiteral("d%1.velden").arg(i)));
        ASSERT_TRUE(window.loadFile(designs.last()));
    }
    QStringList shown;
    for (QAction *action : window.recentFileActions) {
        if (action->isVisible())
            shown.append(action->text());
    }
    QStringList expected;
    // The menu shows only ten entries, newest first, with the index as a mnemonic. Entry i is
    // designs[10 - i]: entry 0 is d10, entry 9 is d1, and d0 is not shown.
    for (int i = 0; i < 10; ++i)
        expected.append(QStringLiteral("&%1 %2").arg(i).arg(designs.at(10 - i)));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(window.recentFileActions[0]->data().toString(), designs.at(10));
    EXPECT_EQ(window.recentFileActions[0]->statusTip(), designs.at(10));
    EXPECT_TRUE(window.recentFilesSeparator->isVisible());

    window.saveSettings();
    const QStringList stored =
        KvAppSettings::settings()->value(QStringLiteral("%1/recentFiles").arg(kGroup)).toStringList();
    // The stored list is not capped at ten, so d0 is kept as the last of eleven paths.
    ASSERT_EQ(stored.size(), 11);
    EXPECT_EQ(stored.first(), designs.at(10));
    EXPECT_EQ(stored.last(), designs.at(0));

    // Reopening an entry (from its menu action) moves it to the front without a duplicate.
    window.recentFileActions[4]->trigger();
    EXPECT_EQ(window.recentFileList().size(), 11);
    EXPECT_EQ(window.recentFileList().first(), designs.at(6));
    EXPECT_EQ(window.recentFileList().count(designs.at(6)), 1);
}

TEST_F(DesignWindowTest, DeletedRecentFilesDisappearAndAnEmptyListHidesTheSeparator)
{
    const QString first = makeDesign(QStringLiteral("first.velden"));
    const QString second = makeDesign(QStringLiteral("second.velden"));
    {
        TestDesignWindow &window = makeWindow();
        ASSERT_TRUE(window.loadFile(first));
        ASSERT_TRUE(window.loadFile(second));
        window.saveSettings();
    }
    // restoreSettings drops paths that no longer exist, so only second remains and just one recent
    // action is visible.
    QFile::remove(first);
    TestDesignWindow &window = makeWindow();
    window.restoreSettings();
    EXPECT_EQ(window.recentFileList(), QStringList{second});
    EXPECT_TRUE(window.recentFilesSeparator->isVisible());
    EXPECT_FALSE(window.recentFileActions[1]->isVisible());

    QFile::remove(second);
    // Once every stored path is gone, the separator is hidden as well as all entries.
    window.restoreSettings();
    EXPECT_TRUE(window.recentFileList().isEmpty());
    EXPECT_FALSE(window.recentFilesSeparator->isVisible());
    EXPECT_FALSE(window.recentFileActions[0]->isVisible());
}

TEST_F(DesignWindowTest, CommandLineDesignIsLoaded)
{
    TestDesignWindow &window = makeWindow();
    const QString design = makeDesign(QStringLiteral("cli.velden"));
    // The options resolve file arguments against the temporary folder, so the relative
    // "cli.velden" becomes the same absolute path that makeDesign returned.
    KvCommandLineOptions options(QStringLiteral("test"), false, QDir(m_dir.path()));
    options.addDesignFileArgument(true);
    // The argument list starts with the program name, as a real command line does.
    options.processArgumentList({QStringLiteral("prog"), QStringLiteral("cli.velden")}, true);
    EXPECT_CALL(*m_manager, openExistingFile(design)).WillOnce(Return(true));
    window.handleCommandLine(options);
    EXPECT_EQ(m_manager->fileName(), design);
}

TEST_F(DesignWindowTest, OpenNewAndHelpLinks)
{
    struct Case
    {
        const char *link;
        int openQuestions;
        int newRequests;
    };
    // Only the exact strings "#open" and "#new" act. A different case or a missing "#" does
    // nothing, and "#help" neither opens nor creates.
    const Case cases[] = {{"#open", 1, 0}, {"#new", 0, 1}, {"#help", 0, 0},
                          {"#Open", 0, 0}, {"open", 0, 0}, {"#NEW", 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        TestDesignWindow &window = makeWindow();
        // The shared prompts outlive each window, so their counters and answer are reset before
        // every case.
        m_prompts->openQuestions = 0;
        m_prompts->openAnswer.clear();
        // A count of zero asserts that no new-file request is made.
        EXPECT_CALL(*m_manager, promptNewFileData(QString())).Times(c.newRequests);
        window.linkActivated(QString::fromLatin1(c.link));
        EXPECT_EQ(m_prompts->openQuestions, c.openQuestions);
        ::testing::Mock::VerifyAndClearExpectations(m_manager.get());
    }
}

TEST_F(DesignWindowTest, OpenAndNewGoThroughTheManagersDialogs)
{
    TestDesignWindow &window = makeWindow();
    const QString opened = makeDesign(QStringLiteral("opened.velden"));
    // The scripted open dialog answers with this path, which the Open action then passes to the
    // manager.
    m_prompts->openAnswer = opened;
    EXPECT_CALL(*m_manager, openExistingFile(opened)).WillOnce(Return(true));
    window.openAction->trigger();
    EXPECT_EQ(m_manager->fileName(), opened);

    const QString created = QDir(m_dir.path()).filePath(QStringLiteral("new.velden"));
    // The new-file prompt yields a request for the created path, and createNewFile answers with
    // that path once the request is moved in.
    EXPECT_CALL(*m_manager, promptNewFileData(QString())).WillOnce(Invoke([created](const QString &) {
        return std::make_unique<KvOpenNewFileData>(1, created);
    }));
    EXPECT_CALL(*m_manager, createNewFile(_)).WillOnce(Invoke([](std::unique_ptr<KvOpenNewFileData> request) {
        return request->path;
    }));
    window.linkActivated(QStringLiteral("#new"));
    EXPECT_EQ(m_manager->fileName(), created);
    EXPECT_EQ(window.recentFileList().first(), opened); // the new file does not exist on disk
}

// ---- drag and drop ----

TEST_F(DesignWindowTest, DropOpensTheFirstLocalFileOnly)
{
    TestDesignWindow &window = makeWindow();
    const QString a = makeDesign(QStringLiteral("a.velden"));
    const QString b = makeDesign(QStringLiteral("b.velden"));
    QMimeData data;
    // The drop carries two local files, but only a is expected to open. b must never be requested.
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    EXPECT_CALL(*m_manager, openExistingFile(a)).WillOnce(Return(true));
    EXPECT_CALL(*m_manager, openExistingFile(b)).Times(0);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Events start out accepted, so the flag is cleared first. A true result then shows that the
    // window itself accepted the drop.
    drop.setAccepted(false);
    window.dropEvent(&drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(m_manager->fileName(), a);
}

TEST_F(DesignWindowTest, RefusedDropsLeaveTheOpenDesign)
{
    TestDesignWindow &window = makeWindow();
    const QString open = makeDesign(QStringLiteral("open.velden"));
    ASSERT_TRUE(window.loadFile(open));
    // A refused drop must neither close the open design nor start a new one.
    EXPECT_CALL(*m_manager, close()).Times(0);
    EXPECT_CALL(*m_manager, promptNewFileData(_)).Times(0);

    QMimeData noUrls;
    noUrls.setText(QStringLiteral("just text"));
    QMimeData remote;
    // The first URL is remote, so the drop is refused even though a local file follows it. Only
    // the first URL decides.
    remote.setUrls({QUrl(QStringLiteral("https://example.org/x.velden")), QUrl::fromLocalFile(open)});
    for (QMimeData *data : {&noUrls, &remote}) {
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        window.dropEvent(&drop);
        EXPECT_FALSE(drop.isAccepted());
    }
    EXPECT_EQ(m_manager->fileName(), open);
}

TEST_F(DesignWindowTest, DropOfAFileThatCannotBeOpenedIsNotAccepted)
{
    TestDesignWindow &window = makeWindow();
    const QString bad = makeDesign(QStringLiteral("bad.txt"));
    // When the manager cannot open the dropped file, the drop stays unaccepted.
    EXPECT_CALL(*m_manager, openExistingFile(bad)).WillOnce(Return(false));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(bad)});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    window.dropEvent(&drop);
    EXPECT_FALSE(drop.isAccepted());
}

TEST_F(DesignWindowTest, DragsWithUrlsAreAcceptedAndLeavingIsAccepted)
{
    TestDesignWindow &window = makeWindow();
    QMimeData withUrls;
    withUrls.setUrls({QUrl::fromLocalFile(QStringLiteral("/x.velden"))});
    QMimeData withText;
    withText.setText(QStringLiteral("x"));

    // Entering and moving are accepted only when the data carries URLs; plain text is refused.
    // Leaving is always accepted.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &withUrls, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    window.dragEnterEvent(&enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragEnterEvent enterText(QPoint(5, 5), Qt::CopyAction, &withText, Qt::LeftButton, Qt::NoModifier);
    enterText.setAccepted(false);
    window.dragEnterEvent(&enterText);
    EXPECT_FALSE(enterText.isAccepted());
    QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, &withUrls, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    window.dragMoveEvent(&move);
    EXPECT_TRUE(move.isAccepted());
    QDragMoveEvent moveText(QPoint(6, 6), Qt::CopyAction, &withText, Qt::LeftButton, Qt::NoModifier);
    moveText.setAccepted(false);
    window.dragMoveEvent(&moveText);
    EXPECT_FALSE(moveText.isAccepted());
    QDragLeaveEvent leave;
    leave.setAccepted(false);
    window.dragLeaveEvent(&leave);
    EXPECT_TRUE(leave.isAccepted());
}

// ---- save status ----

TEST_F(DesignWindowTest, SaveIndicatorShowsTheOutcome)
{
    struct Case
    {
        const char *name;
        bool saved;
        std::optional<QString> saveError;
        bool codeGenAttempted;
        std::optional<bool> generated;
        std::optional<QString> codeGenError;
        QString text;
        int state;
    };
    const Case cases[] = {
        {"saved and generated", true, {}, true, true, {}, "File saved, source code generated", 1},
        {"generation failed", true, {}, true, false, {}, "File saved, source code generation failed", 3},
        {"generation failed with text", true, {}, true, false, QString("no header"),
         "File saved, source code generation failed - no header", 3},
        {"saved without generation", true, {}, false, {}, {}, "File saved", 1},
        {"save failed with message", false, QString("<b>disk full</b>"), false, {}, {},
         "Save failed - <b>disk full</b>", 3},
        {"save failed", false, {}, false, {}, {}, "Save failed", 3},
    };
    TestDesignWindow &window = makeWindow();
    ASSERT_TRUE(window.loadFile(makeDesign(QStringLiteral("s.velden"))));
    // Plain text format shows messages such as "<b>disk full</b>" literally instead of as markup.
    EXPECT_EQ(window.saveStatus.textLabel->textFormat(), Qt::PlainText);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The mock emits the outcome signal synchronously before returning, so the label is
        // already updated when trigger() returns.
        EXPECT_CALL(*m_manager, save(true, true)).WillOnce(Invoke([&](bool, bool) {
            emit m_manager->saveFileAttempted(c.saved, c.saveError, c.codeGenAttempted, c.generated, c.codeGenError);
            return c.saved;
        }));
        window.saveAction->trigger();
        EXPECT_EQ(window.saveStatus.textLabel->text(), c.text);
        EXPECT_EQ(window.saveStatus.iconLabel->pixmap().toImage(), stateImage(c.state));
        // The last save text is remembered so that it can be shown again when an undo returns to
        // the saved state.
        EXPECT_EQ(window.saveStatus.hasLastSave, true);
        EXPECT_EQ(window.saveStatus.lastSaveText, c.text);
    }
    // The image comparisons above would prove nothing if the success and failure icons were
    // identical.
    EXPECT_NE(stateImage(1), stateImage(3));
}

TEST_F(DesignWindowTest, EditAfterSaveAndUndoBackToTheSavedState)
{
    TestDesignWindow &window = makeWindow();
    ASSERT_TRUE(window.loadFile(makeDesign(QStringLiteral("s.velden"))));
    // A freshly loaded design shows no status until it is edited or saved.
    EXPECT_TRUE(window.saveStatus.textLabel->text().isEmpty());
    edit();
    EXPECT_EQ(window.saveStatus.textLabel->text(), QStringLiteral("Changes are not saved"));
    EXPECT_EQ(window.saveStatus.iconLabel->pixmap().toImage(), stateImage(2));

    EXPECT_CALL(*m_manager, save(true, true)).WillOnce(Invoke([&](bool, bool) {
        emit m_manager->saveFileAttempted(true, std::nullopt, true, true, std::nullopt);
        return true;
    }));
    window.save();
    // A successful save leaves the manager unmodified.
    EXPECT_FALSE(m_manager->isModified());
    EXPECT_EQ(window.saveStatus.textLabel->text(), QStringLiteral("File saved, source code generated"));

    edit();
    EXPECT_EQ(window.saveStatus.textLabel->text(), QStringLiteral("Changes are not saved"));
    EXPECT_EQ(window.saveStatus.iconLabel->pixmap().toImage(), stateImage(2));
    // Undoing back to the saved index restores the remembered save text and the success icon, not
    // the unsaved notice.
    m_manager->undoStack()->undo();
    EXPECT_EQ(window.saveStatus.textLabel->text(), QStringLiteral("File saved, source code generated"));
    EXPECT_EQ(window.saveStatus.iconLabel->pixmap().toImage(), stateImage(1));

    // A new design starts without a save outcome.
    ASSERT_TRUE(window.loadFile(makeDesign(QStringLiteral("t.velden"))));
    EXPECT_TRUE(window.saveStatus.textLabel->text().isEmpty());
    EXPECT_TRUE(window.saveStatus.iconLabel->pixmap().isNull());
}

TEST_F(DesignWindowTest, ACompleteRefreshKeepsTheSaveStatusAndACloseForgetsTheSave)
{
    TestDesignWindow &window = makeWindow();
    ASSERT_TRUE(window.loadFile(makeDesign(QStringLiteral("k.velden"))));
    edit();
    // A complete refresh while changes are pending keeps "Changes are not saved".
    emit m_manager->completeRefreshRequired();
    EXPECT_EQ(window.saveStatus.textLabel->text(), QStringLiteral("Changes are not saved"));
    EXPECT_EQ(window.saveStatus.iconLabel->pixmap().toImage(), stateImage(2));

    EXPECT_CALL(*m_manager, save(true, true)).WillOnce(Invoke([&](bool, bool) {
        // Saving without code generation yields just "File saved", which survives the next
        // complete refresh.
        emit m_manager->saveFileAttempted(true, std::nullopt, false, std::nullopt, std::nullopt);
        return true;
    }));
    window.save();
    emit m_manager->completeRefreshRequired();
    EXPECT_EQ(window.saveStatus.textLabel->text(), QStringLiteral("File saved"));
    EXPECT_EQ(window.saveStatus.iconLabel->pixmap().toImage(), stateImage(1));

    ASSERT_TRUE(window.closeAction->isEnabled());
    // Closing clears the label and icon and forgets the last save, so a later undo has nothing to
    // restore.
    window.closeAction->trigger();
    EXPECT_TRUE(m_manager->fileName().isEmpty());
    EXPECT_TRUE(window.saveStatus.textLabel->text().isEmpty());
    EXPECT_TRUE(window.saveStatus.iconLabel->pixmap().isNull());
    EXPECT_FALSE(window.saveStatus.hasLastSave);
}

TEST_F(DesignWindowTest, FailuresThatEscapeTheManagerAreReported)
{
    TestDesignWindow &window = makeWindow();
    const QString design = makeDesign(QStringLiteral("x.velden"));
    // Only the first open throws; later opens succeed, which lets the same path be loaded again
    // below.
    EXPECT_CALL(*m_manager, openExistingFile(design)).WillOnce(Invoke([](const QString &) -> bool {
        throw std::runtime_error("PID=<abc> is no number");
    })).WillRepeatedly(Return(true));
    {
        // The catcher is scoped to this block so that it records only the load failure's box.
        BoxCatcher catcher;
        EXPECT_FALSE(window.loadFile(design));
        // The exception's text is appended after "Error loading file. " and shown in plain text as
        // a critical box, so the angle brackets stay literal.
        EXPECT_EQ(catcher.text, QStringLiteral("Error loading file. PID=<abc> is no number"));
        EXPECT_EQ(catcher.format, Qt::PlainText);
        EXPECT_EQ(catcher.icon, QMessageBox::Critical);
    }

    ASSERT_TRUE(window.loadFile(design));
    EXPECT_CALL(*m_manager, save(true, true)).WillOnce(Invoke([](bool, bool) -> bool {
        throw std::runtime_error("pipe broken");
    }));
    // An exception from save is reported in the status label as a failed save with its text, not
    // in a box.
    window.save();
    EXPECT_EQ(window.saveStatus.textLabel->text(), QStringLiteral("Save failed - pipe broken"));

    EXPECT_CALL(*m_manager, close()).WillOnce(Invoke([]() -> bool { throw std::runtime_error("gone"); }));
    BoxCatcher catcher;
    // When the manager throws while closing, the window stays open and shows "Error closing file.
    // " followed by the text.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(catcher.text, QStringLiteral("Error closing file. gone"));
}

// ---- close and layout ----

TEST_F(DesignWindowTest, CancelOnCloseKeepsTheWindowAndTheDesign)
{
    TestDesignWindow &window = makeWindow();
    const QString design = makeDesign(QStringLiteral("c.velden"));
    ASSERT_TRUE(window.loadFile(design));
    // The window must be visible for the close check, and an edit makes the close ask whether to
    // save.
    window.show();
    edit();
    // Cancel keeps both the window and the design: the manager is never asked to close, and the
    // question is asked once.
    m_prompts->saveAnswer = QMessageBox::Cancel;
    EXPECT_CALL(*m_manager, close()).Times(0);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(m_manager->fileName(), design);
    EXPECT_EQ(m_prompts->saveQuestions, 1);
    ::testing::Mock::VerifyAndClearExpectations(m_manager.get());

    // Answering No discards the changes, after which the manager closes and the window closes.
    m_prompts->saveAnswer = QMessageBox::No;
    EXPECT_CALL(*m_manager, close()).WillOnce(Return(true));
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(m_manager->fileName().isEmpty());
    // The close saved the settings.
    EXPECT_EQ(KvAppSettings::settings()->value(QStringLiteral("%1/recentFiles").arg(kGroup)).toStringList(),
              QStringList{design});
}

TEST_F(DesignWindowTest, ResetViewRestoresTheLayoutFromBeforeTheSettings)
{
    {
        // This window moves the notice dock to the top and saves that layout before it is
        // replaced.
        TestDesignWindow &window = makeWindow();
        window.removeDockWidget(window.noticeDock);
        window.addDockWidget(Qt::TopDockWidgetArea, window.noticeDock);
        window.noticeDock->show();
        window.saveSettings();
    }
    KvCommandLineOptions options(QStringLiteral("test"), false, QDir(m_dir.path()));
    TestDesignWindow &window = makeWindow();
    window.initFromCommandLine(nullptr, options, false);
    // Initialising from the command line restores the saved layout, so the dock starts at the top.
    EXPECT_EQ(window.dockWidgetArea(window.noticeDock), Qt::TopDockWidgetArea);
    // Reset View returns to the layout the window had before the settings were applied, which puts
    // the dock back at the bottom.
    window.resetViewAction->trigger();
    EXPECT_EQ(window.dockWidgetArea(window.noticeDock), Qt::BottomDockWidgetArea);
    m_window.reset();
}

// ---- notices and navigation ----

TEST_F(DesignWindowTest, SuspendedNoticeUpdatesRefillOnceAtTheLastResume)
{
    TestDesignWindow &window = makeWindow();
    int reads = 0;
    KvNotices current{errorNotice(QStringLiteral("first"))};
    // Each notices() call is counted. Loading the design fills the tree once with the single
    // "first" notice.
    ON_CALL(*m_manager, notices()).WillByDefault(Invoke([&] {
        ++reads;
        return current;
    }));
    ASSERT_TRUE(window.loadFile(makeDesign(QStringLiteral("n.velden"))));
    auto *tree = window.noticeView->findChild<QTreeWidget *>(QStringLiteral("TEST_VIEW"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 1);

    reads = 0;
    // Suspends nest, so two suspends need two resumes before the list refreshes.
    window.suspendNoticeListUpdates();
    window.suspendNoticeListUpdates();
    current.append(errorNotice(QStringLiteral("second")));
    // The modification reads the notices once for contentsModified, which sees two, but the tree
    // keeps its one item while suspended.
    emit m_manager->fileModified();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    ASSERT_FALSE(window.contents.empty());
    EXPECT_EQ(window.contents.back().notices, 2); // contentsModified still runs
    // After the first resume the count is still one, so nothing is refilled.
    window.resumeNoticeListUpdates();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    // The last resume reads the notices once more and refills the tree with both items.
    window.resumeNoticeListUpdates();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(tree->topLevelItemCount(), 2);

    // More resumes than suspends keep the count at 0; no refresh in between, no refill.
    window.resumeNoticeListUpdates();
    window.suspendNoticeListUpdates();
    window.resumeNoticeListUpdates();
    EXPECT_EQ(reads, 2);
    current.append(errorNotice(QStringLiteral("third")));
    // With updates flowing again, a modification refills the tree at once, giving three items.
    emit m_manager->fileModified();
    EXPECT_EQ(tree->topLevelItemCount(), 3);
}

TEST_F(DesignWindowTest, NoticeAndUndoNavigationReachGotoLocation)
{
    TestDesignWindow &window = makeWindow();
    // A notice activated in the view reaches gotoLocation with notification on, recording the
    // notice's location text "here".
    emit window.noticeView->gotoNotice(errorNotice(QStringLiteral("here")));
    KvGenericLocation location(QStringLiteral("there"), {QStringLiteral("there")});
    // A signal with a return value yields its connected slot's answer, so true shows that the
    // window handled the manager's request.
    const bool answered = emit m_manager->gotoLocation(&location, false);
    EXPECT_TRUE(answered);
    EXPECT_EQ(window.locations, (QStringList{"here", "there"}));
    EXPECT_EQ(window.notified, (QList<bool>{true, false}));
}

TEST_F(DesignWindowTest, CompleteRefreshRunsCurrentFileChanged)
{
    TestDesignWindow &window = makeWindow();
    ASSERT_TRUE(window.loadFile(makeDesign(QStringLiteral("r.velden"))));
    // Overrides the default once. A complete refresh rereads the log files and appends one more
    // contents entry.
    EXPECT_CALL(*m_manager, logFiles()).WillOnce(Return(QStringList{"/a.log", "/b.log"}));
    const size_t before = window.contents.size();
    emit m_manager->completeRefreshRequired();
    EXPECT_EQ(window.logFiles, (QStringList{"/a.log", "/b.log"}));
    EXPECT_EQ(window.contents.size(), before + 1);
}

// ---- device change ----

class DeviceChangeTest : public DesignWindowTest
{
protected:
    struct Outcome
    {
        int exitCode = 0;
        QString boxText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int boxes = 0;
        int applied = 0;
    };

    // Runs the change; a change that ends the application does so inside the
    // application's event loop, whose result is the exit code.
    Outcome change(const QStringList &current, const QStringList &requested, const KvErrorInfo &result,
                   bool expectExit = false)
    {
        Outcome outcome;
        // The current devices are reported by the manager, and a non-null catalog allows changes.
        ON_CALL(*m_manager, deviceMpns()).WillByDefault(Return(current));
        ON_CALL(*m_manager, deviceCatalog()).WillByDefault(Return(&m_catalog));
        // Each apply checks that the window passes the requested list unchanged, then counts
        // itself and returns the given result.
        ON_CALL(*m_manager, applyDeviceList(_, _))
            .WillByDefault(Invoke([&](std::unique_ptr<KvLocation>, const QStringList &mpns) {
                EXPECT_EQ(mpns, requested);
                ++outcome.applied;
                return result;
            }));
        BoxCatcher catcher;
        if (expectExit) {
            // If the application never exits, the guard ends the loop with -2 after 20 seconds, so
            // a hang fails the test instead of blocking it.
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-2); });
            guard.start(20000);
            // The change is queued to run once exec() has started its loop, so an exit it causes
            // ends exec() with its code. Using the window as context drops the call if the window
            // is gone.
            QTimer::singleShot(0, m_window.get(), [&] { m_window->changeDevices(requested); });
            outcome.exitCode = QCoreApplication::exec();
        } else {
            m_window->changeDevices(requested);
        }
        outcome.boxText = catcher.text;
        outcome.icon = catcher.icon;
        outcome.boxes = catcher.count;
        return outcome;
    }

    // Returned by deviceCatalog() so that the window has a catalog to check requests against.
    TopLevelCatalog m_catalog;
};

TEST_F(DeviceChangeTest, ChangesAndTheirMessages)
{
    // Appended to every message about an applied change.
    const QString undoLine = QStringLiteral("\nSelect Edit/Undo to revert this change.");
    struct Case
    {
        const char *name;
        QStringList current;
        QStringList requested;
        int applied;
        QString text;
    };
    const Case cases[] = {
        {"same up to case", {"ABC1"}, {"abc1"}, 0, {}},
        {"same up to order", {"A1", "B2"}, {"b2", "a1"}, 0, {}},
        {"module counts as the module", {"MOD7/core0"}, {"mod7"}, 0, {}},
        {"one to one", {"A1"}, {"B2"}, 1, "The device has been changed from A1 to B2." + undoLine},
        {"two to two", {"A1", "B2"}, {"C3", "D4"}, 1, "The devices have been changed from A1,B2 to C3,D4." + undoLine},
        {"one to two", {"A1"}, {"C3", "D4"}, 1, "The device has been changed from A1 to C3,D4." + undoLine},
        // Lists compared as lists: each device counts as often as it is named.
        {"repeated device to two", {"A1", "A1"}, {"A1", "B2"}, 1,
         "The device has been changed from A1 to A1,B2." + undoLine},
        {"one device named twice to two", {"A1", "a1"}, {"A1", "B2"}, 1,
         "The devices have been changed from A1,a1 to A1,B2." + undoLine},
        {"two to one named twice", {"A1", "B2"}, {"a1", "A1"}, 1,
         "The devices have been changed from A1,B2 to a1,A1." + undoLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads the design into a new window, so earlier changes cannot affect it.
        makeWindow();
        ASSERT_TRUE(m_window->loadFile(makeDesign(QStringLiteral("dev.velden"))));
        const Outcome outcome = change(c.current, c.requested, KvErrorInfo::success());
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.applied, c.applied);
        // A box appears only when a change was applied, and it is informational.
        EXPECT_EQ(outcome.boxes, c.text.isEmpty() ? 0 : 1);
        EXPECT_EQ(outcome.boxText, c.text);
        if (!c.text.isEmpty())
            EXPECT_EQ(outcome.icon, QMessageBox::Information);
    }
}

TEST_F(DeviceChangeTest, RefusedChangeEndsTheApplicationWithExitCodeOne)
{
    const QString exitLine = QStringLiteral("Application will now exit.");
    struct Case
    {
        const char *name;
        QStringList current;
        QStringList requested;
        QString message;
        QString text;
    };
    // "Device not found" messages add advice to pick supported devices, in singular or plural. The
    // lower-case "device not found" gets no advice, and other messages are shown as given.
    const Case cases[] = {
        {"one not found", {"A1"}, {"ZZ9"}, "Device not found: ZZ9",
         "Error encountered changing device:\nDevice not found: ZZ9\n"
         "Please select a device that is supported by this software package.\n" + exitLine},
        {"two not found", {"A1", "B2"}, {"ZZ9", "YY8"}, "Device not found: ZZ9",
         "Error encountered changing devices:\nDevice not found: ZZ9\n"
         "Please select devices that are supported by this software package.\n" + exitLine},
        {"other failure", {"A1"}, {"B2"}, "<i>busy</i>",
         "Error encountered changing device:\n<i>busy</i>\n" + exitLine},
        {"lower-case not found", {"A1"}, {"B2"}, "device not found", "Error encountered changing device:\ndevice not found\n" + exitLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeWindow();
        ASSERT_TRUE(m_window->loadFile(makeDesign(QStringLiteral("dev.velden"))));
        const Outcome outcome = change(c.current, c.requested, makeErrorInfo(c.message), true);
        // Every refused change is applied once, then ends the loop with exit code 1 and a critical
        // box.
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.applied, 1);
        EXPECT_EQ(outcome.boxText, c.text);
        EXPECT_EQ(outcome.icon, QMessageBox::Critical);
    }
}

TEST_F(DeviceChangeTest, NothingWithoutADesignOrACatalog)
{
    makeWindow();
    // With no design loaded, no change is applied and no box appears.
    EXPECT_CALL(*m_manager, applyDeviceList(_, _)).Times(0);
    Outcome outcome = change({"A1"}, {"B2"}, KvErrorInfo::success());
    EXPECT_EQ(outcome.boxes, 0);

    ASSERT_TRUE(m_window->loadFile(makeDesign(QStringLiteral("dev.velden"))));
    // With a design but no catalog, the change is still ignored silently.
    EXPECT_CALL(*m_manager, deviceCatalog()).WillRepeatedly(Return(nullptr));
    BoxCatcher catcher;
    m_window->changeDevices({QStringLiteral("B2")});
    EXPECT_EQ(catcher.count, 0);
}

} // namespace
