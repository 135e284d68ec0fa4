/*
 * Tests KvProperties: a named group of properties with a non-editable header, property lookup,
 * child groups and relayed change signals. In these tests each group is the QObject parent of its
 * properties. The Tree helper builds a root whose flat property list holds its groups' properties
 * in blocks. That lets the tests check how moveGroupUp and moveGroupDown reorder both the child
 * groups and those blocks.
 */
#include "toolkit/core/kvproperties.h"
#include "toolkit/core/kvpropertystring.h"
#include "toolkit/core/kvpropertyuint.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

namespace {

QStringList ids(const QList<KvProperty *> &properties)
{
    QStringList out;
    for (const KvProperty *p : properties)
        out.append(p->id());
    return out;
}

QStringList names(const QList<KvProperties *> &groups)
{
    QStringList out;
    for (const KvProperties *g : groups)
        out.append(g->name());
    return out;
}

// A root collection with groups A, B, C whose properties lie in the root's list by block.
struct Tree
{
    // Each property's group comes from the first letter of its id, with 'a' to 'c' giving indexes
    // 0 to 2, so every id must start with one of them. An id ending in '*' joins only its group,
    // leaving its place in the root's list empty.
    explicit Tree(const QStringList &layout)
    {
        for (const char *group : {"A", "B", "C"})
            groups.append(new KvProperties(QString::fromLatin1(group), QString::fromLatin1(group), &root));
        for (const QString &id : layout) {
            auto *p = new KvPropertyString(id, id, QString(), &root);
            const int group = id.at(0).toLatin1() - 'a';
            groups[group]->addProperty(p);
            if (!id.endsWith(QLatin1Char('*')))
                root.addProperty(p);
        }
        // Children are added last, in the order A, B, C, which every case starts from.
        for (KvProperties *g : groups)
            root.addChildGroup(g);
    }
    KvProperties root{QStringLiteral("root"), QStringLiteral("Root")};
    QList<KvProperties *> groups;
};

QStringList split(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(KvProperties, HeaderAndLookup)
{
    KvProperties group(QStringLiteral("g"), QStringLiteral("Group"));
    ASSERT_NE(group.header(), nullptr);
    EXPECT_EQ(group.name(), QStringLiteral("Group"));
    EXPECT_EQ(group.header()->id(), QStringLiteral("g"));
    EXPECT_TRUE(group.header()->currentValue().isEmpty());
    EXPECT_FALSE(group.header()->isEditable());
    // The header's own id is not found by property(), so the header is not in the lookup list.
    EXPECT_EQ(group.property(QStringLiteral("g")), nullptr);

    auto *first = new KvPropertyString(QStringLiteral("dup"), QStringLiteral("First"), QString(), &group);
    auto *second = new KvPropertyString(QStringLiteral("dup"), QStringLiteral("Second"), QString(), &group);
    group.addProperty(first);
    group.addProperty(second);
    // With duplicate ids, lookup returns the first one added and compares letter case.
    EXPECT_EQ(group.property(QStringLiteral("dup")), first);
    EXPECT_EQ(group.property(QStringLiteral("DUP")), nullptr);
}

TEST(KvProperties, RelaysChangesWithItsName)
{
    KvProperties group(QStringLiteral("g"), QStringLiteral("Group"));
    auto *count = new KvPropertyUInt(QStringLiteral("n"), QStringLiteral("Count"), 1, &group);
    auto *label = new KvPropertyString(QStringLiteral("s"), QStringLiteral("Label"), QString(), &group);
    auto *other = new KvPropertyString(QStringLiteral("o"), QStringLiteral("Other"), QString(), &group);
    group.addProperty(count);
    group.addProperty(label);
    group.addProperty(other);

    QSignalSpy spy(&group, &KvProperties::propertyValueChanged);
    // Setting the current value 1 emits nothing. Only the change to 4 is relayed, prefixed with
    // the group's name and with both values as text.
    count->setValue(1);
    count->setValue(4);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0), (QVariantList{QStringLiteral("Group"), QStringLiteral("Count"), QStringLiteral("1"),
                                       QStringLiteral("4")}));

    spy.clear();
    // Emits once per property, three here, with only the group name filled in.
    group.onConfigLoaded();
    ASSERT_EQ(spy.count(), 3);
    for (const QVariantList &args : spy)
        EXPECT_EQ(args, (QVariantList{QStringLiteral("Group"), QString(), QString(), QString()}));

    QSignalSpy senderSpy(&group, &KvProperties::senderPropertyValueChanged);
    // The sender variant is relayed with the group name put before its five arguments.
    emit label->senderValueChanged(QStringLiteral("src"), QStringLiteral("Label"), QStringLiteral("old"),
                                   QStringLiteral("sv"), QStringLiteral("new"));
    ASSERT_EQ(senderSpy.count(), 1);
    EXPECT_EQ(senderSpy.at(0), (QVariantList{QStringLiteral("Group"), QStringLiteral("src"), QStringLiteral("Label"),
                                             QStringLiteral("old"), QStringLiteral("sv"), QStringLiteral("new")}));
}

TEST(KvProperties, MoveGroupsKeepsBlocksInOrder)
{
    struct Case {
        const char *what; const char *layout; const char *move; int group;
        const char *groups; const char *properties;
    };
    // Properties ending in '*' belong to their group but are not in the root's list.
    const Case cases[] = {
        {"up B", "a1 a2 b1 c1 c2", "up", 1, "B A C", "b1 a1 a2 c1 c2"},
        {"down A", "a1 a2 b1 c1 c2", "down", 0, "B A C", "b1 a1 a2 c1 c2"},
        {"up C", "a1 a2 b1 c1 c2", "up", 2, "A C B", "a1 a2 c1 c2 b1"},
        {"up first", "a1 a2 b1 c1 c2", "up", 0, "A B C", "a1 a2 b1 c1 c2"},
        {"down last", "a1 a2 b1 c1 c2", "down", 2, "A B C", "a1 a2 b1 c1 c2"},
        {"stranger up", "a1 b1 c1", "up", -1, "A B C", "a1 b1 c1"},
        {"stranger down", "a1 b1 c1", "down", -1, "A B C", "a1 b1 c1"},
        {"empty group", "a1 c1", "up", 1, "B A C", "a1 c1"},
        {"previous block elsewhere", "a1* b1 c1", "up", 1, "B A C", "b1 c1"},
        {"blocks apart", "a1 c1 b1", "up", 1, "B A C", "a1 c1 b1"},
        {"blocks reversed", "b1 b2 a1", "up", 1, "B A C", "b1 b2 a1"},
        {"block at end", "c1 a1 a2 b1", "up", 1, "B A C", "c1 b1 a1 a2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree(split(c.layout));
        KvProperties stranger(QStringLiteral("x"), QStringLiteral("X"));
        // The stranger is never added as a child, so moving it must leave the tree as built.
        KvProperties *target = c.group < 0 ? &stranger : tree.groups[c.group];
        if (QByteArray(c.move) == "up")
            tree.root.moveGroupUp(target);
        else
            tree.root.moveGroupDown(target);
        EXPECT_EQ(names(tree.root.children()), split(c.groups));
        QStringList expected = split(c.properties);
        EXPECT_EQ(ids(tree.root.properties()), expected);
    }
}

TEST(KvProperties, MovesOnEmptyCollectionAreHarmless)
{
    KvProperties root(QStringLiteral("r"), QStringLiteral("R"));
    KvProperties stranger(QStringLiteral("x"), QStringLiteral("X"));
    // An empty root, a group that is not a child and nullptr: every move is a no-op and no
    // children appear.
    root.moveGroupUp(&stranger);
    root.moveGroupDown(&stranger);
    root.moveGroupUp(nullptr);
    EXPECT_TRUE(root.children().isEmpty());
}
