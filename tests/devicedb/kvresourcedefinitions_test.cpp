/*
 * Tests resource definitions of four kinds: physical and virtual Blocks and IpBlocks. They check
 * how each kind gets its name through a connectivity map and how validate finds a virtual
 * definition colliding with a physical record. They also check where a virtual Block inserts its
 * category into a resource category table, and how a virtual IpBlock fills in instances. A last
 * test checks that the virtual device cache keeps one device with virtual data per part id.
 */
#include "toolkit/devicedb/viewstudio/kvresourcedefinitions.h"

#include "tests/common/qtprinters.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"
#include "toolkit/devicedb/kvdcvirtualdevicecache.h"
#include "toolkit/devicedb/kvhwipblocks.h"
#include "toolkit/devicedb/viewstudio/kvhwresourcecategory.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_map>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewstudio;
using viewlodra::KvHwIpBlocks;
using viewlodra::KvHwIpParameter;

namespace {

// Builds a connectivity record. The map finds records by name and version: an IpBlock definition
// ("sar", 2) takes the record's type "sarType", while ("sar", 3) finds nothing.
std::shared_ptr<KvIpConnectivity> ipRecord(const char *type, const char *name, int version)
{
    auto record = std::make_shared<KvIpConnectivity>();
    record->type = QString::fromLatin1(type);
    record->sasName = QString::fromLatin1(name);
    record->sasVersion = version;
    return record;
}

// An include of the record with the given name and version, as held by a parent record.
KvIpInclude include(const char *refName, int refVer)
{
    KvIpInclude entry;
    entry.refName = QString::fromLatin1(refName);
    entry.refVer = refVer;
    return entry;
}

// A sub-block entry of a parent record, given by type alone.
KvIpBlock block(const char *type)
{
    KvIpBlock entry;
    entry.type = QString::fromLatin1(type);
    return entry;
}

// A virtual Block in which only the type and the optional category vary; the other constructor
// arguments are the same in every test.
KvVirtualResourceDefinitionBlock virtualBlock(const char *type, std::optional<QString> category = std::nullopt)
{
    return KvVirtualResourceDefinitionBlock(QString::fromLatin1(type), QStringLiteral("$display_name{1}"),
                                            QStringLiteral("path"), 2, std::move(category), {}, 0, 1);
}

// A virtual IpBlock of the given name, version and instance count, with type "vtype", which is
// what name() returns for it.
KvVirtualResourceDefinitionIpBlock virtualIp(const char *name, int version, int count = 0)
{
    return KvVirtualResourceDefinitionIpBlock(QString::fromLatin1(name), QStringLiteral("vtype"),
                                              QStringLiteral("V"), QStringLiteral("Virtual"), count, {}, 0, version);
}

/// The categories (display name, resources pattern), in table order.
KvHwResourceCategoryTable categories(std::initializer_list<std::pair<const char *, const char *>> rows)
{
    // Display priorities run 1, 2, 3… in row order, and each file name is the lowercased display
    // name.
    KvHwResourceCategoryTable table;
    int priority = 1;
    for (const auto &[name, resources] : rows) {
        KvHwResourceCategory category;
        category.displayName = QString::fromLatin1(name);
        category.fileName = category.displayName.toLower();
        category.displayPriority = priority++;
        category.purpose = ROUTING;
        table.addCategory(category, resourcePattern(QString::fromLatin1(resources)));
    }
    return table;
}

QStringList displayNames(const KvHwResourceCategoryTable &table)
{
    QStringList names;
    for (const KvHwResourceCategoryEntry &entry : table.entries)
        names.append(entry.category.displayName);
    return names;
}

} // namespace

// Physical definitions take their name from the map; virtual ones carry their own type.
TEST(ResourceDefinitions, KindsAndNames)
{
    KvIpConnectivityMap map;
    map.insert(ipRecord("sarType", "sar", 2));
    const KvResourceDefinitionBlock physicalBlock(QStringLiteral("sub"));
    const KvResourceDefinitionIpBlock physicalIp(QStringLiteral("sar"), 2);
    const KvResourceDefinitionIpBlock otherVersion(QStringLiteral("sar"), 3);
    const KvVirtualResourceDefinitionBlock virtualSub = virtualBlock("vsub");
    const KvVirtualResourceDefinitionIpBlock virtualIpBlock = virtualIp("vip", 1);

    EXPECT_TRUE(physicalBlock.isPhysical());
    EXPECT_TRUE(physicalIp.isPhysical());
    EXPECT_FALSE(virtualSub.isPhysical());
    EXPECT_FALSE(virtualIpBlock.isPhysical());

    EXPECT_EQ(physicalBlock.name(&map), QStringLiteral("sub"));
    EXPECT_EQ(physicalIp.name(&map), QStringLiteral("sarType"));
    // A missing record, or no map, gives the empty name that ends a category walk.
    EXPECT_EQ(otherVersion.name(&map), QString());
    EXPECT_EQ(physicalIp.name(nullptr), QString());
    EXPECT_EQ(virtualSub.name(nullptr), QStringLiteral("vsub"));
    EXPECT_EQ(virtualIpBlock.name(&map), QStringLiteral("vtype"));
}

// A virtual Block collides when its parent record includes a record whose type is its own, or has
// a block of that type. Includes are checked before blocks, so an include gives the "name-version"
// message.
TEST(ResourceDefinitions, CollisionsThroughIncludeAndBlock)
{
    KvIpConnectivityMap source;
    source.insert(ipRecord("sub", "ip;sub", 2));
    source.insert(ipRecord("other", "ip;other", 1));
    source.insert(ipRecord("vip", "vip", 1));

    struct Case
    {
        const char *what;
        std::vector<KvIpInclude> includes;
        std::vector<KvIpBlock> blocks;
        const char *message; // empty for success
    };
    const Case cases[] = {
        {"include wins over block", {include("ip;other", 1), include("ip;sub", 2)}, {block("sub")},
         "A virtual location is defined that collides with a physical location, ip;sub-2."},
        {"block only", {include("ip;other", 1)}, {block("x"), block("sub")},
         "A virtual location is defined that collides with a physical location, sub."},
        {"include of a missing record", {include("ip;sub", 5)}, {}, ""},
        {"include of another type, block of another type", {include("ip;other", 1)}, {block("sub2")}, ""},
        {"nothing", {}, {}, ""},
    };
    const KvVirtualResourceDefinitionBlock sub = virtualBlock("sub");
    for (const Case &c : cases) {
        // A fresh parent for each case, so includes and blocks do not carry over.
        auto parent = ipRecord("ip", "ip", 1);
        parent->includes = c.includes;
        parent->blocks = c.blocks;
        // Includes are resolved against source by name and version; "ip;sub" at version 5 finds no
        // record and so gives no collision.
        const KvErrorInfo result = sub.validate(source, parent);
        if (*c.message) {
            EXPECT_EQ(result.code(), -1) << c.what;
            EXPECT_EQ(result.message(), QString::fromLatin1(c.message)) << c.what;
        } else {
            EXPECT_TRUE(result.isSuccess()) << c.what;
            EXPECT_EQ(result.message(), KvErrorInfo::success().message());
        }
    }

    // Virtual IP blocks collide with the same name and version only.
    EXPECT_TRUE(virtualIp("vip", 2).validate(source, nullptr).isSuccess());
    EXPECT_TRUE(virtualIp("vip2", 1).validate(source, nullptr).isSuccess());
    const KvErrorInfo collision = virtualIp("vip", 1).validate(source, nullptr);
    EXPECT_EQ(collision.code(), -1);
    EXPECT_EQ(collision.message(), QStringLiteral("A virtual IpBlock is defined that collides with a physical one, vip-1."));

    // Physical definitions validate; a Block needs the record of its parent.
    EXPECT_TRUE(KvResourceDefinitionIpBlock(QStringLiteral("none"), 9).validate(source, nullptr).isSuccess());
    const auto parent = ipRecord("ip", "ip", 1);
    EXPECT_TRUE(KvResourceDefinitionBlock(QStringLiteral("sub")).validate(source, parent).isSuccess());
    // A physical Block without a parent record fails with code -1, and so does a virtual one
    // (orphan below).
    EXPECT_EQ(KvResourceDefinitionBlock(QStringLiteral("sub")).validate(source, nullptr).code(), -1);
    const KvErrorInfo orphan = sub.validate(source, nullptr);
    EXPECT_EQ(orphan.code(), -1);
    EXPECT_TRUE(orphan.message().contains(QStringLiteral("sub"))) << orphan.message().toStdString();
}

TEST(ResourceDefinitions, CategoryInsertedBeforeTheEntryItResolvesTo)
{
    KvHwResourceCategoryTable table =
        categories({{"Pins", "port.*"}, {"Ip", "ip\\[\\d+\\].*"}, {"Tail", "t.*"}});
    // Cached before the insertion: the cache must not outlive it.
    EXPECT_EQ(table.findCategory(QStringLiteral("ip[3].sub[1]")).displayName, QStringLiteral("Ip"));

    const KvVirtualResourceDefinitionBlock sub = virtualBlock("sub", QStringLiteral("Sub"));
    // The key path ip, sub resolves to the "Ip" entry at index 1, so the new entry is inserted at
    // index 1, just before it, and the call returns true.
    ASSERT_TRUE(sub.addResourceCategories({QStringLiteral("ip"), QStringLiteral("sub")}, table));
    EXPECT_EQ(displayNames(table), (QStringList{"Pins", "Sub", "Ip", "Tail"}));
    const KvHwResourceCategoryEntry &added = table.entries[1];
    // Each name is followed by an indexed group, names are joined by "\.", and the pattern is
    // anchored at both ends.
    EXPECT_EQ(added.resources.pattern(), QStringLiteral("^ip(\\[\\d+\\])\\.sub(\\[\\d+\\])$"));
    EXPECT_EQ(added.resources.patternOptions(), QRegularExpression::NoPatternOption);
    // A copy of the resolved category but for its display name.
    KvHwResourceCategory expected = table.entries[2].category;
    expected.displayName = QStringLiteral("Sub");
    EXPECT_EQ(added.category, expected);

    struct Lookup
    {
        const char *name;
        const char *category;
    };
    // "ip[3].sub" has no index on sub, so it falls through to Ip; "ip.sub[1]" matches no row and
    // gets the default "Other".
    const Lookup lookups[] = {
        {"ip[3].sub[1]", "Sub"}, {"ip[0].sub[0]", "Sub"},   {"ip[12].sub[7]", "Sub"},
        {"ip[3].sub", "Ip"},     {"ip[3].other[1]", "Ip"}, {"ip.sub[1]", "Other"},
        {"port[1]", "Pins"},     {"t9", "Tail"},
    };
    for (const Lookup &l : lookups)
        EXPECT_EQ(table.findCategory(QString::fromLatin1(l.name)).displayName, QString::fromLatin1(l.category)) << l.name;

    // Already the category of the key: nothing added.
    const KvVirtualResourceDefinitionBlock again = virtualBlock("sub", QStringLiteral("Sub"));
    // Nothing is added when the key already resolves to "Sub" or the definition has no category;
    // both calls return false.
    EXPECT_FALSE(again.addResourceCategories({QStringLiteral("ip"), QStringLiteral("sub")}, table));
    const KvVirtualResourceDefinitionBlock noCategory = virtualBlock("sub");
    EXPECT_FALSE(noCategory.addResourceCategories({QStringLiteral("ip"), QStringLiteral("sub")}, table));
    EXPECT_EQ(table.entries.size(), 4u);

    // The other kinds never add.
    EXPECT_FALSE(KvResourceDefinitionBlock(QStringLiteral("sub")).addResourceCategories({QStringLiteral("x")}, table));
    EXPECT_FALSE(KvResourceDefinitionIpBlock(QStringLiteral("x"), 1).addResourceCategories({QStringLiteral("x")}, table));
    EXPECT_FALSE(virtualIp("x", 1).addResourceCategories({QStringLiteral("x")}, table));
    EXPECT_EQ(table.entries.size(), 4u);
}

// When no row matches the key, the new category is a renamed copy of "Other" and is appended at
// the end.
TEST(ResourceDefinitions, CategoryOfAnUnclaimedKeyGoesLast)
{
    KvHwResourceCategoryTable table = categories({{"Pins", "port.*"}, {"Ip", "ip\\[\\d+\\]"}});
    const KvVirtualResourceDefinitionBlock sub = virtualBlock("fifo", QStringLiteral("Fifos"));
    ASSERT_TRUE(sub.addResourceCategories({QStringLiteral("uart"), QStringLiteral("fifo")}, table));
    EXPECT_EQ(displayNames(table), (QStringList{"Pins", "Ip", "Fifos"}));
    // A copy of "Other" with its own display name.
    const KvHwResourceCategory &added = table.entries.back().category;
    EXPECT_EQ(added.fileName, otherHwResourceCategory().fileName);
    // The copy keeps the priority it was copied with, not the next one in the table.
    EXPECT_EQ(added.displayPriority, 1);
    EXPECT_EQ(table.findCategory(QStringLiteral("uart[2].fifo[3]")).displayName, QStringLiteral("Fifos"));
    // "Other" itself stays as it was.
    EXPECT_EQ(otherHwResourceCategory().displayName, QStringLiteral("Other"));

    // An empty table: the first entry.
    KvHwResourceCategoryTable empty;
    ASSERT_TRUE(sub.addResourceCategories({QStringLiteral("uart"), QStringLiteral("fifo")}, empty));
    EXPECT_EQ(displayNames(empty), QStringList{"Fifos"});
    // A single name: "^name(\[\d+\])$".
    const KvVirtualResourceDefinitionBlock top = virtualBlock("dma", QStringLiteral("Dma"));
    // A single name gives a one-group pattern, appended after "Fifos".
    ASSERT_TRUE(top.addResourceCategories({QStringLiteral("dma")}, empty));
    EXPECT_EQ(empty.entries.back().resources.pattern(), QStringLiteral("^dma(\\[\\d+\\])$"));
}

// Instances already held keep version 7 and empty parameters; new ones get the definition's
// version 3 and the parameters map. In the table, held {0,5} with count 4 gains 2 and 3, and held
// {3} with count 2 gains 1; a count no larger than the number held, zero or negative adds nothing.
TEST(ResourceDefinitions, IpBlockInstanceCounts)
{
    struct Case
    {
        std::vector<int> held;
        int count;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{0, 1}, 4, {0, 1, 2, 3}},
        {{0, 5}, 4, {0, 2, 3, 5}},
        {{}, 3, {0, 1, 2}},
        {{}, 0, {}},
        {{0, 1, 2, 3, 4}, 4, {0, 1, 2, 3, 4}},
        {{3}, 2, {1, 3}},
        {{}, -1, {}},
    };
    // Copied into each new instance record.
    const std::unordered_map<QString, int> parameters{{QStringLiteral("HAS_MEMORY_DATA"), 1}};
    for (const Case &c : cases) {
        KvHwIpBlocks blocks;
        for (int instance : c.held) {
            KvHwIpParameter held;
            held.type = QStringLiteral("vip");
            held.version = 7;
            blocks.blocks[QStringLiteral("vip")][instance] = held;
        }
        virtualIp("vip", 3, c.count).addIpBlockInstances(blocks, parameters);
        // The "vip" key is present after the call even when nothing was held and the count is 0 or
        // -1.
        ASSERT_EQ(blocks.blocks.count(QStringLiteral("vip")), 1u) << "count " << c.count;
        std::vector<int> instances;
        for (const auto &[instance, record] : blocks.blocks[QStringLiteral("vip")]) {
            instances.push_back(instance);
            const bool wasHeld = std::find(c.held.begin(), c.held.end(), instance) != c.held.end();
            EXPECT_EQ(record.type, QStringLiteral("vip"));
            EXPECT_EQ(record.version, wasHeld ? 7 : 3);
            const std::unordered_map<QString, int> expected = wasHeld ? std::unordered_map<QString, int>() : parameters;
            EXPECT_EQ(record.parameters, expected);
        }
        EXPECT_EQ(instances, c.expected) << "count " << c.count;
    }
}

// The cache is keyed by part id: a second device with the same id but another folder gets the
// first copy back, still with folder "/first".
TEST(VirtualDeviceCache, OneCopyPerPartId)
{
    const KvDcDevice first(QStringLiteral("DEV"), QDir(QStringLiteral("/first")), nullptr, nullptr);
    const KvDcDevice second(QStringLiteral("DEV"), QDir(QStringLiteral("/second")), nullptr, nullptr);
    const KvDcDevice other(QStringLiteral("OTHER"), QDir(QStringLiteral("/other")), nullptr, nullptr);
    KvDcVirtualDeviceCache cache;
    // The cache returns a pointer into its own storage; the test compares pointers to show reuse.
    KvDcDeviceWithVirtualData *made = cache.deviceWithVirtualData(first);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->getVirtualData().empty());
    EXPECT_EQ(made->getFolder(), QDir(QStringLiteral("/first")));
    EXPECT_EQ(cache.deviceWithVirtualData(first), made);
    EXPECT_EQ(cache.deviceWithVirtualData(second), made);
    KvDcDeviceWithVirtualData *another = cache.deviceWithVirtualData(other);
    EXPECT_NE(another, made);
    EXPECT_EQ(another->getId(), QStringLiteral("OTHER"));
}
