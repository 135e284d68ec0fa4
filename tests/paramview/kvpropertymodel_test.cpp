/*
 * Tests the item model behind the property grid and the node type it is built from. The model is
 * rebuilt from a property collection into categories at the top level with property rows beneath
 * them; each row has a name column 0 and a value column 1. The tests read its data roles, flags,
 * headers and index edges, and check that setData passes values on to the properties and then
 * signals a full repaint. The node test builds a small tree by hand to check depth, row, parent
 * links and lookup by name.
 */
#include "propertygridtestsupport.h"
#include "paramviewtestsupport.h"

#include "toolkit/paramview/kvpropertymodel.h"
#include "toolkit/paramview/kvpropertynode.h"

#include <QColor>
#include <QIcon>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using propertygridtest::SampleProperties;

namespace {

class PropertyModelTest : public ::testing::Test
{
protected:
    // The model is filled in the constructor, so every test starts from the sample collection.
    PropertyModelTest() { model.rebuildTree(&sample.root); }

    /// Row r of category c, or the category itself when r is -1.
    QModelIndex at(int c, int r, int column) const
    {
        // A negative r selects the category's own index at the top level.
        if (r < 0)
            return model.index(c, column);
        return model.index(r, column, model.index(c, 0));
    }

    SampleProperties sample;
    KvPropertyModel model;
};

} // namespace

// Expects three categories with their property rows in collection order; each row is parented to
// its category and has no children.
TEST_F(PropertyModelTest, ShowsVisiblePropertiesOfGroupsWithAVisibleProperty)
{
    const struct { QString category; QStringList rows; } expected[] = {
        {QStringLiteral("General"), {QStringLiteral("Text"), QStringLiteral("Flag"), QStringLiteral("Locked flag")}},
        {QStringLiteral("Numbers"), {QStringLiteral("Number"), QStringLiteral("Ratio")}},
        {QStringLiteral("Choices"),
         {QStringLiteral("Single"), QStringLiteral("Multi"), QStringLiteral("Locked"), QStringLiteral("Locked plain")}},
    };
    ASSERT_EQ(model.rowCount(), 3);
    for (int c = 0; c < 3; ++c) {
        const QModelIndex category = model.index(c, 0);
        EXPECT_EQ(category.data().toString(), expected[c].category);
        EXPECT_FALSE(model.parent(category).isValid());
        ASSERT_EQ(model.rowCount(category), expected[c].rows.size());
        for (int r = 0; r < model.rowCount(category); ++r) {
            const QModelIndex row = model.index(r, 0, category);
            EXPECT_EQ(row.data().toString(), expected[c].rows.at(r));
            EXPECT_EQ(model.parent(row), category);
            EXPECT_EQ(model.rowCount(row), 0);
        }
    }
}

// A null collection, a collection whose only property belongs to no group, and a
// default-constructed model all give zero top-level rows and no valid index.
TEST_F(PropertyModelTest, EmptyOrGrouplessCollectionsGiveNoRows)
{
    KvProperties groupless(QStringLiteral("g"), QStringLiteral("G"));
    groupless.addProperty(sample.text);
    for (KvProperties *collection : {static_cast<KvProperties *>(nullptr), &groupless}) {
        model.rebuildTree(collection);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_FALSE(model.index(0, 0).isValid());
    }
    EXPECT_EQ(KvPropertyModel().rowCount(), 0);
}

// A rebuild is expected to emit exactly one aboutToReset/reset pair.
TEST_F(PropertyModelTest, RebuildIsOneReset)
{
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.rebuildTree(&sample.root);
    EXPECT_EQ(aboutToReset.count(), 1);
    EXPECT_EQ(reset.count(), 1);
}

TEST_F(PropertyModelTest, DisplayAndEditData)
{
    // Each case is category, row (-1 for the category itself), column, role and expected value. An
    // editable bool shows no text but a check state of 2, while a read-only bool shows its text
    // and has no check state. The unsigned value 42 is shown as 0x2A. One read-only property
    // displays a text while its edit value is "7". Tooltips sit on name cells only, categories get
    // a light grey background, and read-only property cells are dark grey in both columns.
    const struct { int c, r, column, role; QVariant expected; } cases[] = {
        {0, -1, 0, Qt::DisplayRole, QStringLiteral("General")},
        {0, 0, 1, Qt::DisplayRole, QStringLiteral("hello")},
        {0, 0, 1, Qt::EditRole, QStringLiteral("hello")},
        {0, 0, 0, Qt::EditRole, QVariant()},
        {0, 1, 1, Qt::DisplayRole, QVariant()},                 // the check box shows it
        {0, 1, 1, Qt::CheckStateRole, int(Qt::Checked)},
        {0, 1, 0, Qt::CheckStateRole, QVariant()},
        {0, 2, 1, Qt::DisplayRole, QStringLiteral("false")},    // read-only bool: its text
        {0, 2, 1, Qt::CheckStateRole, QVariant()},
        {1, 0, 1, Qt::DisplayRole, QStringLiteral("0x2A")},
        {2, 2, 1, Qt::DisplayRole, QStringLiteral("set by the board")},
        {2, 2, 1, Qt::EditRole, QStringLiteral("7")},
        {2, 3, 1, Qt::DisplayRole, QStringLiteral("9")},
        {0, 0, 0, Qt::ToolTipRole, QStringLiteral("Free text.")},
        {0, 0, 1, Qt::ToolTipRole, QVariant()},
        {0, 1, 0, Qt::ToolTipRole, QVariant()},
        {0, -1, 0, Qt::ToolTipRole, QStringLiteral("Common settings.")},
        {0, -1, 1, Qt::BackgroundRole, QColor(Qt::lightGray)},
        {0, 0, 1, Qt::BackgroundRole, QVariant()},
        {2, 2, 0, Qt::ForegroundRole, QColor(Qt::darkGray)},
        {2, 2, 1, Qt::ForegroundRole, QColor(Qt::darkGray)},
        {2, 0, 1, Qt::ForegroundRole, QVariant()},
        {0, -1, 0, Qt::ForegroundRole, QVariant()},              // a category is read-only but not grey
        {0, 0, 1, Qt::StatusTipRole, QVariant()},
    };
    for (const auto &c : cases) {
        const QVariant actual = at(c.c, c.r, c.column).data(c.role);
        EXPECT_EQ(actual, c.expected) << c.c << "/" << c.r << "/" << c.column << " role " << c.role << ": "
                                      << actual.toString().toStdString();
    }
    // The check state is a plain int, which QVariant equality with int(Qt::Checked) in the cases
    // above relies on.
    EXPECT_EQ(at(0, 1, 1).data(Qt::CheckStateRole).typeId(), QMetaType::Int);
    EXPECT_EQ(model.data(QModelIndex()), QVariant());
}

// A help icon is expected on name cells that have a description, and a lock on value cells of
// read-only properties; the two read-only cells share one icon, as equal cache keys show.
TEST_F(PropertyModelTest, HelpAndLockIcons)
{
    const struct { int c, r, column; bool icon; } cases[] = {
        {0, 0, 0, true},   // description
        {0, -1, 0, true},  // category with description
        {1, -1, 0, false},
        {0, 0, 1, false},
        {0, 2, 1, true},   // read-only: lock
        {2, 2, 1, true},
        {2, 2, 0, false},
        {0, -1, 1, false}, // a category row gets no lock
    };
    for (const auto &c : cases) {
        const QVariant decoration = at(c.c, c.r, c.column).data(Qt::DecorationRole);
        EXPECT_EQ(decoration.isValid(), c.icon) << c.c << "/" << c.r << "/" << c.column;
        if (c.icon)
            EXPECT_FALSE(qvariant_cast<QIcon>(decoration).isNull());
    }
    EXPECT_EQ(qvariant_cast<QIcon>(at(0, 2, 1).data(Qt::DecorationRole)).cacheKey(),
              qvariant_cast<QIcon>(at(2, 2, 1).data(Qt::DecorationRole)).cacheKey());
}

// Value cells of text properties are editable, and bool value cells are user-checkable instead.
// The read-only bool (0, 2) also keeps ItemIsUserCheckable but has no CheckStateRole data, as the
// data test shows. A read-only choice (2, 2) and category value cells get only the base flags.
TEST_F(PropertyModelTest, Flags)
{
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const struct { int c, r, column; Qt::ItemFlags expected; } cases[] = {
        {0, 0, 0, base},
        {0, 0, 1, base | Qt::ItemIsEditable},
        {0, 1, 1, base | Qt::ItemIsUserCheckable},
        {0, 2, 1, base | Qt::ItemIsUserCheckable},
        {2, 2, 1, base},
        {0, -1, 1, base},
    };
    for (const auto &c : cases)
        EXPECT_EQ(model.flags(at(c.c, c.r, c.column)), c.expected) << c.c << "/" << c.r << "/" << c.column;
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

// Header text exists only for horizontal sections 0 and 1 in the display role. Row 3, column 2 and
// children of a value-column index are all out of range, while a category has 3 rows and every
// level reports 2 columns.
TEST_F(PropertyModelTest, HeaderAndCountEdges)
{
    const struct { int section; Qt::Orientation orientation; int role; QVariant expected; } cases[] = {
        {0, Qt::Horizontal, Qt::DisplayRole, QStringLiteral("Name")},
        {1, Qt::Horizontal, Qt::DisplayRole, QStringLiteral("Value")},
        {2, Qt::Horizontal, Qt::DisplayRole, QVariant()},
        {-1, Qt::Horizontal, Qt::DisplayRole, QVariant()},
        {0, Qt::Vertical, Qt::DisplayRole, QVariant()},
        {0, Qt::Horizontal, Qt::ToolTipRole, QVariant()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(model.headerData(c.section, c.orientation, c.role), c.expected) << c.section;

    EXPECT_EQ(model.rowCount(model.index(0, 1)), 0);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 3);
    for (const QModelIndex &parent : {QModelIndex(), model.index(0, 0), model.index(0, 0, model.index(0, 0))})
        EXPECT_EQ(model.columnCount(parent), 2);
    EXPECT_FALSE(model.index(3, 0).isValid());
    EXPECT_FALSE(model.index(0, 2).isValid());
    EXPECT_FALSE(model.index(0, 0, model.index(0, 1)).isValid());
    EXPECT_FALSE(model.parent(QModelIndex()).isValid());
}

// EditRole is accepted on either column of a property row, and DisplayRole is refused. A value the
// property rejects, such as "bogus" for the unsigned, still returns true and signals but leaves
// 0x2A. Each accepted write emits one dataChanged with invalid indexes and an empty role list,
// which means everything is repainted; 77 then shows as 0x4D.
TEST_F(PropertyModelTest, SetDataHandsTheValueOnAndRepaintsAll)
{
    const struct { int c, r, column, role; QVariant value; bool result; int changes; QString text; } cases[] = {
        {0, 0, 1, Qt::EditRole, QStringLiteral("bye"), true, 1, QStringLiteral("bye")},
        {0, 0, 0, Qt::EditRole, QStringLiteral("name column"), true, 1, QStringLiteral("name column")},
        {0, 0, 1, Qt::DisplayRole, QStringLiteral("x"), false, 0, QStringLiteral("name column")},
        {1, 0, 1, Qt::EditRole, QStringLiteral("bogus"), true, 1, QStringLiteral("0x2A")}, // refused, not reported
        {1, 0, 1, Qt::EditRole, 77, true, 1, QStringLiteral("0x4D")},
    };
    for (const auto &c : cases) {
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        EXPECT_EQ(model.setData(at(c.c, c.r, c.column), c.value, c.role), c.result) << c.value.toString().toStdString();
        ASSERT_EQ(changed.count(), c.changes);
        if (c.changes) {
            EXPECT_FALSE(changed.at(0).at(0).toModelIndex().isValid());
            EXPECT_FALSE(changed.at(0).at(1).toModelIndex().isValid());
            EXPECT_TRUE(changed.at(0).at(2).value<QList<int>>().isEmpty());
        }
        EXPECT_EQ(at(c.c, c.r, 1).data(Qt::EditRole).toString(), c.text);
    }
    EXPECT_FALSE(model.setData(QModelIndex(), QStringLiteral("x"), Qt::EditRole));
}

// A check state given either as an int or as a Qt::CheckState variant sets the flag, and reading
// it back gives 0 or 2.
TEST_F(PropertyModelTest, CheckStatesSetBooleans)
{
    const struct { QVariant state; bool value; } cases[] = {
        {int(Qt::Unchecked), false}, {int(Qt::Checked), true}, {QVariant::fromValue(Qt::Unchecked), false},
        {QVariant::fromValue(Qt::Checked), true},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(model.setData(at(0, 1, 1), c.state, Qt::CheckStateRole));
        EXPECT_EQ(sample.flag->currentValue(), c.value) << c.state.toString().toStdString();
        EXPECT_EQ(at(0, 1, 1).data(Qt::CheckStateRole).toInt(), c.value ? 2 : 0);
    }
}

// The root has depth 0 and row -1. Each appended child records its parent and its row index, and
// findChild matches names exactly, so "flag" does not find "Flag".
TEST(KvPropertyNode, DepthRowsAndLookup)
{
    SampleProperties sample;
    KvPropertyNode root;
    auto category = std::make_unique<KvPropertyNode>(sample.general->header());
    category->appendChild(std::make_unique<KvPropertyNode>(sample.text));
    category->appendChild(std::make_unique<KvPropertyNode>(sample.flag));
    KvPropertyNode *c = category.get();
    root.appendChild(std::move(category));

    EXPECT_EQ(root.depth(), 0);
    EXPECT_EQ(root.row, -1);
    EXPECT_EQ(c->depth(), 1);
    EXPECT_EQ(c->children.at(1)->depth(), 2);
    EXPECT_EQ(c->children.at(1)->row, 1);
    EXPECT_EQ(c->children.at(1)->parent, c);
    EXPECT_EQ(c->findChild(QStringLiteral("Flag")), c->children.at(1).get());
    EXPECT_EQ(c->findChild(QStringLiteral("flag")), nullptr);
    EXPECT_EQ(root.findChild(QStringLiteral("General")), c);
}
