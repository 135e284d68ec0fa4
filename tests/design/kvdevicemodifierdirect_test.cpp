// The device modifier's changes sent straight to the back end (no undo command, no
// snapshot) and the joining of lock reasons.

#include "tests/design/kvdesignfiletestsupport.h"

#include "toolkit/core/kvrouteupdate.h"
#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/notices/kvfixit.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <thrift/TApplicationException.h>

using namespace kvtest;
using namespace velden::config_toolkit;
using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;

namespace {

// Builds a fixit for device dev0 at location uart[0], shown as "UART 0". Only the action, template
// id, parameter id, value, aliases and devices vary. The parameter id is passed in two argument
// positions.
KvFixit fixit(KvFixitAction action, const QString &templateId = {}, const QString &paramId = {},
              const QString &value = {}, const QStringList &aliases = {}, const QStringList &devices = {})
{
    return KvFixit(action, QStringLiteral("dev0"), QStringLiteral("change"), QStringLiteral("uart[0]"),
                   QStringLiteral("UART 0"), KvPersonalityTemplate(templateId, QString(), QString()), paramId,
                   QString(), paramId, value, devices, aliases);
}

} // namespace

// Opens a temporary design holding one device, dev0 of "A", over a NiceMock server. Every
// getServerMessages call appends "poll" to m_calls, so a test can check both that a poll follows a
// change call and the order of the two.
class DeviceModifierDirect : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_design.isValid());
        m_server = std::make_shared<NiceMock<MockConfiguratorServer>>();
        // Kept as a raw pointer after it is handed to the manager, so tests can read what was
        // shown.
        m_prompts = new RecordingPrompts;
        m_manager = std::make_unique<MockedDesignFileManager>(m_prompts, m_server);
        // Each poll is logged into the same list as the change calls, so the expected lists read
        // as call order, e.g. {change, "poll"}.
        ON_CALL(*m_server, getServerMessages(_)).WillByDefault(Invoke([this](std::vector<rpc::ServerMessage> &) {
            m_calls << QStringLiteral("poll");
        }));
        ASSERT_TRUE(openWithDevices(*m_manager, *m_server, m_design.path(), {deviceDesc("dev0", "A")}));
        // Drops anything shown while opening, so each test sees only the prompts of its own calls.
        m_prompts->shown.clear();
    }

    KvDesignFileDeviceModifier &modifier()
    {
        // The direct-send methods are reached through this cast. A null result would be
        // dereferenced, so the tests rely on dev0's modifier being a KvDesignFileDeviceModifier.
        return *dynamic_cast<KvDesignFileDeviceModifier *>(m_manager->deviceModifier(QStringLiteral("dev0")));
    }

    // Every change call answers with the response of the given type and records itself.
    void answerChanges(rpc::ResponseType::type type)
    {
        // A refusal carries markup in its message. This checks that the back end's text reaches
        // the result and the box unchanged. An accepted change carries an empty message.
        const rpc::Response answer = response(type, type == rpc::ResponseType::OK ? "" : "not <b>now</b>");
        ON_CALL(*m_server, setPersonalityTemplate(_, _, _))
            .WillByDefault(Invoke([=](rpc::Response &r, const rpc::LocationInfo &l, const rpc::PersonalityTemplate &t) {
                m_calls << QStringLiteral("setPersonalityTemplate %1 [%2]")
                               .arg(QString::fromStdString(l.id), QString::fromStdString(t.id));
                r = answer;
            }));
        ON_CALL(*m_server, setParameters(_, _, _))
            .WillByDefault(Invoke([=](rpc::Response &r, const rpc::LocationInfo &l,
                                      const std::map<std::string, std::string> &values) {
                QStringList pairs;
                // std::map iterates in key order, so the logged pairs come out sorted by parameter
                // id. For example {baud: 9600} logs "baud=9600".
                for (const auto &[id, value] : values)
                    pairs << QString::fromStdString(id + "=" + value);
                m_calls << QStringLiteral("setParameters %1 %2").arg(QString::fromStdString(l.id), pairs.join(','));
                r = answer;
            }));
        ON_CALL(*m_server, setAliases(_, _, _))
            .WillByDefault(Invoke([=](rpc::Response &r, const rpc::LocationInfo &l, const std::vector<std::string> &a) {
                QStringList aliases;
                for (const std::string &alias : a)
                    aliases << QString::fromStdString(alias);
                m_calls << QStringLiteral("setAliases %1 %2").arg(QString::fromStdString(l.id), aliases.join(','));
                r = answer;
            }));
        ON_CALL(*m_server, performRouteUpdate(_, _, _))
            .WillByDefault(Invoke([=](rpc::Response &r, const std::string &device, const rpc::RouteUpdate &u) {
                m_calls << QStringLiteral("performRouteUpdate %1 %2")
                               .arg(QString::fromStdString(device), QString::fromStdString(u.id));
                r = answer;
            }));
    }

    TempDesignFile m_design;
    std::shared_ptr<NiceMock<MockConfiguratorServer>> m_server;
    RecordingPrompts *m_prompts = nullptr;
    std::unique_ptr<MockedDesignFileManager> m_manager;
    // Ordered log of the mocked change calls and polls, compared as a whole by the tests.
    QStringList m_calls;
};

// For each of four fixit kinds, first accepted and then refused, this checks three things. Exactly
// the matching change call is made, then one poll. Nothing lands on the undo stack. A refusal
// returns code -1 with the raw message and shows one box.
TEST_F(DeviceModifierDirect, DispatcherSendsEachKindAndPolls)
{
    struct Case
    {
        const char *name;
        KvFixit fixit;
        QString call;
        QString refusal; // the box of a refused change
    };
    // The box heading differs by kind. Only the parameter refusal wraps the parameter id and the
    // message in brackets, e.g. "[baud, not <b>now</b>]".
    const std::vector<Case> cases = {
        {"enable", fixit(KvFixitAction::ENABLE_BLOCK, QStringLiteral("uart-2.0")),
         QStringLiteral("setPersonalityTemplate uart[0] [uart-2.0]"),
         QStringLiteral("Error updating personality.\nnot <b>now</b>")},
        {"disable", fixit(KvFixitAction::DISABLE_BLOCK), QStringLiteral("setPersonalityTemplate uart[0] []"),
         QStringLiteral("Error updating personality.\nnot <b>now</b>")},
        {"parameter", fixit(KvFixitAction::PARAMETER_VALUE, {}, QStringLiteral("baud"), QStringLiteral("9600")),
         QStringLiteral("setParameters uart[0] baud=9600"),
         QStringLiteral("Error setting parameter.\n[baud, not <b>now</b>]")},
        {"aliases", fixit(KvFixitAction::SET_ALIAS, {}, {}, {}, {QStringLiteral("DEBUG"), QStringLiteral("LOG")}),
         QStringLiteral("setAliases uart[0] DEBUG,LOG"), QStringLiteral("Error setting aliases.\nnot <b>now</b>")},
    };
    // answerChanges is called again on every pass. The newest ON_CALL takes precedence in gMock,
    // so the answer switches from OK to ERROR for the second round.
    for (const bool accepted : {true, false}) {
        for (const Case &c : cases) {
            // Labels failures with the case and outcome, e.g. "parameter refused".
            SCOPED_TRACE(std::string(c.name) + (accepted ? " accepted" : " refused"));
            answerChanges(accepted ? rpc::ResponseType::OK : rpc::ResponseType::ERROR);
            m_calls.clear();
            m_prompts->shown.clear();

            // The poll is expected even when the change is refused.
            const KvErrorInfo result = modifier().applyFixitDirectly(c.fixit);

            EXPECT_EQ(m_calls, (QStringList{c.call, QStringLiteral("poll")}));
            // No undo command and no snapshot.
            EXPECT_EQ(m_manager->undoStack()->count(), 0);
            if (accepted) {
                EXPECT_TRUE(result.isSuccess());
                EXPECT_TRUE(m_prompts->shown.empty());
            } else {
                EXPECT_EQ(result.code(), -1);
                EXPECT_EQ(result.message(), QStringLiteral("not <b>now</b>"));
                // The back end's text is shown as written.
                ASSERT_EQ(m_prompts->shown.size(), 1u);
                // The expected box is the kind's heading, a newline and the refusal, passed
                // through foreignText.
                EXPECT_EQ(m_prompts->shown[0].text, KvDesignFileUserPrompts::foreignText(c.refusal));
            }
        }
    }
}

// A SET_DEVICES fixit is refused by a single device's modifier. Neither applyFixits nor setDevices
// may reach the server, the result is -1, and one poll is still made.
TEST_F(DeviceModifierDirect, DeviceChangeIsNotForOneDevice)
{
    // Times(0) fails the test on any call, even on a NiceMock.
    EXPECT_CALL(*m_server, applyFixits(_, _)).Times(0);
    EXPECT_CALL(*m_server, setDevices(_, _)).Times(0);
    const KvErrorInfo result =
        modifier().applyFixitDirectly(fixit(KvFixitAction::SET_DEVICES, {}, {}, {}, {}, {QStringLiteral("B")}));
    EXPECT_EQ(result.code(), -1);
    EXPECT_EQ(m_calls, QStringList{QStringLiteral("poll")});
}

// A refused direct route update returns the back end's message but shows no box. Unlike the fixit
// path, no poll follows, so m_calls holds only the route call.
TEST_F(DeviceModifierDirect, RouteRefusalIsAnsweredNotShown)
{
    answerChanges(rpc::ResponseType::ERROR);
    const KvErrorInfo result = modifier().updateRouteDirectly(KvRouteUpdate(QStringLiteral("r0"), {}));
    EXPECT_EQ(m_calls, QStringList{QStringLiteral("performRouteUpdate dev0 r0")});
    EXPECT_EQ(result.message(), QStringLiteral("not <b>now</b>"));
    EXPECT_TRUE(m_prompts->shown.empty());
}

// The manager is never opened, and its server is a StrictMock, so any server call fails the test.
// Each direct method must fail by itself, with a message starting with its own name, and show
// nothing.
TEST_F(DeviceModifierDirect, WithoutAConnectionEachCallNamesItself)
{
    auto *prompts = new RecordingPrompts;
    MockedDesignFileManager closed(prompts, std::make_shared<::testing::StrictMock<MockConfiguratorServer>>());
    // The modifier is built by hand around the closed manager, since no device list was ever read.
    KvDesignFileDeviceModifier m(&closed, KvDeviceInfo(QStringLiteral("A"), QStringLiteral("dev0"), QStringLiteral("A"), {}));
    // All four calls run while the array is initialised, in the listed order.
    const std::pair<KvErrorInfo, const char *> cases[] = {
        {m.setAliasesDirectly(QStringLiteral("p[0]"), {QStringLiteral("X")}), "setAliases: file not open"},
        {m.setParameterDirectly(QStringLiteral("p[0]"), QStringLiteral("a"), QStringLiteral("1")),
         "setParameter: file not open"},
        {m.updateInstantiatedPersonality(QStringLiteral("p[0]"), KvPersonalityTemplate()),
         "updateInstantiatedPersonality: file not open"},
        {m.updateRouteDirectly(KvRouteUpdate(QStringLiteral("r0"), {})), "updateRoute: file not open"},
    };
    for (const auto &[result, message] : cases) {
        EXPECT_EQ(result.code(), -1);
        EXPECT_EQ(result.message().toStdString(), message);
    }
    EXPECT_TRUE(prompts->shown.empty());
}

// A Thrift TApplicationException thrown by the mock becomes the returned message. It is also shown
// exactly once as an "error" box carrying the exception text, with empty extra fields.
TEST_F(DeviceModifierDirect, RaisedErrorIsShownOnceAndAnswered)
{
    ON_CALL(*m_server, setAliases(_, _, _))
        .WillByDefault(Invoke([](rpc::Response &, const rpc::LocationInfo &, const std::vector<std::string> &) {
            throw apache::thrift::TApplicationException("aliases are frozen");
        }));
    const KvErrorInfo result = modifier().setAliasesDirectly(QStringLiteral("uart[0]"), {QStringLiteral("X")});
    EXPECT_EQ(result.message(), QStringLiteral("aliases are frozen"));
    EXPECT_EQ(m_prompts->shown, (std::vector<RecordingPrompts::Shown>{
                                    {QStringLiteral("error"), QStringLiteral("aliases are frozen"), {}, {}}}));
}

// joinLockReasons takes one kind's list, keeps each text once in first-seen order, and joins the
// texts with a blank line. An empty list and an absent kind both give a null QString.
TEST(JoinLockReasons, OneKindEachTextOnceWithBlankLines)
{
    const std::map<int, QStringList> reasons = {
        {2, {QStringLiteral("cannot enable"), QStringLiteral("second"), QStringLiteral("cannot enable")}},
        {4, {QStringLiteral("read-only")}},
        {1, {}},
    };
    struct Case
    {
        int kind;
        QString joined;
    };
    // Kind 2 lists "cannot enable" twice, so it appears once: "cannot enable\n\nsecond". Kind 7 is
    // not in the map at all.
    const Case cases[] = {
        {2, QStringLiteral("cannot enable\n\nsecond")},
        {4, QStringLiteral("read-only")},
        {1, QString()},
        {7, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(joinLockReasons(reasons, c.kind), c.joined) << c.kind;
}
