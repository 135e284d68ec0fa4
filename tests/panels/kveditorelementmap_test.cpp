/*
 * Exercises parseBusRange, which reads "name[upper:lower]" anywhere in an id, the resulting
 * range's contains check, and KvEditorElementMap's look-up order and flag operations. A small
 * helper inserts typed elements and returns the pointers, so look-ups can be compared by identity.
 * A look-up that matches no exact key, prefix or range adds a fresh Unknown element, returns it,
 * and returns that same element on later look-ups. Flags set through the map by id show up on the
 * element pointers the caller already holds.
 */
#include "panels/kveditorelementmap.h"

#include <gtest/gtest.h>

using namespace velden::base_configurator;

namespace {

// Builds an element and inserts it. A bus range is parsed only when a name is given, so plain
// switches and components keep an empty busRange. Returns the pointer the map holds, for identity
// checks.
KvEditorElementPtr stored(KvEditorElementMap &map, const QString &id, KvEditorElementKind kind,
                          const QString &busName = QString())
{
    auto element = KvEditorElementPtr::create();
    element->id = id;
    element->kind = kind;
    if (!busName.isEmpty())
        element->busRange = parseBusRange(busName);
    map.insert(element);
    return element;
}

// The cases trace the parse. In "amux.bus_a[15:8].x" the bracket pair is found mid-string and only
// bus_a, the part after the dot, becomes the name. "R[0:7]" keeps upper below lower as written.
// 4294967296 is one past quint32's maximum of 4294967295, so that bound reads 0 while the other
// survives. A bracket without a colon, or with no name before it, finds nothing.
TEST(KvEditorBusRangeTest, NotationIsReadAnywhereAndNumbersBeyond32BitsReadZero)
{
    struct Case
    {
        const char *text;
        bool found;
        const char *name;
        quint32 upper;
        quint32 lower;
    };
    const Case cases[] = {
        {"B[7:0]", true, "B", 7, 0},
        {"amux.bus_a[15:8].x", true, "bus_a", 15, 8},
        {"R[0:7]", true, "R", 0, 7},
        {"W[4294967295:4294967296]", true, "W", 4294967295u, 0},
        {"B[7]", false, "", 0, 0},
        {"[7:0]", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const Case &c : cases) {
        const auto range = parseBusRange(QString::fromLatin1(c.text));
        ASSERT_EQ(range.has_value(), c.found) << c.text;
        if (!c.found)
            continue;
        EXPECT_EQ(range->name, QString::fromLatin1(c.name)) << c.text;
        EXPECT_EQ(range->upper, c.upper) << c.text;
        EXPECT_EQ(range->lower, c.lower) << c.text;
    }
}

// A name matches when it is the bus name followed by a decimal index from lower to upper. "B07"
// reads as 7 and matches; "b3" (different case), "B-1", a bare "B" and "C3" do not. Upper below
// lower, as in R[0:7], contains no index at all.
TEST(KvEditorBusRangeTest, ContainsTheIndicesFromLowerToUpperOnly)
{
    const KvEditorBusRange bus = *parseBusRange(QStringLiteral("B[7:0]"));
    for (int i = 0; i <= 7; ++i)
        EXPECT_TRUE(bus.contains(QStringLiteral("B%1").arg(i))) << i;
    EXPECT_TRUE(bus.contains(QStringLiteral("B07")));
    for (const char *text : {"B8", "B", "b3", "BX", "B-1", "C3", ""})
        EXPECT_FALSE(bus.contains(QString::fromLatin1(text))) << text;
    const KvEditorBusRange reversed = *parseBusRange(QStringLiteral("R[0:7]"));
    for (int i = 0; i <= 7; ++i)
        EXPECT_FALSE(reversed.contains(QStringLiteral("R%1").arg(i))) << i;
}

// Keys sort as B[7:0], R[0:7], S, S1, sar[0], and prefix candidates are tried in that order. So
// "S1x" gets S rather than S1 because S comes first, while "S1" is an exact key and wins outright.
// "B0" to "B7" resolve through B[7:0]'s range. "B8" lies outside that range and "R3" meets only
// the empty reversed range, so both become new entries.
TEST(KvEditorElementMapTest, LookUpTakesTheExactKeyThenPrefixAndRangeInKeyOrderThenMakesAnEntry)
{
    KvEditorElementMap map;
    const KvEditorElementPtr s = stored(map, QStringLiteral("S"), KvEditorElementKind::Switch);
    const KvEditorElementPtr s1 = stored(map, QStringLiteral("S1"), KvEditorElementKind::Switch);
    const KvEditorElementPtr bus = stored(map, QStringLiteral("B[7:0]"), KvEditorElementKind::Wire,
                                          QStringLiteral("B[7:0]"));
    const KvEditorElementPtr reversed = stored(map, QStringLiteral("R[0:7]"), KvEditorElementKind::Wire,
                                               QStringLiteral("R[0:7]"));
    const KvEditorElementPtr sar = stored(map, QStringLiteral("sar[0]"), KvEditorElementKind::Component);

    struct Case
    {
        const char *id;
        KvEditorElementPtr expected; // null: a new Unknown entry
    };
    const Case cases[] = {
        {"S1", s1},           {"S1x", s},           {"S", s},       {"B0", bus},
        {"B07", bus},         {"B7", bus},          {"sar[0].vplus", sar},
        {"B8", nullptr},      {"R3", nullptr},      {"T", nullptr},
    };
    for (const Case &c : cases) {
        const QString id = QString::fromLatin1(c.id);
        // The size before the look-up tells a match, which adds nothing, from a made entry, which
        // adds exactly one.
        const qsizetype before = map.size();
        const KvEditorElementPtr found = map.element(id);
        ASSERT_TRUE(found) << c.id;
        if (c.expected) {
            EXPECT_EQ(found, c.expected) << c.id;
            EXPECT_EQ(map.size(), before) << c.id;
        } else {
            EXPECT_EQ(found->id, id) << c.id;
            EXPECT_EQ(found->kind, KvEditorElementKind::Unknown) << c.id;
            EXPECT_EQ(found->inRoute, 0);
            EXPECT_FALSE(found->busRange || found->inSelectedNet || found->locked) << c.id;
            EXPECT_EQ(map.size(), before + 1) << c.id;
            // A second look-up of a made id returns that same entry instead of adding another.
            EXPECT_EQ(map.element(id), found) << c.id;
        }
    }
}

// Flags are written through the map by id and read back on the pointers returned at insert, which
// shows the map and the caller share each element.
TEST(KvEditorElementMapTest, ElementsAreSharedAndTheFlagOperationsReachThem)
{
    KvEditorElementMap map;
    const KvEditorElementPtr a = stored(map, QStringLiteral("A"), KvEditorElementKind::Switch);
    const KvEditorElementPtr b = stored(map, QStringLiteral("Bx"), KvEditorElementKind::Component);
    map.setInRoute(QStringLiteral("A"), 1);
    map.setLocked(QStringLiteral("A"), true);
    map.setInSelectedNet(QStringLiteral("Bx"), true);
    map.setInSelectedNet(QStringLiteral("A"), true);
    EXPECT_EQ(a->inRoute, 1);
    EXPECT_TRUE(a->locked);
    EXPECT_TRUE(map.isInSelectedNet(QStringLiteral("Bx")));
    // The list comes back as a then b, although Bx was flagged first.
    EXPECT_EQ(map.selectedNetElements(), (QList<KvEditorElementPtr>{a, b}));

    // resetInRoute zeroes only the route count; the lock set on A stays.
    map.resetInRoute();
    map.clearSelectedNet();
    EXPECT_EQ(a->inRoute, 0);
    EXPECT_TRUE(a->locked);
    EXPECT_TRUE(map.selectedNetElements().isEmpty());

    // A later insert of the same id replaces the element.
    const KvEditorElementPtr replacement = stored(map, QStringLiteral("A"), KvEditorElementKind::Wire);
    EXPECT_EQ(map.element(QStringLiteral("A")), replacement);
    map.clear();
    EXPECT_EQ(map.size(), 0);
    // Nothing of before the clear answers a look-up: it makes a new entry.
    const KvEditorElementPtr made = map.element(QStringLiteral("A"));
    EXPECT_NE(made, replacement);
    EXPECT_EQ(made->kind, KvEditorElementKind::Unknown);
    EXPECT_EQ(map.element(QStringLiteral("A")), made);
    EXPECT_EQ(map.size(), 1);
}

} // namespace
