// A modifier whose query shows a box stays alive while the box is open, even when the
// poll that runs meanwhile replaces every modifier (a complete refresh). Run under the
// sanitizer build, a modifier used after its deletion is reported there too.

#include "tests/design/kvdesignfiletestsupport.h"

#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/notices/kvlocationinfolocation.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <thrift/TApplicationException.h>

#include <functional>
#include <utility>

using namespace kvtest;
using namespace velden::config_toolkit;
using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::SetArgReferee;

namespace {

// Prompts whose error box lets the event loop run while it is open: the poll timer fires
// and what the poll deleted later is deleted before the user answers.
class LoopingPrompts : public RecordingPrompts
{
public:
    using RecordingPrompts::showError;
    // The box is recorded first, then whileOpen runs at most once. std::exchange clears the
    // callback before calling it, so a second box in the same query does not trigger another
    // refresh.
    void showError(const QString &text, const QString &info, const QString &details) override
    {
        RecordingPrompts::showError(text, info, details);
        if (whileOpen)
            std::exchange(whileOpen, nullptr)();
    }
    // Set for each case; it runs what the event loop would run while the first box is open.
    std::function<void()> whileOpen;
};

// Two locations on dev0, so a query that walks on after a failure reaches a second location and
// shows a second box.
std::vector<rpc::LocationInfo> twoLocations()
{
    std::vector<rpc::LocationInfo> list;
    for (const char *id : {"p[0]", "p[1]"}) {
        rpc::LocationInfo l = locationInfo("dev0", id);
        l.__set_displayName(id);
        list.push_back(l);
    }
    return list;
}

// A message asking for a complete refresh; processing it makes the manager replace the device
// modifiers.
rpc::ServerMessage completeRefresh()
{
    rpc::ServerMessage message;
    message.__set_type(rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED);
    return message;
}

} // namespace

TEST(DeviceModifierLifetime, QueryBoxSurvivesACompleteRefresh)
{
    struct Case
    {
        const char *name;
        std::function<void(NiceMock<MockConfiguratorServer> &)> failQuery;
        std::function<void(KvDesignFileManager &, KvDesignFileDeviceModifier &)> query;
        int boxes; // error boxes the road shows
    };
    // getInstantiatedPersonality throws for every location, so each query that needs a personality
    // shows an error box.
    const auto failPersonality = [](NiceMock<MockConfiguratorServer> &s) {
        ON_CALL(s, getInstantiatedPersonality(_, _, _))
            .WillByDefault(Invoke([](rpc::PersonalityResponse &, const rpc::LocationInfo &, bool) {
                throw apache::thrift::TApplicationException("personality failed");
            }));
    };
    // The parameter lookup shows one box and returns nothing. Enabling resources and the search by
    // name both try each of the two locations and show one box per location.
    const std::vector<Case> cases = {
        {"parameters fall back to the documentation", failPersonality,
         [](KvDesignFileManager &, KvDesignFileDeviceModifier &m) {
             EXPECT_TRUE(m.getParameters(QStringLiteral("p[0]")).empty());
         },
         1},
        {"resources walk on to the next location",
         [](NiceMock<MockConfiguratorServer> &s) {
             ON_CALL(s, getPersonalityTemplateChoices(_, _))
                 .WillByDefault(Invoke([](std::vector<rpc::PersonalityTemplate> &, const rpc::LocationInfo &) {
                     throw apache::thrift::TApplicationException("templates failed");
                 }));
         },
         [](KvDesignFileManager &, KvDesignFileDeviceModifier &m) {
             std::vector<KvLocationInfo> found;
             m.enableResources({QStringLiteral("GPIO")}, found, true);
             EXPECT_TRUE(found.empty());
         },
         2},
        {"the search by name walks on to the next location", failPersonality,
         [](KvDesignFileManager &manager, KvDesignFileDeviceModifier &) {
             EXPECT_EQ(manager.findLocationByName(QStringLiteral("LED")), nullptr);
         },
         2},
    };

    const TempDesignFile design;
    ASSERT_TRUE(design.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = std::make_shared<NiceMock<MockConfiguratorServer>>();
        // A raw pointer is kept so the test can read shown and set whileOpen after the manager has
        // been built around it.
        auto *prompts = new LoopingPrompts;
        MockedDesignFileManager manager(prompts, server);
        ON_CALL(*server, getLocations(_, _, _, _)).WillByDefault(SetArgReferee<0>(twoLocations()));
        ASSERT_TRUE(openWithDevices(manager, *server, design.path(), {deviceDesc("dev0", "A")}));
        // Boxes shown while the design opened do not count toward c.boxes.
        prompts->shown.clear();
        c.failQuery(*server);

        // The QPointer becomes null once the modifier is deleted, so the test can observe the
        // deletion without touching freed memory.
        QPointer<KvDesignFileDeviceModifier> running =
            dynamic_cast<KvDesignFileDeviceModifier *>(manager.deviceModifier(QStringLiteral("dev0")));
        ASSERT_TRUE(running);
        bool aliveWhileOpen = false;
        // Inside the box, the next poll returns a complete refresh and processServerMessages
        // replaces the modifiers. sendPostedEvents then delivers the queued MetaCall events, and
        // the running modifier must still exist afterwards.
        prompts->whileOpen = [&] {
            // RetiresOnSaturation lets this expectation match only once; later polls fall back to
            // the NiceMock default.
            EXPECT_CALL(*server, getServerMessages(_))
                .WillOnce(SetArgReferee<0>(std::vector{completeRefresh()}))
                .RetiresOnSaturation();
            manager.processServerMessages();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            aliveWhileOpen = !running.isNull();
        };

        c.query(manager, *running);

        EXPECT_TRUE(aliveWhileOpen);
        EXPECT_EQ(prompts->shown.size(), std::size_t(c.boxes));
        // While the old modifier was still running the query, the manager already switched to a
        // new modifier for dev0.
        EXPECT_NE(manager.deviceModifier(QStringLiteral("dev0")), running.data());
        // Once the road has returned, the replaced modifier goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // Once the query has returned, delivering the queued calls deletes the replaced modifier.
        EXPECT_TRUE(running.isNull());
        ::testing::Mock::VerifyAndClearExpectations(server.get());
    }
}
