/*
 * Tests how the design file manager records edits on its undo stack while a mocked configurator
 * server stands in for the back end. Each test calls open() once, or once per case. open() builds
 * a fresh server mock, recording prompts and manager, installs default answers, opens the
 * temporary design and enables undo recording unless told not to. The snapshot, restore and fix-it
 * handlers append to m_restored and m_applied and count snapshots, so a test can check which
 * back-end calls an undo, redo or fix-up produced. m_answer is the reply to every applyFixits
 * call, and tests change it to make the back end refuse.
 */
#include "tests/design/kvdesignfiletestsupport.h"

#include "tests/common/testutils.h"
#include "toolkit/design/kvdesignfilefixup.h"
#include "toolkit/design/kvmigrationresult.h"
#include "toolkit/design/kvsetparametersundocommand.h"
#include "toolkit/notices/kvfixit.h"
#include "toolkit/notices/kvfixitbatch.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnoticefixup.h"

#include <QAction>
#include <QTemporaryDir>
#include <QUndoStack>

#include <thrift/TApplicationException.h>
#include <thrift/transport/TTransportException.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::config_toolkit;
using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::SetArgReferee;

namespace {

using Server = NiceMock<MockConfiguratorServer>;
using Shown = RecordingPrompts::Shown;

// Returns a new location for the 'baud' parameter of uart[0] on dev0 on every call, because each
// caller consumes the unique_ptr it receives.
std::unique_ptr<KvLocation> target()
{
    return std::make_unique<KvLocationInfoLocation>("dev0", "uart[0]", QString(), "baud", "UART 0");
}

// Change-personality fix-it that sets baud to value; its last argument, 'Baud' Changed, is the
// text ActionsFollowTheStack expects after '&Undo ' and '&Redo '.
KvFixit parameterFixit(const QString &value)
{
    return makeChangePersonalityFixit("dev0", "uart[0]", "UART 0", "baud", value, "Baud", "'Baud' Changed");
}

// Wire-level fix-it whose paramValue is always 9600, so m_applied gets one "9600" per fix-it sent.
// The arm id is set only when non-empty, which lets a test build two fix-ups that differ only in
// their arm.
rpc::Fixit rpcFixit(const std::string &description, const std::string &armId = {})
{
    rpc::Fixit fixit;
    fixit.__set_action(rpc::FixitAction::PARAMETER_VALUE);
    fixit.__set_description(description);
    fixit.__set_paramId("baud");
    fixit.__set_paramValue("9600");
    if (!armId.empty())
        fixit.__set_armId(armId);
    return fixit;
}

// Notice on the baud parameter of uart[0], marked as root cause, with fixits entries named "fix
// 0", "fix 1" and so on. With batches it also carries one batch, "both", that repeats all of those
// fix-its.
rpc::Notice rpcNotice(rpc::NoticeSeverity::type severity, const std::string &message, int fixits, bool batches)
{
    rpc::Notice n;
    n.__set_ownerPath({"design", "dev0", "uart[0]", "", "baud"});
    n.__set_severity(severity);
    n.__set_message(message);
    n.__set_isRootCause(true);
    for (int i = 0; i < fixits; ++i)
        n.fixits.push_back(rpcFixit("fix " + std::to_string(i)));
    if (batches) {
        rpc::FixitBatch batch;
        batch.__set_description("both");
        batch.__set_fixits(n.fixits);
        n.__set_fixitBatches({batch});
    }
    return n;
}

// Flattens notices to "Type:message" strings such as "Task:E", so one assertion checks both the
// type each notice was given and the order.
QStringList typesAndMessages(const QList<KvNotice> &notices)
{
    QStringList list;
    for (const KvNotice &n : notices)
        list << n.type().name() + ":" + n.message();
    return list;
}

} // namespace

// Fixture: SetUp writes an empty "<Design/>" file into a temporary folder. Tests that loop over
// cases reset m_manager at the end of each case before open() builds the next one.
class DesignFileManagerUndoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_design = m_dir.filePath(QStringLiteral("a.velden"));
        kvtest::writeFile(m_design, "<Design/>");
    }

    void TearDown() override { m_manager.reset(); }

    // With recording false, undo is never enabled, and tests use this to compare the stack with
    // and without recording.
    void open(bool recording = true)
    {
        // A new mock on each call means a case never inherits ON_CALL overrides from the case
        // before it.
        m_server = std::make_shared<Server>();
        m_prompts = new RecordingPrompts;
        m_manager = std::make_unique<MockedDesignFileManager>(m_prompts, m_server);
        ON_CALL(*m_server, getDevices(_))
            .WillByDefault(SetArgReferee<0>(std::vector<rpc::DeviceDesc>{deviceDesc("dev0", "A")}));
        ON_CALL(*m_server, getDeviceLibraryPaths(_))
            .WillByDefault(SetArgReferee<0>(std::vector<std::string>{"/libs/a.xml"}));
        ON_CALL(*m_server, acquireEditPermission(_)).WillByDefault(SetArgReferee<0>(response(rpc::ResponseType::OK)));
        ON_CALL(*m_server, saveFile(_, _)).WillByDefault(SetArgReferee<0>(response(rpc::ResponseType::OK)));
        ON_CALL(*m_server, generateCode(_, _)).WillByDefault(SetArgReferee<0>(response(rpc::ResponseType::OK)));
        // Ids count up from snap-1 and m_snapshots is never reset inside a test, so the n-th
        // snapshot a test takes is "snap-n".
        ON_CALL(*m_server, takeSnapshot(_)).WillByDefault(Invoke([this](std::string &id) {
            id = "snap-" + std::to_string(++m_snapshots);
        }));
        ON_CALL(*m_server, restoreSnapshot(_, _)).WillByDefault(Invoke([this](rpc::Response &r, const std::string &id) {
            m_restored << QString::fromStdString(id);
            r = response(rpc::ResponseType::OK);
        }));
        // Records the value of every fix-it in the call, then answers with m_answer, so a refused
        // call still shows what was sent.
        ON_CALL(*m_server, applyFixits(_, _))
            .WillByDefault(Invoke([this](rpc::Response &r, const std::vector<rpc::Fixit> &fixits) {
                for (const rpc::Fixit &f : fixits)
                    m_applied << QString::fromStdString(f.paramValue);
                r = m_answer;
            }));
        // ASSERT inside a helper returns only from open(); the test body goes on, so later checks
        // fail instead of being skipped.
        ASSERT_TRUE(m_manager->openFile(m_design));
        if (recording)
            m_manager->enableUndo();
        m_undo = m_manager->createUndoAction(m_manager.get());
        m_redo = m_manager->createRedoAction(m_manager.get());
        // Drops any box shown while opening, so each test sees only the prompts its own steps
        // caused.
        m_prompts->shown.clear();
    }

    // Sends parameterFixit(value) at target() through the manager. The tests expect this path to
    // take one snapshot, send one applyFixits call and, when accepted, push one stack entry.
    KvErrorInfo setValue(const QString &value)
    {
        return m_manager->applyFixit(target(), parameterFixit(value));
    }

    QUndoStack *stack() const { return m_manager->undoStack(); }

    QTemporaryDir m_dir;
    QString m_design;
    std::shared_ptr<Server> m_server;
    RecordingPrompts *m_prompts = nullptr;
    std::unique_ptr<MockedDesignFileManager> m_manager;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    // Accept by default; tests that set an error answer restore OK before the next case, because
    // the member outlives the per-case manager.
    rpc::Response m_answer = response(rpc::ResponseType::OK);
    int m_snapshots = 0;
    QStringList m_restored;
    QStringList m_applied;
};

// The actions track the stack: a push enables Undo and appends the command text to its label, and
// an undo moves that text to Redo.
TEST_F(DesignFileManagerUndoTest, ActionsFollowTheStack)
{
    open();
    EXPECT_EQ(m_undo->text(), "&Undo");
    EXPECT_FALSE(m_undo->isEnabled());
    EXPECT_EQ(m_undo->statusTip(), "Undo action.");
    EXPECT_EQ(m_redo->statusTip(), "Redo action.");
    EXPECT_EQ(m_undo->shortcuts(), QKeySequence::keyBindings(QKeySequence::Undo));

    ASSERT_TRUE(setValue("9600").isSuccess());
    EXPECT_EQ(m_undo->text(), "&Undo 'Baud' Changed");
    EXPECT_TRUE(m_undo->isEnabled());
    EXPECT_FALSE(m_redo->isEnabled());

    m_undo->trigger();
    EXPECT_EQ(m_undo->text(), "&Undo");
    EXPECT_EQ(m_redo->text(), "&Redo 'Baud' Changed");
    EXPECT_TRUE(m_redo->isEnabled());
}

TEST_F(DesignFileManagerUndoTest, RefusedEditLockLeavesTheStack)
{
    struct Case
    {
        const char *name;
        bool undo;
        QString message;
    };
    // Each case expects the message to name the refused operation, 'undo' or 'redo'.
    const QList<Case> cases{
        {"undo", true, "Another configurator has the edit lock. You cannot 'undo' an operation."},
        {"redo", false, "Another configurator has the edit lock. You cannot 'redo' an operation."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        ASSERT_TRUE(setValue("1").isSuccess());
        // For the redo case one undo runs first, while the lock is still granted, so there is a
        // command to redo.
        if (!c.undo)
            m_manager->trampolineUndo();
        const int index = stack()->index();
        // From here on the edit lock is refused. The index, restores and applies recorded before
        // the refused call must all stay unchanged.
        ON_CALL(*m_server, acquireEditPermission(_))
            .WillByDefault(SetArgReferee<0>(response(rpc::ResponseType::ERROR, "held elsewhere")));
        m_restored.clear();
        m_applied.clear();
        c.undo ? m_manager->trampolineUndo() : m_manager->trampolineRedo();
        EXPECT_EQ(stack()->index(), index);
        EXPECT_TRUE(m_restored.isEmpty());
        EXPECT_TRUE(m_applied.isEmpty());
        // Exactly one error box, with no info or details, and nothing sent to the back end.
        EXPECT_EQ(m_prompts->shown, std::vector<Shown>({{"error", c.message, "", ""}}));
        m_manager.reset();
    }
}

TEST_F(DesignFileManagerUndoTest, UndoAndRedoRestoreSnapshotsAndDiscardWhenClean)
{
    open();
    int discards = 0;
    ON_CALL(*m_server, discardEdits(_)).WillByDefault(Invoke([&discards](rpc::Response &) { ++discards; }));

    // Trace: "1" takes snap-1 and is applied, the save marks index 1 clean, then "2" takes snap-2
    // and is applied, leaving the stack at index 2.
    ASSERT_TRUE(setValue("1").isSuccess());
    ASSERT_TRUE(m_manager->save(false));
    ASSERT_TRUE(setValue("2").isSuccess());
    EXPECT_EQ(m_applied, QStringList({"1", "2"}));

    m_manager->trampolineUndo(); // back at the saved state
    EXPECT_EQ(m_restored, QStringList({"snap-2"}));
    // Arriving at the saved index makes the manager call discardEdits once. The next undo leaves
    // the clean index and discards nothing.
    EXPECT_EQ(discards, 1);
    m_manager->trampolineUndo(); // before the save: not clean
    EXPECT_EQ(m_restored, QStringList({"snap-2", "snap-1"}));
    EXPECT_EQ(discards, 1);
    m_manager->trampolineRedo(); // clean again
    // Redo sends "1" again, taken from the command rather than from a snapshot.
    EXPECT_EQ(m_applied, QStringList({"1", "2", "1"}));
    EXPECT_EQ(discards, 2);
    // Still two snapshots: redo takes no new one.
    EXPECT_EQ(m_snapshots, 2);
    EXPECT_TRUE(m_prompts->shown.empty());
}

TEST_F(DesignFileManagerUndoTest, FailedUndoOrRedoKeepsStackAndBackEndInStep)
{
    open();
    ASSERT_TRUE(setValue("1").isSuccess());

    // The snapshot cannot be restored: the back end still holds the change, so the
    // stack stays where it was and nothing is sent again.
    ON_CALL(*m_server, restoreSnapshot(_, _)).WillByDefault(Invoke([this](rpc::Response &r, const std::string &id) {
        m_restored << QString::fromStdString(id);
        r = response(rpc::ResponseType::ERROR, "unknown snapshot");
    }));
    m_manager->trampolineUndo();
    // Index 1 means the command still counts as applied, which matches the back end, since the
    // restore failed.
    EXPECT_EQ(stack()->index(), 1);
    EXPECT_EQ(m_applied, QStringList({"1"}));
    EXPECT_EQ(m_prompts->shown, std::vector<Shown>({{"error", "unknown snapshot", "", ""}}));

    // Undo works again; then the back end refuses the redo: the snapshot is restored and
    // the stack goes back to before the redo.
    ON_CALL(*m_server, restoreSnapshot(_, _)).WillByDefault(Invoke([this](rpc::Response &r, const std::string &id) {
        m_restored << QString::fromStdString(id);
        r = response(rpc::ResponseType::OK);
    }));
    // The restore now succeeds, so this undo restores snap-1 and moves to index 0.
    m_manager->trampolineUndo();
    ASSERT_EQ(stack()->index(), 0);
    m_prompts->shown.clear();
    m_restored.clear();
    // Only the applyFixits answer changes, so the redo fails on sending and not on the lock or a
    // snapshot.
    m_answer = response(rpc::ResponseType::ERROR, "value out of range");
    m_manager->trampolineRedo();
    EXPECT_EQ(stack()->index(), 0);
    // The command stays on the stack (count 1), so the user can try the redo again later.
    EXPECT_EQ(stack()->count(), 1);
    // After the refused redo the manager restores the command's own snapshot, snap-1, so the back
    // end matches index 0 again.
    EXPECT_EQ(m_restored, QStringList({"snap-1"}));
    // The fixed text goes in the box's text and the back end's message in its info field.
    EXPECT_EQ(m_prompts->shown,
              std::vector<Shown>({{"error", "The change could not be redone.", "value out of range", ""}}));
}

TEST_F(DesignFileManagerUndoTest, FixitCommandsWithRecordingOnOrOff)
{
    struct Case
    {
        const char *name;
        bool recording;
        bool accepted;
        int entries;
    };
    // Whether or not undo is recorded, a refused change leaves no entry and an accepted change
    // leaves exactly one.
    const QList<Case> cases{
        {"recording, accepted", true, true, 1},
        {"recording, refused", true, false, 0},
        {"not recording, accepted", false, true, 1},
        {"not recording, refused", false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.recording);
        if (!c.accepted)
            m_answer = response(rpc::ResponseType::ERROR, "refused");
        // Each fix-it call is expected to poll server messages exactly once, whatever its outcome.
        int polls = 0;
        ON_CALL(*m_server, getServerMessages(_)).WillByDefault(Invoke([&polls](std::vector<rpc::ServerMessage> &) {
            ++polls;
        }));
        const KvErrorInfo result = setValue("5");
        EXPECT_EQ(result.isSuccess(), c.accepted);
        EXPECT_EQ(stack()->count(), c.entries);
        // The stack is clean exactly when nothing was pushed, so an accepted change always marks
        // the design modified.
        EXPECT_EQ(stack()->isClean(), c.entries == 0);
        EXPECT_EQ(polls, 1);
        m_manager.reset();
        // Resets the answer for the next case, since m_answer survives m_manager.reset().
        m_answer = response(rpc::ResponseType::OK);
    }
}

TEST_F(DesignFileManagerUndoTest, PersonalityUpdatePreviewChangesNothing)
{
    open();
    // The mock reports PREVIEW for a dry run and COMPLETE otherwise, so the returned status shows
    // which mode reached the server.
    ON_CALL(*m_server, updateAllPersonalities(_, _))
        .WillByDefault(Invoke([](rpc::UpdatePersonalitiesResponse &r, bool dryRun) {
            rpc::MigrationItem item;
            item.__set_displayName("uart");
            item.__set_status(dryRun ? rpc::MigrationStatus::PREVIEW : rpc::MigrationStatus::COMPLETE);
            r.__set_migrationResults({item});
        }));
    // A dry run, true as the second argument, returns the preview but must leave the stack empty
    // and clean.
    const QList<KvMigrationResult> preview = m_manager->updateAllPersonalities(nullptr, true);
    EXPECT_EQ(preview, QList<KvMigrationResult>({KvMigrationResult("uart", "", KvMigrationResult::PREVIEW)}));
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_TRUE(stack()->isClean());

    const QList<KvMigrationResult> done = m_manager->updateAllPersonalities(nullptr, false);
    EXPECT_EQ(done, QList<KvMigrationResult>({KvMigrationResult("uart", "", KvMigrationResult::COMPLETE)}));
    ASSERT_EQ(stack()->count(), 1);
    // The real run pushes one entry named "Update Personalities".
    EXPECT_EQ(stack()->text(0), "Update Personalities");
}

TEST_F(DesignFileManagerUndoTest, PersonalityUpdateWithoutRecordingMarksTheDesignWhateverTheOutcome)
{
    struct Case
    {
        const char *name;
        rpc::ResponseType::type answer;
    };
    const QList<Case> cases{{"updated", rpc::ResponseType::OK}, {"refused", rpc::ResponseType::ERROR}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(false);
        // The answer is either OK or ERROR, both with "partly done". The stack must look the same
        // in both cases.
        ON_CALL(*m_server, updateAllPersonalities(_, _))
            .WillByDefault(Invoke([&c](rpc::UpdatePersonalitiesResponse &r, bool) {
                r.__set_response(response(c.answer, "partly done"));
            }));
        m_manager->updateAllPersonalities(nullptr, false);
        // One empty command: the design counts as modified, and Undo has nothing to restore.
        ASSERT_EQ(stack()->count(), 1);
        EXPECT_EQ(stack()->text(0), QString());
        EXPECT_FALSE(stack()->isClean());
        m_manager.reset();
    }
}

TEST_F(DesignFileManagerUndoTest, SnapshotCallFailures)
{
    open();
    // A thrift exception from takeSnapshot becomes an empty id plus an error box carrying the
    // exception text.
    ON_CALL(*m_server, takeSnapshot(_)).WillByDefault(Invoke([](std::string &) {
        throw apache::thrift::TApplicationException("no snapshots today");
    }));
    EXPECT_TRUE(m_manager->takeSnapshot().isEmpty());
    EXPECT_EQ(m_prompts->shown, std::vector<Shown>({{"error", "no snapshots today", "", ""}}));

    auto *prompts = new RecordingPrompts;
    // A manager that never opened a file. StrictMock fails the test if it makes any server call.
    MockedDesignFileManager closed(prompts, std::make_shared<::testing::StrictMock<MockConfiguratorServer>>());
    EXPECT_TRUE(closed.takeSnapshot().isEmpty());
    // The refusal is returned and also shown, and its message starts with the method name.
    EXPECT_EQ(closed.restoreState("snap-1").message(), "restoreState: design file is not open");
    EXPECT_EQ(prompts->shown, std::vector<Shown>({{"error", "restoreState: design file is not open", "", ""}}));
}

TEST_F(DesignFileManagerUndoTest, ErrorsAreTasksUnlessReportedAtTheLastCodeGeneration)
{
    open();
    // E is an error with one fix-it and a batch; W is a warning with no fix-ups.
    std::vector<rpc::Notice> current{rpcNotice(rpc::NoticeSeverity::ERROR, "E", 1, true),
                                      rpcNotice(rpc::NoticeSeverity::WARNING, "W", 0, false)};
    // current is captured by reference, so later edits to it change the next getNotices answer.
    ON_CALL(*m_server, getNotices(_)).WillByDefault(Invoke([&current](std::vector<rpc::Notice> &out) {
        out = current;
    }));

    // Before any code generation, errors are listed as tasks, while warnings keep their type.
    EXPECT_EQ(typesAndMessages(m_manager->notices()), QStringList({"Task:E", "Warning:W"}));
    // save(true, false) is the save that counts as the code generation this test refers to.
    ASSERT_TRUE(m_manager->save(true, false));
    // Right after the code generation E stays an error, also with its batch fix-up.
    EXPECT_EQ(typesAndMessages(m_manager->notices()), QStringList({"Error:E", "Warning:W"}));

    // F is new since that generation, so it is a task while E stays an error.
    current.push_back(rpcNotice(rpc::NoticeSeverity::ERROR, "F", 0, false));
    EXPECT_EQ(typesAndMessages(m_manager->notices()), QStringList({"Error:E", "Warning:W", "Task:F"}));

    // Once E was gone, it stays a task when it comes back before the next save.
    const auto saved = current;
    current = {rpcNotice(rpc::NoticeSeverity::WARNING, "W", 0, false)};
    // This call sees E gone; once E comes back, the manager no longer treats it as reported at the
    // last generation.
    m_manager->notices();
    current = saved;
    EXPECT_EQ(typesAndMessages(m_manager->notices()), QStringList({"Task:E", "Warning:W", "Task:F"}));
}

TEST_F(DesignFileManagerUndoTest, NoticeFixupsComeFromFixitsThenBatches)
{
    struct Case
    {
        const char *name;
        bool batches;
        QStringList descriptions;
    };
    const QList<Case> cases{
        {"with batches", true, {"fix 0", "fix 1", "both"}},
        {"without batches", false, {"fix 0", "fix 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager per case, so the second case's notice is not affected by the first.
        open();
        ON_CALL(*m_server, getNotices(_))
            .WillByDefault(SetArgReferee<0>(
                std::vector<rpc::Notice>{rpcNotice(rpc::NoticeSeverity::WARNING, "W", 2, c.batches)}));
        const QList<KvNotice> notices = m_manager->notices();
        ASSERT_EQ(notices.size(), 1);
        QStringList descriptions;
        for (const auto &fixup : notices[0].fixups())
            descriptions << fixup->description();
        // Fix-ups keep the fix-its' order, and any batch follows them.
        EXPECT_EQ(descriptions, c.descriptions);
        m_manager.reset();
    }

    auto *prompts = new RecordingPrompts;
    // A manager with no open file returns no notices, and the StrictMock proves the server is
    // never asked.
    MockedDesignFileManager closed(prompts, std::make_shared<::testing::StrictMock<MockConfiguratorServer>>());
    EXPECT_TRUE(closed.notices().isEmpty());
}

TEST_F(DesignFileManagerUndoTest, FixupRunsItsBatchAsOneCommand)
{
    open();
    rpc::FixitBatch batch;
    batch.__set_description("Fix both");
    // Both fix-its carry paramValue 9600, so m_applied shows one "9600" per fix-it sent.
    batch.__set_fixits({rpcFixit("a"), rpcFixit("b")});
    KvDesignFileFixup fixup(m_manager.get(), batch);
    // The whole batch becomes one stack entry, named after the batch's description.
    fixup.apply(target());
    EXPECT_EQ(m_applied, QStringList({"9600", "9600"}));
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->text(0), "Fix both");
    EXPECT_TRUE(m_prompts->shown.empty());

    // When the back end refuses, no second entry is pushed, and the refusal is shown as a warning
    // rather than an error.
    m_answer = response(rpc::ResponseType::ERROR, "cannot fix");
    fixup.apply(target());
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(m_prompts->shown, std::vector<Shown>({{"warning", "cannot fix", "", ""}}));

    // An empty description is replaced with a placeholder text.
    EXPECT_EQ(KvDesignFileFixup(m_manager.get(), rpcFixit("")).description(), "[No Description Provided]");
    // Equality ignores the arm id, but two fix-ups whose descriptions differ are not equal.
    EXPECT_TRUE(KvDesignFileFixup(m_manager.get(), rpcFixit("x", "arm1"))
                    .equals(KvDesignFileFixup(m_manager.get(), rpcFixit("x", "arm2"))));
    EXPECT_FALSE(KvDesignFileFixup(m_manager.get(), rpcFixit("x")).equals(KvDesignFileFixup(m_manager.get(),
                                                                                            rpcFixit("y"))));
}
