// The memory editor model over an in-memory design-file manager and a device of two cores,
// one with a secure twin: memory data and cores, view regions and placement, coverage by
// protection controllers, memory ranges and region writes.
#include "tests/memory/memoryeditortestsupport.h"

#include "toolkit/devicedb/kvhwmpcs.h"
#include "toolkit/memory/zelmemoryranges.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cstdint>
#include <set>
#include <vector>

using namespace velden::config_toolkit;
using namespace velden::base_configurator;
using velden::config_toolkit::devicedb::viewlodra::memory::KvHwMpc;
using velden::config_toolkit::devicedb::viewlodra::memory::KvHwMpcs;

namespace {

// The largest 64-bit value, 2^64 - 1; the overlap, placement and cover cases build their edge
// values from it.
constexpr std::uint64_t kMax = UINT64_MAX;

// Keeps the set's own iteration order, so comparing with an expected list checks the order of the
// cores as well as their names.
QStringList coreNames(const KvDcCoreSet &cores)
{
    QStringList names;
    for (const KvDcCore &core : cores)
        names << core.name;
    return names;
}

// A QSet has no defined order, so its members are sorted before they are compared with an
// ascending list.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// Returns the first region with the map id, or null when there is none; the pointer points into
// the list and is only valid while that list lives.
const ZelMemoryViewRegion *byMapId(const QList<ZelMemoryViewRegion> &regions, const QString &mapId)
{
    for (const ZelMemoryViewRegion &region : regions) {
        if (region.mapId == mapId)
            return &region;
    }
    return nullptr;
}

// The guid and protection come from the name, for example "a" gives "guid-a" and "domain_a", which
// the region item strings expect.
ZelMemoryRegion userRegion(const QString &memoryId, const QString &name, std::uint64_t address, std::uint64_t size)
{
    ZelMemoryRegion region;
    region.memoryId = memoryId;
    region.name = name;
    region.address = address;
    region.size = size;
    region.guid = QStringLiteral("guid-") + name;
    region.protection = QStringLiteral("domain_") + name;
    return region;
}

// The model is made from the fixture when the member is initialised. Data put into the fixture's
// manager afterwards reaches cached results only after clearCache().
class MemoryEditorModel : public ::testing::Test
{
protected:
    memtest::MemoryEditorFixture fixture;
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
};

} // namespace

TEST_F(MemoryEditorModel, MemoryDataCoresAndPlainCores)
{
    ASSERT_NE(model->memoryData(), nullptr);
    // Two calls return the same pointer, so the memory data is loaded once and then kept.
    EXPECT_EQ(model->memoryData(), model->memoryData()); // cached
    EXPECT_EQ(model->memoryDataDescription(), QStringLiteral("Two cores, one with a secure twin"));
    QStringList ids;
    for (const auto *memory : model->physicalMemories())
        ids << memory->memoryId;
    EXPECT_EQ(ids, QStringList({"flash", "sram", "secram", "qspi"}));
    EXPECT_EQ(model->memorySize(QStringLiteral("sram")), 0x1800u);
    // An unknown memory id gives size 0 rather than a failure.
    EXPECT_EQ(model->memorySize(QStringLiteral("nothing")), 0u);
    EXPECT_EQ(model->findMemory(QStringLiteral("nothing")), nullptr);
    EXPECT_EQ(model->deviceId(), QStringLiteral("dev0"));

    // The keys come in QMap order, ascending by name, so the secure twin follows its plain core.
    const ZelMemoryEditorModel::CoreMap cores = model->cores();
    EXPECT_EQ(cores.keys(), QStringList({"CORE_NAME_CM0P_1", "CORE_NAME_CM33_0", "CORE_NAME_CM33_0_S"}));
    const KvDcCore twin = cores.value(QStringLiteral("CORE_NAME_CM33_0_S"));
    EXPECT_EQ(twin.secure, 1);
    // The plain core of a secure twin is the non-secure core it is paired with; a core that is
    // already plain maps to itself.
    ASSERT_TRUE(model->plainCore(twin));
    EXPECT_EQ(model->plainCore(twin)->name, QStringLiteral("CORE_NAME_CM33_0"));
    EXPECT_EQ(model->plainCore(twin)->secure, 0);
    const KvDcCore plain = cores.value(QStringLiteral("CORE_NAME_CM0P_1"));
    ASSERT_TRUE(model->plainCore(plain));
    EXPECT_EQ(model->plainCore(plain)->name, plain.name);
    // The copy changes only the define, and then no plain core is found, so the pairing depends on
    // the define and not on the name.
    KvDcCore stranger = twin;
    stranger.define = QStringLiteral("CORE_NAME_NONE_9");
    EXPECT_FALSE(model->plainCore(stranger));
}

TEST(MemoryEditorModelFailures, DeviceMissingFromTheCatalogLogsOnEveryLookup)
{
    memtest::MemoryEditorFixture fixture;
    // Changing the part number makes the device id unknown to the catalog, so each lookup fails.
    fixture.catalog.mpn = QStringLiteral("OTHER");
    // The log is made before the model so that the message logged while the model is constructed
    // is counted too.
    memtest::CapturedLog log;
    ZelMemoryEditorModel model(&fixture.manager, QStringLiteral("dev0"));
    EXPECT_EQ(model.memoryData(), nullptr);
    EXPECT_EQ(model.memoryData(), nullptr);
    EXPECT_TRUE(model.physicalMemories().isEmpty());
    EXPECT_EQ(model.memorySize(QStringLiteral("flash")), 0u);
    EXPECT_TRUE(model.memoryDataDescription().isEmpty());
    EXPECT_TRUE(model.cores().isEmpty());
    EXPECT_EQ(model.device(), nullptr);
    EXPECT_TRUE(model.memoryViewRegions(QStringLiteral("flash")).isEmpty());
    const QString line = QStringLiteral("Cannot load memories. Device not found. \"VM1D64-BGA\"");
    int count = 0;
    for (const auto &entry : log.lines())
        count += entry.type == QtCriticalMsg && entry.category == QLatin1String("LOCAL") && entry.text == line;
    // The lookups are not cached as failures: the count of three means construction, cores() and
    // device() each log the message again.
    EXPECT_EQ(count, 3) << log.all().toStdString(); // construction, cores, device
}

TEST(MemoryEditorModelFailures, FailedMemoryDataIsLoggedOnceUntilTheCacheIsCleared)
{
    // The log starts after the model is made, so only messages from the calls below are counted.
    auto fixture = memtest::MemoryEditorFixture::withBrokenMemories();
    auto model = fixture->newModel();
    memtest::CapturedLog log;
    // Counts only critical lines that begin with the load failure text, so the detail line about
    // the broken file is not counted.
    const auto failures = [&log] {
        int count = 0;
        for (const auto &entry : log.lines())
            count += entry.type == QtCriticalMsg && entry.text.startsWith(QLatin1String("Failed to load memories. \""));
        return count;
    };
    // The first call fails and logs once; the detail from the memories file is logged as well.
    EXPECT_EQ(model->memoryData(), nullptr);
    EXPECT_EQ(failures(), 1);
    EXPECT_TRUE(log.has(QStringLiteral("memories file is broken"))) << log.all().toStdString();
    // After a failure the second call returns empty memory data rather than null, and logs nothing
    // new.
    const auto *empty = model->memoryData();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->memories().isEmpty());
    EXPECT_TRUE(model->physicalMemories().isEmpty());
    EXPECT_EQ(failures(), 1);
    // Clearing the cache forgets the failure, so the next call loads again, returns null and logs
    // a second time.
    model->clearCache();
    EXPECT_EQ(model->memoryData(), nullptr);
    EXPECT_EQ(failures(), 2);
}

TEST_F(MemoryEditorModel, ViewRegionsOfCoresAndSecureTwins)
{
    struct Expected
    {
        const char *mapId;
        std::uint64_t address;
        std::uint64_t size;
        QStringList cores;
        QStringList views;
        int capabilities;
    };
    const QString cm0 = QStringLiteral("CORE_NAME_CM0P_1");
    const QString cm33 = QStringLiteral("CORE_NAME_CM33_0");
    const QString cm33s = QStringLiteral("CORE_NAME_CM33_0_S");
    const QString view0 = QStringLiteral("cm0_view");
    const QString view33 = QStringLiteral("cm33_view");
    struct Case
    {
        const char *memoryId;
        std::vector<Expected> regions; // in order
    };
    // Each memory lists the view regions expected in order, with the cores and views seeing each
    // region and its capability bits.
    const std::vector<Case> cases = {
        // One mapId in two views: one record, address and size of the core met first (CM0P);
        // a secure window only for the twin; a window not showing the memory's start is left out.
        {"flash",
         {{"flash_ns", 0x0, 0x10000, {cm0, cm33, cm33s}, {view0, view33}, 5},
          {"flash_part", 0x60000000, 0x2000, {cm0, cm33, cm33s}, {view0, view33}, 5},
          {"flash_boot", 0x70000000, 0x3000, {cm33, cm33s}, {view33}, 5},
          {"flash_s", 0x10000000, 0x10000, {cm33s}, {view33}, 0x25}}},
        // A window of 0x3000 over a memory of 0x1800 shows 0x1800.
        {"sram", {{"sram_w", 0x20000000, 0x1800, {cm33, cm33s}, {view33}, 6}}},
        // Secure memory: a window removing Secure is seen by plain cores; one that adds and
        // removes it is hidden from them and has no Secure capability.
        {"secram",
         {{"secram_cm0", 0x0C000000, 0x1000, {cm0}, {view0}, 6},
          {"secram_ns", 0x38000000, 0x1000, {cm33, cm33s}, {view33}, 6},
          {"secram_s", 0x30000000, 0x1000, {cm33s}, {view33}, 0x26},
          {"secram_both", 0x3C000000, 0x1000, {cm33s}, {view33}, 6}}},
        // An external memory shows through the window of its reservation.
        {"qspi", {{"xip_ns", 0x60000000, 0x1000, {cm33, cm33s}, {view33}, 0}}},
        {"nothing", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.memoryId);
        const QList<ZelMemoryViewRegion> regions = model->memoryViewRegions(QString::fromLatin1(c.memoryId));
        // ASSERT stops the case before an index past the expected list is read.
        ASSERT_EQ(regions.size(), qsizetype(c.regions.size()));
        for (qsizetype i = 0; i < regions.size(); ++i) {
            const Expected &e = c.regions[std::size_t(i)];
            const ZelMemoryViewRegion &r = regions[i];
            SCOPED_TRACE(e.mapId);
            EXPECT_EQ(r.mapId, QString::fromLatin1(e.mapId));
            // Regions read from the views take the map id as their name, have no guid, no editable
            // fields and no location, unlike user regions.
            EXPECT_EQ(r.name, r.mapId);
            EXPECT_EQ(r.memoryId, QString::fromLatin1(c.memoryId));
            EXPECT_EQ(r.address, e.address);
            EXPECT_EQ(r.size, e.size);
            EXPECT_EQ(coreNames(r.cores), e.cores);
            EXPECT_EQ(sorted(r.views), e.views);
            EXPECT_EQ(r.capabilities, e.capabilities);
            EXPECT_TRUE(r.guid.isEmpty());
            EXPECT_EQ(r.editableFields, 0);
            EXPECT_FALSE(r.location);
        }
    }
    // The window that both adds and removes Secure records 0x20 in both masks and so ends up
    // without the Secure capability.
    const QList<ZelMemoryViewRegion> secram = model->memoryViewRegions(QStringLiteral("secram"));
    const ZelMemoryViewRegion *both = byMapId(secram, QStringLiteral("secram_both"));
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->capabilitiesAdd, 0x20);
    EXPECT_EQ(both->capabilitiesRemove, 0x20);
    EXPECT_EQ(byMapId(secram, QStringLiteral("secram_s"))->suffix, QStringLiteral("_s"));

    // A default-made view region is a user region's blank.
    const ZelMemoryViewRegion blank;
    // A default view region is set up for a user region: guid "USER_DEFINED", editableFields 127,
    // capabilities 0.
    EXPECT_EQ(blank.guid, QStringLiteral("USER_DEFINED"));
    EXPECT_EQ(blank.editableFields, 127);
    EXPECT_EQ(blank.capabilities, 0);

    // The cores seeing a memory are those of its view regions, keyed by name; sram is seen only by
    // the CM33 pair.
    EXPECT_EQ(model->coresSeeingMemory(QStringLiteral("sram")).keys(), QStringList({cm33, cm33s}));
    EXPECT_EQ(model->coresSeeingMemory(QStringLiteral("flash")).keys(), QStringList({cm0, cm33, cm33s}));
    EXPECT_TRUE(model->coresSeeingMemory(QStringLiteral("nothing")).isEmpty());
}

TEST_F(MemoryEditorModel, ViewAddressOfRegionAtItsFirstAndLastByte)
{
    // flash_part is placed through two views, cm0_view and cm33_view, so an offset can fall in
    // either window.
    const QList<ZelMemoryViewRegion> flash = model->memoryViewRegions(QStringLiteral("flash"));
    const ZelMemoryViewRegion *part = byMapId(flash, QStringLiteral("flash_part"));
    ASSERT_NE(part, nullptr);
    // The cm0 window maps offsets 0 to 0x1fff from 0x60000000; offsets 0x2000 to 0x2fff come
    // through the cm33 window, for example offset 0x2000 gives 0x50002000.
    const struct
    {
        std::uint64_t offset;
        std::optional<std::uint64_t> address;
    } cases[] = {
        {0x0, 0x60000000},           // first byte, through cm0_view (views in id order)
        {0x1fff, 0x60001fff},        // last byte of the cm0 window
        {0x2000, 0x50002000},        // past it: the cm33 window of the same mapId
        {0x2fff, 0x50002fff},        // its last byte
        {0x3000, std::nullopt},      // beyond both windows
        {kMax, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(model->viewAddressOfRegion(*part, c.offset), c.address);
    }
    // A region whose only view is unknown to the device has no view address at any offset.
    ZelMemoryViewRegion unknown = *part;
    unknown.views = {QStringLiteral("no_view")};
    EXPECT_EQ(model->viewAddressOfRegion(unknown, 0), std::nullopt);
}

TEST_F(MemoryEditorModel, ViewHasMemoryWithAttributes)
{
    const ZelMemoryEditorModel::CoreMap cores = model->cores();
    const KvDcCore cm0 = cores.value(QStringLiteral("CORE_NAME_CM0P_1"));
    const KvDcCore cm33 = cores.value(QStringLiteral("CORE_NAME_CM33_0"));
    // The Secure bit is 0x20; a view passes only when it shows the memory with every bit asked
    // for.
    const int secure = 0x20;
    EXPECT_TRUE(model->viewHasMemoryWithAttributes(QStringLiteral("flash"), cm33, secure)); // added Secure
    EXPECT_FALSE(model->viewHasMemoryWithAttributes(QStringLiteral("flash"), cm0, secure));
    EXPECT_FALSE(model->viewHasMemoryWithAttributes(QStringLiteral("secram"), cm0, secure)); // removed Secure
    EXPECT_TRUE(model->viewHasMemoryWithAttributes(QStringLiteral("secram"), cm33, secure | 0x4));
    EXPECT_FALSE(model->viewHasMemoryWithAttributes(QStringLiteral("flash"), cm33, 0x2)); // not writable
    // Asking for no attributes only checks that the core's view shows the memory at all.
    EXPECT_TRUE(model->viewHasMemoryWithAttributes(QStringLiteral("sram"), cm33, 0));
    EXPECT_FALSE(model->viewHasMemoryWithAttributes(QStringLiteral("sram"), cm0, 0));
    EXPECT_TRUE(model->viewHasMemoryWithAttributes(QStringLiteral("qspi"), cm33, 0)); // by its reservation
    EXPECT_FALSE(model->viewHasMemoryWithAttributes(QStringLiteral("nothing"), cm33, 0));
}

// Ranges and regions are half-open, [start, start + size): sharing a byte overlaps, while only
// touching does not. The cases cross 2^31, 2^32 and reach 2^64 - 1 without wrapping.
TEST_F(MemoryEditorModel, OverlappingRegionsAtThe64BitBoundaries)
{
    const struct
    {
        const char *what;
        std::uint64_t rangeOffset, rangeSize, regionAddress, regionSize;
        bool overlaps;
    } cases[] = {
        {"starts on the last byte", 0x100, 0x100, 0x1ff, 1, true},
        {"ends on the first byte", 0x100, 0x100, 0x0, 0x101, true},
        {"touches after", 0x100, 0x100, 0x200, 0x10, false},
        {"touches before", 0x100, 0x100, 0x0, 0x100, false},
        {"holds the range", 0x100, 0x100, 0x0, 0x1000, true},
        {"empty region", 0x100, 0x100, 0x180, 0, false},
        {"across 2^31", 0x7ffffff0, 0x20, 0x80000000, 0x10, true},
        {"at 2^31, range below", 0x7ffffff0, 0x10, 0x80000000, 0x10, false},
        {"across 2^32", 0xfffffff0, 0x20, 0x100000000, 4, true},
        {"low 32 bits alike", 0xfffffff0, 0x20, 0x0, 4, false},
        {"above 2^32, far", 0x0, 0x100, 0x100000000, 0x100, false},
        {"ends at 2^64-1", kMax - 0xff, 0x100, kMax, 1, true},
        {"shares the last byte", kMax - 0xff, 0x100, kMax - 0xf, 0x10, true},
        {"region to 2^64-1, range below", 0x0, 0x10, kMax - 0xf, 0x10, false},
        {"range to 2^64-1 holding the region", kMax - 0xf, 0x10, kMax - 1, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Region b has the same address in sram; the range is in flash, so it must never be found,
        // which checks that the memory id is matched too.
        fixture.manager.regions = QList<ZelMemoryRegion>{userRegion("flash", "a", c.regionAddress, c.regionSize),
                                                        userRegion("sram", "b", c.regionAddress, c.regionSize)};
        // Regions are cached, so the cache is cleared for the new list to be read in each case.
        model->clearCache();
        ZelMemoryRange range;
        range.memoryId = QStringLiteral("flash");
        range.offset = c.rangeOffset;
        range.size = c.rangeSize;
        const QList<ZelMemoryRegion> found = model->overlappingRegions(range);
        // ASSERT keeps front() from being read on an empty result.
        ASSERT_EQ(found.size(), c.overlaps ? 1 : 0);
        if (c.overlaps)
            EXPECT_EQ(found.front().name, QStringLiteral("a"));
    }
}

TEST_F(MemoryEditorModel, RegionAndRangeItemsOnViewRegions)
{
    // Regions a and c are in flash and b in sram; only flash regions can be placed on the flash
    // windows below.
    fixture.manager.regions = QList<ZelMemoryRegion>{userRegion("flash", "a", 0x100, 0x40),
                                                    userRegion("sram", "b", 0x0, 0x10),
                                                    userRegion("flash", "c", 0x1000, 0x20)};
    // An enabled location with the memory_ranges_v1 behavior gives one range, boot, at flash
    // offset 0x100 of size 0x40.
    fixture.manager.enabled.insert(QStringLiteral("boot[0]"));
    fixture.manager.behaviors[QStringLiteral("boot[0]")] = {QStringLiteral("memory_ranges_v1")};
    fixture.manager.parameterValues[QStringLiteral("boot[0]")] = {
        {"memoryRangeCount", "1"}, {"memoryRangeName0", "boot"}, {"memoryRangeMemoryId0", "flash"},
        {"memoryRangeOffset0", "0x100"}, {"memoryRangeSize0", "0x40"}};

    // The high window ends exactly on 2^64 - 1: base 0xfffffffffffff000, size 0x1000.
    ZelMemoryViewRegion high;
    high.memoryId = QStringLiteral("flash");
    high.mapId = QStringLiteral("high");
    high.address = kMax - 0xfff;
    high.size = 0x1000;
    // A default view region with a size of 0 appears in neither list below, so nothing is placed
    // in it.
    ZelMemoryViewRegion zero;
    zero.memoryId = QStringLiteral("flash");
    QList<ZelMemoryViewRegion> views = model->memoryViewRegions(QStringLiteral("flash"));
    // Keeps only the first flash region, flash_ns at address 0.
    views.erase(views.begin() + 1, views.end()); // flash_ns at 0
    views << zero << high;

    QStringList items;
    // Each item is written as name, map id, guid, window base plus offset, size and protection, in
    // hex.
    for (const ZelRegionItem &item : model->regionItems(views))
        items << QStringLiteral("%1 %2 %3 %4+%5 %6 %7")
                     .arg(item.name, item.mapId, item.guid)
                     .arg(item.viewBase, 0, 16)
                     .arg(item.start - item.viewBase, 0, 16)
                     .arg(item.size, 0, 16)
                     .arg(item.protection);
    // The region at 0x1000 would pass 2^64 - 1 on the high window and is not placed there.
    EXPECT_EQ(items, QStringList({"a flash_ns guid-a 0+100 40 domain_a", "c flash_ns guid-c 0+1000 20 domain_c",
                                  "a high guid-a fffffffffffff000+100 40 domain_a"}));

    QStringList ranges;
    for (const ZelMemoryRangeItem &item : model->memoryRangeItems(views))
        ranges << QStringLiteral("%1 %2 %3 %4").arg(item.name, item.memoryId).arg(item.start, 0, 16).arg(item.size, 0, 16);
    // The boot range is placed at offset 0x100 in both flash_ns and the high window, but not in
    // the empty one.
    EXPECT_EQ(ranges, QStringList({"boot flash 100 40", "boot flash fffffffffffff100 40"}));
}

namespace {

// Each span is half-open [begin, end) and becomes a controller of size end - begin with id mpc0,
// mpc1 and so on, set on flash or on the reservation xip.
KvHwMpcs controllersOf(const std::vector<std::pair<std::uint64_t, std::uint64_t>> &spans, bool ofReservation = false)
{
    KvHwMpcs controllers;
    int i = 0;
    for (const auto &[begin, end] : spans) {
        const QString id = QStringLiteral("mpc%1").arg(i++);
        controllers.mpcs.insert(id, ofReservation ? std::make_shared<KvHwMpc>(KvHwMpc::OfReservation(), id,
                                                                             QStringLiteral("xip"), begin, end - begin, 32)
                                                  : std::make_shared<KvHwMpc>(KvHwMpc::OfMemory(), id,
                                                                             QStringLiteral("flash"), begin, end - begin, 32));
    }
    return controllers;
}

} // namespace

// Only controllers that hold one of the span's ends count. Their parts inside the span are clipped
// to it and merged where they touch, for example {0, 0x80} and {0x80, 0x200} over [0, 0x100) give
// one run {0, 0x100}.
TEST_F(MemoryEditorModel, MpcCoveredRanges)
{
    using Ranges = QList<ZelCoveredRange>;
    const struct
    {
        const char *what;
        std::uint64_t offset, size;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> controllers;
        bool covered;
        Ranges out;
    } cases[] = {
        {"both ends", 0x0, 0x100, {{0x0, 0x40}, {0xc0, 0x200}}, true, {{0x0, 0x40}, {0xc0, 0x100}}},
        {"one inside adds nothing", 0x0, 0x100, {{0x0, 0x40}, {0x40, 0xc0}, {0xc0, 0x200}}, true,
         {{0x0, 0x40}, {0xc0, 0x100}}},
        {"touching halves merge", 0x0, 0x100, {{0x0, 0x80}, {0x80, 0x200}}, true, {{0x0, 0x100}}},
        {"one holds it all", 0x10, 0x20, {{0x0, 0x40}, {0x20, 0x30}}, true, {{0x10, 0x30}}},
        {"a one-byte gap stays", 0x0, 0x100, {{0x0, 0x7f}, {0x80, 0x100}}, true, {{0x0, 0x7f}, {0x80, 0x100}}},
        {"none", 0x0, 0x100, {{0x200, 0x300}}, false, {}},
        {"none inside", 0x0, 0x100, {{0x40, 0xc0}}, false, {}},
        {"no controllers", 0x0, 0x100, {}, false, {}},
        {"empty span", 0x10, 0x0, {{0x0, 0x40}}, false, {}},
        {"ending at 2^64-2", kMax - 0x100, 0x100, {{kMax - 0x1ff, kMax - 0x80}}, true, {{kMax - 0x100, kMax - 0x80}}},
        // The offset after such a span is no 64-bit number: refused, not wrapped.
        {"ending at 2^64-1", kMax - 0xff, 0x100, {{kMax - 0x1ff, kMax}}, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The output starts with a run it should not keep, so the test shows the call replaces the
        // list; it is left empty when the result is false.
        Ranges out{{1, 2}};
        EXPECT_EQ(model->mpcCoveredRanges(QStringLiteral("flash"), c.offset, c.size, controllersOf(c.controllers), out),
                  c.covered);
        EXPECT_EQ(out, c.out);
    }

    // An external memory without controllers of its own takes its reservation's.
    Ranges out;
    // qspi has no controllers of its own, so those of its reservation xip cover it; for flash they
    // do not count.
    EXPECT_TRUE(
        model->mpcCoveredRanges(QStringLiteral("qspi"), 0x0, 0x100, controllersOf({{0x0, 0x40}}, true), out));
    EXPECT_EQ(out, Ranges({{0x0, 0x40}}));
    EXPECT_FALSE(
        model->mpcCoveredRanges(QStringLiteral("flash"), 0x0, 0x100, controllersOf({{0x0, 0x40}}, true), out));
}

// Checks the cover against a byte-by-byte count over small random spans and controllers.
TEST_F(MemoryEditorModel, MpcCoveredRangesMatchABruteForceCover)
{
    // Bytes of the span covered by a controller that holds one of the span's ends, as runs.
    const auto bruteForce = [](std::uint64_t offset, std::uint64_t size,
                               const std::vector<std::pair<std::uint64_t, std::uint64_t>> &controllers) {
        QList<ZelCoveredRange> runs;
        // The size is at least 1 here, so the last byte never lies below the offset.
        const std::uint64_t last = offset + size - 1;
        for (std::uint64_t byte = offset; byte < offset + size; ++byte) {
            bool covered = false;
            for (const auto &[begin, end] : controllers) {
                const auto holds = [&](std::uint64_t b) { return begin <= b && b < end; };
                // A byte counts only when some controller holds both that byte and one of the
                // span's ends.
                covered = covered || ((holds(offset) || holds(last)) && holds(byte));
            }
            if (!covered)
                continue;
            // A byte right after the last run extends it; a gap starts a new run.
            if (!runs.isEmpty() && runs.back().second == byte)
                runs.back().second = byte + 1;
            else
                runs.append({byte, byte + 1});
        }
        return runs;
    };
    // The fixed seed repeats the same rounds: offsets below 64, sizes 1 to 64, and up to four
    // controllers starting below 140, each 1 to 60 bytes long.
    QRandomGenerator random(62);
    for (int round = 0; round < 2000; ++round) {
        const std::uint64_t offset = random.bounded(64);
        const std::uint64_t size = 1 + random.bounded(64);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> controllers;
        for (int n = int(random.bounded(5)); n > 0; --n) {
            const std::uint64_t begin = random.bounded(140);
            controllers.emplace_back(begin, begin + 1 + random.bounded(60));
        }
        QList<ZelCoveredRange> out;
        const bool covered =
            model->mpcCoveredRanges(QStringLiteral("flash"), offset, size, controllersOf(controllers), out);
        const QList<ZelCoveredRange> expected = bruteForce(offset, size, controllers);
        ASSERT_EQ(out, expected) << "round " << round << " offset " << offset << " size " << size;
        // The result is true exactly when some part of the span is covered.
        ASSERT_EQ(covered, !expected.isEmpty());
    }
}

TEST_F(MemoryEditorModel, LocationsAndTheMemoryLocation)
{
    // A port with one nested pin, then domain[0] twice under two different names.
    fixture.manager.locations = {
        KvLocationInfo(QStringLiteral("port[0]"), QStringLiteral("Port 0"),
                       {KvLocationInfo(QStringLiteral("port[0].pin[0]"), QStringLiteral("P0.0"), {}, QString(), 0, 0,
                                       QString(), QString(), 1)},
                       QString(), 0, 0, QString(), QString(), 1),
        KvLocationInfo(QStringLiteral("domain[0]"), QStringLiteral("Domain 0"), {}, QString(), 0, 0, QString(),
                       QString(), 1),
        KvLocationInfo(QStringLiteral("domain[0]"), QStringLiteral("Domain zero"), {}, QString(), 0, 0, QString(),
                       QString(), 1),
    };
    const QMap<QString, QString> names = model->locationDisplayNames();
    EXPECT_EQ(names.value(QStringLiteral("port[0]")), QStringLiteral("Port 0"));
    EXPECT_EQ(names.value(QStringLiteral("port[0].pin[0]")), QStringLiteral("P0.0"));
    // Display names include nested locations, and a repeated id keeps the name listed last.
    EXPECT_EQ(names.value(QStringLiteral("domain[0]")), QStringLiteral("Domain zero")); // the later one

    // The personality test ignores case: the upper-case name counts as a protection domain too,
    // while the port personality does not.
    fixture.manager.personality[QStringLiteral("domain[0]")] = QStringLiteral("protection_domain-1.0");
    fixture.manager.personality[QStringLiteral("port[0].pin[0]")] = QStringLiteral("PROTECTION_DOMAIN-2.0");
    fixture.manager.personality[QStringLiteral("port[0]")] = QStringLiteral("port-1.0");
    const ZelMemoryEditorModel::LocationMap &domains = model->protectionDomainLocations();
    QStringList ids;
    for (const auto &[id, location] : domains)
        ids << id;
    EXPECT_EQ(ids, QStringList({"domain[0]", "port[0].pin[0]"}));
    // The domain map keeps the first entry of a repeated id, the opposite of the display names.
    EXPECT_EQ(domains.at(QStringLiteral("domain[0]")).displayName(), QStringLiteral("Domain 0")); // the first stays

    // memory[0] is the memory location; memory[1] is not.
    EXPECT_TRUE(model->isMemoryLocation(QStringLiteral("memory[0]")));
    EXPECT_FALSE(model->isMemoryLocation(QStringLiteral("memory[1]")));
    EXPECT_FALSE(model->hasMemoryPersonality());
    // The memory personality is reported only once memory[0] is enabled.
    fixture.manager.enabled.insert(QStringLiteral("memory[0]"));
    EXPECT_TRUE(model->hasMemoryPersonality());
}

TEST_F(MemoryEditorModel, MemoryRanges)
{
    using Values = QHash<QString, QString>;
    // Range values here are listed sorted by memory id, then by offset, the order in which the map
    // is walked.
    struct Range
    {
        const char *memoryId, *name;
        std::uint64_t offset, size;
    };
    const struct
    {
        const char *what;
        std::vector<std::pair<const char *, Values>> locations; // location id, parameters
        std::vector<Range> ranges;                              // memory ids ascending, then by offset
        const char *logged;
    } cases[] = {
        {"count 2 with index-0 parameters only",
         {{"boot[0]",
           {{"memoryRangeCount", "2"}, {"memoryRangeName0", "boot"}, {"memoryRangeMemoryId0", "flash"},
            {"memoryRangeOffset0", "0x1000"}, {"memoryRangeSize0", "4096"}}}},
         {{"", "", 0, 0}, {"flash", "boot", 0x1000, 0x1000}},
         nullptr},
        {"octal and hex",
         {{"boot[0]",
           {{"memoryRangeCount", "1"}, {"memoryRangeName0", "a"}, {"memoryRangeMemoryId0", "flash"},
            {"memoryRangeOffset0", "010"}, {"memoryRangeSize0", "0X1f"}}}},
         {{"flash", "a", 8, 0x1f}},
         nullptr},
        {"0x80000000 and 64-bit values are kept",
         {{"boot[0]",
           {{"memoryRangeCount", "2"}, {"memoryRangeName0", "a"}, {"memoryRangeMemoryId0", "flash"},
            {"memoryRangeOffset0", "0x80000000"}, {"memoryRangeSize0", "0x10"}, {"memoryRangeName1", "b"},
            {"memoryRangeMemoryId1", "flash"}, {"memoryRangeOffset1", "0xfffffffffffffff0"},
            {"memoryRangeSize1", "0x10"}}}},
         {{"flash", "a", 0x80000000, 0x10}, {"flash", "b", kMax - 0xf, 0x10}},
         nullptr},
        {"no number or past 2^64 - 1: left out",
         {{"boot[0]",
           {{"memoryRangeCount", "3"}, {"memoryRangeName0", "a"}, {"memoryRangeMemoryId0", "flash"},
            {"memoryRangeOffset0", "zz"}, {"memoryRangeName1", "b"}, {"memoryRangeMemoryId1", "flash"},
            {"memoryRangeOffset1", "0xfffffffffffffff0"}, {"memoryRangeSize1", "0x11"}, {"memoryRangeName2", "c"},
            {"memoryRangeMemoryId2", "flash"}, {"memoryRangeSize2", "-1"}}}},
         {},
         "Memory range 0 of boot[0] is left out"},
        {"index at or above the count is ignored",
         {{"boot[0]", {{"memoryRangeCount", "1"}, {"memoryRangeName5", "x"}, {"memoryRangeName0", "a"}}}},
         {{"", "a", 0, 0}},
         nullptr},
        {"no count: no ranges", {{"boot[0]", {{"memoryRangeName0", "a"}}}}, {}, nullptr},
        {"count that is no number", {{"boot[0]", {{"memoryRangeCount", "two"}, {"memoryRangeName0", "a"}}}}, {},
         nullptr},
        {"two locations share one list, sorted by offset",
         {{"boot[0]",
           {{"memoryRangeCount", "1"}, {"memoryRangeName0", "late"}, {"memoryRangeMemoryId0", "flash"},
            {"memoryRangeOffset0", "0x200"}}},
          {"boot[1]",
           {{"memoryRangeCount", "1"}, {"memoryRangeName0", "early"}, {"memoryRangeMemoryId0", "flash"},
            {"memoryRangeOffset0", "0x100"}}}},
         {{"flash", "early", 0x100, 0}, {"flash", "late", 0x200, 0}},
         nullptr},
        {"a location id that is no chip location is skipped",
         {{"ranges.bad", {{"memoryRangeCount", "1"}, {"memoryRangeName0", "a"}}},
          {"boot[0]", {{"memoryRangeCount", "1"}, {"memoryRangeName0", "b"}}}},
         {{"", "b", 0, 0}},
         "The memory ranges of \"ranges.bad\" are left out"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with no enabled locations, behaviors or parameters, so ranges from one
        // case do not reach the next.
        fixture.manager.enabled.clear();
        fixture.manager.behaviors.clear();
        fixture.manager.parameterValues.clear();
        for (const auto &[id, values] : c.locations) {
            const QString location = QString::fromLatin1(id);
            fixture.manager.enabled.insert(location);
            fixture.manager.behaviors[location] = {QStringLiteral("memory_ranges_v1")};
            fixture.manager.parameterValues[location] = values;
        }
        // A fresh log per case, so a message found belongs to that case.
        memtest::CapturedLog log;
        model->clearCache();
        const ZelMemoryRanges &ranges = model->memoryRanges();
        QStringList got;
        // The map is walked in key order, ascending by memory id.
        for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
            for (const ZelMemoryRange &range : it.value()) {
                // Each range sits under the key of its own memory id.
                EXPECT_EQ(range.memoryId, it.key());
                got << QStringLiteral("%1 %2 %3 %4").arg(range.memoryId, range.name).arg(range.offset, 0, 16).arg(range.size, 0, 16);
            }
        }
        QStringList expected;
        for (const Range &e : c.ranges)
            expected << QStringLiteral("%1 %2 %3 %4")
                            .arg(QString::fromLatin1(e.memoryId), QString::fromLatin1(e.name))
                            .arg(e.offset, 0, 16)
                            .arg(e.size, 0, 16);
        EXPECT_EQ(got, expected);
        if (c.logged)
            EXPECT_TRUE(log.has(QString::fromLatin1(c.logged))) << log.all().toStdString();
    }

    // A named range carries its location; the map is served from the cache until cleared.
    fixture.manager.enabled = {QStringLiteral("boot[0]")};
    fixture.manager.behaviors = {{QStringLiteral("boot[0]"), {QStringLiteral("memory_ranges_v1")}}};
    fixture.manager.parameterValues = {
        {QStringLiteral("boot[0]"), {{"memoryRangeCount", "1"}, {"memoryRangeName0", "a"}, {"memoryRangeMemoryId0", "m"}}}};
    model->clearCache();
    // The first read is cached: a changed parameter is not seen until clearCache().
    const ZelMemoryRanges *first = &model->memoryRanges();
    ASSERT_EQ(first->value(QStringLiteral("m")).size(), 1);
    EXPECT_EQ(first->value(QStringLiteral("m")).front().location.locationText(), QStringLiteral("boot[0]"));
    fixture.manager.parameterValues[QStringLiteral("boot[0]")][QStringLiteral("memoryRangeName0")] = QStringLiteral("b");
    EXPECT_EQ(model->memoryRanges().value(QStringLiteral("m")).front().name, QStringLiteral("a"));
    model->clearCache();
    EXPECT_EQ(model->memoryRanges().value(QStringLiteral("m")).front().name, QStringLiteral("b"));

    // A location whose personality cannot be read is left out without a message.
    fixture.manager.enabled.clear();
    model->clearCache();
    EXPECT_TRUE(model->memoryRanges().isEmpty());
}

// A failed read gives an empty list, and that empty list stays cached even after the data comes
// back.
TEST_F(MemoryEditorModel, RegionsAreCachedUntilCleared)
{
    fixture.manager.regions.reset(); // reading fails
    EXPECT_TRUE(model->memoryRegions().isEmpty());
    fixture.manager.regions = QList<ZelMemoryRegion>{userRegion("flash", "a", 0, 0x10)};
    EXPECT_TRUE(model->memoryRegions().isEmpty()); // stays until the cache is cleared
    model->clearCache();
    ASSERT_EQ(model->memoryRegions().size(), 1);
    EXPECT_EQ(model->memoryRegions().front().name, QStringLiteral("a"));
}

TEST_F(MemoryEditorModel, ClearCacheDropsEverythingReadFromTheDesign)
{
    fixture.manager.regions = QList<ZelMemoryRegion>{userRegion("flash", "a", 0, 0x10)};
    fixture.manager.locations = {KvLocationInfo(QStringLiteral("domain[0]"), QStringLiteral("Domain 0"), {}, QString(),
                                                0, 0, QString(), QString(), 1)};
    fixture.manager.personality[QStringLiteral("domain[0]")] = QStringLiteral("protection_domain-1.0");
    EXPECT_EQ(model->memoryRegions().size(), 1);
    EXPECT_EQ(model->protectionDomainLocations().size(), 1u);
    EXPECT_TRUE(model->memoryRanges().isEmpty());

    // After new design data and clearCache() the regions, domains and ranges are read again; the
    // memory data is loaded again as well.
    fixture.manager.regions = QList<ZelMemoryRegion>();
    fixture.manager.locations.clear();
    fixture.manager.enabled = {QStringLiteral("boot[0]")};
    fixture.manager.behaviors = {{QStringLiteral("boot[0]"), {QStringLiteral("memory_ranges_v1")}}};
    fixture.manager.parameterValues = {{QStringLiteral("boot[0]"), {{"memoryRangeCount", "1"}}}};
    model->clearCache();
    EXPECT_TRUE(model->memoryRegions().isEmpty());
    EXPECT_TRUE(model->protectionDomainLocations().empty());
    EXPECT_EQ(model->memoryRanges().size(), 1);
    EXPECT_NE(model->memoryData(), nullptr);
}

// Every write sends one change for dev0 with the target dev0, memory[0], "" and "", whatever the
// regions' memories are.
TEST_F(MemoryEditorModel, RegionWritesSendOneListForTheDevice)
{
    const ZelMemoryRegion a = userRegion("flash", "a", 0x0, 0x100);
    const ZelMemoryRegion b = userRegion("sram", "b", 0x10, 0x20);
    fixture.manager.regions = QList<ZelMemoryRegion>{a};
    (void)model->memoryRegions();

    EXPECT_TRUE(model->addMemoryRegion(a).isSuccess());
    EXPECT_TRUE(model->updateMemoryRegions({a, b}).isSuccess());
    EXPECT_TRUE(
        model->removeMemoryRegions({QStringLiteral("memory[0].region[1]"), QStringLiteral("ranges.bad")}).isSuccess());
    // An id that is no chip location is dropped from the removal. With nothing left, an empty list
    // is still sent and the call still succeeds.
    EXPECT_TRUE(model->removeMemoryRegions({QStringLiteral("ranges.bad")}).isSuccess());

    const auto &changes = fixture.manager.regionChanges;
    ASSERT_EQ(changes.size(), 4);
    for (const auto &change : changes) {
        EXPECT_EQ(change.deviceId, QStringLiteral("dev0"));
        EXPECT_EQ(change.target, QStringList({"dev0", "memory[0]", "", ""}));
    }
    ASSERT_EQ(changes[0].regions.size(), 1);
    EXPECT_EQ(changes[0].regions[0].name, QStringLiteral("a"));
    ASSERT_EQ(changes[1].regions.size(), 2);
    EXPECT_EQ(changes[1].regions[1].memoryId, QStringLiteral("sram"));
    EXPECT_EQ(changes[1].regions[1].address, 0x10u);
    ASSERT_EQ(changes[2].regions.size(), 1);
    // A removal entry carries only the location; all its other fields are blank or zero.
    const ZelMemoryRegion &removal = changes[2].regions[0];
    ASSERT_TRUE(removal.location);
    EXPECT_EQ(removal.location->locationText(), QStringLiteral("memory[0].region[1]"));
    EXPECT_TRUE(removal.memoryId.isEmpty() && removal.name.isEmpty() && removal.guid.isEmpty());
    EXPECT_TRUE(removal.cores.empty());
    EXPECT_EQ(removal.address, 0u);
    EXPECT_EQ(removal.size, 0u);
    EXPECT_EQ(removal.editableFields, 0);
    EXPECT_EQ(removal.requiredCapabilities, 0);
    EXPECT_TRUE(changes[3].regions.isEmpty());
    // The writes leave the caches as they are.
    EXPECT_EQ(model->memoryRegions().size(), 1);

    // A failure comes back as the failure.
    fixture.manager.setRegionsResult = makeErrorInfo(QStringLiteral("the back end refused"));
    // The manager's error comes back unchanged, with code -1 and its message.
    const KvErrorInfo refused = model->updateMemoryRegions({b});
    EXPECT_EQ(refused.code(), -1);
    EXPECT_EQ(refused.message(), QStringLiteral("the back end refused"));
    // A model for a device id that is not in the design fails each write with a message naming the
    // id.
    ZelMemoryEditorModel stranger(&fixture.manager, QStringLiteral("dev9"), nullptr);
    const KvErrorInfo unknown = stranger.addMemoryRegion(a);
    EXPECT_TRUE(unknown.isError());
    EXPECT_EQ(unknown.message(), QStringLiteral("Unable to set memory regions. Device id not found: dev9."));
}

// After the manager is destroyed, reads return empty results and a write returns an error.
TEST(MemoryEditorModelManager, AGoneManagerAnswersEmpty)
{
    auto manager = std::make_unique<kvtest::MemoryDesignManager>(
        KvDeviceInfo(QStringLiteral("X"), QStringLiteral("dev0"), QString(), QString()));
    ZelMemoryEditorModel model(manager.get(), QStringLiteral("dev0"), nullptr);
    manager.reset();
    EXPECT_TRUE(model.memoryRegions().isEmpty());
    EXPECT_TRUE(model.memoryRanges().isEmpty());
    EXPECT_TRUE(model.locationDisplayNames().isEmpty());
    EXPECT_FALSE(model.hasMemoryPersonality());
    EXPECT_TRUE(model.addMemoryRegion(ZelMemoryRegion()).isError());
}
