/*
 * Tests the window's file commands (new, open, import, save, save as, export, close, paste)
 * against ToyFileManager and ToyWindow. DialogAnswerer is given replies with box() and file() and
 * lists each box and file dialog in seen. Tests can therefore check the order of prompts, their
 * texts, icons, buttons and formats, and what happens after each reply. The manager's counters and
 * recorded paths and the window's title, modified mark, recent list and generation-failed flag are
 * checked afterwards. The rules covered include notices before the file dialog, the disk check
 * before notices on Save, and the retry offered on close after failed code generation.
 */
#include "tests/windows/kvconfigtestsupport.h"
#include "tests/windows/kvdialoganswerer.h"

#include "toolkit/core/kvundocommand.h"

#include <QAction>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::configtest;
using kvtest::DialogAnswerer;
using kvtest::SeenDialog;

namespace {

// The filters expected on the open, save and export dialogs.
const QStringList kToyFilters{QStringLiteral("Configurator files (*.toy)"), QStringLiteral("All files (*.*)")};

class KvConfigFileOperationsTest : public ConfigWindowTest
{
protected:
    void SetUp() override
    {
        ConfigWindowTest::SetUp();
        // The manager's folder is the temporary one, so the save dialog is expected to open there.
        manager.directory = dir.path();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    /// A saved configuration file, open in the manager.
    QString openSavedFile(const QString &name = QStringLiteral("own.toy"))
    {
        const QString file = path(name);
        // A successful saveAs gives the manager a path, so later saves are not untitled. Clearing
        // savedAs leaves only the test's own saves to check.
        EXPECT_EQ(manager.saveAs(file).status, 0);
        manager.savedAs.clear();
        return file;
    }
    void addWarning(const QString &message = QStringLiteral("Check the clock"))
    {
        // Notices are (type, message) pairs. With notices present, saving asks first, or refuses
        // when preventSaving is set.
        manager.config.noticeList << qMakePair(KvNoticeType::warning(), message);
    }

    QTemporaryDir dir;
};

QString boxTexts(const QList<SeenDialog> &seen)
{
    QStringList texts;
    for (const SeenDialog &s : seen)
        texts << (s.isFileDialog ? QStringLiteral("[file] ") + s.caption : s.text);
    return texts.join(QStringLiteral(" | "));
}

} // namespace

TEST_F(KvConfigFileOperationsTest, SaveOnUntitledIsSaveAsWithItsOwnGuard)
{
    manager.changedOnDisk = true; // Save's own guard would ask to rewrite
    addWarning();
    manager.config.setModified(true);
    DialogAnswerer answers;
    // Yes answers the warnings prompt and the file name answers the save dialog. Exactly two
    // dialogs are expected, so Save's disk-change question is not asked for an untitled
    // configuration.
    answers.box(QMessageBox::Yes).file(path(QStringLiteral("typed")));
    window->actionSave->trigger();

    ASSERT_EQ(answers.seen.size(), 2) << boxTexts(answers.seen).toStdString();
    EXPECT_EQ(answers.seen[0].icon, QMessageBox::Warning);
    // Each notice is numbered with its type word and followed by a period.
    EXPECT_EQ(answers.seen[0].text, QStringLiteral("The configuration contains warnings:\n1. Warning: Check the "
                                                   "clock.\nDo you want to save the configuration?"));
    EXPECT_EQ(answers.seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answers.seen[0].format, Qt::PlainText);
    EXPECT_EQ(answers.seen[0].title, QGuiApplication::applicationDisplayName());
    const SeenDialog &fileDialog = answers.seen[1];
    EXPECT_TRUE(fileDialog.isFileDialog);
    EXPECT_EQ(fileDialog.caption, QStringLiteral("Save Configuration File"));
    EXPECT_EQ(fileDialog.acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(fileDialog.directory, QDir(dir.path()).absolutePath());
    EXPECT_EQ(fileDialog.nameFilters, kToyFilters);

    const QString saved = path(QStringLiteral("typed.toy"));
    // ".toy" was added to the typed name. saveCount 0 shows that Save on an untitled configuration
    // went entirely through saveAs.
    EXPECT_EQ(manager.savedAs, QStringList({saved}));
    EXPECT_EQ(manager.saveCount, 0);
    EXPECT_FALSE(manager.config.isModified());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->recentFileList().value(0), saved);
    // "[*]" is the placeholder Qt replaces with the modified mark.
    EXPECT_EQ(window->windowTitle(), saved + QStringLiteral("[*] - ") + QGuiApplication::applicationDisplayName());
    EXPECT_TRUE(window->statusMessages.contains(QStringLiteral("Save ") + saved + QStringLiteral("...")));
    EXPECT_EQ(window->designSaves, 1);
}

TEST_F(KvConfigFileOperationsTest, TypedNameGetsTheExtensionUnlessItEndsWithItInAnyCase)
{
    const struct
    {
        const char *typed;
        const char *saved;
    } cases[] = {
        {"plain", "plain.toy"},
        {"upper.TOY", "upper.TOY"},
        {"mixed.Toy", "mixed.Toy"},
        {"backup.toy.bak", "backup.toy.bak.toy"},
        {"dotted.", "dotted..toy"},
    };
    // The extension is compared without regard to case and only at the end. "backup.toy.bak" gains
    // ".toy", and "dotted." gains it after its own dot.
    for (const auto &c : cases) {
        manager.savedAs.clear();
        DialogAnswerer answers;
        answers.file(path(QLatin1String(c.typed)));
        EXPECT_EQ(window->saveConfigAs(false).status, 0) << c.typed;
        EXPECT_EQ(manager.savedAs, QStringList({path(QLatin1String(c.saved))})) << c.typed;
    }
}

TEST_F(KvConfigFileOperationsTest, CancellingSaveAsFromTheClosePromptKeepsTheWindow)
{
    window->show();
    manager.config.setModified(true);
    DialogAnswerer answers;
    // Yes asks to save, and the empty file name cancels the save dialog. Close then fails, nothing
    // is saved, and no further dialog appears.
    answers.box(QMessageBox::Yes).file(QString());
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(manager.isOpen());
    ASSERT_EQ(answers.seen.size(), 2) << boxTexts(answers.seen).toStdString();
    EXPECT_EQ(answers.seen[0].text,
              QStringLiteral("The configuration has been modified.\nDo you want to save your changes?"));
    EXPECT_EQ(answers.seen[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_TRUE(answers.seen[1].isFileDialog);
    EXPECT_EQ(answers.unexpected, 0);
    EXPECT_TRUE(manager.savedAs.isEmpty());
}

TEST_F(KvConfigFileOperationsTest, AfterFailedCodeGenerationClosingAsksToRetry)
{
    window->show();
    const QString own = openSavedFile();
    manager.config.setModified(true);
    // Status 2 means the file was written but code generation failed, as the warning text below
    // says.
    manager.nextSaveResult = KvConfigSaveResult{2, makeErrorInfo(QStringLiteral("twin: Failed with exit code 3"))};
    {
        DialogAnswerer answers;
        window->actionSave->trigger();
        ASSERT_EQ(answers.seen.size(), 1);
        const SeenDialog &warning = answers.seen[0];
        EXPECT_EQ(warning.icon, QMessageBox::Warning);
        EXPECT_EQ(warning.format, Qt::RichText);
        EXPECT_EQ(warning.text, QStringLiteral("<p>File successfully saved but there were errors generating the "
                                               "configuration code.</p>"));
        // The summary is rich text, and the generator's message goes to the detailed text, not the
        // main text.
        EXPECT_EQ(warning.detailedText, QStringLiteral("twin: Failed with exit code 3"));
        EXPECT_EQ(warning.buttons, QMessageBox::Ok);
    }
    EXPECT_TRUE(window->generationFailed());
    // After failed generation the configuration stays modified, so the user is not told it is
    // fully saved.
    EXPECT_TRUE(manager.config.isModified());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->designSaves, 0);

    // With modification cleared, the retry question is the only thing left for close to ask.
    manager.config.setModified(false);
    const QString retry =
        QStringLiteral("Code generation failed on the last save.\nDo you want to retry code generation?");
    {
        DialogAnswerer answers;
        answers.box(QMessageBox::Cancel);
        EXPECT_FALSE(window->close());
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].text, retry);
        EXPECT_EQ(answers.seen[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    }
    {
        DialogAnswerer answers;
        answers.box(QMessageBox::No);
        // No closes without generating again, so saveCount stays at the one failed save.
        EXPECT_TRUE(window->close());
        EXPECT_EQ(boxTexts(answers.seen), retry);
    }
    EXPECT_EQ(manager.saveCount, 1);
    EXPECT_FALSE(manager.isOpen());
    EXPECT_FALSE(window->generationFailed());
    EXPECT_EQ(QFileInfo(own).fileName(), QStringLiteral("own.toy"));
}

TEST_F(KvConfigFileOperationsTest, RetryingCodeGenerationSavesAgainWithoutChanges)
{
    openSavedFile();
    manager.nextSaveResult = KvConfigSaveResult{2, makeErrorInfo(QStringLiteral("broken"))};
    {
        DialogAnswerer answers;
        window->actionSave->trigger();
    }
    ASSERT_TRUE(window->generationFailed());
    DialogAnswerer answers;
    // Yes to the retry saves again although nothing changed, making saveCount 2, before New goes
    // ahead. A successful save clears the failed flag.
    answers.box(QMessageBox::Yes);
    window->actionNew->trigger();
    EXPECT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(manager.saveCount, 2);
    EXPECT_EQ(manager.newCount, 1);
    EXPECT_FALSE(window->generationFailed());
}

TEST_F(KvConfigFileOperationsTest, SuccessfulExportLeavesTheWindowAlone)
{
    const QString own = openSavedFile();
    manager.nextSaveResult = KvConfigSaveResult{2, makeErrorInfo(QStringLiteral("broken"))};
    {
        DialogAnswerer answers;
        window->actionSave->trigger();
    }
    // State that export must leave alone: modified, another recent file, failed generation and the
    // current title.
    manager.config.setModified(true);
    window->addRecentFile(path(QStringLiteral("other.toy")));
    const QString title = window->windowTitle();

    DialogAnswerer answers;
    answers.file(path(QStringLiteral("exported")));
    window->actionExport->trigger();
    ASSERT_EQ(answers.seen.size(), 1) << boxTexts(answers.seen).toStdString();
    EXPECT_EQ(answers.seen[0].caption, QStringLiteral("Export Configuration File"));
    EXPECT_EQ(answers.seen[0].nameFilters, kToyFilters);
    // The export target gets ".toy". The manager's path, the title, the modified marks, the flag
    // and the recent list all stay as they were, and the exported file is not entered in the
    // recent list.
    EXPECT_EQ(manager.exported, QStringList({path(QStringLiteral("exported.toy"))}));
    EXPECT_EQ(manager.path, own);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(manager.config.isModified());
    EXPECT_TRUE(window->generationFailed());
    EXPECT_EQ(window->recentFileList().value(0), own);
    EXPECT_FALSE(window->recentFileList().contains(path(QStringLiteral("exported.toy"))));
    EXPECT_EQ(window->designSaves, 0);
}

TEST_F(KvConfigFileOperationsTest, ExportAsksAboutNoticesWithItsOwnVerb)
{
    openSavedFile();
    addWarning(QStringLiteral("Late."));
    DialogAnswerer answers;
    answers.box(QMessageBox::No);
    window->actionExport->trigger();
    EXPECT_EQ(boxTexts(answers.seen), QStringLiteral("The configuration contains warnings:\n1. Warning: Late.\nDo "
                                                     "you want to export the configuration?"));
    EXPECT_TRUE(manager.exported.isEmpty());
}

TEST_F(KvConfigFileOperationsTest, NoInTheNoticesWarningStopsBeforeAnyDialogOrFileAccess)
{
    addWarning();
    manager.config.noticeList << qMakePair(KvNoticeType::info(), QStringLiteral("Just so you know"));
    {
        DialogAnswerer answers;
        answers.box(QMessageBox::No);
        window->actionSaveAs->trigger();
        EXPECT_EQ(boxTexts(answers.seen),
                  QStringLiteral("The configuration contains warnings:\n1. Warning: Check the clock.\n2. Info: Just "
                                 "so you know.\nDo you want to save the configuration?"));
        // No ends the command at the notices prompt: no file dialog opens and the manager is never
        // called.
        EXPECT_EQ(answers.unexpected, 0);
    }
    EXPECT_TRUE(manager.savedAs.isEmpty());
    EXPECT_EQ(manager.saveCount, 0);

    // Without the confirmation the notices ask nothing.
    window->confirmBeforeSaving = false;
    DialogAnswerer answers;
    answers.file(QString());
    window->actionSaveAs->trigger();
    ASSERT_EQ(answers.seen.size(), 1);
    // Only the file dialog remains, and it is cancelled with an empty name.
    EXPECT_TRUE(answers.seen[0].isFileDialog);
}

TEST_F(KvConfigFileOperationsTest, NoticesThatPreventSavingRefuseWithoutReachingTheManager)
{
    const QString own = openSavedFile();
    window->preventSaving = true;
    window->confirmBeforeSaving = false;
    manager.config.noticeList << qMakePair(KvNoticeType::info(), QStringLiteral("Just so you know"));
    // Each of Save, Save As and Export refuses with the same critical box. The header uses the
    // type word in the plural, here "infos".
    for (QAction *action : {window->actionSave, window->actionSaveAs, window->actionExport}) {
        DialogAnswerer answers;
        action->trigger();
        ASSERT_EQ(answers.seen.size(), 1) << action->text().toStdString();
        EXPECT_EQ(answers.seen[0].icon, QMessageBox::Critical);
        EXPECT_EQ(answers.seen[0].format, Qt::PlainText);
        EXPECT_EQ(answers.seen[0].buttons, QMessageBox::Ok);
        EXPECT_EQ(answers.seen[0].text, QStringLiteral("The configuration contains infos:\n1. Info: Just so you "
                                                       "know.\nPlease fix them in order to save the configuration."));
    }
    EXPECT_EQ(manager.saveCount, 0);
    EXPECT_TRUE(manager.savedAs.isEmpty());
    EXPECT_TRUE(manager.exported.isEmpty());
    // The manager is never reached: nothing is saved or exported and its path is unchanged.
    EXPECT_EQ(manager.path, own);
}

TEST_F(KvConfigFileOperationsTest, FileChangedOnDiskAsksToRewriteBeforeTheNotices)
{
    const QString own = openSavedFile();
    manager.changedOnDisk = true;
    addWarning();
    // The question quotes the configuration's full path.
    const QString rewrite = QStringLiteral("Date/time of file '%1' changed. Rewrite anyway?").arg(own);
    {
        DialogAnswerer answers;
        // Cancel stops Save at the disk question, before the notices are shown.
        answers.box(QMessageBox::Cancel);
        window->actionSave->trigger();
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].text, rewrite);
        EXPECT_EQ(answers.seen[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(answers.seen[0].format, Qt::PlainText);
        EXPECT_EQ(manager.saveCount, 0);
    }
    DialogAnswerer answers;
    answers.box(QMessageBox::Ok).box(QMessageBox::Yes);
    window->actionSave->trigger();
    ASSERT_EQ(answers.seen.size(), 2);
    EXPECT_EQ(answers.seen[0].text, rewrite);
    EXPECT_EQ(answers.seen[1].icon, QMessageBox::Warning);
    EXPECT_EQ(manager.saveCount, 1);
    EXPECT_TRUE(window->statusMessages.contains(QStringLiteral("Saving ") + own + QStringLiteral("...")));
}

TEST_F(KvConfigFileOperationsTest, ClosePromptChecksNoticesThenTheDiskBeforeSaving)
{
    openSavedFile();
    manager.config.setModified(true);
    manager.changedOnDisk = true;
    addWarning();
    DialogAnswerer answers;
    // The order is: the close prompt (Yes), the notices (Yes), then the disk question (Cancel).
    // Cancelling at the last step keeps the window and saves nothing.
    answers.box(QMessageBox::Yes).box(QMessageBox::Yes).box(QMessageBox::Cancel);
    EXPECT_FALSE(window->canClose());
    ASSERT_EQ(answers.seen.size(), 3) << boxTexts(answers.seen).toStdString();
    EXPECT_TRUE(answers.seen[1].text.startsWith(QStringLiteral("The configuration contains warnings")));
    EXPECT_TRUE(answers.seen[2].text.startsWith(QStringLiteral("Date/time of file")));
    EXPECT_EQ(manager.saveCount, 0);
}

TEST_F(KvConfigFileOperationsTest, ThrowingStepInTheClosePromptKeepsTheWindow)
{
    window->show();
    openSavedFile();
    manager.config.setModified(true);
    // The design-writing step throws. Its message appears in a critical box, and the window and
    // configuration stay open.
    window->designThrows = true;
    DialogAnswerer answers;
    answers.box(QMessageBox::Yes).box(QMessageBox::Ok);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(answers.seen.size(), 2);
    EXPECT_EQ(answers.seen[1].text, QStringLiteral("design writer crashed"));
    EXPECT_EQ(answers.seen[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(manager.isOpen());
}

namespace {

/// One failing operation: how to make it fail, how to run it, what the user sees.
struct FailureCase
{
    const char *name;
    // Sets up the failure on the manager or window before the action runs.
    std::function<void(ToyFileManager &, ToyWindow &)> arrange;
    std::function<void(ToyWindow &, DialogAnswerer &, const QString &folder)> act;
    // The exact box text expected, made of the operation's prefix line and the error's message.
    QString shown; // empty: nothing is shown
};

void triggerWithFile(ToyWindow &window, DialogAnswerer &answers, QAction *action, const QString &file)
{
    // The reply is queued before the action, so the file dialog that the action opens receives it.
    answers.file(file);
    action->trigger();
}

} // namespace

TEST(KvConfigFileOperationsFailures, EachFailureIsReportedWithItsText)
{
    // Each failing operation shows one critical box with its own prefix line and the error text. A
    // cancelled dialog shows nothing, and so does an error with an empty message, even for save
    // status 2.
    const FailureCase cases[] = {
        {"new", [](ToyFileManager &m, ToyWindow &) { m.throwOnNew = true; },
         [](ToyWindow &w, DialogAnswerer &, const QString &) { w.actionNew->trigger(); },
         QStringLiteral("Failed to create new configuration.\nno room for a new one")},
        {"close", [](ToyFileManager &m, ToyWindow &) { m.throwOnClose = true; },
         [](ToyWindow &w, DialogAnswerer &, const QString &) { w.actionClose->trigger(); },
         QStringLiteral("Failed to close the configuration.\nclose refused")},
        {"open", [](ToyFileManager &m, ToyWindow &) { m.loadError = makeErrorInfo(QStringLiteral("bad file")); },
         [](ToyWindow &w, DialogAnswerer &a, const QString &f) {
             triggerWithFile(w, a, w.actionOpen, f + QStringLiteral("/existing.toy"));
         },
         QStringLiteral("Failed to open the configuration.\nbad file")},
        {"import", [](ToyFileManager &m, ToyWindow &) { m.importError = makeErrorInfo(QStringLiteral("foreign")); },
         [](ToyWindow &w, DialogAnswerer &a, const QString &f) {
             triggerWithFile(w, a, w.actionImport, f + QStringLiteral("/existing.toy"));
         },
         QStringLiteral("Failed to import the configuration.\nforeign")},
        {"save",
         [](ToyFileManager &m, ToyWindow &) {
             m.nextSaveResult = KvConfigSaveResult{1, makeErrorInfo(QStringLiteral("no space"))};
         },
         [](ToyWindow &w, DialogAnswerer &, const QString &) { w.actionSave->trigger(); },
         QStringLiteral("Failed to save the configuration.\nno space")},
        {"save as",
         [](ToyFileManager &m, ToyWindow &) {
             m.nextSaveResult = KvConfigSaveResult{1, makeErrorInfo(QStringLiteral("read-only folder"))};
         },
         [](ToyWindow &w, DialogAnswerer &a, const QString &f) {
             triggerWithFile(w, a, w.actionSaveAs, f + QStringLiteral("/new.toy"));
         },
         QStringLiteral("Failed to save the configuration.\nread-only folder")},
        {"design file",
         [](ToyFileManager &, ToyWindow &w) { w.designResult = makeErrorInfo(QStringLiteral("design locked")); },
         [](ToyWindow &w, DialogAnswerer &, const QString &) { w.actionSave->trigger(); },
         QStringLiteral("Failed to save the design.velden file.\ndesign locked")},
        {"export", [](ToyFileManager &m, ToyWindow &) { m.exportError = makeErrorInfo(QStringLiteral("denied")); },
         [](ToyWindow &w, DialogAnswerer &a, const QString &f) {
             triggerWithFile(w, a, w.actionExport, f + QStringLiteral("/out.toy"));
         },
         QStringLiteral("Failed to export the configuration.\ndenied")},
        {"throwing window step", [](ToyFileManager &, ToyWindow &w) { w.designThrows = true; },
         [](ToyWindow &w, DialogAnswerer &, const QString &) { w.actionSave->trigger(); },
         QStringLiteral("design writer crashed")},
        {"cancelled open", [](ToyFileManager &, ToyWindow &) {},
         [](ToyWindow &w, DialogAnswerer &a, const QString &) { triggerWithFile(w, a, w.actionOpen, QString()); },
         QString()},
        {"cancelled export", [](ToyFileManager &, ToyWindow &) {},
         [](ToyWindow &w, DialogAnswerer &a, const QString &) { triggerWithFile(w, a, w.actionExport, QString()); },
         QString()},
        {"empty message", [](ToyFileManager &m, ToyWindow &) { m.loadError = KvErrorInfo(-1, QString()); },
         [](ToyWindow &w, DialogAnswerer &a, const QString &f) {
             triggerWithFile(w, a, w.actionOpen, f + QStringLiteral("/existing.toy"));
         },
         QString()},
        {"empty save message", [](ToyFileManager &m, ToyWindow &) { m.nextSaveResult = KvConfigSaveResult{1, {}}; },
         [](ToyWindow &w, DialogAnswerer &, const QString &) { w.actionSave->trigger(); }, QString()},
        {"empty generation message",
         [](ToyFileManager &m, ToyWindow &) { m.nextSaveResult = KvConfigSaveResult{2, KvErrorInfo(-1, {})}; },
         [](ToyWindow &w, DialogAnswerer &, const QString &) { w.actionSave->trigger(); }, QString()},
    };
    for (const FailureCase &c : cases) {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("existing.toy"));
        ToyFileManager manager;
        manager.directory = dir.path();
        // Each case gets a fresh folder, manager and window. The existing saved file is also in
        // the recent list, so open and import have a real file and Save is not untitled.
        ASSERT_EQ(manager.saveAs(existing).status, 0);
        ToyWindow window;
        window.setConfigFileManager(&manager);
        window.addRecentFile(existing);
        c.arrange(manager, window);
        DialogAnswerer answers;
        c.act(window, answers, dir.path());

        QList<SeenDialog> boxes;
        // File dialogs are left out, so only message boxes are compared.
        for (const SeenDialog &s : std::as_const(answers.seen))
            if (!s.isFileDialog)
                boxes << s;
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty()) << c.name << ": " << boxTexts(boxes).toStdString();
            continue;
        }
        ASSERT_EQ(boxes.size(), 1) << c.name << ": " << boxTexts(answers.seen).toStdString();
        EXPECT_EQ(boxes[0].text, c.shown) << c.name;
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical) << c.name;
        EXPECT_EQ(boxes[0].format, Qt::PlainText) << c.name;
        EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok) << c.name;
        EXPECT_EQ(boxes[0].title, QGuiApplication::applicationDisplayName()) << c.name;
    }
}

TEST_F(KvConfigFileOperationsTest, FailedOpenLeavesTheRecentListAndSuccessEntersIt)
{
    const QString good = openSavedFile(QStringLiteral("good.toy"));
    const QString bad = openSavedFile(QStringLiteral("bad.toy"));
    window->addRecentFile(bad);
    manager.loadError = makeErrorInfo(QStringLiteral("bad file"));
    {
        DialogAnswerer answers;
        answers.box(QMessageBox::Ok);
        // A failed open also removes that file from the recent list.
        EXPECT_TRUE(window->openConfig(bad, false).isError());
        EXPECT_EQ(answers.seen.size(), 1);
    }
    EXPECT_FALSE(window->recentFileList().contains(bad));

    manager.loadError = KvErrorInfo::success();
    DialogAnswerer answers;
    answers.file(good);
    window->actionOpen->trigger();
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].caption, QStringLiteral("Open Configuration File"));
    EXPECT_EQ(answers.seen[0].nameFilters, kToyFilters);
    EXPECT_EQ(manager.loaded.value(0), good);
    EXPECT_EQ(window->recentFileList().value(0), good);
    EXPECT_TRUE(window->statusMessages.contains(QStringLiteral("Loading ") + good + QStringLiteral("...")));
    // The loading status is shown during the open and cleared afterwards.
    EXPECT_TRUE(window->statusMessages.last().isEmpty());
}

TEST_F(KvConfigFileOperationsTest, ImportNeedsAnOpenConfigurationAndKeepsTheFlag)
{
    const QString other = openSavedFile(QStringLiteral("other.toy"));
    // The failed-generation flag is set first, so the import can be seen to keep it.
    manager.nextSaveResult = KvConfigSaveResult{2, makeErrorInfo(QStringLiteral("broken"))};
    {
        DialogAnswerer answers;
        window->actionSave->trigger();
    }
    {
        DialogAnswerer answers;
        answers.file(other);
        window->importConfigWithDialog();
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].caption, QStringLiteral("Import Configuration File"));
    }
    EXPECT_EQ(manager.imported, QStringList({other}));
    EXPECT_TRUE(window->generationFailed());

    // With no open configuration, neither openFileByPath(other, true) nor the Import action shows
    // a dialog or imports anything.
    manager.open = false;
    DialogAnswerer answers;
    window->openFileByPath(other, true);
    window->actionImport->trigger();
    EXPECT_TRUE(answers.seen.isEmpty());
    EXPECT_EQ(manager.imported.size(), 1);
}

TEST_F(KvConfigFileOperationsTest, PasteTakesOnlyXmlTextAndRecordsIt)
{
    manager.config.value = QStringLiteral("before");
    stack->resetToCurrentState();
    EXPECT_FALSE(window->pasteConfig(QStringLiteral(" <?xml version=\"1.0\"?><c/>")));
    // The text must start exactly with "<?xml" in lower case. A leading blank or "<?XML" is
    // rejected without touching the value, the modified flag or the undo stack.
    EXPECT_FALSE(window->pasteConfig(QStringLiteral("<?XML version=\"1.0\"?><c/>")));
    EXPECT_EQ(manager.config.value, QStringLiteral("before"));
    EXPECT_FALSE(manager.config.isModified());
    EXPECT_EQ(stack->count(), 0);

    QSignalSpy changes(&manager.config, &KvConfigurationBase::configurationChanged);
    const QString pasted = QStringLiteral("<?xml version=\"1.0\"?><c v=\"\u00e9\"/>");
    EXPECT_TRUE(window->pasteConfig(pasted));
    EXPECT_EQ(manager.config.value, pasted);
    // The manager records config.loading while loading the data. It is true during the paste and
    // cleared afterwards.
    EXPECT_EQ(manager.loadingWhileLoadingData, QList<bool>({true}));
    EXPECT_FALSE(manager.config.loading);
    EXPECT_TRUE(manager.config.isModified());
    EXPECT_TRUE(window->isWindowModified());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toString(), QStringLiteral("Paste config"));
    // The change signal and the undo command carry the same text and edit id.
    EXPECT_EQ(changes[0][1].toInt(), -850);
    ASSERT_EQ(stack->count(), 1);
    const auto *command = dynamic_cast<const KvUndoCommand *>(stack->command(0));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->editId(), -850);
    EXPECT_EQ(command->text(), QStringLiteral("Paste config"));
    // The status bar shows the command text and is then cleared.
    EXPECT_EQ(window->statusMessages.mid(window->statusMessages.size() - 2),
              QStringList({QStringLiteral("Paste config"), QString()}));
}

TEST_F(KvConfigFileOperationsTest, LastSavedWithNotice)
{
    const QString own = openSavedFile(QStringLiteral("board.toy"));
    const KvLastSavedWithInfo current{QStringLiteral("Suite 5"), QStringLiteral("Pinwright"), KvVersion(2, 1, 0, 7)};
    const struct
    {
        const char *name;
        KvLastSavedWithInfo last;
        bool hasPath;
        QString expected; // empty: no notice
    } cases[] = {
        {"same application and version", current, true, QString()},
        {"other origin alone", {QStringLiteral("Standalone"), QStringLiteral("Pinwright"), KvVersion(2, 1, 0, 7)},
         true, QString()},
        {"untitled", {QString(), QStringLiteral("Other"), KvVersion(1)}, false, QString()},
        {"unrecorded version", {QString(), QStringLiteral("Pinwright"), KvVersion()}, true,
         QStringLiteral("Last saved with: Pinwright [Unknown version]. Current: 'Pinwright 2.1.0.7' from 'Suite 5'.")},
        {"other application", {QStringLiteral("Suite 4"), QString(), KvVersion(2, 1)}, true,
         QStringLiteral("Last saved with: '[Unknown application] 2.1' from 'Suite 4'. Current: 'Pinwright 2.1.0.7' "
                        "from 'Suite 5'.")},
    };
    for (const auto &c : cases) {
        manager.lastSavedWith = c.last;
        manager.currentSavedWith = current;
        // The untitled case clears the path, and the other cases use the saved file.
        manager.path = c.hasPath ? own : QString();
        window->refreshNotices();
        const KvNotices &notices = window->currentNotices();
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(notices.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(notices.size(), 1) << c.name;
        const KvNotice &notice = notices.first();
        EXPECT_EQ(notice.type(), KvNoticeType::info()) << c.name;
        // The notice points at a generic location shown by the file name, with an empty path and
        // no fixups.
        EXPECT_EQ(notice.location()->displayName(), QStringLiteral("board.toy")) << c.name;
        EXPECT_TRUE(notice.location()->path().isEmpty()) << c.name;
        EXPECT_NE(dynamic_cast<const KvGenericLocation *>(notice.location().get()), nullptr) << c.name;
        EXPECT_TRUE(notice.fixups().isEmpty()) << c.name;
        EXPECT_EQ(notice.message(),
                  QStringLiteral("The configuration file was last saved with a different version of the "
                                 "configurator than will be used to perform code generation on save. ")
                      + c.expected)
            << c.name;
    }

    // Closed: no notice at all.
    manager.lastSavedWith = {};
    manager.path = own;
    manager.open = false;
    window->refreshNotices();
    // A closed configuration gets no notice, even with a path set.
    EXPECT_TRUE(window->currentNotices().isEmpty());
}

TEST(KvConfigLastSavedWithText, WithAndWithoutOrigin)
{
    // Without an origin the text is "name version". With one it is quoted and followed by "from
    // 'origin'". A missing name or version, including a negative version number, becomes a
    // bracketed placeholder. "%1" and "%2" stay literal, so no argument substitution touches them.
    const struct
    {
        KvLastSavedWithInfo info;
        QString text;
    } cases[] = {
        {{QString(), QStringLiteral("Pinwright"), KvVersion(1, 2, 3, 4)}, QStringLiteral("Pinwright 1.2.3.4")},
        {{QString(), QStringLiteral("Pinwright"), KvVersion(1, 2)}, QStringLiteral("Pinwright 1.2")},
        {{QStringLiteral("Suite"), QStringLiteral("Pinwright"), KvVersion(3, 0, 1)},
         QStringLiteral("'Pinwright 3.0.1' from 'Suite'")},
        {{QString(), QString(), KvVersion()}, QStringLiteral("[Unknown application] [Unknown version]")},
        {{QStringLiteral("C:%1"), QStringLiteral("Tool %2"), KvVersion(-5, 4)},
         QStringLiteral("'Tool %2 [Unknown version]' from 'C:%1'")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KvMainWindowExt::lastSavedWithText(c.info), c.text) << c.text.toStdString();
}

TEST(KvConfigWordFunctions, WordsForTheFlags)
{
    EXPECT_EQ(KvMainWindowExt::openVerb(true), QStringLiteral("import"));
    EXPECT_EQ(KvMainWindowExt::openVerb(false), QStringLiteral("open"));
    EXPECT_EQ(KvMainWindowExt::openTitle(true), QStringLiteral("Import"));
    EXPECT_EQ(KvMainWindowExt::openTitle(false), QStringLiteral("Open"));
    EXPECT_EQ(KvMainWindowExt::saveVerb(true), QStringLiteral("export"));
    EXPECT_EQ(KvMainWindowExt::saveVerb(false), QStringLiteral("save"));
    EXPECT_EQ(KvMainWindowExt::saveTitle(true), QStringLiteral("Export"));
    EXPECT_EQ(KvMainWindowExt::saveTitle(false), QStringLiteral("Save"));
}

TEST_F(KvConfigFileOperationsTest, ReportingShowsManagerTextsAsPlainText)
{
    DialogAnswerer answers;
    window->showCritical(QString());
    window->showErrorInfo(QStringLiteral("Prefix\n"), KvErrorInfo::success());
    window->showErrorInfo(QStringLiteral("Prefix\n"), KvErrorInfo(0, QStringLiteral("odd success")));
    window->reportSaveResult({4, KvErrorInfo(-1, QString())});
    // Nothing is shown for an empty text, a success, a code 0 with a message, or a failed save
    // result with an empty message.
    window->reportSaveResult({0, KvErrorInfo::success()});
    EXPECT_TRUE(answers.seen.isEmpty());

    window->showErrorInfo(QStringLiteral("Prefix\n"), makeErrorInfo(QStringLiteral("<b>not bold</b> & more")));
    ASSERT_EQ(answers.seen.size(), 1);
    // The prefix comes directly before the message, and the markup and '&' appear literally
    // because the box uses plain text.
    EXPECT_EQ(answers.seen[0].text, QStringLiteral("Prefix\n<b>not bold</b> & more"));
    EXPECT_EQ(answers.seen[0].format, Qt::PlainText);
}
