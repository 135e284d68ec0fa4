// The choice of the one device of the design that supports a feature.

#include "tests/design/kvdesignfiletestsupport.h"


#include <gtest/gtest.h>

#include <map>

using namespace kvtest;
using namespace velden::config_toolkit;
using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;

namespace {

// Answers the device choice with a preset id and records the devices offered.
class ChoosingPrompts : public RecordingPrompts
{
public:
    // Records each offered device's display name in the order given and returns the preset answer.
    // A null answer ends in a success with an empty id, as the cancel case shows.
    QString selectDevice(const std::vector<KvDeviceInfo> &devices) override
    {
        for (const KvDeviceInfo &device : devices)
            offered << device.displayName();
        return answer;
    }
    QStringList offered;
    QString answer;
};

// One device's locations: location id → template ids; a location "locked..." is locked for enabling.
using Locations = std::map<std::string, std::vector<std::string>>;

} // namespace

TEST(PromptForSpecificDeviceId, PicksTheOneDeviceThatFitsOrAsks)
{
    // The only location in lockedUart has an id starting with "locked", so the getLockReasons stub
    // below gives it a lock reason.
    const Locations uartAndGpio{{"uart[0]", {"uart-1.0"}}, {"gpio[0]", {"gpio-1.0"}}};
    const Locations gpioOnly{{"gpio[0]", {"gpio-1.0"}}};
    const Locations lockedUart{{"locked[0]", {"uart-1.0"}}};
    struct Case
    {
        const char *name;
        std::map<std::string, Locations> devices; // by id; MPNs A, A, B in id order
        QStringList names;
        QString answer; // the user's choice
        int code;
        QString value;
        QStringList offered;
    };
    // "uart" matches the "uart-1.0" template and "UART" matches too, so names match without regard
    // to case. A device that fits is chosen without a prompt, and only when several fit are they
    // offered. A device matched by two names counts once. A location that is locked for enabling
    // does not count, so the locked case fails with code -1.
    const std::vector<Case> cases = {
        {"one device fits", {{"dev0", gpioOnly}, {"dev1", uartAndGpio}}, {QStringLiteral("uart")}, {}, 0,
         QStringLiteral("dev1"), {}},
        {"several fit, the user picks", {{"dev0", uartAndGpio}, {"dev1", gpioOnly}, {"dev2", uartAndGpio}},
         {QStringLiteral("UART")}, QStringLiteral("dev2"), 0, QStringLiteral("dev2"),
         {QStringLiteral("A (0)"), QStringLiteral("B")}},
        {"several names find one device once", {{"dev0", uartAndGpio}}, {QStringLiteral("uart"), QStringLiteral("gpio")},
         {}, 0, QStringLiteral("dev0"), {}},
        {"the user cancels", {{"dev0", uartAndGpio}, {"dev1", uartAndGpio}}, {QStringLiteral("gpio")}, QString(), 0,
         QString(), {QStringLiteral("A (0)"), QStringLiteral("A (1)")}},
        {"only a locked location", {{"dev0", lockedUart}, {"dev1", gpioOnly}}, {QStringLiteral("uart")}, {}, -1,
         QStringLiteral("No devices found that support this feature."), {}},
        {"no device fits", {{"dev0", gpioOnly}}, {QStringLiteral("adc")}, {}, -1,
         QStringLiteral("No devices found that support this feature."), {}},
    };
    const TempDesignFile design;
    ASSERT_TRUE(design.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = std::make_shared<NiceMock<MockConfiguratorServer>>();
        auto *prompts = new ChoosingPrompts;
        prompts->answer = c.answer;
        MockedDesignFileManager manager(prompts, server);
        std::vector<rpc::DeviceDesc> devices;
        // MPNs are assigned by position in the map's id order, so dev0 and dev1 are A and dev2 is
        // B. That explains the offered names "A (0)" and "B".
        const char *mpns[] = {"A", "A", "B"};
        for (const auto &[id, locations] : c.devices)
            devices.push_back(deviceDesc(id, mpns[devices.size()]));
        // The stub gives one location per entry of the device's map. The template stub below then
        // returns that location's template ids.
        ON_CALL(*server, getLocations(_, _, _, _))
            .WillByDefault(Invoke([&c](std::vector<rpc::LocationInfo> &out, const std::string &device, bool, const auto &) {
                for (const auto &[id, templates] : c.devices.at(device))
                    out.push_back(locationInfo(device, id));
            }));
        ON_CALL(*server, getPersonalityTemplateChoices(_, _))
            .WillByDefault(Invoke([&c](std::vector<rpc::PersonalityTemplate> &out, const rpc::LocationInfo &l) {
                for (const std::string &id : c.devices.at(l.deviceId).at(l.id)) {
                    rpc::PersonalityTemplate t;
                    t.__set_id(id);
                    out.push_back(t);
                }
            }));
        ON_CALL(*server, getLockReasons(_, _))
            .WillByDefault(Invoke([](std::map<int32_t, std::vector<std::string>> &out, const rpc::LocationInfo &l) {
                if (l.id.rfind("locked", 0) == 0)
                    out = {{2, {"fixed by the board"}}};
            }));
        ASSERT_TRUE(openWithDevices(manager, *server, design.path(), devices));

        const KvResultOrError<QString> answer = manager.promptForSpecificDeviceId(c.names);
        // Code 0 means success. On failure, the error message is compared instead of the value.
        EXPECT_EQ(answer.error().code(), c.code);
        EXPECT_EQ(c.code == 0 ? answer.value() : answer.error().message(), c.value);
        EXPECT_EQ(prompts->offered, c.offered);
    }
}

TEST(PromptForSpecificDeviceId, NeedsAnOpenDesign)
{
    auto *prompts = new ChoosingPrompts;
    // With StrictMock, any server call fails the test, so the call must fail before reaching the
    // server when no design is open.
    MockedDesignFileManager manager(prompts, std::make_shared<::testing::StrictMock<MockConfiguratorServer>>());
    const KvResultOrError<QString> answer = manager.promptForSpecificDeviceId(QStringLiteral("uart"));
    EXPECT_EQ(answer.error().code(), -1);
    EXPECT_EQ(answer.error().message(), QStringLiteral("promptForSpecificDeviceId: file not open"));
    EXPECT_TRUE(prompts->shown.empty());
}
