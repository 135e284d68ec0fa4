/*
 * Tests for the data a device answers: memory sizes changed by studio woundings, the errors and
 * empty records when views or files are missing, and custom data lookups merged from several
 * views. Each test builds a part view and possibly a family view in a temporary tree through
 * DeviceViews, writes the files those views name, and only then asks the device for its answers.
 * LogCapture collects the development and local warning messages that the tests check. Answers are
 * read once and kept, so the tests compare addresses to show that a later call returns the same
 * object.
 */
#include "toolkit/devicedb/kvdcdevice.h"

#include "tests/devicedb/kvdcdevicetestsupport.h"
#include "toolkit/devicedb/kvhwmemory.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"
#include "toolkit/devicedb/viewstudio/kvwoundings.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using kvdevicedbtest::DeviceViews;
using kvdevicedbtest::LogCapture;

namespace {

// The memories fixture whose flash0 size is 0x8000; tests expect that size whenever no wounding
// changes it.
QByteArray sampleMemories()
{
    return kvtest::readFile(kvtest::fixturesDir()
                            + QStringLiteral("/sample-library/devices/VM0S32/VM0S32-QFN32/lodra_4.0/memories.kvdata"));
}

// An empty body still gives a well-formed woundings file, which is how the family file is written
// in FirstNamingViewDecides.
QByteArray woundingsXml(const QByteArray &body)
{
    return "<Woundings xmlns=\"http://schemas.tessaly.example/xsd/kvchipresourcewoundings_v1\" xml_version=\"1\">" + body
        + "</Woundings>";
}

// Name and value are inserted without escaping, so callers pass only plain text.
QByteArray parameter(const QByteArray &name, const QByteArray &value)
{
    return "<Parameters><Param name=\"" + name + "\" value=\"" + value + "\"/></Parameters>";
}

// Returns 0 both when getMemories fails and when there is no flash0, so a 0 result can be told
// apart from the fixture's 0x8000.
std::uint64_t flashSize(KvDcDevice &device)
{
    const auto &memories = device.getMemories();
    if (!memories.isSuccess())
        return 0;
    const auto *flash = memories.value().findPhysicalMemory(QStringLiteral("flash0"));
    return flash ? flash->size : 0;
}

} // namespace

TEST(KvDcDeviceData, MemoryWoundingsSizeMemoriesFromParameters)
{
    // One row per case: the part studio parameters, the memory id the wounding targets, the
    // expected flash0 size, and whether any development message must be logged.
    struct Case
    {
        const char *name;
        QByteArray parameters;
        QByteArray memoryId;
        std::uint64_t size;
        bool logged;
    };
    // The fixture's own flash0 size, expected whenever the parameter is rejected or the wounding
    // targets no memory.
    const std::uint64_t fileSize = 0x8000;
    // Parameter names match ignoring case, and decimal "16", hex "0x10" and octal "020" all mean
    // 16 kilobytes, that is 16 * 1024 = 16384. A unit letter, an empty value and 0x40000000000000
    // (2^54 kilobytes, 2^64 bytes, beyond 64 bits) are rejected and logged. A missing parameter
    // keeps the size silently, and the memory id is matched with case.
    const std::vector<Case> cases = {
        {"decimal, name in other case", parameter("flash_kb", "16"), "flash0", 16384, false},
        {"hexadecimal", parameter("FLASH_KB", "0x10"), "flash0", 16384, false},
        {"octal", parameter("FLASH_KB", "020"), "flash0", 16384, false},
        {"unit letter", parameter("FLASH_KB", "16K"), "flash0", fileSize, true},
        {"empty", parameter("FLASH_KB", ""), "flash0", fileSize, true},
        {"beyond 64 bits", parameter("FLASH_KB", "0x40000000000000"), "flash0", fileSize, true},
        {"parameter missing", "", "flash0", fileSize, false},
        {"memory id in other case", parameter("FLASH_KB", "16"), "FLASH0", fileSize, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new DeviceViews per case, so no answer kept by one device carries over to the next
        // row.
        DeviceViews views;
        views.partStudio(c.parameters + R"(<Wounding location="woundings.xml"/>)");
        views.write("fam/part/studio/woundings.xml",
                    woundingsXml("<MemoryWounding name=\"FLASH_KB\" memoryId=\"" + c.memoryId + "\"/>"));
        views.partLodra(R"(<Memories file="memories"/>)");
        views.write("fam/part/lodra/memories.kvdata", sampleMemories());
        // Created before the memories are first asked for, so messages logged while the woundings
        // are applied are caught.
        LogCapture log;
        KvDcDevice &device = views.device();
        EXPECT_EQ(flashSize(device), c.size);
        // On failure, prints the captured messages to show what was or was not logged.
        EXPECT_EQ(!log.development().isEmpty(), c.logged) << log.development().join(QLatin1Char('\n')).toStdString();
        // The memories keep their order.
        EXPECT_EQ(device.getMemories().value().memoryIds().front(), QStringLiteral("flash0"));
    }
}

// Starting values: without a lodra view both memories and MPCs fail; without woundings the
// memories load unchanged and one failure is logged; a lodra view naming no memories gives an
// empty success.
TEST(KvDcDeviceData, MemoriesStartingValues)
{
    DeviceViews noLodra;
    noLodra.partStudio("");
    EXPECT_EQ(noLodra.device().getMemories().error().message(), QStringLiteral("Missing lodra support for DEV."));
    EXPECT_EQ(noLodra.device().getMpcs().error().message(), QStringLiteral("No MPC file for DEV."));

    // No woundings: the memories as the file gives them, the failure logged.
    DeviceViews unwounded;
    unwounded.partStudio("");
    unwounded.partLodra(R"(<Memories file="memories"/>)");
    unwounded.write("fam/part/lodra/memories.kvdata", sampleMemories());
    LogCapture log;
    KvDcDevice &device = unwounded.device();
    EXPECT_EQ(flashSize(device), 0x8000u);
    // Exactly one message: the wounding read failure, with nothing else logged.
    ASSERT_EQ(log.development().size(), 1);
    EXPECT_TRUE(log.development().front().startsWith(QStringLiteral("Failed to read the wounding file:")));
    EXPECT_TRUE(device.getWoundings().error().message().startsWith(
        QStringLiteral("No WoundingFile specified in studio view.xml file for '")));

    DeviceViews noMemories;
    // Unlike a missing lodra view, a lodra view without a Memories element is a success with no
    // memories.
    noMemories.partLodra("");
    const auto &empty = noMemories.device().getMemories();
    ASSERT_TRUE(empty.isSuccess());
    EXPECT_TRUE(empty.value().memories().isEmpty());
}

TEST(KvDcDeviceData, FirstNamingViewDecides)
{
    // The part's woundings file fails: its error stands, the family's file is never read.
    DeviceViews views;
    views.partStudio(R"(<Wounding location="broken.xml"/>)");
    // The unterminated root element makes the part's woundings file fail to parse.
    views.write("fam/part/studio/broken.xml", "<Woundings");
    views.familyStudio(R"(<Wounding location="woundings.xml"/>)");
    views.write("fam/studio/woundings.xml", woundingsXml(""));
    KvDcDevice &device = views.device();
    // The part's view names a file, so its failure is the answer and the family's valid file is
    // not used.
    EXPECT_TRUE(device.getWoundings().isError());
    EXPECT_TRUE(device.getWoundings().error().message().contains(QStringLiteral("broken.xml")));

    // Links of the family when the part has none; MPC data of no view is an error.
    DeviceViews links;
    links.partStudio("");
    links.familyStudio("");
    // The links file is written only in the family studio folder, while the part studio view
    // exists but holds no links.
    links.write("fam/studio/product_links.list", "[Z](http://z)\n[A](http://a)\n");
    links.partLodra("");
    KvDcDevice &linked = links.device();
    ASSERT_TRUE(linked.getProductLinks().isSuccess());
    const auto &set = linked.getProductLinks().value()->links;
    ASSERT_EQ(set.size(), 2u);
    // "Z" is written first yet "A" comes first, so the set is ordered by display text, not by file
    // order.
    EXPECT_EQ(set.begin()->displayText, QStringLiteral("A"));
    EXPECT_TRUE(linked.getMpcs().isError());
    // Same address on both calls: the MPC error is kept, not rebuilt.
    EXPECT_EQ(&linked.getMpcs(), &linked.getMpcs());
}

// Devices with no links and no connectivity data share one empty record each, shown by equal
// pointers across two independent devices.
TEST(KvDcDeviceData, SharedEmptyLinksAndConnectivity)
{
    DeviceViews first;
    first.partStudio("");
    DeviceViews second;
    second.partStudio("");
    KvDcDevice &a = first.device();
    KvDcDevice &b = second.device();
    EXPECT_TRUE(a.getProductLinks().value()->links.empty());
    EXPECT_EQ(a.getProductLinks().value(), b.getProductLinks().value());
    ASSERT_TRUE(a.getIpConnectivity().isSuccess());
    EXPECT_EQ(a.getIpConnectivity().value(), b.getIpConnectivity().value());
}

TEST(KvDcDeviceData, CustomDataLookups)
{
    DeviceViews views;
    // Custom data comes from three files: the part lodra view, the part studio view and the family
    // studio view.
    views.partLodra(R"(<CustomData location="lodra.xml"/>)");
    views.write("fam/part/lodra/lodra.xml", R"(<CustomData>
  <BusMaster key="cm0p" core="CORE_NAME_CM0P_0"/>
  <Core key="c0" type="lodra"><AddressRange key="r1" start="0x0" size="0x100" attribute="rx"/></Core>
  <NoKey Key="x" a="b"/>
  <Twice key="t" a="1" b="2"/><Twice key="t" a="3"/>
</CustomData>)");
    views.partStudio(R"(<CustomData location="studio.xml"/>)");
    views.write("fam/part/studio/studio.xml", R"(<CustomData>
  <Core key="c0" type="studio" extra="s"/>
  <PPC_LOCATION key="p0" location="ppc[0]"/>
</CustomData>)");
    views.familyStudio(R"(<CustomData location="family.xml"/>)");
    views.write("fam/studio/family.xml", R"(<CustomData><PPC_LOCATION key="p0" location="family"/>
  <PPC_LOCATION key="p1" location="ppc[1]"/></CustomData>)");
    KvDcDevice &device = views.device();
    // Created after device() but before the first custom data accessor, and the duplicate messages
    // below are still expected, so the files are read when the maps are first asked for.
    LogCapture log;
    const KvCustomDataIndex &index = device.getCustomDataIndex();
    const KvCustomDataEntries &entries = device.getCustomDataEntries();

    struct Lookup
    {
        const char *string;
        const char *value; // null: absent
    };
    // Lookup strings have the form /Element[@key="k"]/@attribute, with nested elements chained.
    // Element names match with case, the key attribute is not an entry, and an element spelling
    // "Key" is skipped. For a repeated key the first element's attributes stand: a is "1", not
    // "3". The lodra type beats the studio one while the studio adds extra, and the part's p0
    // beats the family's.
    const std::vector<Lookup> lookups = {
        {R"(/BusMaster[@key="cm0p"]/@core)", "CORE_NAME_CM0P_0"},
        {R"(/Core[@key="c0"]/@type)", "lodra"},
        {R"(/Core[@key="c0"]/@extra)", "s"},
        {R"(/Core[@key="c0"]/AddressRange[@key="r1"]/@start)", "0x0"},
        {R"(/core[@key="c0"]/@type)", nullptr},
        {R"(/Core[@key="c0"]/@key)", nullptr},
        {R"(/NoKey[@key="x"]/@a)", nullptr},
        {R"(/Twice[@key="t"]/@a)", "1"},
        {R"(/Twice[@key="t"]/@b)", "2"},
        {R"(/PPC_LOCATION[@key="p0"]/@location)", "ppc[0]"},
        {R"(/PPC_LOCATION[@key="p1"]/@location)", "ppc[1]"},
    };
    // A null expected value means the lookup string must be absent.
    for (const Lookup &l : lookups) {
        const auto found = entries.find(QString::fromUtf8(l.string));
        if (l.value)
            EXPECT_TRUE(found != entries.end() && found->second == QString::fromUtf8(l.value)) << l.string;
        else
            EXPECT_TRUE(found == entries.end()) << l.string;
    }
    // The index keeps one key per element found, in reading order, so repeats stay: c0 from lodra
    // and studio, t twice, and p0 from both part and family.
    EXPECT_EQ(index.at(QStringLiteral("/Core")), (QStringList{"c0", "c0"}));
    EXPECT_EQ(index.at(QStringLiteral("/Twice")), (QStringList{"t", "t"}));
    EXPECT_EQ(index.at(QStringLiteral("/Core[@key=\"c0\"]/AddressRange")), QStringList{"r1"});
    EXPECT_EQ(index.at(QStringLiteral("/PPC_LOCATION")), (QStringList{"p0", "p0", "p1"}));
    EXPECT_EQ(index.count(QStringLiteral("/NoKey")), 0u);
    const QStringList messages = log.development();
    // The counted texts include the surrounding quotes and escaped inner quotes exactly as logged;
    // each message must appear once.
    EXPECT_EQ(messages.count(QStringLiteral(
                  "\"Multiple entries found in incompatible locations with lookup string '/Core[@key=\\\"c0\\\"]/@type'.\"")),
              1)
        << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.count(QStringLiteral("\"Multiple elements had the key t.\"")), 1);
    EXPECT_EQ(messages.count(QStringLiteral("\"Element 'NoKey' did not have a 'key' attribute.\"")), 1);

    // Read once: the maps stay when the files go.
    QFile::remove(views.path("fam/part/lodra/lodra.xml"));
    EXPECT_EQ(&device.getCustomDataEntries(), &entries);
    EXPECT_EQ(device.getCustomDataEntries().size(), entries.size());
}

// Nesting is recorded down to 64 levels of the 200 written, reading goes on after the deep part,
// and a file that breaks midway keeps the elements read before the break and gives one local
// warning.
TEST(KvDcDeviceData, CustomDataDepthLimitAndBrokenFile)
{
    QByteArray deep = "<Root>";
    // Each level has one key and one attribute v, so each recorded level adds exactly one entry.
    for (int i = 0; i < 200; ++i)
        deep += "<E key=\"" + QByteArray::number(i) + "\" v=\"x\">";
    for (int i = 0; i < 200; ++i)
        deep += "</E>";
    deep += "<After key=\"a\" v=\"y\"/></Root>";
    DeviceViews views;
    views.partLodra(R"(<CustomData location="deep.xml"/><CustomData location="broken.xml"/>)");
    views.write("fam/part/lodra/deep.xml", deep);
    views.write("fam/part/lodra/broken.xml", R"(<Root><Kept key="k" v="1"/><Lost key="l")");
    LogCapture log;
    KvDcDevice &device = views.device();
    const KvCustomDataEntries &entries = device.getCustomDataEntries();
    int levels = 0;
    // Every recorded level's entry starts with "/E[", so this count equals the number of levels
    // kept.
    for (const auto &[lookup, value] : entries)
        levels += lookup.startsWith(QStringLiteral("/E[")) ? 1 : 0;
    EXPECT_EQ(levels, 64);
    std::size_t deepest = 0;
    for (const auto &[path, keys] : device.getCustomDataIndex())
        deepest = std::max<std::size_t>(deepest, std::size_t(path.count(QStringLiteral("/E"))));
    EXPECT_EQ(deepest, 64u);
    // The sibling after the 200 closing tags is still read, so skipping the deep levels does not
    // stop the file.
    EXPECT_EQ(entries.count(QStringLiteral("/After[@key=\"a\"]/@v")), 1u);
    EXPECT_EQ(entries.count(QStringLiteral("/Kept[@key=\"k\"]/@v")), 1u);
    EXPECT_EQ(log.localWarnings().size(), 1);
    EXPECT_TRUE(log.localWarnings().front().contains(QStringLiteral("broken.xml:1:"))) << log.localWarnings().front().toStdString();
}

TEST(KvDcDeviceData, MemberwiseDeviceKeepsLoadedCustomData)
{
    const KvCustomDataEntries entries = {{QStringLiteral("/A[@key=\"a\"]/@v"), QStringLiteral("1")}};
    const KvCustomDataIndex index = {{QStringLiteral("/A"), {QStringLiteral("a")}}};
    // The memberwise constructor with no views and no loaded answers except the given custom data
    // maps.
    KvDcDevice device(QStringLiteral("COPY"), QDir(), nullptr, nullptr, nullptr, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, entries, index);
    EXPECT_EQ(device.getCustomDataEntries(), entries);
    EXPECT_EQ(device.getCustomDataIndex(), index);
    // Only a prefix is compared, because the message goes on with text naming the device.
    EXPECT_EQ(device.getWoundings().error().message().left(30), QStringLiteral("No WoundingFile specified in s"));
}
