// The device modifier's queries against a mocked back end: what each asks, what it caches
// and when the cache lets go.

#include "tests/common/testutils.h"
#include "tests/design/kvdesignfiletestsupport.h"

#include "toolkit/design/kvbreadthfirstwalk.h"
#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/design/kvfatalexit.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/design/kvroutedata.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/notices/kvlocationinfolocation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thrift/TApplicationException.h>
#include <thrift/transport/TTransportException.h>

using namespace kvtest;
using namespace velden::config_toolkit;
using ::testing::_;
using ::testing::AnyNumber;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::SetArgReferee;
using ::testing::Throw;

namespace {

using Server = NiceMock<MockConfiguratorServer>;

// Builds a visible, editable STRING parameter whose display name is its id. Each __set_ call also
// marks its field as set in the Thrift isset flags, so the modifier sees these fields as present.
rpc::Param stringParam(const std::string &id, const std::string &value)
{
    rpc::Param p;
    p.__set_id(id);
    p.__set_displayName(id);
    p.__set_value(value);
    p.__set_type(rpc::ParamType::STRING);
    p.__set_visible(true);
    p.__set_editable(true);
    return p;
}

// The file name is derived from the id by appending ".xml". For example, "gpio-1.0" gives
// "gpio-1.0.xml", which is exactly what ParametersFromThePersonalityOrItsDocumentation expects
// from getPersonalityFile.
rpc::PersonalityTemplate personalityTemplate(const std::string &id, const std::string &displayName)
{
    rpc::PersonalityTemplate t;
    t.__set_id(id);
    t.__set_displayName(displayName);
    t.__set_file(id + ".xml");
    return t;
}

// An answer of type OK with a personality of the template, its parameters and values.
rpc::PersonalityResponse personalityAnswer(const std::string &location, const std::string &templateId,
                                           const std::string &identifierName = {},
                                           const std::string &parentId = {})
{
    rpc::PersonalityResponse r;
    r.response.__set_type(rpc::ResponseType::OK);
    rpc::Personality &p = r.personality;
    // The personality id joins location and template with a slash. For example, ("uart[0]",
    // "uart-1.0") gives "uart[0]/uart-1.0".
    p.__set_id(location + "/" + templateId);
    p.locationId.__set_id(location);
    p.__set_personalityTemplate(personalityTemplate(templateId, "Template"));
    // The lists differ on purpose. parameters holds only the visible "label", while allParameters
    // adds "hidden" = "h". exposedMembers gives "label" a third value, so the tests can tell which
    // source each getter reads.
    p.__set_parameters({stringParam("label", "visible label")});
    p.__set_allParameters({stringParam("label", "visible label"), stringParam("hidden", "h")});
    p.__set_identifierName(identifierName);
    // The parent id is set only when given, so a root location's answer leaves the parentId isset
    // flag clear. RootLocationFollowsParentsAndStopsOnALoop uses this for "a".
    if (!parentId.empty())
        p.__set_parentId(parentId);
    p.__set_exposedMembers({{"label", "exposed label"}});
    // The personality was filled through a reference rather than __set_personality, so its isset
    // flag has to be raised by hand.
    r.__isset.personality = true;
    return r;
}

rpc::PersonalityResponse failedAnswer(rpc::ResponseType::type type, const std::string &message,
                                      bool withPersonality = false)
{
    // With withPersonality, the answer starts as a complete OK answer for location "x" and then
    // only its type and message are overwritten. This lets a case show that a WARNING still counts
    // as a failure even when a personality is attached.
    rpc::PersonalityResponse r = withPersonality ? personalityAnswer("x", "t-1.0") : rpc::PersonalityResponse();
    r.response.__set_type(type);
    r.response.__set_message(message);
    return r;
}

// Every id becomes a location of dev0 whose display name is the id itself. Duplicates are kept as
// given, which LocationsAndTheirIndex relies on.
std::vector<rpc::LocationInfo> locationList(const std::vector<std::string> &ids)
{
    std::vector<rpc::LocationInfo> list;
    for (const std::string &id : ids) {
        rpc::LocationInfo l = locationInfo("dev0", id);
        l.__set_displayName(id);
        list.push_back(l);
    }
    return list;
}

// Matches an rpc::LocationInfo argument by its id field alone; the device id is not compared.
MATCHER_P(AtLocation, id, "")
{
    return arg.id == id;
}

// The ids of the locations, in order.
QStringList idsOf(const std::vector<KvLocationInfo> &locations)
{
    QStringList ids;
    for (const KvLocationInfo &location : locations)
        ids << location.id();
    return ids;
}

} // namespace

// Every test gets a fresh temporary directory holding a minimal "<Design/>" file, plus at most one
// manager at a time. The manager is created by makeManager or by hand, never in SetUp.
class DeviceModifierQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before any test body runs if the temporary directory
        // could not be created.
        ASSERT_TRUE(m_dir.isValid());
        m_design = m_dir.filePath(QStringLiteral("q.velden"));
        kvtest::writeFile(m_design, "<Design/>");
        // The working directory is saved here and restored in TearDown, so a test that changes it
        // cannot affect the tests that run after it.
        m_savedCurrent = QDir::currentPath();
    }

    void TearDown() override
    {
        // The manager is destroyed first, while any catalog factory a test installed is still in
        // place. Only then is the factory reset to empty.
        m_manager.reset();
        setDeviceCatalogFactory({});
        QDir::setCurrent(m_savedCurrent);
    }

    // A manager over a fresh mock; with open, a design of the given devices is open.
    std::shared_ptr<Server> makeManager(bool open, const std::vector<rpc::DeviceDesc> &devices = {
                                                       deviceDesc("dev0", "A")})
    {
        // Each call makes a new NiceMock, so calls no expectation covers return defaults without
        // warnings. Assigning m_manager drops the previous manager, so a loop calling this once
        // per case starts each case with empty caches.
        auto server = std::make_shared<Server>();
        // The fixture keeps only a raw pointer to the prompts, which it uses to read what was
        // shown.
        m_prompts = new RecordingPrompts;
        m_manager = std::make_unique<MockedDesignFileManager>(m_prompts, server);
        if (open) {
            // The default for getDevices must be set before openFile, because opening reads the
            // device list. Without it the design would open with no devices, and
            // deviceModifier("dev0") would find nothing.
            ON_CALL(*server, getDevices(_)).WillByDefault(SetArgReferee<0>(devices));
            EXPECT_TRUE(m_manager->openFile(m_design));
            // Prompts produced while opening are dropped, so each test sees only the prompts
            // caused by its own queries.
            m_prompts->shown.clear();
        }
        return server;
    }

    KvDesignFileDeviceModifier *modifier(const QString &deviceId = QStringLiteral("dev0"))
    {
        // The modifier is asked from the current manager on every call rather than stored, so it
        // always belongs to the manager of the running case. dynamic_cast yields null if the
        // manager hands back another modifier type.
        return dynamic_cast<KvDesignFileDeviceModifier *>(m_manager->deviceModifier(deviceId));
    }

    // A modifier of device dev0 whose manager has no design open and no back end.
    std::unique_ptr<KvDesignFileDeviceModifier> closedModifier()
    {
        // Built directly, not through the manager, so no design or back end is attached to it. The
        // manager pointer is passed raw, so the returned modifier must not outlive m_manager.
        return std::make_unique<KvDesignFileDeviceModifier>(
            m_manager.get(), KvDeviceInfo(QStringLiteral("A"), QStringLiteral("dev0"), QStringLiteral("A"), {}));
    }

    QStringList errorsShown() const
    {
        // Each record is rendered as "kind: text", with " / info" added only when info is
        // non-empty. For example, "error: title / details" is the form EnableResourcesChecksLocks
        // compares against.
        QStringList texts;
        for (const RecordingPrompts::Shown &s : m_prompts->shown)
            texts << s.kind + QStringLiteral(": ") + s.text + (s.info.isEmpty() ? QString() : " / " + s.info);
        return texts;
    }

    QTemporaryDir m_dir;
    QString m_design;
    QString m_savedCurrent;
    RecordingPrompts *m_prompts = nullptr;
    std::unique_ptr<MockedDesignFileManager> m_manager;
};

// Each case counts the service calls made over a sequence of requests. Without then with
// parameters costs 2 calls, because an answer lacking parameters cannot serve a request for them.
// With parameters first costs 1 call for all three requests. A failure costs 1 call whichever
// flags follow.
TEST_F(DeviceModifierQueries, PersonalityCacheServesByFlags)
{
    struct Case
    {
        const char *name;
        rpc::PersonalityResponse answer;
        std::vector<bool> requests; // include parameters, in call order
        int serviceCalls;
        QString error; // empty: every request succeeds
    };
    const std::vector<Case> cases = {
        {"without, then with parameters", personalityAnswer("uart[0]", "uart-1.0"), {false, true}, 2, {}},
        {"with, then without parameters", personalityAnswer("uart[0]", "uart-1.0"), {true, false, true}, 1, {}},
        {"a failure is cached for both kinds",
         failedAnswer(rpc::ResponseType::ERROR, "'uart[0]' is not enabled"),
         {false, true, true},
         1,
         QStringLiteral("'uart[0]' is not enabled")},
        {"a warning with a personality is a failure",
         failedAnswer(rpc::ResponseType::WARNING, "check the clock", true),
         {true, true},
         1,
         QStringLiteral("check the clock")},
        {"an info answer is a failure", failedAnswer(rpc::ResponseType::INFO, "note"), {true}, 1,
         QStringLiteral("note")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager per case keeps one case's cached personality from serving the next case.
        auto server = makeManager(true);
        // Times makes the call count exact, and WillRepeatedly writes the same answer into the
        // out-parameter on every call.
        EXPECT_CALL(*server, getInstantiatedPersonality(_, AtLocation("uart[0]"), _))
            .Times(c.serviceCalls)
            .WillRepeatedly(SetArgReferee<0>(c.answer));
        for (bool withParameters : c.requests) {
            const auto personality = modifier()->getInstantiatedPersonality(QStringLiteral("uart[0]"), withParameters);
            if (c.error.isEmpty()) {
                ASSERT_TRUE(personality);
                EXPECT_EQ(personality.value().personalityTemplate().id(), QStringLiteral("uart-1.0"));
            } else {
                // The test expects code -1 for every answered failure, whatever response type
                // caused it: ERROR, WARNING or INFO.
                EXPECT_EQ(personality.error().code(), -1);
                EXPECT_EQ(personality.error().message(), c.error);
            }
        }
        // None of these answered failures may reach the prompts; they are only returned to the
        // caller.
        EXPECT_TRUE(m_prompts->shown.empty());
        ::testing::Mock::VerifyAndClearExpectations(server.get());
    }
}

// Covers failures that arise before any answer exists or despite one. Only the error raised by the
// back end leads to a second service call on repeat (callsOnRepeat 1), so it is not cached. The
// unknown parameter type is cached (0). An empty id and a missing back end never reach the
// service.
TEST_F(DeviceModifierQueries, PersonalityFailuresWithoutAnAnswer)
{
    struct Case
    {
        const char *name;
        QString location;
        bool connected;
        // The back-end action is null exactly for the cases whose service must never be called.
        // Invoking a null std::function would throw.
        std::function<void(rpc::PersonalityResponse &, const rpc::LocationInfo &, bool)> backEnd;
        QString error;
        int callsOnRepeat; // service calls of a second request
        QStringList shown;
    };
    const std::vector<Case> cases = {
        {"an empty id", QString(), true, nullptr,
         QStringLiteral("getInstantiatedPersonality: \"\" is not a valid location ID"), 0, {}},
        {"no back end", QStringLiteral("uart[0]"), false, nullptr,
         QStringLiteral("getInstantiatedPersonality: file is not open"), 0, {}},
        {"an error the back end raised", QStringLiteral("uart[0]"), true,
         [](auto &, const auto &, bool) { throw apache::thrift::TApplicationException("personality failed"); },
         QStringLiteral("personality failed"), 1, {QStringLiteral("error: personality failed")}},
        {"a parameter of an unknown type", QStringLiteral("uart[0]"), true,
         [](rpc::PersonalityResponse &r, const auto &, bool) {
             r = personalityAnswer("uart[0]", "uart-1.0");
             // Casting an integer to the enum produces a parameter type the conversion does not
             // accept. The whole answer is then rejected with "Unknown parameter type.".
             r.personality.parameters[0].__set_type(static_cast<rpc::ParamType::type>(5));
         },
         QStringLiteral("Unknown parameter type."), 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = makeManager(c.connected);
        std::unique_ptr<KvDesignFileDeviceModifier> own;
        // Unconnected cases have no open design, so a standalone modifier is built and kept alive
        // in own. Connected cases use the manager's own modifier.
        KvDesignFileDeviceModifier *m = c.connected ? modifier() : (own = closedModifier()).get();
        int calls = 0;
        ON_CALL(*server, getInstantiatedPersonality(_, _, _))
            .WillByDefault(Invoke([&](rpc::PersonalityResponse &r, const rpc::LocationInfo &l, bool p) {
                // The counter lets the test compare service calls before and after the second
                // request.
                ++calls;
                c.backEnd(r, l, p);
            }));

        // The first request uses the default for the parameters flag. The second passes false, so
        // a failure cached by the first request must also answer a request without parameters.
        const auto first = m->getInstantiatedPersonality(c.location);
        EXPECT_EQ(first.error().code(), -1);
        EXPECT_EQ(first.error().message(), c.error);
        const int afterFirst = calls;
        const auto second = m->getInstantiatedPersonality(c.location, false);
        EXPECT_EQ(second.error().message(), c.error);
        EXPECT_EQ(calls - afterFirst, c.callsOnRepeat);
        // Only a prefix of the shown prompts is compared. Extra prompts after the expected ones
        // are ignored, and a case expecting none compares two empty lists.
        EXPECT_EQ(errorsShown().mid(0, c.shown.size()), c.shown);
    }
}

TEST_F(DeviceModifierQueries, ClosedDesignAnswersEmptyWithoutCalls)
{
    // A StrictMock fails the test on any call to the back end. This proves that every query below
    // answers empty on a closed design without asking anything or showing a prompt. makeManager
    // cannot be used here because it builds a NiceMock.
    auto server = std::make_shared<::testing::StrictMock<MockConfiguratorServer>>();
    m_prompts = new RecordingPrompts;
    m_manager = std::make_unique<MockedDesignFileManager>(m_prompts, server);
    auto m = closedModifier();
    const QString id = QStringLiteral("uart[0]");

    EXPECT_TRUE(m->getAvailableLocations().empty());
    EXPECT_TRUE(m->getAliases(id).isEmpty());
    EXPECT_TRUE(m->getLockReason(id).empty());
    EXPECT_TRUE(m->getCodePreview(id).isEmpty());
    EXPECT_TRUE(m->getDefaultName(id).isEmpty());
    EXPECT_TRUE(m->getParameters(id).empty());
    EXPECT_FALSE(m->hasPersonalityTemplates(id));
    EXPECT_TRUE(m_prompts->shown.empty());
}

TEST_F(DeviceModifierQueries, ChangedLocationsDecideWhatIsAskedAgain)
{
    // Traces which cached answers a reported change drops. Location list, diagrams and
    // personalities read with parameters go for any change. Aliases go only for the location that
    // changed.
    auto server = makeManager(true);
    const QString a = QStringLiteral("a[0]");
    const QString b = QStringLiteral("b[0]");
    ON_CALL(*server, getLocations(_, "dev0", false, _)).WillByDefault(SetArgReferee<0>(locationList({"a[0]", "b[0]"})));
    ON_CALL(*server, getAliases(_, _)).WillByDefault(SetArgReferee<0>(std::vector<std::string>{"LED"}));
    ON_CALL(*server, getInstantiatedPersonality(_, _, _))
        .WillByDefault(SetArgReferee<0>(personalityAnswer("a[0]", "gpio-1.0")));

    // One round of queries: the location list, the aliases and full personality of both a and b,
    // and one block diagram of a.
    auto fill = [&] {
        modifier()->getAvailableLocations();
        for (const QString &id : {a, b}) {
            modifier()->getAliases(id);
            modifier()->getInstantiatedPersonality(id, true);
        }
        modifier()->getDiagramJSON(a, QStringLiteral("block"), false);
    };
    // The first round asks for everything once, a second round for nothing.
    EXPECT_CALL(*server, getLocations(_, _, _, _)).Times(1);
    // Two alias calls, one per location, cover both rounds; the second round is served entirely
    // from the cache.
    EXPECT_CALL(*server, getAliases(_, _)).Times(2);
    EXPECT_CALL(*server, getInstantiatedPersonality(_, _, true)).Times(2);
    EXPECT_CALL(*server, getDiagramShapesAndText(_, _, _, _, _)).Times(1);
    fill();
    fill();
    ::testing::Mock::VerifyAndClearExpectations(server.get());

    // b changed: its aliases and every personality read with parameters are asked again,
    // as are the location list and the diagram; a's aliases stay cached.
    modifier()->handleChangedLocations({b});
    // After b changed, the expectations require the list to be fetched again, and b's aliases but
    // not a's. Both full personalities are fetched again, even a's, and so is the diagram.
    EXPECT_CALL(*server, getLocations(_, _, _, _)).Times(1);
    EXPECT_CALL(*server, getAliases(_, AtLocation("b[0]"))).Times(1);
    EXPECT_CALL(*server, getAliases(_, AtLocation("a[0]"))).Times(0);
    EXPECT_CALL(*server, getInstantiatedPersonality(_, _, true)).Times(2);
    EXPECT_CALL(*server, getDiagramShapesAndText(_, _, _, _, _)).Times(1);
    fill();
    ::testing::Mock::VerifyAndClearExpectations(server.get());

    // A personality read without parameters survives the change of another location.
    modifier()->handleChangedLocations({QStringLiteral("other[0]")});
    // The test expects isLocationEnabled(a) to report a as enabled without any personality call
    // for a[0] after an unrelated location changed.
    EXPECT_CALL(*server, getInstantiatedPersonality(_, AtLocation("a[0]"), _)).Times(0);
    EXPECT_TRUE(modifier()->isLocationEnabled(a));
    ::testing::Mock::VerifyAndClearExpectations(server.get());

    // The back end naming the location in its messages has the same effect.
    rpc::ServerMessage message;
    // A STATE_CHANGED message naming a[0] of dev0 goes the same way as a direct
    // handleChangedLocations call.
    message.__set_type(rpc::ServerMessageType::STATE_CHANGED);
    message.__set_changedLocations({locationInfo("dev0", "a[0]")});
    ON_CALL(*server, getServerMessages(_)).WillByDefault(SetArgReferee<0>(std::vector<rpc::ServerMessage>{message}));
    // After the message is processed, the default reverts to an empty list, so any later poll
    // delivers nothing again.
    m_manager->processServerMessages();
    ON_CALL(*server, getServerMessages(_)).WillByDefault(SetArgReferee<0>(std::vector<rpc::ServerMessage>{}));
    // Only a's aliases are asked again; b's aliases, fetched again in the previous round, stay
    // cached.
    EXPECT_CALL(*server, getAliases(_, AtLocation("a[0]"))).Times(1);
    EXPECT_CALL(*server, getAliases(_, AtLocation("b[0]"))).Times(0);
    modifier()->getAliases(a);
    modifier()->getAliases(b);
}

TEST_F(DeviceModifierQueries, EnabledStateComesInOneCallUntilALocationChanges)
{
    auto server = makeManager(true);
    // Exactly two bulk calls are allowed for the two passes over the cases: one before and one
    // after the change. Each pass answers all four ids from a single set.
    EXPECT_CALL(*server, getEnabledLocations(_, "dev0"))
        .Times(2)
        .WillRepeatedly(SetArgReferee<0>(std::set<std::string>{"a[0]", "c[0]"}));
    // Zero personality calls means the enabled state must come from the bulk set alone.
    EXPECT_CALL(*server, getInstantiatedPersonality(_, _, _)).Times(0);
    const struct
    {
        const char *id;
        bool enabled;
    } cases[] = {{"a[0]", true}, {"b[0]", false}, {"c[0]", true}, {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(modifier()->isLocationEnabled(QString::fromLatin1(c.id)), c.enabled) << c.id;

    // A reported change drops the answer: the next question asks for the set once more.
    modifier()->handleChangedLocations({QStringLiteral("b[0]")});
    for (const auto &c : cases)
        EXPECT_EQ(modifier()->isLocationEnabled(QString::fromLatin1(c.id)), c.enabled) << c.id;
}

TEST_F(DeviceModifierQueries, EnabledStateWithoutTheBulkQueryAsksEachLocationQuietly)
{
    auto server = makeManager(true);
    // WillOnce with no Times means exactly one bulk attempt, so after it raises, the modifier must
    // not retry it for the later questions.
    EXPECT_CALL(*server, getEnabledLocations(_, _))
        .WillOnce(Throw(apache::thrift::TApplicationException("not implemented")));
    ON_CALL(*server, getInstantiatedPersonality(_, AtLocation("a[0]"), false))
        .WillByDefault(SetArgReferee<0>(personalityAnswer("a[0]", "gpio-1.0")));
    ON_CALL(*server, getInstantiatedPersonality(_, AtLocation("b[0]"), false))
        .WillByDefault(SetArgReferee<0>(failedAnswer(rpc::ResponseType::ERROR, "'b[0]' is not enabled")));
    // The fallback reads each location's personality without parameters, once per location. The
    // third question, about a again, must come from the cache.
    EXPECT_CALL(*server, getInstantiatedPersonality(_, _, false)).Times(2);
    EXPECT_TRUE(modifier()->isLocationEnabled(QStringLiteral("a[0]")));
    EXPECT_FALSE(modifier()->isLocationEnabled(QStringLiteral("b[0]")));
    EXPECT_TRUE(modifier()->isLocationEnabled(QStringLiteral("a[0]")));
    // The fallback stays quiet: neither the raised bulk error nor b's failure reaches the prompts.
    EXPECT_TRUE(errorsShown().isEmpty());
}

TEST_F(DeviceModifierQueries, ChangeLogNamesTheLocationsChangedAfterAMark)
{
    makeManager(true);
    const QString a = QStringLiteral("a[0]");
    const QString b = QStringLiteral("b[0]");
    quint64 mark = 0;
    // The first read with mark 0 reports that nothing is known. It still moves the mark forward,
    // because the next read with the same variable returns an empty set instead.
    EXPECT_FALSE(modifier()->locationsChangedSince(mark)) << "a mark from before the modifier";
    EXPECT_EQ(modifier()->locationsChangedSince(mark), KvLocationIdSet());
    modifier()->handleChangedLocations({a});
    modifier()->handleChangedLocations({a, b});
    // A copy of the mark is taken before reading, so the manager-level query below can read the
    // same window of changes independently.
    quint64 managerMark = mark;
    // The two changes are reported as one set, so a's duplicate collapses: {a} and {a, b} give {a,
    // b}. Reading again right away gives an empty set.
    EXPECT_EQ(modifier()->locationsChangedSince(mark), (KvLocationIdSet{a, b}));
    EXPECT_EQ(modifier()->locationsChangedSince(mark), KvLocationIdSet());
    EXPECT_EQ(m_manager->locationsChangedSince(QStringLiteral("dev0"), managerMark), (KvLocationIdSet{a, b}));
    quint64 other = 0;
    // An unknown device id gives a falsy answer instead of an empty set.
    EXPECT_FALSE(m_manager->locationsChangedSince(QStringLiteral("devX"), other)) << "no such device";

    // Emptying every cache, or more changes than the log keeps, leave the reader not knowing.
    modifier()->clearCaches();
    // After clearCaches, a mark taken before it no longer yields a set.
    EXPECT_FALSE(modifier()->locationsChangedSince(mark));
    // 100 single changes are enough to exceed what the log keeps, so the old mark again yields no
    // set.
    for (int i = 0; i < 100; ++i)
        modifier()->handleChangedLocations({QStringLiteral("l[%1]").arg(i)});
    EXPECT_FALSE(modifier()->locationsChangedSince(mark));
}

TEST_F(DeviceModifierQueries, CachedQueriesAndTheirFailures)
{
    struct Case
    {
        const char *name;
        // The int counts the calls of the query under test. The function installs a default action
        // for that query only.
        std::function<void(Server &, int &)> backEnd; // counts the calls of the query
        std::function<bool(KvDesignFileDeviceModifier &)> query; // true when the answer is empty
        int callsForTwoQueries;
        bool emptyAnswer;
        QStringList shown;
    };
    // The calls counter is captured by reference, so it must stay alive for as long as the
    // installed default can run; here that is one loop iteration.
    const auto countAliases = [](Server &s, int &calls, bool raise) {
        ON_CALL(s, getAliases(_, _)).WillByDefault(Invoke([&calls, raise](std::vector<std::string> &out, const auto &) {
            ++calls;
            if (raise)
                throw apache::thrift::TApplicationException("no aliases here");
            out = {"LED", "BUTTON"};
        }));
    };
    const std::vector<Case> cases = {
        {"aliases are cached", [&](Server &s, int &n) { countAliases(s, n, false); },
         [](KvDesignFileDeviceModifier &m) { return m.getAliases(QStringLiteral("p[0]")).isEmpty(); }, 1, false, {}},
        {"a raised error is shown and not cached", [&](Server &s, int &n) { countAliases(s, n, true); },
         [](KvDesignFileDeviceModifier &m) { return m.getAliases(QStringLiteral("p[0]")).isEmpty(); }, 2, true,
         {QStringLiteral("error: no aliases here"), QStringLiteral("error: no aliases here")}},
        {"a broken connection is not cached",
         [](Server &s, int &n) {
             // A transport exception counts as a lost connection, which is fatal. The expected
             // prompts show the fatal message only once, although two queries reach the back end.
             ON_CALL(s, getLockReasons(_, _)).WillByDefault(Invoke([&n](auto &, const auto &) {
                 ++n;
                 throw apache::thrift::transport::TTransportException("gone");
             }));
         },
         [](KvDesignFileDeviceModifier &m) { return m.getLockReason(QStringLiteral("p[0]")).empty(); }, 2, true,
         {QStringLiteral("error: A fatal error has occurred.\nThe configurator will now exit.")}},
        {"templates are cached",
         [](Server &s, int &n) {
             ON_CALL(s, getPersonalityTemplateChoices(_, _)).WillByDefault(Invoke([&n](auto &out, const auto &) {
                 ++n;
                 out = {personalityTemplate("gpio-1.0", "GPIO")};
             }));
         },
         [](KvDesignFileDeviceModifier &m) { return m.getPersonalityTemplates(QStringLiteral("p[0]")).empty(); }, 1,
         false, {}},
        {"code previews are never cached",
         [](Server &s, int &n) {
             ON_CALL(s, getCodePreview(_, _)).WillByDefault(Invoke([&n](std::string &out, const auto &) {
                 ++n;
                 out = "/* p */";
             }));
         },
         [](KvDesignFileDeviceModifier &m) { return m.getCodePreview(QStringLiteral("p[0]")).isEmpty(); }, 2, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> exitCodes;
        // The override records exit codes instead of ending the process, and it lasts for one case
        // only.
        const KvFatalExitOverride fatalExit([&exitCodes](int code) { exitCodes << code; });
        auto server = makeManager(true);
        int calls = 0;
        c.backEnd(*server, calls);
        EXPECT_EQ(c.query(*modifier()), c.emptyAnswer);
        EXPECT_EQ(c.query(*modifier()), c.emptyAnswer);
        EXPECT_EQ(calls, c.callsForTwoQueries);
        // A broken connection ends the program once, with one message.
        EXPECT_EQ(errorsShown(), c.shown);
        // Exactly one exit with code 1 is expected when a shown message mentions "fatal", as in
        // the broken connection case; no exit is expected otherwise.
        EXPECT_EQ(exitCodes, c.shown.join(QString()).contains(QStringLiteral("fatal")) ? QList<int>{1} : QList<int>());
    }
}

TEST_F(DeviceModifierQueries, MissingConnectionIsReportedOnceAndCached)
{
    // makeManager(false) opens no design, so the standalone modifier has no back end for any query
    // below.
    auto server = makeManager(false);
    auto m = closedModifier();
    const QString id = QStringLiteral("p[0]");

    // The second query for templates adds no prompt; the first failure is cached in the location's
    // entry, which the last check confirms.
    EXPECT_TRUE(m->getPersonalityTemplates(id).empty());
    EXPECT_TRUE(m->getPersonalityTemplates(id).empty());
    // Without a connection, the JSON comes back empty and the shape data is non-null with an empty
    // text map. The two diagram calls together show a single prompt.
    EXPECT_EQ(m->getDiagramJSON(id, QStringLiteral("block"), false).jsonShapes, QByteArray());
    const auto shapes = m->getDiagramShapeData(id, QStringLiteral("block"), false);
    ASSERT_TRUE(shapes);
    EXPECT_TRUE(shapes->textMap.empty());
    EXPECT_EQ(errorsShown(), (QStringList{QStringLiteral("error: getPersonalityTemplates: Internal error: File not open"),
                                          QStringLiteral("error: getDiagramJSON: Internal error: File not open")}));
    ASSERT_NE(m->cachedEntry(id), nullptr);
    EXPECT_TRUE(m->cachedEntry(id)->has(KvLocationCacheEntry::PersonalityTemplates));
}

TEST_F(DeviceModifierQueries, LocationsAndTheirIndex)
{
    // The first location answer is empty and must not be kept, so a second call is made. That
    // answer lists a[0] twice, and the index points at the later entry.
    auto server = makeManager(true);
    // An empty answer is not kept; the duplicate id is indexed at its later position.
    EXPECT_CALL(*server, getLocations(_, "dev0", false, _))
        .WillOnce(SetArgReferee<0>(std::vector<rpc::LocationInfo>{}))
        .WillOnce(Invoke([](std::vector<rpc::LocationInfo> &out, const auto &, bool, const auto &templates) {
            // The modifier passes no template filter when asking for the full location list.
            EXPECT_TRUE(templates.empty());
            out = locationList({"a[0]", "b[0]", "a[0]"});
            out[2].__set_displayName("second a");
        }));
    EXPECT_TRUE(modifier()->getAvailableLocations().empty());
    EXPECT_EQ(idsOf(modifier()->getAvailableLocations()),
              (QStringList{QStringLiteral("a[0]"), QStringLiteral("b[0]"), QStringLiteral("a[0]")}));

    const auto found = modifier()->findLocation(QStringLiteral("a[0]"));
    ASSERT_TRUE(found);
    // The index returns the second a[0], whose display name was changed to "second a".
    EXPECT_EQ(found.value().displayName(), QStringLiteral("second a"));
    const auto missing = modifier()->findLocation(QStringLiteral("z[9]"));
    // An unknown id fails with code -1 and a message that names the id.
    EXPECT_EQ(missing.error().code(), -1);
    EXPECT_EQ(missing.error().message(), QStringLiteral("Location not found: z[9]"));
}

TEST_F(DeviceModifierQueries, LockReasonsByBehaviour)
{
    auto server = makeManager(true);
    // The expected grouping turns answer keys 3 and 5 into group 0, key 1 into 1 and key 4 into 4.
    // Empty reason strings are dropped, so key 7, holding only an empty string, leaves no group.
    const std::map<int32_t, std::vector<std::string>> answer = {
        {1, {"debug pins"}}, {3, {"three", ""}}, {4, {"", "board"}}, {5, {"five"}}, {7, {""}}};
    ON_CALL(*server, getLockReasons(_, _)).WillByDefault(SetArgReferee<0>(answer));
    const std::map<int, QStringList> expected = {
        {0, {QStringLiteral("three"), QStringLiteral("five")}},
        {1, {QStringLiteral("debug pins")}},
        {4, {QStringLiteral("board")}},
    };
    EXPECT_EQ(modifier()->getLockReason(QStringLiteral("p[0]")), expected);
}

TEST_F(DeviceModifierQueries, PersonalityChoicesInOrder)
{
    auto server = makeManager(true);
    // The templates arrive out of order on purpose, so sorting by name and version can be checked
    // against plain string order.
    ON_CALL(*server, getPersonalityTemplateChoices(_, _))
        .WillByDefault(SetArgReferee<0>(std::vector<rpc::PersonalityTemplate>{
            personalityTemplate("uart-1.10", "UART"), personalityTemplate("spi-2", "SPI"),
            personalityTemplate("uart-1.9", "UART"), personalityTemplate("spi-10", "SPI"),
            personalityTemplate("Adc-1", "ADC"), personalityTemplate("noversion", "Odd")}));
    QStringList sorted;
    for (const ZelParamChoiceEntryView &entry : modifier()->getPersonalityChoices(QStringLiteral("p[0]")))
        sorted << entry.id();
    // Versions compare as numbers, so spi-2 precedes spi-10 and uart-1.9 precedes uart-1.10, which
    // plain string order would reverse.
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("Adc-1"), QStringLiteral("noversion"), QStringLiteral("spi-2"),
                                   QStringLiteral("spi-10"), QStringLiteral("uart-1.9"), QStringLiteral("uart-1.10")}));
    // The latest list keeps only the highest version of each name. For example, uart-1.9 and
    // uart-1.10 leave only uart-1.10.
    QStringList latest;
    for (const ZelParamChoiceEntryView &entry : modifier()->getLatestPersonalityChoices(QStringLiteral("p[0]")))
        latest << entry.id();
    // Names in case-sensitive order; the template without a name part is left out.
    EXPECT_EQ(latest, (QStringList{QStringLiteral("Adc-1"), QStringLiteral("spi-10"), QStringLiteral("uart-1.10")}));
}

TEST_F(DeviceModifierQueries, ParametersFromThePersonalityOrItsDocumentation)
{
    auto server = makeManager(true);
    ON_CALL(*server, getInstantiatedPersonality(_, AtLocation("on[0]"), _))
        .WillByDefault(SetArgReferee<0>(personalityAnswer("on[0]", "gpio-1.0")));
    ON_CALL(*server, getInstantiatedPersonality(_, AtLocation("off[0]"), _))
        .WillByDefault(SetArgReferee<0>(failedAnswer(rpc::ResponseType::ERROR, "'off[0]' is not enabled")));
    ON_CALL(*server, getParamDocs(_, _))
        .WillByDefault(SetArgReferee<0>(std::vector<rpc::Param>{stringParam("doc", "default")}));

    // An enabled location: one call, then everything from the cache.
    EXPECT_CALL(*server, getInstantiatedPersonality(_, AtLocation("on[0]"), true)).Times(1);
    EXPECT_CALL(*server, getParamDocs(_, AtLocation("on[0]"))).Times(0);
    const QString on = QStringLiteral("on[0]");
    // getParameters returns only the visible "parameters" list, so only "label" appears.
    ASSERT_EQ(modifier()->getParameters(on).size(), 1u);
    EXPECT_EQ(modifier()->getParameters(on).front().id(), QStringLiteral("label"));
    // getParameterViewValue reads allParameters, which holds "hidden". An absent id gives an empty
    // string.
    EXPECT_EQ(modifier()->getParameterViewValue(on, QStringLiteral("hidden")), QStringLiteral("h"));
    EXPECT_EQ(modifier()->getParameterViewValue(on, QStringLiteral("absent")), QString());
    // getParameterValue prefers the exposed member value over the parameter's own "visible label".
    EXPECT_EQ(modifier()->getParameterValue(on, QStringLiteral("label")), QStringLiteral("exposed label"));
    EXPECT_EQ(modifier()->getPersonalityTemplateId(on), QStringLiteral("gpio-1.0"));
    EXPECT_EQ(modifier()->getPersonalityFile(on), QStringLiteral("gpio-1.0.xml"));

    // A location without personality: the failure is cached, the documentation asked each time.
    EXPECT_CALL(*server, getInstantiatedPersonality(_, AtLocation("off[0]"), _)).Times(1);
    // The failed personality read is cached after one call, while the parameter documentation is
    // asked again on each of the three reads.
    EXPECT_CALL(*server, getParamDocs(_, AtLocation("off[0]"))).Times(3);
    for (int i = 0; i < 3; ++i) {
        const auto docs = modifier()->getParameters(QStringLiteral("off[0]"));
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_EQ(docs.front().value(), QStringLiteral("default"));
    }
    // A location without a personality has no parameter values, even for an id that the
    // documentation lists.
    EXPECT_EQ(modifier()->getParameterValue(QStringLiteral("off[0]"), QStringLiteral("label")), QString());
    EXPECT_TRUE(modifier()->getParameters(QString()).empty());
    EXPECT_TRUE(m_prompts->shown.empty());
}

TEST_F(DeviceModifierQueries, UnknownDocumentedParameterTypeIsReported)
{
    auto server = makeManager(true);
    ON_CALL(*server, getInstantiatedPersonality(_, _, _))
        .WillByDefault(SetArgReferee<0>(failedAnswer(rpc::ResponseType::ERROR, "disabled")));
    rpc::Param bad = stringParam("mux", "");
    bad.__set_type(static_cast<rpc::ParamType::type>(5));
    ON_CALL(*server, getParamDocs(_, _)).WillByDefault(SetArgReferee<0>(std::vector<rpc::Param>{bad}));
    // A documented parameter of an unknown type empties the list and shows the error as a prompt.
    EXPECT_TRUE(modifier()->getParameters(QStringLiteral("p[0]")).empty());
    EXPECT_EQ(errorsShown(), QStringList{QStringLiteral("error: Unknown parameter type.")});
}

TEST_F(DeviceModifierQueries, RootLocationFollowsParentsAndStopsOnALoop)
{
    auto server = makeManager(true);
    // c -> b -> a; x -> y -> z -> x (a loop the back end should never report).
    const std::map<std::string, std::string> parents = {{"c", "b"}, {"b", "a"}, {"a", ""},
                                                         {"x", "y"}, {"y", "z"}, {"z", "x"}};
    ON_CALL(*server, getInstantiatedPersonality(_, _, _))
        .WillByDefault(Invoke([&](rpc::PersonalityResponse &r, const rpc::LocationInfo &l, bool) {
            // at throws for an id not in the map, so every location the walk asks about must be
            // listed here.
            r = personalityAnswer(l.id, "t-1", {}, parents.at(l.id));
        }));
    struct Case
    {
        const char *from;
        const char *root;
    };
    // From x, the walk goes to y, then z; the next step would return to x, so it stops at z. From
    // z, the walk goes to x, then y, and stops at y. An empty id gives an empty root.
    for (const Case &c : {Case{"c", "a"}, Case{"a", "a"}, Case{"x", "z"}, Case{"z", "y"}, Case{"", ""}}) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(modifier()->getRootLocationId(QString::fromUtf8(c.from)), QString::fromUtf8(c.root));
    }
    // The parent is a single step up, unlike the root.
    EXPECT_EQ(modifier()->getParentLocationId(QStringLiteral("c")), QStringLiteral("b"));
}

TEST_F(DeviceModifierQueries, EnableResourcesChecksLocks)
{
    struct Location
    {
        std::string id;
        std::vector<std::string> templates;
        std::map<int32_t, std::vector<std::string>> locks;
    };
    struct Case
    {
        const char *name;
        std::vector<Location> locations;
        QStringList names;
        bool checkLocks;
        QStringList found;
        QStringList shown;
    };
    // Lock keys 4 and 2 make c[0] and d[0] unusable when locks are checked. e[0] carries only key
    // 1 and stays usable, and o[0] has no locks at all.
    const Location contents{"c[0]", {"uart-1.0"}, {{4, {"read-only", "read-only"}}, {2, {"ignored"}}}};
    const Location disabled{"d[0]", {"spi-1.0", "uart-2.0"}, {{2, {"cannot enable", "second"}}}};
    const Location enabledOnly{"e[0]", {"uart-1.0"}, {{1, {"stays on"}}}};
    const Location other{"o[0]", {"gpio-1.0"}, {}};
    const QString title =
        QStringLiteral("error: The only resources found to configure have read-only contents or cannot be enabled.");
    // Names match the template name part regardless of case ("UART", "uart" and "Uart" all match
    // uart-*). Results follow the order of the location list.
    const std::vector<Case> cases = {
        {"only locked matches", {other, contents, disabled}, {QStringLiteral("UART")}, true, {},
         {title + QStringLiteral(" / read-only\n\ncannot enable\n\nsecond")}},
        {"one unlocked match", {contents, disabled, enabledOnly}, {QStringLiteral("uart")}, true,
         {QStringLiteral("e[0]")}, {}},
        {"without lock checks", {contents, other, disabled}, {QStringLiteral("Uart")}, false,
         {QStringLiteral("c[0]"), QStringLiteral("d[0]")}, {}},
        {"several names", {other, contents, enabledOnly}, {QStringLiteral("GPIO"), QStringLiteral("uart")}, true,
         {QStringLiteral("o[0]"), QStringLiteral("e[0]")}, {}},
        {"no match", {other}, {QStringLiteral("adc")}, true, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = makeManager(true);
        std::vector<std::string> ids;
        for (const Location &l : c.locations) {
            ids.push_back(l.id);
            std::vector<rpc::PersonalityTemplate> templates;
            for (const std::string &t : l.templates)
                templates.push_back(personalityTemplate(t, t));
            ON_CALL(*server, getPersonalityTemplateChoices(_, AtLocation(l.id))).WillByDefault(SetArgReferee<0>(templates));
            ON_CALL(*server, getLockReasons(_, AtLocation(l.id))).WillByDefault(SetArgReferee<0>(l.locks));
        }
        // The location list is built from the same ids, in case order, so the expected results can
        // follow list order.
        ON_CALL(*server, getLocations(_, _, _, _)).WillByDefault(SetArgReferee<0>(locationList(ids)));
        // With lock checks off, lock reasons must never be asked for.
        EXPECT_CALL(*server, getLockReasons(_, _)).Times(c.checkLocks ? AnyNumber() : ::testing::Exactly(0));

        std::vector<KvLocationInfo> out;
        modifier()->enableResources(c.names, out, c.checkLocks);
        EXPECT_EQ(idsOf(out), c.found);
        EXPECT_EQ(errorsShown(), c.shown);
        ::testing::Mock::VerifyAndClearExpectations(server.get());
    }
}

TEST_F(DeviceModifierQueries, RouteDataCarriesTheAnswersType)
{
    // One route with every field filled, so the conversion to KvRouteInfo can be checked field by
    // field.
    rpc::Route route;
    route.__set_id("amux[0]");
    route.__set_displayName("P1.0 to ADC");
    route.__set_terminals({"p", "q"});
    route.locked.__set_switches({"sw1"});
    route.unlocked.__set_wires({"w1", "w2"});
    rpc::DynamicSwitchGroupInfo group;
    group.__set_groupAlias("g");
    rpc::DynamicSwitchInfo sw;
    sw.__set_switchAlias("alias");
    sw.__set_id("id");
    group.__set_switches({sw});
    route.__set_lockedDynamicSwitches({group});
    route.__set_reserved(true);
    route.__set_reservedReason("in use");

    struct Case
    {
        const char *name;
        bool connected;
        std::function<void(rpc::RouteResult &)> backEnd;
        int code;
        QString message;
        std::size_t routes;
        QStringList shown;
    };
    // OK gives code 0 and "Success!". A warning gives code -1 but keeps its routes. A missing back
    // end and a raised error give code -1 with no routes, and only the raised error is shown as a
    // prompt.
    const std::vector<Case> cases = {
        {"ok", true, [&](rpc::RouteResult &r) { r.response.__set_type(rpc::ResponseType::OK); r.__set_routes({route}); },
         0, QStringLiteral("Success!"), 1, {}},
        {"warning with routes", true,
         [&](rpc::RouteResult &r) {
             r.response.__set_type(rpc::ResponseType::WARNING);
             r.response.__set_message("partly routed");
             r.__set_routes({route, route});
         },
         -1, QStringLiteral("partly routed"), 2, {}},
        {"no back end", false, nullptr, -1, QStringLiteral("getRouteData: file not open"), 0, {}},
        {"an error the back end raised", true,
         [](rpc::RouteResult &r) {
             // Routes written before the exception must not reach the result, which has to contain
             // zero routes.
             r.__set_routes({rpc::Route()});
             throw apache::thrift::TApplicationException("routing failed");
         },
         -1, QStringLiteral("routing failed"), 0, {QStringLiteral("error: routing failed")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = makeManager(c.connected);
        std::unique_ptr<KvDesignFileDeviceModifier> own;
        KvDesignFileDeviceModifier *m = c.connected ? modifier() : (own = closedModifier()).get();
        if (c.backEnd)
            ON_CALL(*server, getRouteData(_, "dev0")).WillByDefault(Invoke([&](rpc::RouteResult &r, const auto &) {
                c.backEnd(r);
            }));
        const KvRouteData data = m->getRouteData();
        EXPECT_EQ(data.error.code(), c.code);
        EXPECT_EQ(data.error.message(), c.message);
        ASSERT_EQ(data.routes.size(), c.routes);
        EXPECT_EQ(errorsShown(), c.shown);
        if (c.routes > 0) {
            const KvRouteInfo &info = data.routes.front();
            EXPECT_EQ(info.id, "amux[0]");
            EXPECT_EQ(info.displayName, "P1.0 to ADC");
            // The rpc route carries no extra text, so extraText is expected to stay empty.
            EXPECT_TRUE(info.extraText.empty());
            EXPECT_EQ(info.terminals, (std::vector<std::string>{"p", "q"}));
            EXPECT_EQ(info.locked.switches, QStringList{QStringLiteral("sw1")});
            EXPECT_EQ(info.unlocked.wires, (QStringList{QStringLiteral("w1"), QStringLiteral("w2")}));
            ASSERT_EQ(info.lockedDynamicSwitches.size(), 1u);
            EXPECT_EQ(info.lockedDynamicSwitches[0].groupAlias, QStringLiteral("g"));
            ASSERT_EQ(info.lockedDynamicSwitches[0].switches.size(), 1);
            EXPECT_EQ(info.lockedDynamicSwitches[0].switches[0].switchAlias, QStringLiteral("alias"));
            EXPECT_TRUE(info.reserved);
            EXPECT_EQ(info.reservedReason, "in use");
        }
    }
}

TEST_F(DeviceModifierQueries, MemoryRegionsAndLocation)
{
    rpc::MemoryRegion region;
    region.__set_guid("g1");
    region.__set_name("code");
    region.__set_memoryId("flash0");
    region.__set_size(4096);
    region.__set_cores({"cm0p"});
    // The value is only a filler for the field; the test checks name and cores, not the editable
    // fields.
    region.__set_editableFields(static_cast<rpc::MemoryEditableField::type>(127));

    struct Case
    {
        const char *name;
        bool connected;
        bool catalogKnowsDevice;
        bool raise;
        QString error; // empty: success
        QStringList shown;
    };
    const std::vector<Case> cases = {
        {"regions of the device", true, true, false, {}, {}},
        {"no back end", false, true, false, QStringLiteral("getMemoryRegions: file is not open"), {}},
        {"a device the catalog lacks", true, false, false,
         QStringLiteral("getMemoryRegions: The device catalog has no device \"A\"."), {}},
        {"an error the back end raised", true, true, true, QStringLiteral("no memory"),
         {QStringLiteral("error: no memory")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The factory must be installed before the manager is made. Depending on the case, the
        // fake catalog knows device "A", the name that deviceDesc gives dev0, or knows no device
        // at all.
        setDeviceCatalogFactory([known = c.catalogKnowsDevice](const KvDeviceLibraries &) {
            return std::make_unique<FakeCatalog>(known ? QStringList{QStringLiteral("A")} : QStringList());
        });
        auto server = makeManager(c.connected);
        std::unique_ptr<KvDesignFileDeviceModifier> own;
        KvDesignFileDeviceModifier *m = c.connected ? modifier() : (own = closedModifier()).get();
        ON_CALL(*server, getMemoryRegions(_, "dev0")).WillByDefault(Invoke([&](auto &out, const auto &) {
            if (c.raise)
                throw apache::thrift::TApplicationException("no memory");
            out = {region};
        }));
        const auto regions = m->getMemoryRegions();
        if (c.error.isEmpty()) {
            ASSERT_TRUE(regions);
            ASSERT_EQ(regions.value().size(), 1);
            EXPECT_EQ(regions.value().front().name, QStringLiteral("code"));
            ASSERT_EQ(regions.value().front().cores.size(), 1u);
            EXPECT_EQ(regions.value().front().cores.begin()->name, QStringLiteral("cm0p"));
        } else {
            EXPECT_EQ(regions.error().code(), -1);
            EXPECT_EQ(regions.error().message(), c.error);
            // On failure the result holds no value at all, not an empty list.
            EXPECT_FALSE(regions.hasValue());
        }
        // Only the raised error is shown; the missing back end and the unknown catalog device are
        // only returned.
        EXPECT_EQ(errorsShown(), c.shown);
    }

    auto server = makeManager(true);
    rpc::LocationInfo memory = locationInfo("dev0", "memory[0]");
    memory.__set_displayName("Memory");
    // WillOnce makes getMemoryLocation an exactly-once call for the single query.
    EXPECT_CALL(*server, getMemoryLocation(_, "dev0")).WillOnce(SetArgReferee<0>(memory));
    EXPECT_EQ(modifier()->getMemoryLocation().id(), QStringLiteral("memory[0]"));
}

TEST_F(DeviceModifierQueries, DiagramsAreFetchedOncePerKey)
{
    auto server = makeManager(true);
    rpc::DiagramShapesAndText record;
    record.__set_jsonShapes("");
    record.__set_jsonMotifs("");
    // A duplicated hidden shape comes back once, as the size check below expects.
    record.__set_hiddenShapes({"h", "h"});
    std::vector<std::tuple<std::string, std::string, bool>> asked;
    ON_CALL(*server, getDiagramShapesAndText(_, "dev0", _, _, _))
        .WillByDefault(Invoke([&](rpc::DiagramShapesAndText &out, const std::string &, const std::string &resource,
                                  const std::string &type, bool routing) {
            asked.emplace_back(resource, type, routing);
            out = record;
        }));
    const QString sar = QStringLiteral("sar[0]");
    const QString block = QStringLiteral("block");

    const KvDiagramJson json = modifier()->getDiagramJSON(sar, block, false);
    const auto shapes = modifier()->getDiagramShapeData(sar, block, false);
    // JSON and shape data for the same key come from a single fetch.
    EXPECT_EQ(asked.size(), 1u);
    // Empty texts from the back end stay empty.
    EXPECT_TRUE(json.jsonShapes.isEmpty());
    EXPECT_TRUE(json.jsonMotifs.isEmpty());
    ASSERT_TRUE(shapes);
    EXPECT_EQ(shapes->hiddenShapes.size(), 1u);

    modifier()->getDiagramShapeData(sar, block, true);
    modifier()->getDiagramJSON(QStringLiteral("SAR[0]"), block, false);
    modifier()->getDiagramJSON(QString(), block, true);
    modifier()->getDiagramJSON(sar, block, true);
    // The cache key is resource, type and routing, and the resource compares case-sensitively.
    // Routing true, "SAR[0]" and the empty id each cost a call, bringing the count from 1 to 4;
    // the last query repeats a key and adds nothing.
    EXPECT_EQ(asked.size(), 4u);

    // Any change empties the diagram caches; pointers handed out stay as they were.
    modifier()->handleChangedLocations({QStringLiteral("unrelated[0]")});
    // The next answer has no hidden shapes, so fresh data can be told apart from the pointer
    // handed out earlier.
    record.__set_hiddenShapes({});
    const auto again = modifier()->getDiagramShapeData(sar, block, false);
    EXPECT_EQ(asked.size(), 5u);
    EXPECT_EQ(std::get<0>(asked.back()), "sar[0]");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->hiddenShapes.empty());
    // The earlier shape data still shows its one hidden shape after the caches were emptied and
    // refilled.
    EXPECT_EQ(shapes->hiddenShapes.size(), 1u);
    EXPECT_TRUE(modifier()->emptyListQuery(true, false, sar).isEmpty());
}

TEST_F(DeviceModifierQueries, FailedDiagramLeavesNoEntry)
{
    auto server = makeManager(true);
    int calls = 0;
    ON_CALL(*server, getDiagramShapesAndText(_, _, _, _, _)).WillByDefault(Invoke([&](auto &, auto &, auto &, auto &, bool) {
        ++calls;
        throw apache::thrift::TApplicationException("no diagram");
    }));
    const KvDiagramJson json = modifier()->getDiagramJSON(QStringLiteral("a"), QStringLiteral("t"), false);
    // A failed fetch yields "{}" and "[]" placeholders for the JSON, and null shape data.
    EXPECT_EQ(json.jsonShapes, QByteArray("{}"));
    EXPECT_EQ(json.jsonMotifs, QByteArray("[]"));
    EXPECT_EQ(modifier()->getDiagramShapeData(QStringLiteral("a"), QStringLiteral("t"), false), nullptr);
    // Nothing is cached after a failure, so the second query fetches again and shows the error a
    // second time.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(errorsShown(), (QStringList{QStringLiteral("error: no diagram"), QStringLiteral("error: no diagram")}));
}

TEST_F(DeviceModifierQueries, FindLocationByNameSearchesDevicesInOrderBreadthFirst)
{
    struct Case
    {
        const char *name;
        QString wanted;
        QStringList path; // empty: not found
        std::vector<std::string> visited;
    };
    // dev0 holds a[0] (Led), b[0] (disabled), c[0] (N); dev1 holds x[0] (N).
    const std::vector<Case> cases = {
        {"the first device wins", QStringLiteral("N"),
         {QStringLiteral("dev0"), QStringLiteral("c[0]"), QStringLiteral("t-1"), QString()},
         {"dev0/a[0]", "dev0/b[0]", "dev0/c[0]"}},
        {"a later device", QStringLiteral("M"),
         {QStringLiteral("dev1"), QStringLiteral("y[0]"), QStringLiteral("t-1"), QString()},
         {"dev0/a[0]", "dev0/b[0]", "dev0/c[0]", "dev1/x[0]", "dev1/y[0]"}},
        {"names are case-sensitive", QStringLiteral("LED"), {},
         {"dev0/a[0]", "dev0/b[0]", "dev0/c[0]", "dev1/x[0]", "dev1/y[0]"}},
        {"an empty name", QString(), {}, {"dev0/a[0]", "dev0/b[0]", "dev0/c[0]", "dev1/x[0]", "dev1/y[0]"}},
    };
    const std::map<std::string, std::string> names = {
        {"dev0/a[0]", "Led"}, {"dev0/c[0]", "N"}, {"dev1/x[0]", "N"}, {"dev1/y[0]", "M"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two devices: dev0 is searched before dev1.
        auto server = makeManager(true, {deviceDesc("dev0", "A"), deviceDesc("dev1", "B")});
        ON_CALL(*server, getLocations(_, "dev0", _, _)).WillByDefault(SetArgReferee<0>(locationList({"a[0]", "b[0]", "c[0]"})));
        ON_CALL(*server, getLocations(_, "dev1", _, _)).WillByDefault(SetArgReferee<0>(locationList({"x[0]", "y[0]"})));
        std::vector<std::string> visited;
        ON_CALL(*server, getInstantiatedPersonality(_, _, _))
            .WillByDefault(Invoke([&](rpc::PersonalityResponse &r, const rpc::LocationInfo &l, bool) {
                const std::string key = l.deviceId + "/" + l.id;
                visited.push_back(key);
                // b[0] raises, yet the search goes on to c[0], which shows that a failing location
                // does not end the walk.
                if (key == "dev0/b[0]")
                    throw apache::thrift::TApplicationException("broken");
                // identifierName is the name matched. Locations not in the map are named "other".
                r = personalityAnswer(l.id, "t-1", names.count(key) ? names.at(key) : "other");
            }));
        m_prompts->shown.clear();

        const std::unique_ptr<KvLocationInfoLocation> found = m_manager->findLocationByName(c.wanted);
        EXPECT_EQ(visited, c.visited);
        if (c.path.isEmpty()) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            // The path is device, location, template and an empty last part, for example {"dev0",
            // "c[0]", "t-1", ""}.
            EXPECT_EQ(found->path(), c.path);
        }
    }
}

TEST(BreadthFirstWalk, VisitsLevelByLevelAndStopsOnAnswer)
{
    // Only the id and, for nodes, the children list (the third argument) are filled in.
    auto leaf = [](const char *id) {
        return KvLocationInfo(QString::fromUtf8(id), {}, {}, {}, 0, 0, {}, {}, 0);
    };
    auto node = [](const char *id, std::vector<KvLocationInfo> children) {
        return KvLocationInfo(QString::fromUtf8(id), {}, std::move(children), {}, 0, 0, {}, {}, 0);
    };
    const std::vector<KvLocationInfo> roots = {
        node("a", {node("a1", {leaf("a11")}), leaf("a2")}),
        node("b", {leaf("b1")}),
    };
    struct Case
    {
        QString stopAt;
        QStringList order;
        bool stopped;
    };
    // Without a match, the walk visits both roots, then their children in order, then the
    // grandchild a11. When a2 answers true the walk ends there, and it returns true.
    const std::vector<Case> cases = {
        {QString(), {"a", "b", "a1", "a2", "b1", "a11"}, false},
        {QStringLiteral("a2"), {"a", "b", "a1", "a2"}, true},
    };
    for (const Case &c : cases) {
        QStringList order;
        const bool stopped = walkBreadthFirst(roots, [&](const KvLocationInfo &l) {
            order << l.id();
            return l.id() == c.stopAt;
        });
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(stopped, c.stopped);
    }
}
