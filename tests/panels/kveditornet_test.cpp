/*
 * Checks how KvEditorNetMap finds a member in a net: the exact key first, else a member that holds
 * the name with no name character after it. A reference walk over every substring that ends at
 * such a boundary sets the order and count that KvHeldNameFinder::namesHeldBy must give,
 * duplicates included. A long key checks the finder without listing substrings. Further tests
 * cover netsWithMember, the current and selected flags, and which member kinds start hidden.
 */
#include "panels/kveditornet.h"

#include <QSet>

#include <gtest/gtest.h>

#include <memory>

using namespace velden::base_configurator;

namespace {

// Each member is keyed and named by its own text with kind 2, which starts visible; the net uses
// the given name for both constructor strings.
KvEditorNetPtr netOf(const QString &name, const QStringList &members)
{
    auto net = KvEditorNetPtr::create(name, name);
    for (const QString &member : members)
        net->members.emplace(member, std::make_unique<KvEditorNetMember>(member, member, 2));
    return net;
}

// SW1 misses SW12, SW1_a and SW1x because a letter, digit or underscore follows it, while '.', ']'
// or the member's end close a whole name; the match is case-sensitive and an empty name finds
// nothing.
TEST(KvEditorNetMap, LookupTakesTheExactNameElseAWholeNameInsideAMember)
{
    struct Case
    {
        QStringList members;
        QString name;
        QString found; // empty: none
    };
    const Case cases[] = {
        {{QStringLiteral("SW1"), QStringLiteral("SW12")}, QStringLiteral("SW1"), QStringLiteral("SW1")},
        {{QStringLiteral("SW12")}, QStringLiteral("SW1"), QString()},
        {{QStringLiteral("SW1_a")}, QStringLiteral("SW1"), QString()},
        {{QStringLiteral("SW1x")}, QStringLiteral("SW1"), QString()},
        {{QStringLiteral("sar[0].vplus")}, QStringLiteral("sar[0]"), QStringLiteral("sar[0].vplus")},
        {{QStringLiteral("amux.SW1")}, QStringLiteral("SW1"), QStringLiteral("amux.SW1")},
        // A later whole occurrence counts when an earlier one goes on.
        {{QStringLiteral("SW12.SW1")}, QStringLiteral("SW1"), QStringLiteral("SW12.SW1")},
        // The first holder in key order.
        {{QStringLiteral("b.SW1"), QStringLiteral("a.SW1")}, QStringLiteral("SW1"), QStringLiteral("a.SW1")},
        {{QStringLiteral("sw1")}, QStringLiteral("SW1"), QString()},
        {{QStringLiteral("SW1")}, QString(), QString()},
    };
    for (const Case &c : cases) {
        const KvEditorNetPtr net = netOf(QStringLiteral("n"), c.members);
        const KvEditorNetMember *member = KvEditorNetMap::lookupNetMember(net.data(), c.name);
        const QString trace = c.members.join(QLatin1Char(',')) + QLatin1Char('/') + c.name;
        EXPECT_EQ(member ? member->name : QString(), c.found) << trace.toStdString();
        // hasNetMember must agree with lookupNetMember in every case.
        EXPECT_EQ(KvEditorNetMap::hasNetMember(net.data(), c.name), !c.found.isEmpty()) << trace.toStdString();
    }
    EXPECT_EQ(KvEditorNetMap::lookupNetMember(nullptr, QStringLiteral("SW1")), nullptr);
}

/// Every substring of the key.
QSet<QString> substringsOf(const QString &key)
{
    // An n-character key gives up to n(n+1)/2 entries, e.g. ab gives a, ab and b; an empty key
    // gives an empty set.
    QSet<QString> all;
    for (qsizetype start = 0; start < key.size(); ++start) {
        for (qsizetype end = start + 1; end <= key.size(); ++end)
            all.insert(key.mid(start, end - start));
    }
    return all;
}

/// The names held by the key as the quadratic walk found them: every substring that ends
/// where no name character follows, the whole key left out, by end then start.
QStringList heldByEveryBoundarySubstring(const QString &key)
{
    // An end is a boundary only at the key's end or before a character that is not a letter, digit
    // or underscore; the start is never checked.
    const auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    QStringList held;
    for (qsizetype end = 1; end <= key.size(); ++end) {
        if (end < key.size() && isNameChar(key.at(end)))
            continue;
        // Starting at 1 on the key's end leaves the whole key out. For a.b, end 1 gives a, end 2
        // is skipped because b follows, and end 3 gives .b and b.
        for (qsizetype start = end == key.size() ? 1 : 0; start < end; ++start)
            held.append(key.mid(start, end - start));
    }
    return held;
}

TEST(KvEditorNetMap, TheNamesAKeyHoldsAreThoseTheLookUpFindsInIt)
{
    const QString key = QStringLiteral("a.SW1_b");
    QSet<QString> names = substringsOf(key);
    // Names outside the key and names that go on inside it must be dropped, e.g. SW1 is followed
    // by _ and a.SW by 1.
    names.unite({QStringLiteral("SW1"), QStringLiteral("a.SW"), QStringLiteral("x"), QString()});
    // Only ends 1 and 7 are boundaries, so a comes first, then every start from 1 up to the end,
    // down to b.
    const QStringList held = KvHeldNameFinder(names).namesHeldBy(key);
    EXPECT_EQ(held, (QStringList{QStringLiteral("a"), QStringLiteral(".SW1_b"), QStringLiteral("SW1_b"),
                                 QStringLiteral("W1_b"), QStringLiteral("1_b"), QStringLiteral("_b"),
                                 QStringLiteral("b")}));
    // Each one finds the key; a name that goes on inside it does not.
    const KvEditorNetPtr net = netOf(QStringLiteral("n"), {key});
    // A held name may start inside a word, as W1_b does, and still finds the key.
    for (const QString &name : held)
        EXPECT_TRUE(KvEditorNetMap::hasNetMember(net.data(), name)) << name.toStdString();
    for (const char *name : {"SW1", "a.SW", "W1"})
        EXPECT_FALSE(KvEditorNetMap::hasNetMember(net.data(), QLatin1String(name))) << name;
}

// The held names of the set, in the order and number the walk over every boundary substring
// gives them.
TEST(KvEditorNetMap, HeldNamesAreTheBoundarySubstringsInTheSet)
{
    struct Case
    {
        const char *key;
        QStringList extra; // names beside the key's substrings; "-" drops them all
    };
    const Case cases[] = {
        {"SW1", {}},
        {"a.SW1_b", {}},
        {"sar[0].vplus", {}},
        {"a.a.a", {}},
        {"aaaa", {}},
        {"x..y", {}},
        {"..", {}},
        {"a", {}},
        {"amux.SW12.SW1", {"SW", "W1.", "amux.SW12", "-"}},
        {"p[1].q[2]", {"q", "[2]", "1].q[2]", "-"}},
        {"net_ß.Ä1", {}},
    };
    for (const Case &c : cases) {
        const QString key = QString::fromUtf8(c.key);
        SCOPED_TRACE(c.key);
        // A - case keeps only the listed extras, so most boundary substrings are missing and the
        // filtering itself is checked.
        const bool only = c.extra.contains(QStringLiteral("-"));
        QSet<QString> names = only ? QSet<QString>() : substringsOf(key);
        for (const QString &extra : c.extra) {
            if (extra != QStringLiteral("-"))
                names.insert(extra);
        }
        QStringList expected;
        // Filtering the reference list keeps its order and duplicates: a.a.a holds a three times,
        // at ends 1, 3 and 5.
        for (const QString &name : heldByEveryBoundarySubstring(key)) {
            if (names.contains(name))
                expected.append(name);
        }
        EXPECT_EQ(KvHeldNameFinder(names).namesHeldBy(key), expected);
    }
    EXPECT_TRUE(KvHeldNameFinder({}).namesHeldBy(QStringLiteral("a.b")).isEmpty());
    EXPECT_TRUE(KvHeldNameFinder({QStringLiteral("a")}).namesHeldBy(QString()).isEmpty());

    // A long name costs one pass: its held names are found without listing its substrings.
    const QString longKey = QString(3000, QLatin1Char('s')) + QStringLiteral(".SW1");
    // The one inner boundary is at index 3000, where only the single s is in the set; at the key's
    // end SW1 is held, and the key itself, though in the set, is left out as the whole key.
    EXPECT_EQ(KvHeldNameFinder({QStringLiteral("SW1"), QStringLiteral("s"), longKey}).namesHeldBy(longKey),
              (QStringList{QStringLiteral("s"), QStringLiteral("SW1")}));
}

TEST(KvEditorNetMap, NetsWithMemberAndTheCurrentFlags)
{
    KvEditorNetMap map;
    map.insert(QStringLiteral("b"), netOf(QStringLiteral("b"), {QStringLiteral("SW12")}));
    map.insert(QStringLiteral("a"), netOf(QStringLiteral("a"), {QStringLiteral("SW1"), QStringLiteral("x")}));
    map.insert(QStringLiteral("c"), netOf(QStringLiteral("c"), {QStringLiteral("bus.SW1")}));
    const auto names = [](const QList<KvEditorNetPtr> &nets) {
        QStringList list;
        for (const KvEditorNetPtr &net : nets)
            list.append(net->name);
        return list;
    };
    // netsWithMember keeps map key order, a before c, and uses the whole-name rule, so b's SW12
    // does not hold SW1.
    EXPECT_EQ(names(map.netsWithMember(QStringLiteral("SW1"))),
              (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(names(map.netsWithMember(QStringLiteral("SW12"))), QStringList{QStringLiteral("b")});

    map.setCurrentNetFlag(QStringLiteral("b"));
    EXPECT_EQ(names(map.currentNets()), QStringList{QStringLiteral("b")});
    // The key must match exactly; B names no net, yet b is no longer current afterwards.
    map.setCurrentNetFlag(QStringLiteral("B"));
    EXPECT_TRUE(map.currentNets().isEmpty());
    map.value(QStringLiteral("a"))->current = true;
    map.value(QStringLiteral("a"))->members.at(QStringLiteral("x"))->selected = true;
    // clearNetFlags resets both the nets' current flags and their members' selected flags.
    map.clearNetFlags();
    EXPECT_TRUE(map.currentNets().isEmpty());
    EXPECT_FALSE(map.value(QStringLiteral("a"))->members.at(QStringLiteral("x"))->selected);
}

TEST(KvEditorNetMember, WiresStartHidden)
{
    // Only kind 3 starts hidden; no kind starts selected or locked.
    for (int kind = 0; kind <= 3; ++kind) {
        const KvEditorNetMember member(QStringLiteral("m"), QStringLiteral("M"), kind);
        EXPECT_EQ(member.hidden, kind == 3) << kind;
        EXPECT_FALSE(member.selected || member.locked);
        EXPECT_EQ(member.kind, kind);
    }
}

} // namespace
