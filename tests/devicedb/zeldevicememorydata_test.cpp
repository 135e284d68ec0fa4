/*
 * Checks ZelDeviceMemoryData against one small hand-built device: physical and external memories,
 * one external reservation, two memory views made of windows, and two bus masters that name those
 * views. The helpers physical, external and window build the records, and sample puts them
 * together. Each test then reads the value through lookups, core-to-view resolution, address
 * mapping in both directions, window checks, adding external memories, and copying. A window
 * reaches a memory either directly by memory id or through a reservation, where an external
 * memory's own offset places it inside that reservation. Several cases sit at the very top of the
 * 64-bit address space, where an address plus a size would pass 2^64.
 */
#include "toolkit/devicedb/zeldevicememorydata.h"

#include "tests/devicedb/devicedbtestfiles.h"
#include "toolkit/core/kvdccore.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra::memory;

namespace {

// Highest 64-bit address, 2^64 − 1; the windows of view "top" end at or run past it.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Builds a physical memory record with only its id and size set, returned as the base pointer so
// it can go straight into a KvHwMemoryMap.
std::shared_ptr<KvHwMemoryBase> physical(const char *id, std::uint64_t size)
{
    auto memory = std::make_shared<KvHwPhysicalMemory>();
    memory->memoryId = KvHwMemoryBase::id_type(QString::fromLatin1(id));
    memory->size = size;
    return memory;
}

// Builds an external memory that lives inside the reservation named reservation, starting offset
// bytes into it; address lookups through a window on that reservation add this offset.
std::shared_ptr<KvHwMemoryBase> external(const char *id, const char *reservation, std::uint64_t offset,
                                         std::uint64_t size)
{
    auto memory = std::make_shared<KvHwExternalMemory>();
    memory->memoryId = KvHwMemoryBase::id_type(QString::fromLatin1(id));
    memory->reservationId = QString::fromLatin1(reservation);
    memory->offset = offset;
    memory->size = size;
    return memory;
}

// Builds one window of a view: size bytes of its target, starting at offset, seen from address on.
// In sample, each window sets either memoryId or reservationId and leaves the other empty.
std::shared_ptr<KvHwMemoryViewMap> window(const char *id, const char *memoryId, const char *reservationId,
                                          std::uint64_t offset, std::uint64_t address, std::uint64_t size)
{
    auto map = std::make_shared<KvHwMemoryViewMap>();
    map->mapId = QString::fromLatin1(id);
    map->memoryId = QString::fromLatin1(memoryId);
    map->reservationId = QString::fromLatin1(reservationId);
    map->offset = offset;
    map->address = address;
    map->size = size;
    return map;
}

// Base addresses of view "v", far enough apart that none of its windows overlap.
constexpr std::uint64_t X = 0x10000000;
constexpr std::uint64_t Y = 0x30000000;
constexpr std::uint64_t Z = 0x60000000;

// Physical A (0x200 bytes) and B, external C in reservation R at 0x40, external D in
// the unknown reservation Q. View "v": A at X (0..0x100) and at Y (0x80..0x100), B,
// R at Z; view "top": A at the very end of the address space.
ZelDeviceMemoryData sample()
{
    KvHwMemoryMap memories;
    memories.insert(QStringLiteral("A"), physical("A", 0x200));
    memories.insert(QStringLiteral("B"), physical("B", 0x100));
    memories.insert(QStringLiteral("C"), external("C", "R", 0x40, 0x100));
    // D names reservation Q, which has no entry in the reservation map below, so no address ever
    // reaches D.
    memories.insert(QStringLiteral("D"), external("D", "Q", 0, 0x100));
    KvHwReservationMap reservations;
    reservations.insert(QStringLiteral("R"), std::make_shared<KvHwExternalReservation>(
                                                 KvHwExternalReservation{QStringLiteral("R"), 0x1000}));
    KvHwMemoryViews views;
    views.insert(QStringLiteral("v"),
                 std::make_shared<KvHwMemoryView>(
                     QStringLiteral("v"), QList<std::shared_ptr<KvHwMemoryViewMap>>{
                                              window("a0", "A", "", 0, X, 0x100), window("a1", "A", "", 0x80, Y, 0x80),
                                              window("b0", "B", "", 0, 0x20000000, 0x100),
                                              window("r0", "", "R", 0, Z, 0x1000),
                                              window("q0", "", "Q", 0, 0x70000000, 0x1000)}));
    // View "top" places windows against the end of the address space: "end" shows A bytes
    // 0x100..0x1FF ending exactly at kMax, while "beyond" starts B at kMax − 0x7F, so only its
    // first 0x80 bytes fall below 2^64.
    views.insert(QStringLiteral("top"),
                 std::make_shared<KvHwMemoryView>(
                     QStringLiteral("top"), QList<std::shared_ptr<KvHwMemoryViewMap>>{
                                                window("end", "A", "", 0x100, kMax - 0xFF, 0x100),
                                                window("beyond", "B", "", 0, kMax - 0x7F, 0x100)}));
    KvHwBusMasterViews busMasters;
    // Bus masters are keyed by core type and index; the spelling of these types differs in case
    // from the ones the lookups in ViewOfACore use.
    busMasters.insert(KvHwCoreId(QStringLiteral("CortexM33"), 0), QStringLiteral("v"));
    busMasters.insert(KvHwCoreId(QStringLiteral("CORTEXM0P"), 1), QStringLiteral("top"));
    return ZelDeviceMemoryData(QStringLiteral("sample"), std::move(memories), std::move(reservations),
                               std::move(views), std::move(busMasters));
}

TEST(ZelDeviceMemoryData, FindsMemoriesReservationsAndViews)
{
    const ZelDeviceMemoryData data = sample();
    EXPECT_EQ(data.description(), QStringLiteral("sample"));
    // Each memory is found only by the lookup of its own kind: A is physical, C is external.
    EXPECT_NE(data.findPhysicalMemory(QStringLiteral("A")), nullptr);
    EXPECT_EQ(data.findExternalMemory(QStringLiteral("A")), nullptr);
    EXPECT_NE(data.findExternalMemory(QStringLiteral("C")), nullptr);
    EXPECT_EQ(data.findPhysicalMemory(QStringLiteral("C")), nullptr);
    // Lookups are case-sensitive: "a" finds nothing although "A" exists.
    EXPECT_EQ(data.findMemory(QStringLiteral("a")), nullptr);
    EXPECT_NE(data.findExternalReservation(QStringLiteral("R")), nullptr);
    // Q is named by D and by window q0 but is not itself a reservation record.
    EXPECT_EQ(data.findExternalReservation(QStringLiteral("Q")), nullptr);
    EXPECT_EQ(data.memoryIds(), (QList<QString>{"A", "B", "C", "D"}));
    EXPECT_EQ(data.reservationIds(), QList<QString>{"R"});
    EXPECT_EQ(data.findMemoryView(QStringLiteral("v"))->viewId(), QStringLiteral("v"));
    EXPECT_EQ(data.findMemoryView(QStringLiteral("w")), nullptr);
}

TEST(ZelDeviceMemoryData, ViewOfACore)
{
    const ZelDeviceMemoryData data = sample();
    KvDcCore core;
    // The lower-case type still finds the bus master registered as "CortexM33", so the type is
    // matched without regard to case.
    core.type = QStringLiteral("cortexm33");
    core.index = 0;
    ASSERT_NE(data.memoryViewOfCore(core), nullptr);
    EXPECT_EQ(data.memoryViewOfCore(core)->viewId(), QStringLiteral("v"));
    core.index = 1;
    // No bus master has type cortexm33 with index 1, and the sample has no view with an empty id,
    // so nothing is found.
    EXPECT_EQ(data.memoryViewOfCore(core), nullptr);

    // The core name ends in "_1", matching index 1 of the "CORTEXM0P" bus master; the name without
    // a trailing number below finds no view.
    const KvDcCoreDefinition definition(QStringLiteral("CortexM0p"), QString(), QStringLiteral("CORE_NAME_CM0P_1"), false);
    ASSERT_NE(data.memoryViewOfCoreDefinition(definition), nullptr);
    EXPECT_EQ(data.memoryViewOfCoreDefinition(definition)->viewId(), QStringLiteral("top"));
    const KvDcCoreDefinition unnumbered(QStringLiteral("CortexM0p"), QString(), QStringLiteral("CM0P"), false);
    EXPECT_EQ(data.memoryViewOfCoreDefinition(unnumbered), nullptr);

    // A core no bus master names sees the view of the empty id, when there is one.
    KvHwMemoryViews views = data.views();
    // Adding a view with an empty id gives cores that no bus master names a fallback; index 7
    // below is such a core.
    views.insert(QString(), std::make_shared<KvHwMemoryView>(QString()));
    const ZelDeviceMemoryData withEmpty(QString(), data.memories(), data.reservations(), views, data.busMasterViews());
    core.index = 7;
    EXPECT_NE(withEmpty.memoryViewOfCore(core), nullptr);
}

TEST(ZelDeviceMemoryData, MapsLocationsToAddresses)
{
    const ZelDeviceMemoryData data = sample();
    // One mapAddress case: addresses lists, in the order expected, every address at which the byte
    // shows. For example, A at 0x90: a0 covers A 0..0xFF from X, giving X+0x90; a1 covers A
    // 0x80..0xFF from Y, giving Y+0x90−0x80 = Y+0x10. C at 0x10 is R's byte 0x40+0x10 = 0x50,
    // which r0 shows at Z+0x50.
    struct Case
    {
        const char *view;
        const char *memory;
        std::uint64_t offset;
        QList<std::uint64_t> addresses;
    } cases[] = {
        {"v", "A", 0x90, {X + 0x90, Y + 0x10}},
        {"v", "A", 0x0, {X}},
        {"v", "A", 0xFF, {X + 0xFF, Y + 0x7F}},
        {"v", "A", 0x100, {}},
        {"v", "B", 0x10, {0x20000010}},
        {"v", "C", 0x10, {Z + 0x50}},                 // inside reservation R at 0x40
        {"v", "D", 0x0, {}},                          // its reservation is unknown
        {"v", "nothing", 0x0, {}},
        {"w", "A", 0x0, {}},
        {"top", "A", 0x1FF, {kMax}},                  // the window ends at 2^64
        {"top", "A", 0x100, {kMax - 0xFF}},
        {"top", "B", 0x7F, {kMax}},
        {"top", "B", 0x80, {}},                       // would lie beyond 2^64
        {"v", "C", kMax - 0x10, {}},                  // its place in R would wrap
    };
    for (const Case &c : cases) {
        // Labels any failure with its case, since all cases share one EXPECT_EQ.
        SCOPED_TRACE(std::string(c.view) + " " + c.memory + " " + std::to_string(c.offset));
        EXPECT_EQ(data.mapAddress(QString::fromLatin1(c.view), {QString::fromLatin1(c.memory), c.offset}), c.addresses);
    }
}

TEST(ZelDeviceMemoryData, LocatesAddresses)
{
    const ZelDeviceMemoryData data = sample();
    // One locateAddress case; an empty location means no memory shows at the address. For example,
    // Y+0x10 lies 0x10 into a1, which starts at A's 0x80, giving A 0x90. Z+0x140 is R's byte
    // 0x140, just past C, which covers R 0x40..0x13F. kMax − 0x80 lies 0x7F into "end", giving A
    // 0x100+0x7F = 0x17F; "beyond" starts one byte later.
    struct Case
    {
        const char *view;
        std::uint64_t address;
        ZelMemoryLocation location;
    } cases[] = {
        {"v", X + 0x10, {QStringLiteral("A"), 0x10}},
        {"v", Y + 0x10, {QStringLiteral("A"), 0x90}},
        {"v", Z + 0x40, {QStringLiteral("C"), 0x0}},
        {"v", Z + 0x3F, {}},                           // in R before C
        {"v", Z + 0x140, {}},                          // in R after C
        {"v", 0x70000000, {}},                         // unknown reservation
        {"v", 0x0, {}},
        {"w", X, {}},
        {"top", kMax, {QStringLiteral("B"), 0x7F}},    // the nearest window reaches 2^64
        {"top", kMax - 0x80, {QStringLiteral("A"), 0x17F}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.view) + " " + std::to_string(c.address));
        const ZelMemoryLocation found = data.locateAddress(QString::fromLatin1(c.view), c.address);
        // The two fields are compared one by one so a failure shows which of them differs.
        EXPECT_EQ(found.memoryId, c.location.memoryId);
        EXPECT_EQ(found.offset, c.location.offset);
    }

    // A window that reaches beyond the memory's size.
    KvHwMemoryViews views;
    // The window claims 0x1000 bytes of B, but B holds only 0x100, so only its first 0x100
    // addresses can locate anything.
    views.insert(QStringLiteral("big"), std::make_shared<KvHwMemoryView>(
                                            QStringLiteral("big"), QList<std::shared_ptr<KvHwMemoryViewMap>>{
                                                                       window("w", "B", "", 0, 0x1000, 0x1000)}));
    const ZelDeviceMemoryData big(QString(), data.memories(), data.reservations(), views, {});
    // 0x10FF is B's offset 0xFF, its last byte; 0x1100 would be offset 0x100, past B's size, and
    // gives the default location.
    EXPECT_EQ(big.locateAddress(QStringLiteral("big"), 0x10FF).memoryId, QStringLiteral("B"));
    EXPECT_EQ(big.locateAddress(QStringLiteral("big"), 0x1100), ZelMemoryLocation());
}

TEST(ZelDeviceMemoryData, WindowShowsTheFirstByteOfAMemory)
{
    const ZelDeviceMemoryData data = sample();
    const KvHwMemoryView &view = *data.findMemoryView(QStringLiteral("v"));
    // a0 starts at A's offset 0, so it shows A's first byte.
    EXPECT_TRUE(data.windowShowsMemory(QStringLiteral("A"), view, *view.findMap(QStringLiteral("a0"))));
    // Shows part of A, but not its first byte.
    EXPECT_FALSE(data.windowShowsMemory(QStringLiteral("A"), view, *view.findMap(QStringLiteral("a1"))));
    EXPECT_FALSE(data.windowShowsMemory(QStringLiteral("B"), view, *view.findMap(QStringLiteral("a0"))));
    // r0 covers R bytes 0..0xFFF, which hold C's first byte at R 0x40.
    EXPECT_TRUE(data.windowShowsMemory(QStringLiteral("C"), view, *view.findMap(QStringLiteral("r0"))));
    // r0 reaches memory only through reservation R, never A directly.
    EXPECT_FALSE(data.windowShowsMemory(QStringLiteral("A"), view, *view.findMap(QStringLiteral("r0"))));
    // q0 points at Q, which is not a known reservation, so D's first byte is never shown.
    EXPECT_FALSE(data.windowShowsMemory(QStringLiteral("D"), view, *view.findMap(QStringLiteral("q0"))));

    const KvHwMemoryView &top = *data.findMemoryView(QStringLiteral("top"));
    // "beyond" starts at B's offset 0, so it counts even though only part of it fits below 2^64.
    EXPECT_TRUE(data.windowShowsMemory(QStringLiteral("B"), top, *top.findMap(QStringLiteral("beyond"))));
}

TEST(ZelDeviceMemoryData, AddsExternalMemories)
{
    const ZelDeviceMemoryData data = sample();
    // The list mixes an external E, physical B and F, and a null pointer. Only E is added, so
    // physical records and nulls are passed over, and B causes no duplicate error here.
    const auto added = data.withExternalMemories(
        {external("E", "R", 0x200, 0x10), physical("B", 0x10), physical("F", 0x10), nullptr});
    ASSERT_TRUE(added.hasValue()) << added.error().message().toStdString();
    EXPECT_EQ(added.value().memoryIds(), (QList<QString>{"A", "B", "C", "D", "E"}));
    // E sits at R's 0x200, so its byte 1 is R's 0x201, which r0 shows at Z+0x201.
    EXPECT_EQ(added.value().mapAddress(QStringLiteral("v"), {QStringLiteral("E"), 0x1}), QList<std::uint64_t>{Z + 0x201});
    // The value it was made from is unchanged and shares its records.
    EXPECT_EQ(data.memoryIds(), (QList<QString>{"A", "B", "C", "D"}));
    // Pointer equality shows that both values hold the same record for A.
    EXPECT_EQ(added.value().findMemory(QStringLiteral("A")), data.findMemory(QStringLiteral("A")));

    // A new external memory clashes with an existing id whether that id belongs to a physical
    // memory (B) or an external one (C), even after a valid entry earlier in the list.
    for (const char *id : {"B", "C"}) {
        const auto duplicate = data.withExternalMemories({external("X", "R", 0, 1), external(id, "R", 0, 1)});
        EXPECT_FALSE(duplicate.hasValue());
        // The failure is reported as code -1 with a message naming the clashing id.
        EXPECT_EQ(duplicate.error().code(), -1);
        EXPECT_EQ(duplicate.error().message(), QStringLiteral("Duplicate memory ID \"%1\"").arg(QLatin1String(id)));
    }
    // Two entries with the same id in one list are rejected too.
    const auto twice = data.withExternalMemories({external("X", "R", 0, 1), external("X", "R", 0, 1)});
    EXPECT_EQ(twice.error().message(), QStringLiteral("Duplicate memory ID \"X\""));
}

TEST(ZelDeviceMemoryData, SpecialMembersShareTheRecords)
{
    // A default-constructed value holds no description, memories, reservations, views or bus
    // masters.
    const ZelDeviceMemoryData empty;
    EXPECT_TRUE(empty.description().isEmpty());
    EXPECT_TRUE(empty.memoryIds().isEmpty());
    EXPECT_TRUE(empty.reservationIds().isEmpty());
    EXPECT_EQ(empty.findMemoryView(QString()), nullptr);
    EXPECT_TRUE(empty.busMasterViews().isEmpty());

    const ZelDeviceMemoryData original = sample();
    // The copy hands out the same record and view pointers as the value it was made from.
    const ZelDeviceMemoryData copy(original);
    EXPECT_EQ(copy.memoryIds(), original.memoryIds());
    EXPECT_EQ(copy.findMemory(QStringLiteral("A")), original.findMemory(QStringLiteral("A")));
    EXPECT_EQ(copy.findMemoryView(QStringLiteral("v")), original.findMemoryView(QStringLiteral("v")));
    ZelDeviceMemoryData assigned;
    assigned = copy;
    EXPECT_EQ(assigned.reservationIds(), QList<QString>{"R"});
}

} // namespace
