/*
 * Tests the design toolkit's undo commands one by one against a mocked configurator server.
 * answerAll gives every command call on the mock a single response and logs each call, snapshot
 * and restore as a line in an event list. The fixture also logs every gotoLocation signal there,
 * so a test can compare the exact order of calls. commandCases lists a factory for each command
 * kind with its expected undo text, its logged server call and whether the location is shown
 * before or after that call. Several tests run every case in turn; others cover failures,
 * recording turned off, targetless and obsolete commands, merging and how responses map to
 * results.
 */
#include "tests/design/kvdesignfiletestsupport.h"

#include "tests/common/testutils.h"
#include "toolkit/design/kvfixitundocommand.h"
#include "toolkit/design/kvpersonalityupdateundocommand.h"
#include "toolkit/design/kvresetparametersundocommand.h"
#include "toolkit/design/kvrouteundocommand.h"
#include "toolkit/design/kvsetmemoryregionsundocommand.h"
#include "toolkit/design/kvsetparametersundocommand.h"
#include "toolkit/design/kvupdatealiasesundocommand.h"
#include "toolkit/design/kvupdatelocationundocommand.h"
#include "toolkit/notices/kvlocationinfolocation.h"

#include <QTemporaryDir>
#include <QUndoStack>

#include <thrift/TApplicationException.h>
#include <thrift/transport/TTransportException.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace kvtest;
using namespace velden::config_toolkit;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgReferee;

namespace {

using Server = NiceMock<MockConfiguratorServer>;
using Events = QStringList;

// The fixture's goto log prints path().value(1), which for these locations is the location
// argument, e.g. "uart[0]".
std::unique_ptr<KvLocation> target(const QString &location = QStringLiteral("uart[0]"))
{
    return std::make_unique<KvLocationInfoLocation>("dev0", location, QString(), QString(), "UART 0");
}

// An empty instanceId and an empty map make the command leave those fields unset, which the logged
// call shows as "unset".
KvPersonalityClipboardData clipboard(const QString &templateId, const QString &instanceId,
                                     std::map<std::string, std::string> values)
{
    KvPersonalityClipboardData data;
    data.templateId = templateId;
    data.instanceId = instanceId;
    data.parameters = std::move(values);
    return data;
}

// Only the region name varies, and the name is the one field updateMemoryRegions logs, after the
// device and the count.
ZelMemoryRegion region(const QString &name)
{
    return ZelMemoryRegion("flash0", {}, name, 0x100, 0x200, "g1", 127, 0, QString(), QString(), std::nullopt);
}

/// Every service call a command makes, answered by the given response.
void answerAll(Server &server, Events &events, const rpc::Response &answer, int *snapshots)
{
    // Ids count through *snapshots, which tests reset between cases so that each case starts again
    // at snap-1.
    ON_CALL(server, takeSnapshot(_)).WillByDefault(Invoke([&events, snapshots](std::string &id) {
        id = "snap-" + std::to_string(++*snapshots);
        events << QString::fromStdString("takeSnapshot " + id);
    }));
    // A restore is always answered with OK, whatever answer the other calls get.
    ON_CALL(server, restoreSnapshot(_, _)).WillByDefault(Invoke([&events](rpc::Response &r, const std::string &id) {
        events << QString::fromStdString("restoreSnapshot " + id);
        r = response(rpc::ResponseType::OK);
    }));
    // Logs the call and returns the shared answer. events is captured by reference, so the list
    // must outlive the mock's default actions.
    auto record = [&events, answer](const QString &call) {
        events << call;
        return answer;
    };
    ON_CALL(server, applyFixits(_, _)).WillByDefault(Invoke([=](rpc::Response &r, const std::vector<rpc::Fixit> &f) {
        // Logs the number of fix-its and the first one's value, e.g. "applyFixits 1 9600". at(0)
        // throws if a command sends an empty list.
        r = record(QString("applyFixits %1 %2").arg(f.size()).arg(QString::fromStdString(f.at(0).paramValue)));
    }));
    ON_CALL(server, performResetParameters(_, _))
        .WillByDefault(Invoke([=](rpc::Response &r, const std::vector<rpc::LocationInfo> &l) {
            r = record(QString("performResetParameters %1 %2/%3/%4")
                           .arg(l.size())
                           .arg(QString::fromStdString(l.at(0).deviceId), QString::fromStdString(l.at(0).id),
                                QString::fromStdString(l.at(0).displayName)));
        }));
    ON_CALL(server, performRouteUpdate(_, _, _))
        .WillByDefault(Invoke([=](rpc::Response &r, const std::string &device, const rpc::RouteUpdate &u) {
            r = record(QString("performRouteUpdate %1 %2 %3")
                           .arg(QString::fromStdString(device), QString::fromStdString(u.id),
                                QString::fromStdString(u.locked.switches.at(0))));
        }));
    ON_CALL(server, updateMemoryRegions(_, _, _))
        .WillByDefault(Invoke([=](rpc::Response &r, const std::string &device, const std::vector<rpc::MemoryRegion> &m) {
            r = record(QString("updateMemoryRegions %1 %2 %3")
                           .arg(QString::fromStdString(device))
                           .arg(m.size())
                           .arg(QString::fromStdString(m.at(0).name)));
        }));
    // std::map iterates in key order, so pairs always print sorted, e.g. "baud=9600,parity=odd".
    ON_CALL(server, setParameters(_, _, _))
        .WillByDefault(Invoke(
            [=](rpc::Response &r, const rpc::LocationInfo &l, const std::map<std::string, std::string> &values) {
                QStringList pairs;
                for (const auto &[k, v] : values)
                    pairs << QString::fromStdString(k + "=" + v);
                r = record(QString("setParameters %1 %2").arg(QString::fromStdString(l.id), pairs.join(",")));
            }));
    ON_CALL(server, setAliases(_, _, _))
        .WillByDefault(Invoke([=](rpc::Response &r, const rpc::LocationInfo &l, const std::vector<std::string> &a) {
            QStringList aliases;
            for (const std::string &alias : a)
                aliases << QString::fromStdString(alias);
            r = record(QString("setAliases %1 %2").arg(QString::fromStdString(l.id), aliases.join(",")));
        }));
    // The isset flags show whether the command set the instance id and the parameters at all. A
    // set but empty value and an unset one log differently.
    ON_CALL(server, setPersonalityTemplate_v2(_, _))
        .WillByDefault(Invoke([=](rpc::Response &r, const rpc::PersonalityTemplateData &d) {
            r = record(QString("setPersonalityTemplate_v2 %1 %2 instance:%3 parameters:%4")
                           .arg(QString::fromStdString(d.location.id),
                                QString::fromStdString(d.personalityTemplate.id),
                                d.__isset.instanceId ? QString::fromStdString(d.instanceId) : QString("unset"),
                                d.__isset.parameters ? QString::number(d.parameters.size()) : QString("unset")));
        }));
    // dryRun prints as 0 or 1, so a real update logs "updateAllPersonalities 0".
    ON_CALL(server, updateAllPersonalities(_, _))
        .WillByDefault(Invoke([=](rpc::UpdatePersonalitiesResponse &r, bool dryRun) {
            r.response = record(QString("updateAllPersonalities %1").arg(dryRun));
            rpc::MigrationItem item;
            item.__set_displayName("uart");
            // A status outside the known values; PersonalityUpdateReportsEachResult expects it to
            // come back as FAILED.
            item.__set_status(static_cast<rpc::MigrationStatus::type>(7));
            r.__set_migrationResults({item});
        }));
}

using Factory = std::function<std::unique_ptr<KvDesignFileUndoCommand>(KvDesignFileManager *)>;

// text is the expected undo text and call the expected log line. locationFirst says whether the
// goto event comes before the call (true) or after it.
struct CommandCase
{
    const char *name;
    Factory make;
    QString text;
    QString call;
    bool locationFirst;
};

// Each call returns new factories, and each factory builds a new command for whatever manager it
// is given, including a manager with no open file.
QList<CommandCase> commandCases()
{
    return {
        {"fix-it",
         [](KvDesignFileManager *m) {
             return std::make_unique<KvFixitUndoCommand>(
                 m, target(),
                 KvFixitBatch(makeChangePersonalityFixit("dev0", "uart[0]", "UART 0", "baud", "9600", "Baud",
                                                         "'Baud' Changed")));
         },
         "'Baud' Changed", "applyFixits 1 9600", true},
        {"personality update",
         [](KvDesignFileManager *m) { return std::make_unique<KvPersonalityUpdateUndoCommand>(m, target(), false); },
         "Update Personalities", "updateAllPersonalities 0", true},
        {"reset",
         [](KvDesignFileManager *m) {
             return std::make_unique<KvResetParametersUndoCommand>(m, "dev0", "Reset 'UART 0' Parameters", target(),
                                                                   "uart[0]", "UART 0", "uart-2.1");
         },
         "Reset 'UART 0' Parameters", "performResetParameters 1 dev0/uart[0]/UART 0", false},
        {"route",
         [](KvDesignFileManager *m) {
             return std::make_unique<KvRouteUndoCommand>(m, "dev0", target(),
                                                         KvRouteUpdate("r0", KvRouteResources{{"sw1"}, {}}));
         },
         "Routing Changed", "performRouteUpdate dev0 r0 sw1", true},
        {"memory regions",
         [](KvDesignFileManager *m) {
             // This command is expected to carry an empty undo text.
             return std::make_unique<KvSetMemoryRegionsUndoCommand>(m, "dev0", target(),
                                                                    QList<ZelMemoryRegion>{region("boot")});
         },
         "", "updateMemoryRegions dev0 1 boot", true},
        {"parameters",
         [](KvDesignFileManager *m) {
             return std::make_unique<KvSetParametersUndoCommand>(
                 m, "dev0", target(), "uart[0]", "UART 0",
                 std::map<std::string, std::string>{{"baud", "9600"}, {"parity", "odd"}});
         },
         "'UART 0' Parameters Set", "setParameters uart[0] baud=9600,parity=odd", true},
        {"aliases",
         [](KvDesignFileManager *m) {
             return std::make_unique<KvUpdateAliasesUndoCommand>(m, "dev0", target(), "uart[0]", "UART 0",
                                                                 QStringList{"CONSOLE", "DEBUG"});
         },
         "'UART 0' Alias Changed", "setAliases uart[0] CONSOLE,DEBUG", true},
        {"location with instance and values",
         [](KvDesignFileManager *m) {
             // Two location cases: one with an instance id and values and one with neither, to
             // check that unset fields are not sent.
             return std::make_unique<KvUpdateLocationUndoCommand>(m, "dev0", "'UART 0' Pasted", target(), "uart[0]",
                                                                  "UART 0",
                                                                  clipboard("uart-2.1", "u0", {{"baud", "9600"}}));
         },
         "'UART 0' Pasted", "setPersonalityTemplate_v2 uart[0] uart-2.1 instance:u0 parameters:1", false},
        {"location without instance or values",
         [](KvDesignFileManager *m) {
             return std::make_unique<KvUpdateLocationUndoCommand>(m, "dev0", "'UART 0' Personality Changed",
                                                                  target(), "uart[0]", "UART 0",
                                                                  clipboard("uart-3.0", "", {}));
         },
         "'UART 0' Personality Changed", "setPersonalityTemplate_v2 uart[0] uart-3.0 instance:unset parameters:unset",
         false},
    };
}

} // namespace

class DesignUndoCommandTest : public ::testing::Test
{
protected:
    // Writes the design before any test opens it; open() may then be called once per case.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_design = m_dir.filePath(QStringLiteral("a.velden"));
        kvtest::writeFile(m_design, "<Design/>");
    }

    void TearDown() override { m_manager.reset(); }

    // A manager with an open one-device design; every command call is answered with the
    // given response and recorded in m_events, as is every navigation.
    void open(const rpc::Response &answer = response(rpc::ResponseType::OK), bool recording = true)
    {
        m_server = std::make_shared<Server>();
        m_prompts = new RecordingPrompts;
        m_manager = std::make_unique<MockedDesignFileManager>(m_prompts, m_server);
        ON_CALL(*m_server, getDevices(_)).WillByDefault(SetArgReferee<0>(std::vector<rpc::DeviceDesc>{
            deviceDesc("dev0", "A")}));
        ON_CALL(*m_server, getDeviceLibraryPaths(_))
            .WillByDefault(SetArgReferee<0>(std::vector<std::string>{"/libs/a.xml"}));
        ASSERT_TRUE(m_manager->openFile(m_design));
        if (recording)
            m_manager->enableUndo();
        // Installed after openFile, so nothing the manager sends while opening appears in
        // m_events.
        answerAll(*m_server, m_events, answer, &m_snapshots);
        // Logs each navigation as "goto <location> <notify>" and reports success. notify prints as
        // 0 or 1.
        QObject::connect(m_manager.get(), &KvDesignFileManager::gotoLocation, m_manager.get(),
                         [this](KvLocation *location, bool notify) {
                             m_events << QString("goto %1 %2").arg(location->path().value(1)).arg(notify);
                             return true;
                         });
        m_prompts->shown.clear();
    }

    QUndoStack *stack() const { return m_manager->undoStack(); }

    QTemporaryDir m_dir;
    QString m_design;
    std::shared_ptr<Server> m_server;
    RecordingPrompts *m_prompts = nullptr;
    std::unique_ptr<MockedDesignFileManager> m_manager;
    Events m_events;
    // Reset by the looping tests so that each case's first snapshot is snap-1.
    int m_snapshots = 0;
};

TEST_F(DesignUndoCommandTest, EachCommandSendsItsChangeUnderItsUndoText)
{
    for (const CommandCase &c : commandCases()) {
        SCOPED_TRACE(c.name);
        open();
        // run hands the command to the manager; a success code of 0 comes with exactly one stack
        // entry.
        const KvErrorInfo result = KvDesignFileUndoCommand::run(m_manager.get(), c.make(m_manager.get()));
        EXPECT_EQ(result.code(), 0);
        ASSERT_EQ(stack()->count(), 1);
        EXPECT_EQ(stack()->text(0), c.text);
        // The snapshot is taken first, then the goto and the call follow in the order the case
        // gives.
        const Events expected = c.locationFirst ? Events{"takeSnapshot snap-1", "goto uart[0] 0", c.call}
                                                : Events{"takeSnapshot snap-1", c.call, "goto uart[0] 0"};
        EXPECT_EQ(m_events, expected);
        EXPECT_EQ(m_prompts->busy, 0);

        // Undo returns to the snapshot of the construction; redo sends the same change
        // again without a new snapshot.
        m_events.clear();
        stack()->undo();
        stack()->redo();
        stack()->undo();
        const Events again = c.locationFirst ? Events{"goto uart[0] 0", c.call} : Events{c.call, "goto uart[0] 0"};
        const Events undone{"goto uart[0] 0", "restoreSnapshot snap-1"};
        // Undo shows the location and then restores snap-1, and redo repeats the goto and the call
        // in the case's order. For the fix-it case the full log is goto, restoreSnapshot snap-1,
        // goto, applyFixits 1 9600, goto, restoreSnapshot snap-1.
        EXPECT_EQ(m_events, undone + again + undone);
        EXPECT_EQ(m_prompts->busy, 0);
        m_manager.reset();
        m_events.clear();
        // Clears the shared log and the counter so the next case's expectations start from snap-1.
        m_snapshots = 0;
    }
}

TEST_F(DesignUndoCommandTest, FailuresBecomeTheResult)
{
    struct Case
    {
        const char *name;
        std::function<void(Server &)> fail;
        QString message;
    };
    // The first two cases fail through the response; the last two throw from setAliases, and the
    // exception text must become the message.
    const QList<Case> cases{
        {"error response", [](Server &) {}, "refused"},
        {"warning response counts as failure", [](Server &) {}, "only a warning"},
        {"application exception",
         [](Server &s) {
             ON_CALL(s, setAliases(_, _, _))
                 .WillByDefault(Invoke([](rpc::Response &, const rpc::LocationInfo &, const std::vector<std::string> &) {
                     throw apache::thrift::TApplicationException("back end failed");
                 }));
         },
         "back end failed"},
        {"transport failure",
         [](Server &s) {
             ON_CALL(s, setAliases(_, _, _))
                 .WillByDefault(Invoke([](rpc::Response &, const rpc::LocationInfo &, const std::vector<std::string> &) {
                     throw apache::thrift::transport::TTransportException("pipe closed");
                 }));
         },
         "pipe closed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name picks the response type, so the "warning" case checks that WARNING fails
        // just as ERROR does.
        const auto type = QString(c.name).startsWith("warning") ? rpc::ResponseType::WARNING : rpc::ResponseType::ERROR;
        open(response(type, c.message.toStdString()));
        c.fail(*m_server);
        const KvErrorInfo result = KvDesignFileUndoCommand::run(
            m_manager.get(), std::make_unique<KvUpdateAliasesUndoCommand>(m_manager.get(), "dev0", target(),
                                                                          "uart[0]", "UART 0", QStringList{"A"}));
        // Every failure gives code -1, with the response's or the exception's text as the message.
        EXPECT_EQ(result.code(), -1);
        EXPECT_EQ(result.message(), c.message);
        // The failed command leaves no entry and its snapshot is not restored.
        EXPECT_EQ(stack()->count(), 0);
        EXPECT_TRUE(stack()->isClean());
        // A command that never applied must not restore its snapshot.
        EXPECT_FALSE(m_events.join("|").contains("restoreSnapshot"));
        EXPECT_EQ(m_prompts->busy, 0);
        m_manager.reset();
        m_events.clear();
    }
}

TEST_F(DesignUndoCommandTest, WithoutAConnectionEveryBodyNamesItself)
{
    // One message per command case, in the same order; both location cases share the
    // updateLocation prefix.
    const QStringList expected{"applyFixit: file not open",        "applyUpdate: file not open",
                               "resetParameters: file not open",   "routeUpdate: file not open",
                               "setMemoryRegions: file not open",  "applySetParameters: file not open",
                               "applyAliases: file not open",      "updateLocation: file not open",
                               "updateLocation: file not open"};
    // StrictMock turns any server call into a test failure, proving that the commands refuse
    // before sending anything.
    auto server = std::make_shared<::testing::StrictMock<MockConfiguratorServer>>();
    auto *prompts = new RecordingPrompts;
    MockedDesignFileManager closed(prompts, server);
    const QList<CommandCase> cases = commandCases();
    ASSERT_EQ(cases.size(), expected.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        std::unique_ptr<KvDesignFileUndoCommand> command = cases[i].make(&closed);
        // Built against a closed file, a command has no snapshot id.
        EXPECT_TRUE(command->snapshotId().isEmpty());
        // Calls applyChange directly, without a stack, so only the command's own result is
        // checked.
        command->applyChange();
        EXPECT_EQ(command->result().message(), expected[i]) << cases[i].name;
        EXPECT_EQ(prompts->busy, 0);
    }
    // A preview update against a closed file still returns one result: a FAILED entry named "ALL"
    // that carries the refusal text.
    KvPersonalityUpdateUndoCommand update(&closed, nullptr, true);
    const QList<KvMigrationResult> results = update.applyUpdate();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0], KvMigrationResult("ALL", "applyUpdate: file not open", KvMigrationResult::FAILED));
}

TEST_F(DesignUndoCommandTest, RecordingOnOrOffLeavesTheStackAsExpected)
{
    struct Case
    {
        const char *name;
        bool recording;
        bool accepted;
        int entries;
        QString text;
    };
    // When recording is off, an accepted change still pushes one entry but with empty text; a
    // refusal pushes nothing in either mode.
    const QList<Case> cases{
        {"recording, accepted", true, true, 1, "'UART 0' Parameters Set"},
        {"recording, refused", true, false, 0, ""},
        {"not recording, accepted: an empty entry", false, true, 1, ""},
        {"not recording, refused", false, false, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.accepted ? response(rpc::ResponseType::OK) : response(rpc::ResponseType::ERROR, "no"), c.recording);
        const KvErrorInfo result = KvDesignFileUndoCommand::run(
            m_manager.get(), std::make_unique<KvSetParametersUndoCommand>(m_manager.get(), "dev0", target(), "uart[0]",
                                                                          "UART 0",
                                                                          std::map<std::string, std::string>{{"a", "1"}}));
        EXPECT_EQ(result.isSuccess(), c.accepted);
        ASSERT_EQ(stack()->count(), c.entries);
        if (c.entries)
            EXPECT_EQ(stack()->text(0), c.text);
        // The stack is clean exactly when nothing was pushed.
        EXPECT_EQ(stack()->isClean(), c.entries == 0);
        // Without recording the change runs without showing its target.
        EXPECT_EQ(m_events.join("|").contains("goto"), c.recording);
        m_manager.reset();
        m_events.clear();
    }
}

TEST_F(DesignUndoCommandTest, RefusedResetDropsItselfFromTheStack)
{
    // Reset sends its call before it shows its location, so once the call is refused no goto
    // follows and nothing is restored.
    open(response(rpc::ResponseType::ERROR, "cannot reset"));
    const KvErrorInfo result = KvDesignFileUndoCommand::run(
        m_manager.get(), std::make_unique<KvResetParametersUndoCommand>(m_manager.get(), "dev0", "Reset", target(),
                                                                        "uart[0]", "UART 0", "uart-2.1"));
    EXPECT_EQ(result.message(), "cannot reset");
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_FALSE(m_events.join("|").contains("goto"));
    EXPECT_FALSE(m_events.join("|").contains("restoreSnapshot"));
}

TEST_F(DesignUndoCommandTest, ObsoleteOrTargetlessCommandsShowNothing)
{
    open();
    KvUpdateAliasesUndoCommand targetless(m_manager.get(), "dev0", nullptr, "uart[0]", "UART 0", {"A"});
    // Calls redo and undo directly, without a stack. With a null target no goto is logged; only
    // the snapshot, the call and the restore appear.
    targetless.redo();
    targetless.undo();
    EXPECT_EQ(m_events, Events({"takeSnapshot snap-1", "setAliases uart[0] A", "restoreSnapshot snap-1"}));

    m_events.clear();
    // Construction alone takes snap-2. The obsolete command's undo then sends nothing, restores
    // nothing and shows nothing.
    KvUpdateAliasesUndoCommand obsolete(m_manager.get(), "dev0", target(), "uart[0]", "UART 0", {"A"});
    obsolete.setObsolete(true);
    obsolete.undo();
    EXPECT_EQ(m_events, Events({"takeSnapshot snap-2"}));
}

TEST_F(DesignUndoCommandTest, CommandsNeverMerge)
{
    open();
    // Two identical alias commands in a row must stay two separate entries.
    for (int i = 0; i < 2; ++i)
        KvDesignFileUndoCommand::run(m_manager.get(), std::make_unique<KvUpdateAliasesUndoCommand>(
                                                          m_manager.get(), "dev0", target(), "uart[0]", "UART 0",
                                                          QStringList{"A"}));
    EXPECT_EQ(stack()->count(), 2);
}

TEST_F(DesignUndoCommandTest, PersonalityUpdateReportsEachResult)
{
    open();
    // true asks for a dry run, which shows up as "updateAllPersonalities 1" in the log.
    KvPersonalityUpdateUndoCommand preview(m_manager.get(), nullptr, true);
    const QList<KvMigrationResult> results = preview.applyUpdate();
    EXPECT_TRUE(m_events.contains("updateAllPersonalities 1"));
    // A status beyond the known ones is reported as failed.
    EXPECT_EQ(results, QList<KvMigrationResult>({KvMigrationResult("uart", "", KvMigrationResult::FAILED)}));
}

TEST_F(DesignUndoCommandTest, UnknownFixitActionIsRefusedUnsent)
{
    open();
    // Times(0) makes any applyFixits call fail the test, so the unknown action must be refused
    // before anything is sent.
    EXPECT_CALL(*m_server, applyFixits(_, _)).Times(0);
    // An action value outside the known ones; the refusal text quotes the number, e.g. "Unknown
    // fix-it action 9.".
    const KvFixit unknown(static_cast<KvFixitAction>(9), "dev0", "mystery", "uart[0]", "UART 0",
                          KvPersonalityTemplate(), QString(), QString(), QString(), QString(), {}, {});
    const KvErrorInfo result = KvDesignFileUndoCommand::run(
        m_manager.get(), std::make_unique<KvFixitUndoCommand>(m_manager.get(), target(), KvFixitBatch(unknown)));
    EXPECT_EQ(result.message(), "Unknown fix-it action 9.");
    EXPECT_EQ(stack()->count(), 0);
}

// Only OK maps to code 0, and its text is always "Success!", whatever message came with it. Every
// other type gives -1 with the response's message, which stays empty for an INFO response that has
// none.
TEST(DesignUndoCommandResult, ResponseTypesMapToResults)
{
    const struct
    {
        rpc::ResponseType::type type;
        std::string message;
        int code;
        QString text;
    } cases[] = {
        {rpc::ResponseType::OK, "ignored", 0, "Success!"},
        {rpc::ResponseType::ERROR, "bad", -1, "bad"},
        {rpc::ResponseType::WARNING, "careful", -1, "careful"},
        {rpc::ResponseType::INFO, "", -1, ""},
    };
    for (const auto &c : cases) {
        const KvErrorInfo result = resultFromResponse(response(c.type, c.message));
        EXPECT_EQ(result.code(), c.code);
        EXPECT_EQ(result.message(), c.text);
    }
}
