/*
 * Checks how a memory region record from the back end becomes a ZelMemoryRegion and goes back, and
 * how regions order themselves and match cores. memoryRegionFromRpc takes the device's core list
 * together with each wire record: ids found there become copies of the device's cores, others keep
 * their bare id, and the resulting set is deduplicated and sorted naturally. toRpc and
 * memoryRegionsToRpc write regions back. The round-trip tests pass records through wireBytes and
 * fromWireBytes, so byte equality also covers the isset flags. Flag fields are cut to their low
 * seven bits in both directions, and an unparsable location id is kept as text and sent back
 * unchanged.
 */
#include "toolkit/design/zelmemoryregion.h"

#include "rpc/gen/configurator_types.h"
#include "tests/design/kvconversiontestsupport.h"

#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace velden::config_toolkit;
using velden::config_toolkit::fitter::fitlib::KvFitChipLocation;
namespace rpc = velden::config_hw::rpcapi;
using kvconversiontest::fromWireBytes;
using kvconversiontest::wireBytes;

namespace {

// Builds QStrings from UTF-8 so the non-ASCII bytes in descriptions and ids survive intact.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The define is upper-cased as a whole after the id is filled in, so "cm4" gives "CORE_NAME_CM4".
// Display names differ from ids so that a test can tell a device copy from a bare id.
KvDcCore deviceCore(const char *id, const char *displayName)
{
    KvDcCore core;
    core.define = QStringLiteral("CORE_NAME_%1").arg(q(id)).toUpper();
    core.name = q(id);
    core.displayName = q(displayName);
    core.type = q("cortex-m");
    core.index = 0;
    return core;
}

// Built once as a static; its four ids include the suffixed "cm4_S" and the digit-bearing "m1"
// that the ordering and twin cases rely on.
const std::vector<KvDcCore> &deviceCores()
{
    static const std::vector<KvDcCore> cores = {deviceCore("cm4", "Cortex-M4"), deviceCore("cm0p", "Cortex-M0+"),
                                                deviceCore("cm4_S", "Cortex-M4 secure"),
                                                deviceCore("m1", "Core 1")};
    return cores;
}

// Reads names in the set's own iteration order, so comparing the result with a list also checks
// the natural sorting.
QStringList coreIds(const ZelMemoryRegion &region)
{
    QStringList ids;
    for (const KvDcCore &core : region.cores)
        ids.append(core.name);
    return ids;
}

// Each core gets the id as both its name and its display name, and nothing from the device list.
KvDcCoreSet coreSet(std::initializer_list<const char *> ids)
{
    KvDcCoreSet set;
    for (const char *id : ids)
        set.insert(deviceCore(id, id));
    return set;
}

// A record as the back end sends it: every field marked, cores in natural order.
rpc::MemoryRegion rpcRegion()
{
    rpc::MemoryRegion r;
    r.__set_guid("guid-1");
    r.__set_name("sram_app");
    r.__set_memoryId("sram0");
    r.__set_address(0x08000000);
    r.__set_size(0x4000);
    r.__set_cores({"cm0p", "cm4"});
    // 1|2|8 is 11 and 2|4 is 6, both within the low seven bits, so the values survive masking
    // unchanged.
    r.__set_editableFields(static_cast<rpc::MemoryEditableField::type>(1 | 2 | 8));
    r.__set_requiredCapabilities(static_cast<rpc::MemoryCapability::type>(2 | 4));
    r.__set_description("Application data \xE2\x86\x92 RAM");
    r.__set_protection("pc=2");
    // The id has two segments, so the parsed location reports segmentCount 2 and segmentIndex(1)
    // 3.
    r.__set_locationId("sram[0].region[3]");
    return r;
}

// Each field of two regions, side by side.
void expectSameRegion(const ZelMemoryRegion &a, const ZelMemoryRegion &b)
{
    EXPECT_EQ(a.memoryId, b.memoryId);
    EXPECT_EQ(coreIds(a), coreIds(b));
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.address, b.address);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.guid, b.guid);
    EXPECT_EQ(a.editableFields, b.editableFields);
    EXPECT_EQ(a.requiredCapabilities, b.requiredCapabilities);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.protection, b.protection);
    // Locations are compared first by presence and then by their text, not as whole objects.
    EXPECT_EQ(a.location.has_value(), b.location.has_value());
    if (a.location && b.location) {
        EXPECT_EQ(a.location->locationText(), b.location->locationText());
    }
    EXPECT_EQ(a.unparsedLocationId, b.unparsedLocationId);
}

} // namespace

TEST(ZelMemoryRegion, Defaults)
{
    const ZelMemoryRegion region;
    EXPECT_TRUE(region.memoryId.isEmpty());
    EXPECT_TRUE(region.cores.empty());
    EXPECT_EQ(region.address, 0u);
    EXPECT_EQ(region.size, 0u);
    // A default region is user-defined and has 127, all seven low bits set, as its editable
    // fields.
    EXPECT_EQ(region.guid, q("USER_DEFINED"));
    EXPECT_EQ(region.editableFields, 127);
    EXPECT_EQ(region.requiredCapabilities, 0);
    EXPECT_FALSE(region.location);
}

TEST(ZelMemoryRegion, FromRpcFields)
{
    // The cores arrive as cm0p, cm4, which is already natural order, so they come out in the order
    // sent.
    const ZelMemoryRegion region = memoryRegionFromRpc(deviceCores(), rpcRegion());
    EXPECT_EQ(region.memoryId, q("sram0"));
    EXPECT_EQ(coreIds(region), (QStringList{q("cm0p"), q("cm4")}));
    // Known cores are copies of the device's records.
    EXPECT_EQ(region.cores.begin()->displayName, q("Cortex-M0+"));
    EXPECT_EQ(region.name, q("sram_app"));
    EXPECT_EQ(region.address, 0x08000000u);
    EXPECT_EQ(region.size, 0x4000u);
    EXPECT_EQ(region.guid, q("guid-1"));
    EXPECT_EQ(region.editableFields, 1 | 2 | 8);
    EXPECT_EQ(region.requiredCapabilities, 2 | 4);
    EXPECT_EQ(region.description, q("Application data \xE2\x86\x92 RAM"));
    EXPECT_EQ(region.protection, q("pc=2"));
    ASSERT_TRUE(region.location);
    EXPECT_EQ(region.location->locationText(), q("sram[0].region[3]"));
    EXPECT_EQ(region.location->segmentCount(), 2);
    EXPECT_EQ(region.location->segmentIndex(1), 3);
}

// Each case lists the ids sent, the names expected in the region and the ids toRpc sends back.
// "cm4_S" sorts after "cm4", and "m1" after both. Twins that differ only in letter case or leading
// zeros collapse to the one listed first, and the dropped twin is not sent back. An id spelled in
// another case with no twin keeps its own spelling.
TEST(ZelMemoryRegion, CoresFromRpc)
{
    const struct {
        const char *name;
        std::vector<std::string> ids;
        QStringList expected;
        QStringList expectedBack;
    } cases[] = {
        {"natural order", {"m1", "cm4_S", "cm4"}, {q("cm4"), q("cm4_S"), q("m1")}, {q("cm4"), q("cm4_S"), q("m1")}},
        {"repeated id", {"cm4", "cm4"}, {q("cm4")}, {q("cm4")}},
        {"letter case twin", {"cm4", "CM4"}, {q("cm4")}, {q("cm4")}},
        {"leading zero twin", {"m1", "m01"}, {q("m1")}, {q("m1")}},
        // Ids the device does not list stay assigned and go back unchanged.
        {"unknown id", {"cm4", "cm7"}, {q("cm4"), q("cm7")}, {q("cm4"), q("cm7")}},
        {"unknown only", {"dsp\xC3\xA9"}, {q("dsp\xC3\xA9")}, {q("dsp\xC3\xA9")}},
        {"other case only", {"CM4"}, {q("CM4")}, {q("CM4")}},
        {"none", {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rpc::MemoryRegion record = rpcRegion();
        record.__set_cores(c.ids);
        const ZelMemoryRegion region = memoryRegionFromRpc(deviceCores(), record);
        EXPECT_EQ(coreIds(region), c.expected);
        std::vector<std::string> expectedBack;
        for (const QString &id : c.expectedBack)
            expectedBack.push_back(id.toStdString());
        EXPECT_EQ(region.toRpc().cores, expectedBack);
    }

    rpc::MemoryRegion record = rpcRegion();
    record.__set_cores({"cm7"});
    const ZelMemoryRegion region = memoryRegionFromRpc(deviceCores(), record);
    // An id missing from the device list gives a core whose display name is the id itself, and
    // that core does not match the device's cm4.
    ASSERT_EQ(region.cores.size(), 1u);
    EXPECT_EQ(region.cores.begin()->displayName, q("cm7"));
    EXPECT_FALSE(region.hasCore(deviceCore("cm4", "")));
}

// Both fields are masked to 127: 255 gives 127, 64|128|256 gives 64, -1 gives 127, and 0x7fffff80,
// whose low seven bits are all clear, gives 0.
TEST(ZelMemoryRegion, FlagBits)
{
    const struct {
        int editable;
        int capabilities;
        int expectedEditable;
        int expectedCapabilities;
    } cases[] = {
        {255, 0, 127, 0},
        {127, 127, 127, 127},
        {0, 64 | 128 | 256, 0, 64},
        {-1, -1, 127, 127},
        {0x7fffff80, 1 | 0x10000, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.editable);
        rpc::MemoryRegion record = rpcRegion();
        record.__set_editableFields(static_cast<rpc::MemoryEditableField::type>(c.editable));
        record.__set_requiredCapabilities(static_cast<rpc::MemoryCapability::type>(c.capabilities));
        const ZelMemoryRegion region = memoryRegionFromRpc(deviceCores(), record);
        EXPECT_EQ(region.editableFields, c.expectedEditable);
        EXPECT_EQ(region.requiredCapabilities, c.expectedCapabilities);

        // Written from a region that holds undefined bits, only the low seven are sent.
        ZelMemoryRegion raw = region;
        raw.editableFields = c.editable;
        raw.requiredCapabilities = c.capabilities;
        EXPECT_EQ(int(raw.toRpc().editableFields), c.expectedEditable);
        EXPECT_EQ(int(raw.toRpc().requiredCapabilities), c.expectedCapabilities);
    }
}

TEST(ZelMemoryRegion, LocationId)
{
    const struct {
        const char *name;
        bool set;
        const char *text;
        bool parsed;
    } cases[] = {
        {"unset", false, "ignored[0]", false},
        {"valid", true, "cpuss[0].ram[1]", true},
        {"empty text", true, "", true},
        {"no bracket", true, "cpuss[0].ram", false},
        {"bad index", true, "ram[x]", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rpc::MemoryRegion record = rpcRegion();
        // The unset case still carries parsable text, which shows that the flag alone decides
        // whether the text is read.
        record.__isset.locationId = c.set;
        record.locationId = c.text;
        const ZelMemoryRegion region = memoryRegionFromRpc(deviceCores(), record);
        EXPECT_EQ(region.location.has_value(), c.parsed);
        if (region.location) {
            EXPECT_EQ(region.location->locationText(), q(c.text));
        }

        // Whatever the back end sent is sent back, also when it could not be parsed.
        const rpc::MemoryRegion back = region.toRpc();
        // The flag goes back exactly as received, and the text is sent only when the flag was set;
        // otherwise it is empty.
        EXPECT_EQ(back.__isset.locationId, c.set);
        EXPECT_EQ(back.locationId, c.set ? std::string(c.text) : std::string());
    }
}

TEST(ZelMemoryRegion, UnsetDescriptionAndProtectionGoBackAsSetEmptyTexts)
{
    rpc::MemoryRegion record = rpcRegion();
    record.__isset.description = false;
    record.description.clear();
    record.__isset.protection = false;
    record.protection.clear();
    // Passing the record through the wire encoding first gives exactly what a decoder produces for
    // absent fields.
    const ZelMemoryRegion region = memoryRegionFromRpc(deviceCores(), fromWireBytes<rpc::MemoryRegion>(wireBytes(record)));
    EXPECT_TRUE(region.description.isEmpty());
    EXPECT_TRUE(region.protection.isEmpty());

    const rpc::MemoryRegion back = region.toRpc();
    // Unlike locationId, these two come back marked as set, so an absent text and an empty one
    // look the same once returned.
    EXPECT_TRUE(back.__isset.description);
    EXPECT_TRUE(back.__isset.protection);
    EXPECT_EQ(back.description, "");
    EXPECT_EQ(back.protection, "");
}

TEST(ZelMemoryRegion, BackEndRecordsRoundTripUnchanged)
{
    using Change = std::function<void(rpc::MemoryRegion &)>;
    const struct {
        const char *name;
        Change change;
    } cases[] = {
        {"as sent", [](rpc::MemoryRegion &) {}},
        {"top bit address", [](rpc::MemoryRegion &r) { r.__set_address(std::numeric_limits<int64_t>::min()); }},
        {"all ones", [](rpc::MemoryRegion &r) { r.__set_address(-1); r.__set_size(-1); }},
        {"largest signed", [](rpc::MemoryRegion &r) { r.__set_size(std::numeric_limits<int64_t>::max()); }},
        {"unknown cores", [](rpc::MemoryRegion &r) { r.__set_cores({"cm4", "cm7", "zz9"}); }},
        {"no cores", [](rpc::MemoryRegion &r) { r.__set_cores({}); }},
        {"unparsable location", [](rpc::MemoryRegion &r) { r.__set_locationId("ram"); }},
        {"no location", [](rpc::MemoryRegion &r) { r.__isset.locationId = false; r.locationId.clear(); }},
        {"all flags", [](rpc::MemoryRegion &r) {
             r.__set_editableFields(rpc::MemoryEditableField::ALL);
             r.__set_requiredCapabilities(static_cast<rpc::MemoryCapability::type>(127));
         }},
        {"empty texts", [](rpc::MemoryRegion &r) {
             r.__set_guid("");
             r.__set_name("");
             r.__set_memoryId("");
             r.__set_description("");
             r.__set_protection("");
         }},
    };
    // Byte equality of the two encodings checks values and isset flags together. Every case keeps
    // its cores unique and in natural order, since a reordering like those in CoresFromRpc would
    // change the bytes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rpc::MemoryRegion record = rpcRegion();
        c.change(record);
        // The signed 64-bit extremes set above, INT64_MIN and -1, must survive conversion to the
        // region's unsigned address and size and back.
        const std::string sent = wireBytes(record);
        const ZelMemoryRegion region = memoryRegionFromRpc(deviceCores(), fromWireBytes<rpc::MemoryRegion>(sent));
        EXPECT_EQ(wireBytes(region.toRpc()), sent);
    }
}

TEST(ZelMemoryRegion, RegionsRoundTripThroughTheBackEndUnchanged)
{
    // Holds cm4 and m1 from the device list. They come back sorted with cm4 first, and the first
    // core's display name shows it is again the device's copy.
    KvDcCoreSet cores;
    cores.insert(deviceCores().at(0));
    cores.insert(deviceCores().at(3));
    // Constructor arguments run memoryId, cores, name, address, size, guid, editable fields,
    // capabilities, description, protection, location. The second region's address and size lie
    // above the signed 64-bit maximum, so on the wire they are negative and must come back as the
    // same unsigned values.
    const QList<ZelMemoryRegion> regions = {
        ZelMemoryRegion(q("flash0"), cores, q("boot"), 0x10000000, 0x8000, q("USER_DEFINED"), 127, 1 | 8,
                        q("Boot \xE2\x86\x92 code"), QString(), KvFitChipLocation::parseCached(q("flash[0]"))),
        ZelMemoryRegion(q("sram0"), {}, q("top"), 0xFFFFFFFFFFFFF000ull, 0x8000000000000000ull, q("g"), 0, 0,
                        QString(), q("prot"), std::nullopt),
        ZelMemoryRegion(),
    };

    std::vector<rpc::MemoryRegion> received;
    for (const rpc::MemoryRegion &record : memoryRegionsToRpc(regions))
        received.push_back(fromWireBytes<rpc::MemoryRegion>(wireBytes(record)));
    const QList<ZelMemoryRegion> back = memoryRegionsFromRpc(deviceCores(), received);

    ASSERT_EQ(back.size(), regions.size());
    for (qsizetype i = 0; i < regions.size(); ++i) {
        SCOPED_TRACE(i);
        expectSameRegion(back.at(i), regions.at(i));
    }
    EXPECT_EQ(back.first().cores.begin()->displayName, q("Cortex-M4"));
}

TEST(ZelMemoryRegion, Ordering)
{
    const ZelMemoryRegion base(q("sram10"), {}, q("b"), 0x100, 0x10, q("g2"), 3, 3, q("d2"), q("p2"), std::nullopt);
    using Change = std::function<void(ZelMemoryRegion &)>;
    // Each change makes the region sort before the base.
    const struct {
        const char *name;
        Change change;
    } lessCases[] = {
        {"memory id naturally", [](ZelMemoryRegion &r) { r.memoryId = q("SRAM9"); r.address = 0x200; }},
        {"address unsigned", [](ZelMemoryRegion &r) { r.address = 0xff; r.guid = q("g9"); }},
        {"guid", [](ZelMemoryRegion &r) { r.guid = q("g1"); r.name = q("z"); }},
        {"name", [](ZelMemoryRegion &r) { r.name = q("a"); r.size = 0x20; }},
        {"size", [](ZelMemoryRegion &r) { r.size = 0x8; r.editableFields = 9; }},
        {"editable fields", [](ZelMemoryRegion &r) { r.editableFields = -1; r.requiredCapabilities = 9; }},
        {"capabilities", [](ZelMemoryRegion &r) { r.requiredCapabilities = 2; r.description = q("z"); }},
        {"description", [](ZelMemoryRegion &r) { r.description = q("D1"); r.protection = q("z"); }},
        {"protection", [](ZelMemoryRegion &r) { r.protection = q("p1"); }},
    };
    // Each case lowers the field under test and raises the next one, so passing proves the fields
    // are compared in this order: memory id, address, guid, name, size, editable fields,
    // capabilities, description, protection. For example, address 0xff sorts first although guid
    // g9 follows g2. An editable-fields value of -1 sorts before 3, so that field compares as a
    // signed number.
    for (const auto &c : lessCases) {
        SCOPED_TRACE(c.name);
        ZelMemoryRegion smaller = base;
        c.change(smaller);
        EXPECT_TRUE(smaller < base);
        EXPECT_FALSE(base < smaller);
    }

    // The top address bit sorts after every address without it.
    ZelMemoryRegion high = base;
    high.address = 0x8000000000000000ull;
    EXPECT_TRUE(base < high);

    // Cores and location take no part.
    ZelMemoryRegion other = base;
    other.cores = coreSet({"cm4"});
    other.location = KvFitChipLocation::parseCached(q("a[1]"));
    // Neither region is less than the other, so the two are equivalent under the ordering even
    // though they differ.
    EXPECT_FALSE(base < other);
    EXPECT_FALSE(other < base);
}

TEST(ZelMemoryRegion, CoreQueries)
{
    ZelMemoryRegion region;
    region.cores = coreSet({"cm4", "m1"});
    const struct {
        const char *name;
        KvDcCoreSet asked;
        bool any;
        bool all;
    } cases[] = {
        {"empty", {}, false, true},
        {"one assigned", coreSet({"cm4"}), true, true},
        {"other case and zeros", coreSet({"CM4", "M01"}), true, true},
        {"one of two", coreSet({"cm4", "cm0p"}), true, false},
        {"none assigned", coreSet({"cm0p", "cm4_S"}), false, false},
    };
    // An empty request shares no core with the region yet is wholly contained in it, so any is
    // false and all is true. Matching ignores letter case and leading zeros, so CM4 and M01 match
    // cm4 and m1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(region.hasAnyCore(c.asked), c.any);
        EXPECT_EQ(region.hasAllCores(c.asked), c.all);
    }
    EXPECT_TRUE(region.hasCore(deviceCore("Cm4", "")));
    EXPECT_FALSE(region.hasCore(deviceCore("cm4_S", "")));
}

TEST(ZelMemoryRegion, MetaTypes)
{
    const QMetaType single = QMetaType::fromType<ZelMemoryRegion>();
    const QMetaType list = QMetaType::fromType<QList<ZelMemoryRegion>>();
    EXPECT_STREQ(single.name(), "velden::config_toolkit::ZelMemoryRegion");
    EXPECT_STREQ(list.name(), "QList<velden::config_toolkit::ZelMemoryRegion>");
    EXPECT_EQ(QMetaType::fromName("velden::config_toolkit::ZelMemoryRegion"), single);
    for (const QMetaType &type : {single, list}) {
        SCOPED_TRACE(type.name());
        // Both types are ordered through operator<, while the region has no operator== and neither
        // type has stream operators; QVariant::compare relies on that ordering.
        EXPECT_TRUE(type.isOrdered());
        EXPECT_FALSE(type.hasRegisteredDataStreamOperators());
    }
    EXPECT_FALSE(QTypeTraits::has_operator_equal_v<ZelMemoryRegion>);

    ZelMemoryRegion low;
    low.address = 1;
    ZelMemoryRegion high;
    high.address = 2;
    // Address 1 against 2 gives Less. Lists compare element by element, so {high} against {low,
    // high} is decided by high against low and gives Greater.
    EXPECT_EQ(QVariant::compare(QVariant::fromValue(low), QVariant::fromValue(high)), QPartialOrdering::Less);
    EXPECT_EQ(QVariant::compare(QVariant::fromValue(QList<ZelMemoryRegion>{high}),
                                QVariant::fromValue(QList<ZelMemoryRegion>{low, high})),
              QPartialOrdering::Greater);
}
