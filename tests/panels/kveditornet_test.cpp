#include "panels/kveditornet.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velden::base_configurator;

namespace {

KvEditorNetPtr netOf(const QString &name, const QStringList &members)
{
    auto net = KvEditorNetPtr::create(name, name);
    for (const QString &member : members)
        net->members.emplace(member, std::make_unique<KvEditorNetMember>(member, member, 2));
    return net;
}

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
        EXPECT_EQ(KvEditorNetMap::hasNetMember(net.data(), c.name), !c.found.isEmpty()) << trace.toStdString();
    }
    EXPECT_EQ(KvEditorNetMap::lookupNetMember(nullptr, QStringLiteral("SW1")), nullptr);
}

TEST(KvEditorNetMap, TheNamesAKeyHoldsAreThoseTheLookUpFindsInIt)
{
    const QString key = QStringLiteral("a.SW1_b");
    const QStringList held = KvEditorNetMap::namesHeldBy(key);
    EXPECT_EQ(held, (QStringList{QStringLiteral("a"), QStringLiteral(".SW1_b"), QStringLiteral("SW1_b"),
                                 QStringLiteral("W1_b"), QStringLiteral("1_b"), QStringLiteral("_b"),
                                 QStringLiteral("b")}));
    // Each one finds the key; a name that goes on inside it does not.
    const KvEditorNetPtr net = netOf(QStringLiteral("n"), {key});
    for (const QString &name : held)
        EXPECT_TRUE(KvEditorNetMap::hasNetMember(net.data(), name)) << name.toStdString();
    for (const char *name : {"SW1", "a.SW", "W1"})
        EXPECT_FALSE(KvEditorNetMap::hasNetMember(net.data(), QLatin1String(name))) << name;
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
    EXPECT_EQ(names(map.netsWithMember(QStringLiteral("SW1"))),
              (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(names(map.netsWithMember(QStringLiteral("SW12"))), QStringList{QStringLiteral("b")});

    map.setCurrentNetFlag(QStringLiteral("b"));
    EXPECT_EQ(names(map.currentNets()), QStringList{QStringLiteral("b")});
    map.setCurrentNetFlag(QStringLiteral("B"));
    EXPECT_TRUE(map.currentNets().isEmpty());
    map.value(QStringLiteral("a"))->current = true;
    map.value(QStringLiteral("a"))->members.at(QStringLiteral("x"))->selected = true;
    map.clearNetFlags();
    EXPECT_TRUE(map.currentNets().isEmpty());
    EXPECT_FALSE(map.value(QStringLiteral("a"))->members.at(QStringLiteral("x"))->selected);
}

TEST(KvEditorNetMember, WiresStartHidden)
{
    for (int kind = 0; kind <= 3; ++kind) {
        const KvEditorNetMember member(QStringLiteral("m"), QStringLiteral("M"), kind);
        EXPECT_EQ(member.hidden, kind == 3) << kind;
        EXPECT_FALSE(member.selected || member.locked);
        EXPECT_EQ(member.kind, kind);
    }
}

} // namespace
