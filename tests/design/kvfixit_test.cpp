/*
 * Tests the `KvFixit` builders, conversion between `KvFixit` and `rpc::Fixit`, and `KvFixitBatch`.
 * Outgoing conversion marks fields as set according to the fix-it's action and content. Incoming
 * conversion reads only the fields the sender marked as set. An action outside the known range is
 * carried through both directions unchanged. Batches compare fix-by-fix in order and keep that
 * order when converted.
 */
#include "toolkit/notices/kvfixit.h"
#include "toolkit/notices/kvfixitbatch.h"

#include "rpc/gen/configurator_types.h"
#include "tests/design/kvconversiontestsupport.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;

namespace {

KvFixit fixit(KvFixitAction action, const QString &deviceId, const QString &locationId,
              const QString &locationDisplay, const QString &templateId, const QString &paramId,
              const QString &paramValue, const QStringList &devices, const QStringList &aliases)
{
    // The template always carries the file `file.xml`, yet every case below expects
    // `personalityTemplate.file` to be left unset, so the file is never sent.
    return KvFixit(action, deviceId, "desc", locationId, locationDisplay,
                   KvPersonalityTemplate(templateId, QString(), "file.xml"), paramId, QString(), "Param", paramValue,
                   devices, aliases);
}

} // namespace

TEST(KvFixit, BuildersFillTheirFields)
{
    const KvFixit disable = makeDisableFixit("dev0", "uart[0]", "UART 0", "My UART");
    EXPECT_EQ(disable.action(), KvFixitAction::DISABLE_BLOCK);
    // The description is built from the last argument (`My UART`), not from the location display
    // (`UART 0`).
    EXPECT_EQ(disable.description(), "'My UART' Disabled");
    EXPECT_EQ(disable.locationDisplay(), "UART 0");
    EXPECT_TRUE(disable.paramId().isEmpty());

    const KvFixit enable = makeEnablePersonalityFixit("dev0", "uart[0]", "UART 0", "uart-2.1", "'UART 0' Enabled");
    EXPECT_EQ(enable.action(), KvFixitAction::ENABLE_BLOCK);
    EXPECT_EQ(enable.personalityTemplate().id(), "uart-2.1");
    // The enable builder takes only a template id, so the template's file stays empty.
    EXPECT_TRUE(enable.personalityTemplate().file().isEmpty());

    const KvFixit set = makeChangePersonalityFixit("dev0", "uart[0]", "UART 0", "baud", "9600", "Baud", "d");
    EXPECT_EQ(set.action(), KvFixitAction::PARAMETER_VALUE);
    EXPECT_EQ(set.paramId(), "baud");
    EXPECT_EQ(set.paramValue(), "9600");
    EXPECT_EQ(set.paramDisplay(), "Baud");

    EXPECT_EQ(makeChangeDevicesFixit({"A", "B"}).description(), "Change devices to: A, B");
    // Device names are joined with `, `, and an empty list still leaves the trailing `: `.
    EXPECT_EQ(makeChangeDevicesFixit({}).description(), "Change devices to: ");
    EXPECT_EQ(makeChangeDevicesFixit({"A", "B"}).devices(), QStringList({"A", "B"}));
}

TEST(KvFixit, SendsOnlyTheFieldsOfItsKind)
{
    struct Case
    {
        const char *name;
        KvFixit input;
        bool location;
        bool params;
        bool personalityTemplate;
        bool devices;
        bool aliases;
    };
    // The rows cover these rules. An empty location id sends no location even when a device id is
    // present. `PARAMETER_VALUE` sends its parameter fields even with an empty value. `SET_ALIAS`
    // sends aliases but not the devices it holds, and `DISABLE_BLOCK` sends neither list.
    // `SET_DEVICES` sends an empty device list. `ENABLE_BLOCK` sends its template.
    const QList<Case> cases{
        {"device id without location id sends no location",
         fixit(KvFixitAction::DISABLE_BLOCK, "dev0", "", "UART", "", "", "", {}, {}), false, false, false, false,
         false},
        {"parameter with an empty value",
         fixit(KvFixitAction::PARAMETER_VALUE, "dev0", "l", "L", "", "p", "", {}, {}), true, true, false, false,
         false},
        {"alias fix-it holding devices sends aliases only",
         fixit(KvFixitAction::SET_ALIAS, "dev0", "l", "L", "", "", "", {"A"}, {"x"}), true, false, false, false,
         true},
        {"disable holding aliases sends no list",
         fixit(KvFixitAction::DISABLE_BLOCK, "dev0", "l", "L", "", "", "", {"A"}, {"x"}), true, false, false, false,
         false},
        {"empty device list is sent",
         fixit(KvFixitAction::SET_DEVICES, "", "", "", "", "", "", {}, {}), false, false, false, true, false},
        {"enable with a template", fixit(KvFixitAction::ENABLE_BLOCK, "dev0", "l", "", "t-1", "", "", {}, {}), true,
         false, true, false, false},
    };
    for (const Case &c : cases) {
        const rpc::Fixit sent = fixitToRpc(c.input);
        EXPECT_EQ(sent.__isset.location, c.location) << c.name;
        // The parameter row counts as sent only if id, value and display are all marked set.
        EXPECT_EQ(sent.__isset.paramId && sent.__isset.paramValue && sent.__isset.paramDisplay, c.params) << c.name;
        EXPECT_EQ(sent.__isset.personalityTemplate, c.personalityTemplate) << c.name;
        EXPECT_EQ(sent.__isset.devices, c.devices) << c.name;
        EXPECT_EQ(sent.__isset.aliases, c.aliases) << c.name;
        EXPECT_EQ(int(sent.action), int(c.input.action())) << c.name;
        EXPECT_FALSE(sent.personalityTemplate.__isset.file) << c.name;
    }
}

TEST(KvFixit, ReadsOnlyTheFieldsTheBackEndMarkedAsSet)
{
    // Fields are assigned directly, not through `__set_`, so their isset flags stay false.
    // `fixitFromRpc` therefore ignores `paramId` and `devices` while still reading action and
    // description.
    rpc::Fixit bare;
    bare.action = rpc::FixitAction::PARAMETER_VALUE;
    bare.description = "d";
    bare.paramId = "ignored";
    bare.devices = {"ignored"};
    const KvFixit fromBare = fixitFromRpc(bare);
    EXPECT_EQ(fromBare.action(), KvFixitAction::PARAMETER_VALUE);
    EXPECT_EQ(fromBare.description(), "d");
    EXPECT_TRUE(fromBare.paramId().isEmpty());
    EXPECT_TRUE(fromBare.devices().isEmpty());

    rpc::Fixit full;
    full.__set_action(rpc::FixitAction::ENABLE_BLOCK);
    rpc::LocationInfo location;
    location.__set_deviceId("dev0");
    location.__set_id("uart[0]");
    location.__set_categoryName("Peripherals");
    full.__set_location(location);
    full.__set_locationDisplay("UART 0");
    rpc::PersonalityTemplate t;
    t.__set_id("uart-2.1");
    t.__set_file("uart.xml");
    full.__set_personalityTemplate(t);
    full.__set_armId("arm");
    // In the round trip, `locationDisplay` ends up as `location.displayName`, `armId` survives,
    // and both `categoryName` and the template file are dropped.
    const rpc::Fixit back = fixitToRpc(fixitFromRpc(full));
    EXPECT_EQ(back.location.deviceId, "dev0");
    EXPECT_EQ(back.location.id, "uart[0]");
    EXPECT_EQ(back.location.displayName, "UART 0");
    EXPECT_FALSE(back.location.__isset.categoryName);
    EXPECT_EQ(back.personalityTemplate.id, "uart-2.1");
    EXPECT_FALSE(back.personalityTemplate.__isset.file);
    EXPECT_EQ(back.armId, "arm");
}

TEST(KvFixit, KeepsAnUnknownActionInsteadOfGuessingOne)
{
    rpc::Fixit unknown;
    // 7 lies outside the range 0 to 4 that the loop below treats as known. It must come back as 7
    // rather than being mapped onto a known action.
    unknown.__set_action(static_cast<rpc::FixitAction::type>(7));
    const KvFixit read = fixitFromRpc(unknown);
    EXPECT_FALSE(isKnownFixitAction(read.action()));
    EXPECT_NE(read.action(), KvFixitAction::DISABLE_BLOCK);
    EXPECT_EQ(int(fixitToRpc(read).action), 7);
    for (int known = 0; known <= 4; ++known)
        EXPECT_TRUE(isKnownFixitAction(static_cast<KvFixitAction>(known))) << known;
}

TEST(KvFixitBatch, BatchesCompareAndConvertInOrder)
{
    const KvFixit a = makeChangePersonalityFixit("dev0", "l", "L", "p", "1", "P", "'P' Changed");
    const KvFixit b = makeDisableFixit("dev0", "l", "L", "L");
    // A batch built from a single fix-it takes that fix-it's description.
    EXPECT_EQ(KvFixitBatch(a).description(), "'P' Changed");
    EXPECT_EQ(KvFixitBatch(a), KvFixitBatch(makeChangePersonalityFixit("dev0", "l", "L", "p", "1", "P", "'P' Changed")));
    // Batch equality depends on order, so the same two fix-its in swapped order compare unequal.
    EXPECT_NE(KvFixitBatch("x", {a, b}), KvFixitBatch("x", {b, a}));

    const KvFixit withFile(KvFixitAction::ENABLE_BLOCK, "d", "x", "l", "L", KvPersonalityTemplate("t-1", "", "a.xml"),
                           "", "", "", "", {}, {});
    const KvFixit otherFile(KvFixitAction::ENABLE_BLOCK, "d", "x", "l", "L",
                            KvPersonalityTemplate("t-1", "", "b.xml"), "", "", "", "", {}, {});
    // Fix-it equality includes the template file, even though conversion to the back end leaves
    // that file out.
    EXPECT_NE(withFile, otherFile);

    const rpc::FixitBatch sent = fixitBatchToRpc(KvFixitBatch("both", {a, b}));
    EXPECT_EQ(sent.description, "both");
    ASSERT_EQ(sent.fixits.size(), 2u);
    EXPECT_EQ(sent.fixits[0].action, rpc::FixitAction::PARAMETER_VALUE);
    EXPECT_EQ(sent.fixits[1].action, rpc::FixitAction::DISABLE_BLOCK);

    // Reading the sent batch back keeps its description and the order of its fix-its.
    const KvFixitBatch read(sent);
    EXPECT_EQ(read.description(), "both");
    ASSERT_EQ(read.fixits().size(), 2u);
    EXPECT_EQ(read.fixits()[0].paramValue(), "1");
}
