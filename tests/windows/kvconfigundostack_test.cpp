/*
 * Tests the undo stack of a configuration window through the ConfigWindowTest fixture. Edits made
 * with editSeries and manager.config.edit become commands, each holding a state blob such as
 * toy:e5, a text such as Change e5 and a notice type. The tests check when a change is recorded or
 * dropped, and how the limit of 100 commands folds the oldest one into the baseline. They also
 * check what the undo and redo menus list, emphasise and report, and how the history is written to
 * the storage file and read back. Saving writes no file until loadUndoStorage has been called
 * once, so several tests call it first even when no file exists.
 */
#include "tests/common/testutils.h"
#include "tests/windows/kvconfigtestsupport.h"

#include "toolkit/core/kvundocommand.h"

#include <QAction>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFont>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::configtest;

namespace {

// Casts to KvUndoCommand so the tests can read editId, noticeType, data and owner; it gives null
// if the command at i is of another type.
const KvUndoCommand *commandAt(const KvConfigUndoStack *stack, int i)
{
    return dynamic_cast<const KvUndoCommand *>(stack->command(i));
}

// Collects the action texts in list order, so in an undo menu first() is the newest step.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList list;
    for (const QAction *a : actions)
        list << a->text();
    return list;
}

} // namespace

using KvConfigUndoStackTest = ConfigWindowTest;

TEST_F(KvConfigUndoStackTest, ChangeBackToBaselineAddsNothing)
{
    // Editing to the same value the series started from leaves the stack empty, with the baseline
    // at that state.
    editSeries(QStringLiteral("a"), {QStringLiteral("a")});
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(stack->baselineState(), QByteArray("toy:a"));
    // A real change now adds exactly one command.
    manager.config.edit(QStringLiteral("b"));
    EXPECT_EQ(stack->count(), 1);
    // The stack under test is also the one KvUndoStack::instance() returns.
    EXPECT_EQ(KvUndoStack::instance(), stack);
}

TEST_F(KvConfigUndoStackTest, NothingIsRecordedWhileLoadingOrWithoutState)
{
    editSeries(QStringLiteral("a"), {});
    // While the configuration reports loading, an edit is not recorded; the flag is cleared before
    // the next case.
    manager.config.loading = true;
    manager.config.edit(QStringLiteral("b"));
    manager.config.loading = false;
    // With serialisation failing there is no state to store, so this edit is dropped too.
    manager.failSerialisation = true;
    manager.config.edit(QStringLiteral("c"));
    EXPECT_EQ(stack->count(), 0);
}

TEST_F(KvConfigUndoStackTest, OldestCommandBecomesBaselineBeyondTheLimit)
{
    // 101 edits after v0 would make 101 commands, one over the limit of 100. The command for v1 is
    // folded into the baseline, so the first kept command is Change v2.
    editSeries(QStringLiteral("v0"), numbered(QStringLiteral("v"), 101));
    ASSERT_EQ(stack->count(), 100);
    EXPECT_EQ(stack->baselineState(), QByteArray("toy:v1"));
    EXPECT_EQ(commandAt(stack, 0)->text(), QStringLiteral("Change v2"));

    // Index 0 is the baseline, which is now v1 rather than v0; reaching it restores a snapshot of
    // that state.
    stack->setIndex(0);
    EXPECT_EQ(manager.config.value, QStringLiteral("v1"));
    ASSERT_FALSE(manager.restoredSnapshots.isEmpty());
    EXPECT_EQ(manager.restoredSnapshots.last(), QStringLiteral("v1"));
    // Index 100 is the end of the stack, the state after the last edit, v101.
    stack->setIndex(100);
    EXPECT_EQ(manager.config.value, QStringLiteral("v101"));
}

TEST_F(KvConfigUndoStackTest, UndoMenuListsTwentyNewestFirst)
{
    // 25 edits give 25 undo steps, but the menu shows only 20, newest first: e25 down to e6, since
    // 25 - 20 + 1 = 6.
    editSeries(QStringLiteral("e0"), numbered(QStringLiteral("e"), 25));
    const auto &undo = stack->undoControls();
    ASSERT_EQ(undo.stepActions.size(), 20);
    EXPECT_EQ(texts(undo.stepActions).first(), QStringLiteral("Change e25"));
    EXPECT_EQ(texts(undo.stepActions).last(), QStringLiteral("Change e6"));
    // The first entry names its single change; later entries give how many changes they undo.
    EXPECT_EQ(undo.stepActions.at(0)->statusTip(), QStringLiteral("Undo: Change e25"));
    EXPECT_EQ(undo.stepActions.at(1)->statusTip(), QStringLiteral("Undo 2 changes"));
    // Only the first entry carries the standard Undo key.
    EXPECT_EQ(undo.stepActions.at(0)->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_TRUE(undo.stepActions.at(1)->shortcut().isEmpty());
    EXPECT_EQ(undo.action->statusTip(), QStringLiteral("Undo: Change e25"));
    // Nothing has been undone, so redo has no entries and its tool button is disabled.
    EXPECT_TRUE(stack->redoControls().stepActions.isEmpty());
    EXPECT_FALSE(stack->redoControls().toolButton->isEnabled());
}

TEST_F(KvConfigUndoStackTest, ThirdEntryUndoesThreeStepsAndShowsItsMessage)
{
    editSeries(QStringLiteral("e0"), numbered(QStringLiteral("e"), 25));
    // Cleared so the messages of this one trigger can be compared whole.
    window->statusMessages.clear();
    QAction *third = stack->undoControls().stepActions.at(2);
    // Entry 2 undoes three steps: index 25 - 3 = 22, value e22.
    third->trigger();
    EXPECT_EQ(stack->index(), 22);
    EXPECT_EQ(manager.config.value, QStringLiteral("e22"));
    // The undo message is followed by an empty message.
    EXPECT_EQ(window->statusMessages, QStringList({QStringLiteral("Undo action. 3 changes"), QString()}));
    const auto &redo = stack->redoControls();
    // The three undone changes become redo entries, nearest first: e23, e24, e25.
    ASSERT_EQ(redo.stepActions.size(), 3);
    EXPECT_EQ(redo.stepActions.at(0)->text(), QStringLiteral("Change e23"));
    EXPECT_EQ(redo.stepActions.at(0)->statusTip(), QStringLiteral("Redo: Change e23"));

    // Redo entry 1 replays two steps, so 22 + 2 = 24; its message lands at position 2, after the
    // two earlier messages.
    redo.stepActions.at(1)->trigger();
    EXPECT_EQ(stack->index(), 24);
    EXPECT_EQ(manager.config.value, QStringLiteral("e24"));
    EXPECT_EQ(window->statusMessages.at(2), QStringLiteral("Redo action. 2 changes"));
}

TEST_F(KvConfigUndoStackTest, HoverEmphasizesEntriesUpToItAndOpeningResets)
{
    editSeries(QStringLiteral("e0"), numbered(QStringLiteral("e"), 5));
    const auto &undo = stack->undoControls();
    // Hovering entry 2 makes entries 0 to 2 bold, the steps that triggering it would undo; the
    // rest stay normal.
    undo.stepActions.at(2)->hover();
    for (int k = 0; k < undo.stepActions.size(); ++k)
        EXPECT_EQ(undo.stepActions.at(k)->font().weight(), k <= 2 ? QFont::Bold : QFont::Normal) << k;
    // Opening the menu again clears the emphasis.
    emit const_cast<KvUndoMenu &>(undo.menu).aboutToShow();
    for (QAction *entry : undo.stepActions)
        EXPECT_EQ(entry->font().weight(), QFont::Normal);
}

TEST_F(KvConfigUndoStackTest, RejectedStatesAreItalic)
{
    editSeries(QStringLiteral("e0"), {QStringLiteral("odd"), QStringLiteral("even")});
    // Undoing to index 0 turns both changes into redo entries, odd first and then even; only the
    // entry for odd is expected italic.
    stack->setIndex(0);
    const auto &redo = stack->redoControls();
    ASSERT_EQ(redo.stepActions.size(), 2);
    EXPECT_TRUE(redo.stepActions.at(0)->font().italic());
    EXPECT_FALSE(redo.stepActions.at(1)->font().italic());
}

TEST_F(KvConfigUndoStackTest, FileOpenResetsUnlessStorageWasLoaded)
{
    // Two files with distinct contents, whose states become toy:opened and toy:other.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.toy"));
    const QString otherPath = dir.filePath(QStringLiteral("two.toy"));
    for (const auto &[p, content] : {std::pair(path, "opened"), std::pair(otherPath, "other")}) {
        QFile file(p);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    editSeries(QStringLiteral("a"), {QStringLiteral("b")});
    // Opening a file drops the history of the edit made before it and takes the opened file as the
    // baseline.
    ASSERT_TRUE(manager.load(path).isSuccess());
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(stack->baselineState(), QByteArray("toy:opened"));

    EXPECT_FALSE(stack->loadUndoStorage()); // no file yet, but storage is now kept
    // Once storage has been loaded, opening another file keeps one command instead of resetting;
    // its editId is checked against a fixed expected value.
    ASSERT_TRUE(manager.load(otherPath).isSuccess());
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(commandAt(stack, 0)->editId(), -810);
}

TEST_F(KvConfigUndoStackTest, NoticeTypeOfEachStateIsKept)
{
    editSeries(QStringLiteral("e0"), {});
    // Each command keeps the notice type in force when it was recorded, so the warning of e1 is
    // not replaced by the info of e2.
    manager.config.noticeList = {{KvNoticeType::warning(), QStringLiteral("w")}};
    manager.config.edit(QStringLiteral("e1"));
    manager.config.noticeList = {{KvNoticeType::info(), QStringLiteral("i")}};
    manager.config.edit(QStringLiteral("e2"));
    ASSERT_EQ(stack->count(), 2);
    EXPECT_EQ(commandAt(stack, 0)->noticeType().code(), 20);
    EXPECT_EQ(commandAt(stack, 1)->noticeType().code(), -1);
}

TEST_F(KvConfigUndoStackTest, SaveBeforeLoadWritesNothing)
{
    editSeries(QStringLiteral("e0"), numbered(QStringLiteral("e"), 2));
    // Save reports success but writes no file, since storage has not been loaded yet.
    EXPECT_TRUE(stack->saveUndoStorage());
    EXPECT_FALSE(QFile::exists(KvConfigUndoStack::undoStorageFilePath()));
}

TEST_F(KvConfigUndoStackTest, StorageRoundTripRestoresCommandsIndexAndNoticeTypes)
{
    struct Case
    {
        int index;
        QString value;
    };
    // The round trip runs twice: once saved at index 3, with e4 and e5 left to redo, and once at
    // the end, index 5.
    for (const Case &c : {Case{3, QStringLiteral("e3")}, Case{5, QStringLiteral("e5")}}) {
        SCOPED_TRACE(c.index);
        manager.config.noticeList.clear();
        // In the first pass no file exists, so this load must fail; it also turns storage on, so
        // the save below writes a file.
        EXPECT_FALSE(stack->loadUndoStorage() && c.index == 3);
        editSeries(QStringLiteral("e0"), numbered(QStringLiteral("e"), 4));
        // The error notice is in force only for the e5 command, which gives it a different notice
        // type from the first four.
        manager.config.noticeList = {{KvNoticeType::error(), QStringLiteral("bad")}};
        manager.config.edit(QStringLiteral("e5"), QStringLiteral("Change e5"));
        stack->setIndex(c.index);
        ASSERT_TRUE(stack->saveUndoStorage());

        // Changed so the load is seen to restore the value of the stored index.
        manager.config.value = QStringLiteral("elsewhere");
        ASSERT_TRUE(stack->loadUndoStorage());
        EXPECT_EQ(stack->count(), 5);
        EXPECT_EQ(stack->index(), c.index);
        EXPECT_EQ(manager.config.value, c.value);
        // The baseline and the texts come back as saved: e0 as the baseline and Change e1 first.
        EXPECT_EQ(stack->baselineState(), QByteArray("toy:e0"));
        EXPECT_EQ(commandAt(stack, 0)->text(), QStringLiteral("Change e1"));
        EXPECT_EQ(commandAt(stack, 4)->data(), QByteArray("toy:e5"));
        EXPECT_EQ(commandAt(stack, 4)->noticeType().code(), 10);
        EXPECT_EQ(commandAt(stack, 0)->noticeType().code(), -1);
        // Commands read from storage have no owner.
        EXPECT_EQ(commandAt(stack, 4)->owner(), nullptr);
        // The loaded commands still work: index 1 restores e1.
        stack->setIndex(1);
        EXPECT_EQ(manager.config.value, QStringLiteral("e1"));
    }
}

TEST_F(KvConfigUndoStackTest, SaveThatCannotBeWrittenWholeKeepsTheStoredHistory)
{
    EXPECT_FALSE(stack->loadUndoStorage()); // no file yet; storage is kept from now on
    editSeries(QStringLiteral("e0"), numbered(QStringLiteral("e"), 2));
    ASSERT_TRUE(stack->saveUndoStorage());
    const QString path = KvConfigUndoStack::undoStorageFilePath();
    // The stored bytes are kept to show that the failed save below leaves the file as it was.
    const QByteArray stored = kvtest::readFile(path);
    // The folder listing is kept too, so a leftover file from the failed save would show up.
    const QStringList folder = QDir(QFileInfo(path).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // A third command makes the next save differ from the stored file.
    manager.config.edit(QStringLiteral("e3"), QStringLiteral("Change e3"));
    {
        // Every write past the first bytes of a file fails, as on a full disk.
        kvtest::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.isActive());
        // The save reports failure as a whole.
        EXPECT_FALSE(stack->saveUndoStorage());
    }
    // The stored bytes are unchanged, so the earlier history survives.
    EXPECT_EQ(kvtest::readFile(path), stored);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), folder);
    // Loading gives back the two saved commands and e2, not the unsaved e3.
    ASSERT_TRUE(stack->loadUndoStorage());
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(manager.config.value, QStringLiteral("e2"));
}

namespace {

/// Writes a storage file by hand; the parts can be spoilt one by one.
void writeStorage(const QString &type, bool withEnd, int count = 1)
{
    const QString path = KvConfigUndoStack::undoStorageFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    // count is written into the header and also sets how many command records follow; the type
    // argument lets a test put a foreign type into the header.
    out << QStringLiteral("UndoStorageBegin") << KvConfigUndoStack::configuratorIdentifier() << type << qint32(1)
        << QDateTime::currentDateTime() << qint32(count) << qint32(count) << QByteArray("toy:base") << qint32(-1);
    // Each command record has the text Stored and the state toy:stored, so a good load sets the
    // value to stored.
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("Stored") << QByteArray("toy:stored") << qint32(7) << qint32(20);
    if (withEnd)
        out << QStringLiteral("UndoStorageEnd");
}

} // namespace

TEST_F(KvConfigUndoStackTest, BadStorageFilesFailAndReset)
{
    writeStorage(KvConfigUndoStack::configurationType(), true);
    manager.config.value = QStringLiteral("now");
    // An intact file loads and replaces now with the stored value.
    ASSERT_TRUE(stack->loadUndoStorage());
    EXPECT_EQ(manager.config.value, QStringLiteral("stored"));

    // Every broken file must leave the stack reset: no commands, the current state toy:now as the
    // baseline, and the value untouched.
    const auto expectReset = [&](const char *what) {
        SCOPED_TRACE(what);
        manager.config.value = QStringLiteral("now");
        EXPECT_FALSE(stack->loadUndoStorage());
        EXPECT_EQ(stack->count(), 0);
        EXPECT_EQ(stack->baselineState(), QByteArray("toy:now"));
        EXPECT_EQ(manager.config.value, QStringLiteral("now"));
    };
    writeStorage(QStringLiteral("othertool"), true);
    expectReset("other program's type");
    writeStorage(KvConfigUndoStack::configurationType(), false);
    expectReset("missing end marker");
    // 101 commands, one more than the stack keeps.
    writeStorage(KvConfigUndoStack::configurationType(), true, 101);
    expectReset("more commands than the limit");

    writeStorage(KvConfigUndoStack::configurationType(), true, 3);
    QFile file(KvConfigUndoStack::undoStorageFilePath());
    // Cutting the last 30 bytes off a three-command file leaves it short.
    ASSERT_TRUE(file.resize(file.size() - 30));
    expectReset("cut-off file");
}

TEST_F(KvConfigUndoStackTest, PlacedControlsGoIntoToolBarAndMenu)
{
    QMenu menu;
    // Placing puts Undo and Redo into the given menu and the undo tool button onto the tool bar.
    stack->placeUndoRedoControls(window->mainToolBar, &menu);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("&Undo"));
    EXPECT_EQ(menu.actions().at(1)->text(), QStringLiteral("&Redo"));
    // The menu's Undo action carries no shortcut; UndoMenuListsTwentyNewestFirst shows the Undo
    // key on the first step entry instead.
    EXPECT_TRUE(stack->undoControls().action->shortcut().isEmpty());
    EXPECT_EQ(stack->undoControls().toolButton->parentWidget(), window->mainToolBar);
}
