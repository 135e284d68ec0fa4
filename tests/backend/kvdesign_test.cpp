/*
 * Tests of KvDesign, KvDesignFile and KvCodeGenerator over the fixture's sample library and demo
 * design: the write-and-read round trip, refused files, notices and their fixes, device changes
 * and the device cap, region merges, personality updates and the generated header. KvDesignTest
 * builds the library for each test, and demo() reads a fresh copy of the demo design, so no test
 * sees another's edits. designWith wraps a device body in a one-device design of the sample part,
 * for files written inline. Mutating calls fill a KvChangeSet and return an error string that is
 * empty on success, and the tests check both that string and the design afterwards.
 */
#include "backend/kvcodegenerator.h"
#include "backend/kvdesign.h"
#include "backend/kvdesignfile.h"
#include "backend/kvdevicelibrary.h"

#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include <QDir>
#include <QTemporaryDir>

using namespace velden::config_hw::server;

namespace {

class KvDesignTest : public ::testing::Test
{
protected:
    // The sample library, built from the fixture's devicesupport.xml for each test.
    KvDeviceLibrary library{{QDir(KVTEST_FIXTURES_DIR).filePath(QStringLiteral("sample-library/devicesupport.xml"))
                                 .toStdString()}};

    KvDesign demo()
    {
        // When the read fails, the EXPECT records the message and a default KvDesign is returned,
        // so the test goes on to its own checks.
        auto design = KvDesignFile::read(QDir(KVTEST_FIXTURES_DIR).filePath(QStringLiteral("designs/demo.velden")),
                                         library);
        EXPECT_TRUE(design) << design.error().message().toStdString();
        return design ? design.value() : KvDesign();
    }
};

// A design of the sample device with the given device body.
QByteArray designWith(const char *deviceBody, const char *root = R"(<Design format="1">)")
{
    // The root can be swapped out to test the format attribute; the device is always dev0 of the
    // sample part VM0S32-QFN32.
    return QByteArray(root) + R"(<Device id="dev0" mpn="VM0S32-QFN32">)" + deviceBody + "</Device></Design>";
}

} // namespace

TEST_F(KvDesignTest, DemoDesignSurvivesWritingAndReading)
{
    const KvDesign design = demo();
    ASSERT_EQ(design.devices.size(), 1u);
    // The demo device holds seven configured blocks, three memory regions and a locked amux route
    // of two switches.
    EXPECT_EQ(design.devices[0].blocks.size(), 7u);
    EXPECT_EQ(design.devices[0].block("bootloader[0]")->values.at("memoryRangeMemoryId0"), "flash0");
    EXPECT_EQ(design.devices[0].block("port[0].pin[0]")->aliases, std::vector<std::string>{"LED_RED"});
    EXPECT_EQ(design.devices[0].regions.size(), 3u);
    EXPECT_EQ(design.devices[0].lockedRoutes.at("amux[0]").switches.size(), 2u);

    // The written bytes are parsed and written again, and the two must be byte-identical, so
    // serialization is stable and loses nothing.
    const QByteArray written = KvDesignFile::serialize(design);
    const auto reread = KvDesignFile::parse(written, QStringLiteral("written"), library);
    ASSERT_TRUE(reread) << reread.error().message().toStdString();
    EXPECT_EQ(KvDesignFile::serialize(reread.value()), written);
    // The library hint of the file survives the round trip.
    EXPECT_EQ(reread.value().libraryHint, "../libs/sample-library/devicesupport.xml");
}

TEST_F(KvDesignTest, RefusesBrokenDesigns)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        const char *message;
    };
    // Each case names only a fragment of its message, and the check below tests containment, so
    // the wording around the fragment may change.
    const Case cases[] = {
        {"document type", "<!DOCTYPE Design><Design format=\"1\"/>", "a DOCTYPE is not allowed in this document"},
        {"newer format", designWith("", R"(<Design format="2">)"), "format 2 is not supported"},
        {"no device", R"(<Design format="1"></Design>)", "the design has no device"},
        {"unknown part", R"(<Design format="1"><Device id="d" mpn="NOPE-1"/></Design>)", "has a model of"},
        {"unknown location", designWith(R"(<Block location="pin9" template="gpio-1.0" instance="x"/>)"),
         "unknown location"},
        {"template not offered", designWith(R"(<Block location="uart[0]" template="gpio-1.0" instance="x"/>)"),
         "does not offer"},
        {"bad value", designWith(R"(<Block location="uart[0]" template="uart-2.0" instance="u">
             <Param id="baudRate" value="fast"/></Block>)"),
         "is not a number"},
        {"unknown parameter", designWith(R"(<Block location="uart[0]" template="uart-2.0" instance="u">
             <Param id="speed" value="1"/></Block>)"),
         "has no parameter"},
        {"bad alias", designWith(R"(<Block location="uart[0]" template="uart-2.0" instance="u">
             <Alias name="two words"/></Block>)"),
         "is not a C identifier"},
        {"twice", designWith(R"(<Block location="uart[0]" template="uart-2.0" instance="u"/>
             <Block location="uart[0]" template="uart-2.0" instance="v"/>)"),
         "configured twice"},
        {"overlap", designWith(R"(<Regions>
             <Region guid="1" name="a" memoryId="flash0" address="0" size="0x100" cores="CORE_NAME_CM0P_0"/>
             <Region guid="2" name="b" memoryId="flash0" address="0x80" size="0x100" cores="CORE_NAME_CM0P_0"/></Regions>)"),
         "overlaps"},
        {"region location twice", designWith(R"(<Regions>
             <Region guid="1" name="a" memoryId="flash0" address="0" size="0x10" cores="CORE_NAME_CM0P_0" locationId="m"/>
             <Region guid="2" name="b" memoryId="flash0" address="0x80" size="0x10" cores="CORE_NAME_CM0P_0" locationId="m"/></Regions>)"),
         "of another region"},
        {"route resource", designWith(R"(<Route id="amux[0]" switches="sw_x"/>)"), "has no switch"},
        {"duplicate device", R"(<Design format="1"><Device id="d" mpn="VM0S32-QFN32"/>
             <Device id="d" mpn="VM0S32-QFN32"/></Design>)",
         "device ids must be unique"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = KvDesignFile::parse(c.xml, QStringLiteral("d.velden"), library);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().message().contains(QLatin1String(c.message)))
            << result.error().message().toStdString();
    }
}

TEST_F(KvDesignTest, EnabledPinWithoutLabelIsAnErrorWithAFix)
{
    KvDesign design = demo();
    KvChangeSet changes;
    // An empty template picks the location's template, gpio-1.0 here, and the instance id pin_2 is
    // taken from the pin's index.
    ASSERT_EQ(design.enableBlock("dev0", "port[0].pin[2]", "", changes), "");
    // The location and its parent are reported.
    EXPECT_EQ(changes.locations, (std::vector<std::pair<std::string, std::string>>{
                                     {"dev0", "port[0].pin[2]"}, {"dev0", "port[0]"}}));
    EXPECT_EQ(design.devices[0].block("port[0].pin[2]")->templateId, "gpio-1.0");
    EXPECT_EQ(design.devices[0].block("port[0].pin[2]")->instanceId, "pin_2");

    // With no expected part numbers, the only error is the empty label of the new pin, and its fix
    // proposes the instance id as the label.
    const auto notices = design.notices({});
    const auto error = std::find_if(notices.begin(), notices.end(),
                                    [](const KvDesignNotice &n) { return n.severity == KvDesign::kSeverityError; });
    ASSERT_NE(error, notices.end());
    EXPECT_EQ(error->locationId, "port[0].pin[2]");
    EXPECT_EQ(error->paramId, "label");
    EXPECT_EQ(error->fixValue, std::optional<std::string>("pin_2"));

    // Two expected part numbers that do not include the device's give a warning.
    const auto checked = design.notices({"OTHER-1", "OTHER-2"});
    // A list of expected part numbers that leaves out the device's part gives exactly one warning.
    EXPECT_EQ(std::count_if(checked.begin(), checked.end(),
                            [](const KvDesignNotice &n) { return n.severity == KvDesign::kSeverityWarning; }),
              1);
}

TEST_F(KvDesignTest, DeviceChangeKeepsTheConfigurationOfKeptDevices)
{
    KvDesign design = demo();
    KvChangeSet changes;
    const std::string mpn = kvtest::KvFixtureSuite::sampleMpn().toStdString();
    // Two devices of the sample part: dev0 keeps its seven blocks, the added dev1 starts empty,
    // and the mapping pairs only the kept device.
    ASSERT_EQ(design.setDevices({mpn, mpn}, library, changes), "");
    ASSERT_EQ(design.devices.size(), 2u);
    EXPECT_EQ(design.devices[0].blocks.size(), 7u);
    EXPECT_TRUE(design.devices[1].blocks.empty());
    EXPECT_EQ(changes.deviceMapping, (std::map<std::string, std::string>{{"dev0", "dev0"}}));
    EXPECT_TRUE(changes.completeRefresh && changes.devicesChanged);

    KvChangeSet refused;
    // An empty list and an unknown part number are both refused, with an error string.
    EXPECT_NE(design.setDevices({}, library, refused), "");
    EXPECT_NE(design.setDevices({"NOPE-1"}, library, refused), "");
}

// A design of count sample devices "d0", "d1", ...; every device locks a route, so
// each one is looked up again after it was added.
QByteArray manyDevices(std::size_t count)
{
    QByteArray xml = R"(<Design format="1">)";
    // Ids run d0, d1, and so on; each device locks the amux[0] route, so the parser has to find
    // every device again after adding it.
    for (std::size_t i = 0; i < count; ++i)
        xml += R"(<Device id="d)" + QByteArray::number(qulonglong(i))
               + R"(" mpn="VM0S32-QFN32"><Route id="amux[0]" switches="sw_amuxa_sar0"/></Device>)";
    return xml + "</Design>";
}

TEST_F(KvDesignTest, DesignHoldsUpToTheDeviceCapAndFindsEachDevice)
{
    const auto full = KvDesignFile::parse(manyDevices(KvDesign::kMaxDevices), QStringLiteral("d.velden"), library);
    ASSERT_TRUE(full) << full.error().message().toStdString();
    KvDesign design = full.value();
    ASSERT_EQ(design.devices.size(), KvDesign::kMaxDevices);
    // The first, a middle and the last device are checked, and findDevice must return a pointer
    // into devices itself.
    for (std::size_t i : {std::size_t(0), std::size_t(417), KvDesign::kMaxDevices - 1}) {
        const std::string id = "d" + std::to_string(i);
        ASSERT_NE(design.findDevice(id), nullptr) << id;
        EXPECT_EQ(design.findDevice(id), &design.devices[i]);
        EXPECT_EQ(design.devices[i].lockedRoutes.count("amux[0]"), 1u);
    }
    // An unknown id and the empty id both give nullptr.
    EXPECT_EQ(design.findDevice("nope"), nullptr);
    EXPECT_EQ(design.findDevice(""), nullptr);

    // One more device is refused with the limit, naming the file.
    const auto over = KvDesignFile::parse(manyDevices(KvDesign::kMaxDevices + 1), QStringLiteral("d.velden"), library);
    ASSERT_FALSE(over);
    // The error message starts with the file name given to parse, followed by a colon.
    EXPECT_TRUE(over.error().message().startsWith(QLatin1String("d.velden:")));
    EXPECT_TRUE(over.error().message().contains(QLatin1String("a design holds at most 1000 devices")))
        << over.error().message().toStdString();
    // At the cap, addDevice returns an error; this copy also repeats the id dev0.
    EXPECT_NE(design.addDevice(design.devices.front()), "");

    // A device change or a new design over the limit is refused and keeps the design whole.
    const std::string mpn = kvtest::KvFixtureSuite::sampleMpn().toStdString();
    KvChangeSet changes;
    // Asking for kMaxDevices + 1 devices names both counts, 1000 and 1001, and the design keeps
    // all its devices.
    EXPECT_EQ(design.setDevices(std::vector<std::string>(KvDesign::kMaxDevices + 1, mpn), library, changes),
              "a design holds at most 1000 devices, not 1001");
    EXPECT_EQ(design.devices.size(), KvDesign::kMaxDevices);
    const auto created = KvDesign::create(std::vector<std::string>(KvDesign::kMaxDevices + 1, mpn), library);
    ASSERT_FALSE(created);
    EXPECT_TRUE(created.error().message().contains(QLatin1String("at most 1000 devices")));

    // After a device change the ids are those of the new list.
    ASSERT_EQ(design.setDevices({mpn, mpn}, library, changes), "");
    EXPECT_EQ(design.findDevice("dev1"), &design.devices[1]);
    EXPECT_EQ(design.findDevice("d1"), nullptr);
}

TEST_F(KvDesignTest, AttributesKeepTheirCharacters)
{
    // The character references, including a code point above U+FFFF, and the amp entity come back
    // as their UTF-8 bytes in the stored value.
    const auto design = KvDesignFile::parse(
        designWith(R"(<Block location="port[0].pin[0]" template="gpio-1.1" instance="pin_0">
             <Param id="label" value="Gr&#xfc;n &amp; &#x20ac;5 &#x1F600;"/></Block>)"),
        QStringLiteral("d.velden"), library);
    ASSERT_TRUE(design) << design.error().message().toStdString();
    EXPECT_EQ(design.value().devices[0].block("port[0].pin[0]")->values.at("label"),
              "Gr\xc3\xbcn & \xe2\x82\xac" "5 \xf0\x9f\x98\x80");
}

TEST_F(KvDesignTest, AddDeviceRefusesEmptyAndRepeatedIds)
{
    KvDesign design = demo();
    KvDevice device = design.devices.front();
    // A repeated id and an empty id get the same message; a new id is appended after the existing
    // device.
    EXPECT_EQ(design.addDevice(device), "device ids must be unique and not empty");
    device.id.clear();
    EXPECT_EQ(design.addDevice(device), "device ids must be unique and not empty");
    device.id = "dev1";
    EXPECT_EQ(design.addDevice(device), "");
    EXPECT_EQ(design.findDevice("dev1"), &design.devices[1]);
}

TEST_F(KvDesignTest, UpdatingPersonalitiesMovesOlderTemplatesForward)
{
    KvDesign design = demo();
    KvChangeSet preview;
    // A dry run fills no change locations and leaves the pin on gpio-1.0; exactly one migration
    // reports status 0.
    const auto dry = design.updatePersonalities(true, preview);
    EXPECT_TRUE(preview.locations.empty());
    EXPECT_EQ(design.devices[0].block("port[0].pin[1]")->templateId, "gpio-1.0");
    const auto previewed = std::count_if(dry.begin(), dry.end(), [](const KvMigration &m) { return m.status == 0; });
    EXPECT_EQ(previewed, 1);

    KvChangeSet changes;
    // The real run reports status 5 for one migration.
    const auto done = design.updatePersonalities(false, changes);
    EXPECT_EQ(std::count_if(done.begin(), done.end(), [](const KvMigration &m) { return m.status == 5; }), 1);
    const KvBlock *pin = design.devices[0].block("port[0].pin[1]");
    EXPECT_EQ(pin->templateId, "gpio-1.1");
    // The existing drive and label values are carried over, and slewRate, which the older template
    // lacks, takes "fast".
    EXPECT_EQ(pin->values.at("drive"), "pullup");
    EXPECT_EQ(pin->values.at("label"), "User button");
    EXPECT_EQ(pin->values.at("slewRate"), "fast");
}

TEST_F(KvDesignTest, GeneratedHeaderKeepsTextsInsideTheirLiterals)
{
    KvDesign design = demo();
    KvChangeSet changes;
    // The label mixes quotes, a backslash, a comment closer and a trigraph sequence, all of which
    // must stay inside the generated string literal.
    ASSERT_EQ(design.setParameter("dev0", "port[0].pin[0]", "label", "say \"hi\" \\ */ ?\?=", changes), "");
    const QByteArray header = KvCodeGenerator::header(design, QStringLiteral("demo*/.velden"));

    EXPECT_TRUE(header.startsWith("/* Generated by tarnhold-server from demo__.velden."));
    EXPECT_TRUE(header.contains("#define LED_RED_DRIVE \"strong\"\n"));
    EXPECT_TRUE(header.contains("#define LED_RED_LABEL \"say \\\"hi\\\" \\\\ */ \\?\\?=\"\n"));
    EXPECT_TRUE(header.contains("#define DEBUG_UART_BAUDRATE 115200\n"));
    EXPECT_TRUE(header.contains("#define CLK_HF_FREQUENCYMHZ 24\n"));
    EXPECT_TRUE(header.contains("#define USER_BUTTON_INITIALSTATE 1\n"));
    // The guide parameter produces no define.
    EXPECT_FALSE(header.contains("GUIDE"));
    EXPECT_TRUE(header.endsWith("#endif /* HW_CONFIG_H */\n"));

    struct Case
    {
        std::string text;
        std::string literal;
    };
    // Non-ASCII bytes become octal escapes, one escape for each UTF-8 byte.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"\xc3\xa9", "\"\\303\\251\""},
        {"?\?/", "\"\\?\\?/\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KvCodeGenerator::cString(c.text), c.literal);
}

namespace {

// A user region of flash0 seen by the one CM0P core; every user region shares
// kUserDefinedRegionGuid, so the location is what tells them apart.
KvRegion userRegion(const char *name, int64_t address, int64_t size, std::optional<std::string> location = std::nullopt)
{
    KvRegion r;
    r.guid = kUserDefinedRegionGuid;
    r.name = name;
    r.memoryId = "flash0";
    r.address = address;
    r.size = size;
    r.cores = {"CORE_NAME_CM0P_0"};
    r.editableFields = 127;
    r.locationId = std::move(location);
    return r;
}

// A region that holds only a location, which mergeRegions takes as the removal of the region at
// that location.
KvRegion removal(const char *location)
{
    KvRegion r;
    r.locationId = location;
    return r;
}

// Lists the regions in order as name@address+size in hex, followed by the location or "-", so that
// each case compares one string.
std::string regionList(const KvDevice &device)
{
    std::string text;
    for (const KvRegion &r : device.regions) {
        // Longer entries are cut to 159 characters by snprintf, which is far more than these names
        // need.
        char line[160];
        std::snprintf(line, sizeof line, "%s@%llx+%llx %s;", r.name.c_str(), static_cast<unsigned long long>(r.address),
                      static_cast<unsigned long long>(r.size), r.locationId.value_or("-").c_str());
        text += line;
    }
    return text;
}

} // namespace

TEST_F(KvDesignTest, ChangedRegionsMergeByLocation)
{
    // The sample device's regions take the first free locations under its memory location.
    const std::string before = "code@0+7000 memory[0].region[0];nvm_data@7000+1000 memory[0].region[1];"
                               "ram@0+1000 memory[0].region[2];";
    const std::string shrunk = "code@0+7000 memory[0].region[0];nvm_data@7000+800 memory[0].region[1];"
                               "ram@0+1000 memory[0].region[2];";
    EXPECT_EQ(regionList(demo().devices[0]), before);
    // A copy of nvm_data shrunk from 0x1000 to 0x800: it keeps address 0x7000, so it ends at
    // 0x7800 and frees 0x7800 to 0x8000 for the additions below.
    KvRegion smallerNvm = demo().devices[0].regions[1];
    smallerNvm.size = 0x800;

    struct Case
    {
        const char *name;
        /// Whether nvm_data is shrunk first, through a merge of its own, to leave room.
        bool roomFirst;
        std::vector<KvRegion> changed;
        std::string regions;
        const char *error;
    };
    // In the overlap case, late at 0x6000 overlaps code (0 to 0x7000), so the whole merge is
    // refused and even the removal of ram is undone.
    const Case cases[] = {
        {"nothing", false, {}, before, ""},
        {"update replaces in place", true, {}, shrunk, ""},
        {"add gets a free location", true, {userRegion("extra", 0x7800, 0x100)},
         shrunk + "extra@7800+100 memory[0].region[3];", ""},
        {"user regions share their guid", true, {userRegion("a", 0x7800, 0x100), userRegion("b", 0x7900, 0x100)},
         shrunk + "a@7800+100 memory[0].region[3];b@7900+100 memory[0].region[4];", ""},
        {"a new region keeps the location it names", true, {userRegion("x", 0x7800, 0x100, "memory[0].region[7]")},
         shrunk + "x@7800+100 memory[0].region[7];", ""},
        {"a later entry for the same location wins", true,
         {userRegion("x", 0x7800, 0x10, "memory[0].region[7]"), userRegion("y", 0x7810, 0x10, "memory[0].region[7]")},
         shrunk + "y@7810+10 memory[0].region[7];", ""},
        {"remove, then the freed location is reused", false,
         {removal("memory[0].region[0]"), userRegion("boot", 0, 0x100)},
         "nvm_data@7000+1000 memory[0].region[1];ram@0+1000 memory[0].region[2];boot@0+100 memory[0].region[0];",
         ""},
        {"removing an absent region", false, {removal("memory[0].region[9]")}, before, "no region at the location"},
        {"a removal without location", false, {KvRegion()}, before, "no region at the location"},
        {"an overlapping addition changes nothing", false,
         {removal("memory[0].region[2]"), userRegion("late", 0x6000, 0x100)}, before, "overlaps"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KvDesign design = demo();
        KvChangeSet changes;
        // The shrink is its own merge and must succeed before the case's merge runs.
        if (c.roomFirst)
            ASSERT_EQ(design.mergeRegions("dev0", {smallerNvm}, changes), "");
        const std::string error = design.mergeRegions("dev0", c.changed, changes);
        // An empty error text means the case expects success; otherwise the error only has to
        // contain the fragment.
        if (*c.error == '\0')
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(regionList(design.devices[0]), c.regions);
        if (*c.error == '\0') {
            // A successful merge reports the device's memory location, memory[0], not the single
            // regions.
            EXPECT_EQ(changes.locations, (std::vector<std::pair<std::string, std::string>>{{"dev0", "memory[0]"}}));
            // The saved design reads back with the same regions at the same locations.
            const auto reread = KvDesignFile::parse(KvDesignFile::serialize(design), QStringLiteral("d.velden"), library);
            ASSERT_TRUE(reread) << reread.error().message().toStdString();
            EXPECT_EQ(regionList(reread.value().devices[0]), c.regions);
        }
    }
}

TEST_F(KvDesignTest, ARegionSentWithoutCoresKeepsItsOwnOrIsSeenByEveryCore)
{
    // The region screens send regions without their cores.
    KvDesign design = demo();
    KvChangeSet changes;
    KvRegion smallerNvm = design.devices[0].regions[1];
    smallerNvm.size = 0x800;
    // With no cores sent, the updated nvm_data keeps its own core list, while the new region gets
    // every core of the device model.
    smallerNvm.cores.clear();
    KvRegion added = userRegion("extra", 0x7800, 0x100);
    added.cores.clear();
    ASSERT_EQ(design.mergeRegions("dev0", {smallerNvm, added}, changes), "");
    ASSERT_EQ(design.devices[0].regions.size(), 4u);
    EXPECT_EQ(design.devices[0].regions[1].size, 0x800);
    EXPECT_EQ(design.devices[0].regions[1].cores, std::vector<std::string>{"CORE_NAME_CM0P_0"});
    EXPECT_EQ(design.devices[0].regions[3].name, "extra");
    EXPECT_EQ(design.devices[0].regions[3].cores, design.devices[0].model->cores());
}
