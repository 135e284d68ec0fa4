/*
 * Tests KvFileManager's open, close, new-file, save and undo-macro flows through its public
 * methods. It uses a subclass whose document operations only log a call string and return a
 * scripted result. ScriptedPrompts supplies the answers to the save-modified and open-file
 * questions and records which discard option was offered. Each case checks the order of logged
 * calls, the current file name, the signals emitted and the undo stack's count and clean state.
 * The fixture writes a.velden into a temporary folder and restores the working directory
 * afterwards, because a successful open changes it.
 */
#include "tests/common/testutils.h"
#include "toolkit/windows/ikvfilemanageruserprompts.h"
#include "toolkit/windows/kvfilemanager.h"
#include "toolkit/windows/kvopennewfiledata.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QUndoCommand>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

namespace {

class ScriptedPrompts : public IKvFileManagerUserPrompts
{
public:
    // Records whether discard was offered, so tests see both that the question came and in which
    // form; closeWithPrompt(true, ...) asks with true.
    QMessageBox::StandardButton askSaveModified(bool offerDiscard) override
    {
        asked.push_back(offerDiscard);
        return answer;
    }
    QString askOpenFileName() override { return openAnswer; }

    // No means discard: the close proceeds without a save call.
    QMessageBox::StandardButton answer = QMessageBox::No;
    QString openAnswer;
    std::vector<bool> asked;
};

// A file manager whose document operations only record what was asked of them.
class RecordingFileManager : public KvFileManager
{
public:
    // The manager parents the prompts and the undo stack (checked in UndoSettingsAndActions), so
    // the bare new calls in the tests do not leak. With subclassSignalsModified true, undo pushes
    // do not raise fileModified.
    RecordingFileManager(ScriptedPrompts *prompts, bool subclassSignalsModified = false)
        : KvFileManager(prompts, new QUndoStack, nullptr, subclassSignalsModified)
    {
    }

    using KvFileManager::createNewFile;
    using KvFileManager::save;

    bool openExistingFile(const QString &path) override
    {
        calls << QStringLiteral("open ") + QFileInfo(path).fileName();
        return openResult;
    }
    std::unique_ptr<KvOpenNewFileData> promptNewFileData(const QString &path) override
    {
        calls << QStringLiteral("prompt ") + QFileInfo(path).fileName();
        // An empty path, as createNewFile passes, falls back to newPath. That is why the log reads
        // 'prompt ' with a trailing space and n.velden is what gets created.
        return std::make_unique<KvOpenNewFileData>(newDialogResult, path.isEmpty() ? newPath : path);
    }
    QString createNewFile(std::unique_ptr<KvOpenNewFileData> request) override
    {
        calls << QStringLiteral("create ") + QFileInfo(request->path).fileName();
        // An empty string is how this override reports a failed creation.
        return createResult ? request->path : QString();
    }
    bool close() override
    {
        calls << QStringLiteral("close");
        return closeResult;
    }
    bool save(bool generateCode, bool force) override
    {
        calls << QStringLiteral("save %1 %2").arg(int(generateCode)).arg(int(force));
        return saveResult;
    }
    // Logged so tests can check that the pause comes only when the same path is reopened, right
    // after its close.
    void pauseBeforeReopen() override { calls << QStringLiteral("pause"); }

    QStringList calls;
    bool openResult = true;
    // Nonzero accepts the new-file request; 0 declines it, and the manager stops after the prompt.
    int newDialogResult = 1;
    QString newPath; // what the new-file prompt proposes when given no path
    bool createResult = true;
    bool closeResult = true;
    bool saveResult = true;
};

} // namespace

class FileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_existing = m_dir.filePath(QStringLiteral("a.velden"));
        kvtest::writeFile(m_existing, "design");
        // openFile moves the working directory to the opened file's folder, so TearDown puts it
        // back for the tests that follow.
        m_saved = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(m_saved); }

    QTemporaryDir m_dir;
    QString m_existing;
    QString m_saved;
};

TEST_F(FileManagerTest, OpensExistingOrCreatesNew)
{
    struct Case
    {
        const char *name;
        bool exists;
        int dialogResult;
        bool createResult;
        bool opened;
        QStringList calls;
    };
    const std::vector<Case> cases = {
        {"existing", true, 1, true, true, {QStringLiteral("open a.velden")}},
        {"new", false, 1, true, true, {QStringLiteral("prompt b.velden"), QStringLiteral("create b.velden")}},
        {"new, declined", false, 0, true, false, {QStringLiteral("prompt b.velden")}},
        {"new, failed", false, 1, false, false, {QStringLiteral("prompt b.velden"), QStringLiteral("create b.velden")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *prompts = new ScriptedPrompts;
        RecordingFileManager manager(prompts);
        manager.newDialogResult = c.dialogResult;
        manager.createResult = c.createResult;
        QStringList names;
        QObject::connect(&manager, &KvFileManager::filenameChanged, [&](const QString &name) { names << name; });
        int modified = 0;
        QObject::connect(&manager, &KvFileManager::fileModified, [&] { ++modified; });
        // Leaves a stale step for a successful open to clear. The push itself emits fileModified
        // because this manager leaves reporting to the base, hence the reset below, so only
        // emissions from openFile are counted.
        manager.undoStack()->push(new QUndoCommand(QStringLiteral("stale")));
        modified = 0;
        // b.velden is never written, so openFile takes the new-file route: prompt, then create.
        const QString path = c.exists ? m_existing : m_dir.filePath(QStringLiteral("b.velden"));

        EXPECT_EQ(manager.openFile(path), c.opened);

        EXPECT_EQ(manager.calls, c.calls);
        EXPECT_EQ(manager.fileName(), c.opened ? path : QString());
        EXPECT_EQ(names, c.opened ? QStringList{path} : QStringList());
        if (c.opened) {
            // A fresh document: an empty stack, its clearing not reported as a change.
            EXPECT_EQ(manager.undoStack()->count(), 0);
            EXPECT_EQ(modified, 0);
            // A successful open also changes the working directory to the file's folder.
            EXPECT_EQ(QDir::currentPath(), QFileInfo(path).absolutePath());
        }
    }
}

TEST_F(FileManagerTest, CloseAsksAboutUnsavedChanges)
{
    struct Case
    {
        const char *name;
        bool modified;
        QMessageBox::StandardButton answer;
        bool saveResult;
        bool closed;
        bool cancelled;
        QStringList calls;
    };
    const std::vector<Case> cases = {
        {"unmodified", false, QMessageBox::Cancel, true, true, false, {QStringLiteral("close")}},
        {"save first", true, QMessageBox::Yes, true, true, false,
         {QStringLiteral("save 1 1"), QStringLiteral("close")}},
        {"save fails", true, QMessageBox::Yes, false, false, false, {QStringLiteral("save 1 1")}},
        {"discard", true, QMessageBox::No, true, true, false, {QStringLiteral("close")}},
        {"cancel", true, QMessageBox::Cancel, true, false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *prompts = new ScriptedPrompts;
        prompts->answer = c.answer;
        RecordingFileManager manager(prompts);
        ASSERT_TRUE(manager.openFile(m_existing));
        manager.calls.clear();
        manager.saveResult = c.saveResult;
        if (c.modified)
            manager.undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        bool cancelled = false;

        // For the 'save fails' case: the stack is modified and the answer is Yes, so save(true,
        // true) is logged as 'save 1 1'. It returns false, so close is never called. The file and
        // the edit stay, and cancelled stays false because the user did not cancel.
        EXPECT_EQ(manager.closeWithPrompt(true, false, &cancelled), c.closed);

        EXPECT_EQ(manager.calls, c.calls);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(prompts->asked, c.modified ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_EQ(manager.fileName().isEmpty(), c.closed);
        // The stack is cleared whenever the close goes through; after a cancel or a failed save
        // the single edit remains.
        EXPECT_EQ(manager.undoStack()->count(), c.closed || !c.modified ? 0 : 1);
    }

    // Nothing open: nothing to close.
    auto *prompts = new ScriptedPrompts;
    RecordingFileManager manager(prompts);
    EXPECT_TRUE(manager.closeWithPrompt());
    EXPECT_TRUE(manager.calls.isEmpty());
}

TEST_F(FileManagerTest, ReopeningTheOpenDocumentClosesItFirst)
{
    auto *prompts = new ScriptedPrompts;
    RecordingFileManager manager(prompts);
    ASSERT_TRUE(manager.openFile(m_existing));
    // Reopening the path already open closes it, pauses, then opens it again.
    EXPECT_TRUE(manager.openFile(m_existing));
    EXPECT_EQ(manager.calls, (QStringList{QStringLiteral("open a.velden"), QStringLiteral("close"),
                                          QStringLiteral("pause"), QStringLiteral("open a.velden")}));

    // The pause follows the close whatever its outcome.
    manager.calls.clear();
    manager.closeResult = false;
    // After the failed close, openExistingFile is never reached and the manager keeps m_existing
    // as its file name.
    EXPECT_FALSE(manager.openFile(m_existing));
    EXPECT_EQ(manager.calls, (QStringList{QStringLiteral("close"), QStringLiteral("pause")}));
    EXPECT_EQ(manager.fileName(), m_existing);

    // Another path, also one differing only in letter case, gets no pause.
    manager.calls.clear();
    manager.closeResult = true;
    const QString upper = m_dir.filePath(QStringLiteral("A.velden"));
    kvtest::writeFile(upper, "design");
    // Writing A.velden first makes the path exist, so openFile takes the existing-file route
    // rather than prompting for a new file.
    EXPECT_TRUE(manager.openFile(upper));
    EXPECT_EQ(manager.calls, (QStringList{QStringLiteral("close"), QStringLiteral("open A.velden")}));
}

TEST_F(FileManagerTest, OpenWithDialogFlow)
{
    struct Case
    {
        const char *name;
        bool chooseFile;
        QStringList beforeOpen;
        bool opened;
    };
    const Case cases[] = {
        {"dialog cancelled", false, {}, false},
        {"file chosen", true, {QStringLiteral("a.velden")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *prompts = new ScriptedPrompts;
        prompts->openAnswer = c.chooseFile ? m_existing : QString();
        RecordingFileManager manager(prompts);
        QStringList seen;
        // The callback runs with the chosen path only when one was chosen. An empty answer from
        // askOpenFileName returns false without calling openExistingFile.
        EXPECT_EQ(manager.openWithDialog([&](const QString &path) { seen << QFileInfo(path).fileName(); }), c.opened);
        EXPECT_EQ(seen, c.beforeOpen);
        EXPECT_EQ(manager.fileName(), c.opened ? m_existing : QString());
        EXPECT_EQ(manager.calls, c.opened ? QStringList{QStringLiteral("open a.velden")} : QStringList());
    }
}

TEST_F(FileManagerTest, CreateNewFileFlow)
{
    struct Case
    {
        const char *name;
        int dialogResult;
        QMessageBox::StandardButton saveAnswer;
        bool createResult;
        bool created;
        bool beforeCreateCalled;
        QStringList calls;
    };
    // The new-file request comes before the save question. In 'save prompt cancelled' the request
    // is accepted and the callback sees n.velden, but cancelling the save question stops before
    // close and create, and the open file stays modified. With a discard the order is prompt,
    // close, create.
    const Case cases[] = {
        {"new-file request declined", 0, QMessageBox::No, true, false, false, {QStringLiteral("prompt ")}},
        {"save prompt cancelled", 1, QMessageBox::Cancel, true, false, true, {QStringLiteral("prompt ")}},
        {"created after discarding", 1, QMessageBox::No, true, true, true,
         {QStringLiteral("prompt "), QStringLiteral("close"), QStringLiteral("create n.velden")}},
        {"creation failed", 1, QMessageBox::No, false, false, true,
         {QStringLiteral("prompt "), QStringLiteral("close"), QStringLiteral("create n.velden")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *prompts = new ScriptedPrompts;
        prompts->answer = c.saveAnswer;
        RecordingFileManager manager(prompts);
        ASSERT_TRUE(manager.openFile(m_existing));
        manager.undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        manager.calls.clear();
        manager.newDialogResult = c.dialogResult;
        manager.createResult = c.createResult;
        manager.newPath = m_dir.filePath(QStringLiteral("n.velden"));
        QStringList beforeCreate;
        EXPECT_EQ(manager.createNewFile([&](const QString &path) { beforeCreate << QFileInfo(path).fileName(); }),
                  c.created);
        EXPECT_EQ(beforeCreate, c.beforeCreateCalled ? QStringList{QStringLiteral("n.velden")} : QStringList());
        // The file name is newPath once created. It is empty when close ran but creation failed,
        // and the setup file otherwise.
        EXPECT_EQ(manager.fileName(), c.created                                        ? manager.newPath
                                    : c.calls.contains(QStringLiteral("close")) ? QString()
                                                                                  : m_existing);
        EXPECT_EQ(manager.calls, c.calls);
        if (c.saveAnswer == QMessageBox::Cancel)
            EXPECT_TRUE(manager.isModified());
        if (c.created)
            EXPECT_FALSE(manager.isModified());
    }
}

TEST_F(FileManagerTest, SaveMarksTheStackClean)
{
    auto *prompts = new ScriptedPrompts;
    RecordingFileManager manager(prompts);
    ASSERT_TRUE(manager.openFile(m_existing));
    manager.undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
    int changes = 0;
    QObject::connect(&manager, &KvFileManager::isFileModifiedChanged, [&] { ++changes; });

    manager.saveResult = false;
    // The failed save leaves the stack dirty, and only the successful one marks it clean, which
    // gives exactly one isFileModifiedChanged.
    EXPECT_FALSE(manager.save(false));
    EXPECT_TRUE(manager.isModified());
    manager.saveResult = true;
    EXPECT_TRUE(manager.save(false));
    EXPECT_FALSE(manager.isModified());
    EXPECT_EQ(changes, 1);
    // mid(1) skips the 'open a.velden' from setup; save(false) reaches the override as
    // generateCode 1 and force 0 both times.
    EXPECT_EQ(manager.calls.mid(1), (QStringList{QStringLiteral("save 1 0"), QStringLiteral("save 1 0")}));
}

TEST_F(FileManagerTest, UndoSettingsAndActions)
{
    auto *prompts = new ScriptedPrompts;
    RecordingFileManager manager(prompts, true);
    EXPECT_EQ(prompts->parent(), &manager);
    EXPECT_EQ(manager.undoStack()->parent(), &manager);
    // Undo starts disabled until enableUndo is called.
    EXPECT_FALSE(manager.undoEnabled());
    manager.enableUndo();
    EXPECT_TRUE(manager.undoEnabled());

    // The derived manager reports its own modifications.
    int modified = 0;
    QObject::connect(&manager, &KvFileManager::fileModified, [&] { ++modified; });
    manager.undoStack()->push(new QUndoCommand(QStringLiteral("Set baud")));
    EXPECT_EQ(modified, 0);

    std::unique_ptr<QAction> undo(manager.createUndoAction());
    std::unique_ptr<QAction> redo(manager.createRedoAction());
    // The undo text joins '&Undo' with the top command's text. Redo is disabled because nothing
    // has been undone yet.
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo Set baud"));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(undo->statusTip(), QStringLiteral("Undo action."));
    EXPECT_EQ(redo->statusTip(), QStringLiteral("Redo action."));
    EXPECT_EQ(undo->shortcuts(), QKeySequence::keyBindings(QKeySequence::Undo));
}

TEST_F(FileManagerTest, AboutToCloseComesAfterThePromptAndBeforeTheClose)
{
    const struct
    {
        const char *name;
        QMessageBox::StandardButton answer;
        QStringList calls;
    } cases[] = {
        {"discard", QMessageBox::No, {QStringLiteral("about to close"), QStringLiteral("close")}},
        {"save first", QMessageBox::Yes,
         {QStringLiteral("save 1 1"), QStringLiteral("about to close"), QStringLiteral("close")}},
        {"cancel", QMessageBox::Cancel, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *prompts = new ScriptedPrompts;
        prompts->answer = c.answer;
        RecordingFileManager manager(prompts);
        QObject::connect(&manager, &KvFileManager::aboutToClose, &manager,
                         [&manager] { manager.calls << QStringLiteral("about to close"); });
        ASSERT_TRUE(manager.openFile(m_existing));
        manager.calls.clear();
        manager.undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        manager.closeWithPrompt();
        // aboutToClose follows the answer to the save question and any save, and comes just before
        // close. After a cancel neither the signal nor the close appears.
        EXPECT_EQ(manager.calls, c.calls);
    }

    // Nothing open: nothing is about to close.
    RecordingFileManager idle(new ScriptedPrompts);
    bool announced = false;
    QObject::connect(&idle, &KvFileManager::aboutToClose, &idle, [&announced] { announced = true; });
    EXPECT_TRUE(idle.closeWithPrompt());
    EXPECT_FALSE(announced);
}

namespace {

/// Counts its redo and undo calls on a shared log.
class LoggedCommand : public QUndoCommand
{
public:
    LoggedCommand(const QString &name, QStringList &log, QUndoCommand *parent = nullptr)
        : QUndoCommand(name, parent), m_log(log)
    {
    }
    // QUndoStack::push calls redo, so each push shows up in the log as a redo line.
    void redo() override { m_log << QStringLiteral("redo ") + text(); }
    void undo() override { m_log << QStringLiteral("undo ") + text(); }

private:
    QStringList &m_log;
};

} // namespace

TEST_F(FileManagerTest, UndoMacrosThatFailOrHoldNothingLeaveNoStep)
{
    RecordingFileManager manager(new ScriptedPrompts, true);
    manager.enableUndo();
    QUndoStack *stack = manager.undoStack();
    QStringList log;
    stack->push(new LoggedCommand(QStringLiteral("first"), log));
    // Marks index 1 clean, so the test can check that a dropped macro returns to this clean state.
    stack->setClean();

    // A macro whose changes went through is one step.
    manager.beginUndoMacro(QStringLiteral("Delete memory region"));
    EXPECT_TRUE(manager.inUndoMacro());
    stack->push(new LoggedCommand(QStringLiteral("a"), log));
    manager.endUndoMacro();
    EXPECT_FALSE(manager.inUndoMacro());
    // A count of 2 is the first command plus the whole macro as one step. Undoing it moves the
    // index, not the count.
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->undoText(), QStringLiteral("Delete memory region"));
    stack->undo();
    EXPECT_EQ(stack->count(), 2);

    // A failed change inside: the others are undone and the step is dropped.
    log.clear();
    manager.beginUndoMacro(QStringLiteral("Delete memory region"));
    stack->push(new LoggedCommand(QStringLiteral("b"), log));
    manager.beginUndoMacro(QStringLiteral("inner"));
    stack->push(new LoggedCommand(QStringLiteral("c"), log));
    manager.markUndoMacroFailed();
    manager.endUndoMacro();
    // Ending the inner macro leaves the outer one open, and the failure mark carries over to the
    // outer end.
    EXPECT_TRUE(manager.inUndoMacro());
    manager.endUndoMacro();
    // At the outer end the pushed commands are undone newest first, c before b, and the step is
    // removed. That leaves count 1, index 1 and the earlier clean state.
    EXPECT_EQ(log, (QStringList{"redo b", "redo c", "undo c", "undo b"}));
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->index(), 1);
    EXPECT_TRUE(stack->isClean());
    EXPECT_EQ(stack->undoText(), QStringLiteral("first"));

    // An empty macro leaves nothing either; a stray end is ignored.
    manager.beginUndoMacro(QStringLiteral("Delete memory region"));
    manager.endUndoMacro();
    manager.endUndoMacro();
    EXPECT_EQ(stack->count(), 1);
    EXPECT_TRUE(stack->isClean());
    // Outside a macro a failure marks nothing.
    manager.markUndoMacroFailed();
    manager.beginUndoMacro(QStringLiteral("next"));
    stack->push(new LoggedCommand(QStringLiteral("d"), log));
    manager.endUndoMacro();
    // The d step was kept: the failure marked outside a macro has no effect on the macro that
    // follows.
    EXPECT_EQ(stack->count(), 2);
}
