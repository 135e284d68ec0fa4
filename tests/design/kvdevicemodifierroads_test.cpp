// The device modifier's queries against the stand-in back end serving the sample design.

#include "tests/common/kvfixturesuite.h"
#include "tests/design/kvdesignfiletestsupport.h"
#include "tests/design/kvstandinroadtest.h"

#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/design/kvserverlauncher.h"
#include "toolkit/notices/kvlocationinfolocation.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::config_toolkit;

// Fixture for the device modifier tests. It builds on `StandInRoadTest`, and `SetUp` creates the
// manager only once the base setup has a usable back end.
class DeviceModifierRoads : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        StandInRoadTest::SetUp();
        // A skip or fatal assertion in the base `SetUp` only returns from that function. Without
        // this check, `makeManager` would still run after a skip or failure.
        if (IsSkipped() || HasFatalFailure())
            return;
        makeManager();
    }

};

TEST_F(DeviceModifierRoads, ReadsLocationsPersonalitiesAndParametersOfTheSampleDesign)
{
    ASSERT_TRUE(m_manager->openFile(m_suite->designPath()));
    // Both an unknown device id and a modifier of another concrete type give null here. The
    // `ASSERT_NE` below catches either case before the test calls any method that only
    // `KvDesignFileDeviceModifier` has.
    auto *modifier = dynamic_cast<KvDesignFileDeviceModifier *>(m_manager->deviceModifier(QStringLiteral("dev0")));
    ASSERT_NE(modifier, nullptr);

    struct Expected
    {
        const char *id;
        const char *templateId; // empty: not enabled
        const char *identifierName;
        QStringList parameters; // "id=value" of the personality, or of the documentation
    };
    // The rows follow the order `getAvailableLocations` returns, and index i is matched to row i.
    // Disabled locations still report parameters; for example, `port[0].pin[2]` yields
    // `drive=strong`, `initialState=false` and an empty `label`. Lists are compared as ordered
    // `QStringList`s, so parameter order matters as well.
    const std::vector<Expected> expected = {
        {"clk_hf", "clock-1.0", "clk_hf", {"source=imo", "frequencyMHz=24"}},
        {"port[0]", "", "", {"threshold=cmos"}},
        {"port[0].pin[0]", "gpio-1.1", "LED_RED",
         {"drive=strong", "slewRate=slow", "initialState=false", "label=Red LED"}},
        {"port[0].pin[1]", "gpio-1.0", "USER_BUTTON", {"drive=pullup", "initialState=true", "label=User button"}},
        {"port[0].pin[2]", "", "", {"drive=strong", "initialState=false", "label="}},
        {"port[0].pin[3]", "", "", {"drive=strong", "initialState=false", "label="}},
        {"port[1]", "", "", {"threshold=cmos"}},
        {"port[1].pin[0]", "", "", {"drive=strong", "initialState=false", "label="}},
        {"port[1].pin[1]", "", "", {"drive=strong", "initialState=false", "label="}},
        {"uart[0]", "uart-2.0", "DEBUG_UART",
         {"baudRate=115200", "dataBits=8", "parity=none", "stopBits=1", "flowControl=false", "guide=uart.html"}},
        {"spi[0]", "", "", {"mode=master", "clockHz=1000000", "cpol=false", "cpha=false", "selectLines=1"}},
        {"timer[0]", "", "", {"period=1000", "prescaler=1", "oneShot=false", "counterWidth=16"}},
        {"sar[0]", "sar-1.0", "sar_0", {"resolution=12", "reference=vdda", "sampleRateKsps=250"}},
        {"memory[0]", "memory-1.0", "memory_0", {}},
        {"bootloader[0]", "memory_ranges-1.0", "bootloader_0",
         {"memoryRangeCount=1", "memoryRangeName0=boot", "memoryRangeDescription0=Bootloader image",
          "memoryRangeMemoryId0=flash0", "memoryRangeOffset0=0x0", "memoryRangeSize0=0x800"}},
        {"domain[0]", "", "",
         {"domainId=", "displayName=", "pc0=false", "pc0read=false", "pc0write=false", "pc0ns=false", "pc1=false",
          "pc1read=false", "pc1write=false", "pc1ns=false", "coreIsAccessible0=true"}},
        {"domain[1]", "", "",
         {"domainId=", "displayName=", "pc0=false", "pc0read=false", "pc0write=false", "pc0ns=false", "pc1=false",
          "pc1read=false", "pc1write=false", "pc1ns=false", "coreIsAccessible0=true"}},
        {"sau[0]", "", "",
         {"sau_core_type=", "sau_core_idx=", "enable0=false", "base_addr0=0x0", "size0=0x0", "attribute0=NON_SECURE",
          "enable1=false", "base_addr1=0x0", "size1=0x0", "attribute1=NON_SECURE"}},
        {"ppc[0]", "", "",
         {"reg0_valid=false", "reg0=", "regKey0=", "reg0_locationKey=", "reg1_valid=false", "reg1=", "regKey1=",
          "reg1_locationKey="}},
    };

    const std::vector<KvLocationInfo> locations = modifier->getAvailableLocations();
    // Checking the count first keeps `locations[i]` in range inside the loop and reports a missing
    // or extra location as one failure.
    ASSERT_EQ(locations.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected &e = expected[i];
        const QString id = QString::fromUtf8(e.id);
        SCOPED_TRACE(e.id);
        EXPECT_EQ(locations[i].id(), id);
        const KvResultOrError<KvPersonality> personality = modifier->getInstantiatedPersonality(id);
        // The branch is chosen by whether the row's `templateId` is non-empty. Enabled rows must
        // yield a personality, and the rest must yield the error.
        if (*e.templateId) {
            // An `ASSERT` inside the loop ends the whole test. The streamed error message shows
            // why the personality could not be instantiated.
            ASSERT_TRUE(personality) << personality.error().message().toStdString();
            EXPECT_EQ(personality.value().personalityTemplate().id(), QString::fromUtf8(e.templateId));
            EXPECT_EQ(personality.value().identifierName(), QString::fromUtf8(e.identifierName));
            EXPECT_TRUE(modifier->isLocationEnabled(id));
        } else {
            // For a disabled location the error text embeds the id, e.g. `'port[0]' is not
            // enabled`, and `isLocationEnabled` must agree with it.
            EXPECT_EQ(personality.error().message(), QStringLiteral("'%1' is not enabled").arg(id));
            EXPECT_FALSE(modifier->isLocationEnabled(id));
        }
        QStringList parameters;
        // Each view becomes `id=value` in the order `getParameters` yields it, and an empty value
        // gives a string such as `label=`.
        for (const ZelParamView &view : modifier->getParameters(id))
            parameters << view.id() + QLatin1Char('=') + view.value();
        EXPECT_EQ(parameters, e.parameters);
    }

    // Index 2 is `port[0].pin[0]` in the table above. Its display name `P0.0` differs from both
    // its id and its identifier name `LED_RED`.
    const KvLocationInfo &pin = locations[2];
    EXPECT_EQ(pin.displayName(), QStringLiteral("P0.0"));
    EXPECT_EQ(pin.displayPath(), QStringLiteral("Pins/Port 0/P0.0"));
    EXPECT_EQ(pin.categoryName(), QStringLiteral("Pins"));
    EXPECT_EQ(pin.maxIdx(), 3);
    EXPECT_EQ(modifier->getAliases(QStringLiteral("uart[0]")), QStringList{QStringLiteral("DEBUG_UART")});
    EXPECT_EQ(modifier->getLockReason(QStringLiteral("clk_hf")),
              (std::map<int, QStringList>{
                  {4, {QStringLiteral("The device cannot run without its high-frequency clock.")}}}));
    QStringList choices;
    // Choices are listed for `port[0].pin[2]` even though it is disabled, and they must come in
    // this order.
    for (const ZelParamChoiceEntryView &choice : modifier->getPersonalityChoices(QStringLiteral("port[0].pin[2]")))
        choices << choice.id();
    EXPECT_EQ(choices, (QStringList{QStringLiteral("gpio-1.0"), QStringLiteral("gpio-1.1")}));
    EXPECT_EQ(modifier->getParameterValue(QStringLiteral("uart[0]"), QStringLiteral("parity")), QStringLiteral("none"));
    // `textMap.at` throws if `sar_title` is absent, and gtest then reports this as a failure.
    EXPECT_EQ(modifier->getDiagramShapeData(QStringLiteral("sar[0]"), QStringLiteral("sar"), false)
                  ->textMap.at(QStringLiteral("sar_title")),
              QStringLiteral("ADC 0"));

    // The path lists the device, the location, the template id and a final empty entry.
    const std::unique_ptr<KvLocationInfoLocation> found = m_manager->findLocationByName(QStringLiteral("DEBUG_UART"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->path(), (QStringList{QStringLiteral("dev0"), QStringLiteral("uart[0]"),
                                          QStringLiteral("uart-2.0"), QString()}));
    // The lookup is case-sensitive, so the lower-case form of `DEBUG_UART` finds nothing.
    EXPECT_EQ(m_manager->findLocationByName(QStringLiteral("debug_uart")), nullptr);
    // None of the reads above may have shown a prompt.
    EXPECT_TRUE(m_prompts->shown.empty());
}

TEST_F(DeviceModifierRoads, ChangeReportedByTheBackEndRefreshesTheCache)
{
    ASSERT_TRUE(m_manager->openFile(m_suite->designPath()));
    // The fix-it goes straight to the server connection and not through this modifier, so the
    // modifier's cache only learns of it from the back end's messages.
    IZelDesignFileDeviceModifier *modifier = m_manager->deviceModifier(QStringLiteral("dev0"));
    const QString uart = QStringLiteral("uart[0]");
    ASSERT_EQ(modifier->getParameterValue(uart, QStringLiteral("parity")), QStringLiteral("none"));

    namespace rpc = velden::config_hw::rpcapi;
    rpc::Fixit fixit;
    // The `__set_` calls mark each field as set, so it is actually sent.
    fixit.__set_action(rpc::FixitAction::PARAMETER_VALUE);
    fixit.__set_location(locationInfo("dev0", "uart[0]"));
    fixit.__set_paramId("parity");
    fixit.__set_paramValue("even");
    rpc::Response answer;
    m_manager->serverConnection()->applyFixits(answer, {fixit});
    ASSERT_EQ(answer.type, rpc::ResponseType::OK) << answer.message;

    // Served from the cache until the back end's message names the location.
    EXPECT_EQ(modifier->getParameterValue(uart, QStringLiteral("parity")), QStringLiteral("none"));
    std::set<QString> changed;
    // Connecting before `processServerMessages` ensures no emission is missed. The ids of every
    // emission are merged into one set.
    QObject::connect(modifier, &IZelDesignFileDeviceModifier::locationChanged,
                     [&](const std::set<QString> &ids) { changed.insert(ids.begin(), ids.end()); });
    m_manager->processServerMessages();
    // Seeing `uart[0]` among the changed ids is what refreshes the cached value, and the read
    // after it returns `even`.
    EXPECT_EQ(changed.count(uart), 1u);
    EXPECT_EQ(modifier->getParameterValue(uart, QStringLiteral("parity")), QStringLiteral("even"));
}
