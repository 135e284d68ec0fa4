/*
 * Tests a memory view: a named set of address windows onto memories or reservations. Windows are
 * indexed by id, by target id and by start address. The `window` helper builds one window, and
 * `readView` parses the first element as a view and keeps the reader's error. The lookup tests
 * follow one rule: an address is found only in the window with the nearest start at or below it,
 * with the end compared so that it does not overflow. The write test checks output ordered by
 * address and then by id, and that reading it back gives the same windows.
 */
#include "toolkit/devicedb/kvhwmemoryview.h"

#include "tests/devicedb/devicedbtestfiles.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <limits>

using namespace velden::config_toolkit::devicedb::viewlodra::memory;

namespace {

// Highest 64-bit address, used to test windows that end at or would run past the top of the
// address space.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Builds one window; an empty reservationId means the window targets memoryId instead.
std::shared_ptr<KvHwMemoryViewMap> window(const char *id, const char *memoryId, std::uint64_t address,
                                          std::uint64_t size, const char *reservationId = "")
{
    auto map = std::make_shared<KvHwMemoryViewMap>();
    map->mapId = QString::fromLatin1(id);
    map->memoryId = QString::fromLatin1(memoryId);
    map->reservationId = QString::fromLatin1(reservationId);
    map->address = address;
    map->size = size;
    return map;
}

struct ReadView
{
    std::unique_ptr<KvHwMemoryView> view;
    QString error;
};

ReadView readView(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    ReadView result;
    result.view = readMemoryView(reader);
    result.error = reader.errorString();
    return result;
}

// Sorted so that checks do not depend on the order the view returns windows in.
QStringList ids(QList<const KvHwMemoryViewMap *> windows)
{
    QStringList result;
    for (const KvHwMemoryViewMap *w : windows)
        result.append(w->mapId);
    result.sort();
    return result;
}

TEST(KvHwMemoryView, ReadsWindowsAndRefusesRepeatedIds)
{
    // The unknown Other element between the maps is skipped, and the map with only a reservationId
    // is accepted.
    const ReadView good = readView(
        "<MemoryView viewId=\"v\"><Map mapId=\"a\" memoryId=\"flash\" offset=\"0\" address=\"0x100\" size=\"0x10\" "
        "suffix=\"_a\"/><Other/><Map mapId=\"b\" reservationId=\"xip\" offset=\"0\" address=\"0x200\" size=\"0x10\" "
        "suffix=\"\"/></MemoryView>");
    ASSERT_TRUE(good.view) << good.error.toStdString();
    EXPECT_EQ(good.view->viewId(), QStringLiteral("v"));
    EXPECT_EQ(good.view->windowCount(), 2);
    ASSERT_NE(good.view->findMap(QStringLiteral("a")), nullptr);
    EXPECT_EQ(good.view->findMap(QStringLiteral("a"))->suffix, QStringLiteral("_a"));

    // A repeated mapId fails the whole view, not just the second map.
    const ReadView repeated = readView(
        "<MemoryView viewId=\"v\"><Map mapId=\"a\" memoryId=\"m\" offset=\"0\" address=\"0\" size=\"1\" suffix=\"\"/>"
        "<Map mapId=\"a\" memoryId=\"n\" offset=\"0\" address=\"8\" size=\"1\" suffix=\"\"/></MemoryView>");
    EXPECT_FALSE(repeated.view);
    EXPECT_EQ(repeated.error, QStringLiteral("Duplicate map ID: \"a\""));

    const ReadView noId = readView("<MemoryView/>");
    EXPECT_FALSE(noId.view);
    EXPECT_EQ(noId.error, QStringLiteral("MemoryView missing required attribute viewId"));

    // A map needs either memoryId or reservationId, and a map lacking both fails its view.
    const ReadView badMap = readView("<MemoryView viewId=\"v\"><Map mapId=\"a\" offset=\"0\" address=\"0\" size=\"1\" "
                                     "suffix=\"\"/></MemoryView>");
    EXPECT_FALSE(badMap.view);
    EXPECT_EQ(badMap.error, QStringLiteral("<Map>: either memoryId or reservationId is required"));

    // A view with no maps is valid; every lookup on it gives null or an empty list.
    const ReadView empty = readView("<MemoryView viewId=\"v\"/>");
    ASSERT_TRUE(empty.view);
    EXPECT_EQ(empty.view->findMap(QStringLiteral("a")), nullptr);
    EXPECT_EQ(empty.view->findMapAtAddress(0), nullptr);
    EXPECT_TRUE(empty.view->windowsOfMemory(QStringLiteral("m")).isEmpty());
}

TEST(KvHwMemoryView, FindsTheWindowAtAnAddress)
{
    // "top" ends exactly at kMax, and "wrapping" starts at 0x8000 with a size that would run past
    // kMax if start plus size were computed.
    const KvHwMemoryView view(QStringLiteral("v"), {window("low", "m", 0x1000, 0x100),
                                                   window("top", "m", kMax - 0xF, 0x10),
                                                   window("wrapping", "m", 0x8000, kMax)});
    struct Case
    {
        std::uint64_t address;
        // The expected window id, or null when no window may be found.
        const char *window; // null: none
    } cases[] = {
        {0x0FFF, nullptr},       {0x1000, "low"},          {0x10FF, "low"},     {0x1100, nullptr},
        {kMax - 0xF, "top"},     {kMax, "top"},            {kMax - 0x10, "wrapping"},
        {0x8000, "wrapping"},    {0x7FFF, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const KvHwMemoryViewMap *found = view.findMapAtAddress(c.address);
        if (!c.window)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found ? found->mapId : QString(), QString::fromLatin1(c.window));
    }
}

TEST(KvHwMemoryView, OnlyTheNearestWindowBelowIsTested)
{
    // The long window begins earlier and covers 0x1200, but the short one is nearer.
    const KvHwMemoryView view(QStringLiteral("v"), {window("long", "m", 0x1000, 0x1000), window("short", "n", 0x1100, 0x10)});
    // The nearest start below 0x1200 is short at 0x1100, which ends at 0x110F, so the lookup gives
    // null without trying long.
    EXPECT_EQ(view.findMapAtAddress(0x1200), nullptr);
    ASSERT_NE(view.findMapAtAddress(0x1050), nullptr);
    // short starts above 0x1050, so long is the nearest start below and covers it.
    EXPECT_EQ(view.findMapAtAddress(0x1050)->mapId, QStringLiteral("long"));
}

TEST(KvHwMemoryView, IndexesWindowsByIdTargetAndAddress)
{
    KvHwMemoryView view(QStringLiteral("v"));
    EXPECT_TRUE(view.addMap(window("a", "flash", 0x0, 0x10)));
    EXPECT_TRUE(view.addMap(window("b", "flash", 0x100, 0x10)));
    EXPECT_TRUE(view.addMap(window("c", "flash", 0x200, 0x10)));
    EXPECT_TRUE(view.addMap(window("r", "", 0x300, 0x10, "xip")));
    EXPECT_TRUE(view.addMap(window("same", "ram", 0x100, 0x10)));
    // A repeated id is refused with false, and that window is not indexed by target or by address
    // either.
    EXPECT_FALSE(view.addMap(window("a", "other", 0x900, 0x10)));

    EXPECT_EQ(ids(view.windowsOfMemory(QStringLiteral("flash"))),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(ids(view.windowsOfReservation(QStringLiteral("xip"))), QStringList{QStringLiteral("r")});
    // Memory and reservation ids share one index.
    EXPECT_EQ(ids(view.windowsOfMemory(QStringLiteral("xip"))), QStringList{QStringLiteral("r")});
    EXPECT_TRUE(view.windowsOfMemory(QStringLiteral("other")).isEmpty());

    // Both windows at 0x100 are kept by id and target; the address index keeps the later.
    EXPECT_NE(view.findMap(QStringLiteral("b")), nullptr);
    EXPECT_EQ(view.findMapAtAddress(0x100)->mapId, QStringLiteral("same"));
    // The address index keeps one window per start, so "b" and "same" at 0x100 count once there
    // (4) while the view holds 5.
    EXPECT_EQ(view.windowsByAddress().size(), 4);
    EXPECT_EQ(view.windowCount(), 5);
}

TEST(KvHwMemoryView, WritesEveryWindowInAddressAndIdOrder)
{
    KvHwMemoryView view(QStringLiteral("v"));
    // Two windows share address 0x100 and a third sits at 0; the output must order them a, b, z.
    view.addMap(window("z", "ram", 0x100, 0x10));
    view.addMap(window("b", "flash", 0x100, 0x20));
    auto secure = window("a", "flash", 0x0, 0x100);
    secure->capabilitiesAdd = KvHwMemoryCapability::Secure;
    secure->suffix = QStringLiteral("_s");
    view.addMap(secure);

    // The writer lives in its own block so it is gone before the text is compared and re-read.
    QString text;
    {
        QXmlStreamWriter writer(&text);
        view.write(writer);
    }
    // Offset and address are padded to eight hex digits, size is not, and added capabilities go in
    // a CapabilitiesAdd child.
    EXPECT_EQ(text, QStringLiteral(
                        "<MemoryView viewId=\"v\">"
                        "<Map mapId=\"a\" memoryId=\"flash\" offset=\"0x00000000\" address=\"0x00000000\" size=\"0x100\" "
                        "suffix=\"_s\"><CapabilitiesAdd><Capability>Secure</Capability></CapabilitiesAdd></Map>"
                        "<Map mapId=\"b\" memoryId=\"flash\" offset=\"0x00000000\" address=\"0x00000100\" size=\"0x20\" suffix=\"\"/>"
                        "<Map mapId=\"z\" memoryId=\"ram\" offset=\"0x00000000\" address=\"0x00000100\" size=\"0x10\" suffix=\"\"/>"
                        "</MemoryView>"));

    // Both windows at one address survive a read of what was written.
    const ReadView again = readView(text.toUtf8());
    ASSERT_TRUE(again.view) << again.error.toStdString();
    EXPECT_EQ(again.view->windowCount(), 3);
    // Window comparison covers the suffix and added capabilities, so both must survive the round
    // trip.
    EXPECT_EQ(*again.view->findMap(QStringLiteral("a")), *secure);
}

} // namespace
