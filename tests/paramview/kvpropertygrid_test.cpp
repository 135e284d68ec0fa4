/*
 * Tests the property grid widget as a whole: its stacked hint and tree pages, how the tree view is
 * set up, clicking bool check boxes, and forwarding model changes as propertyValueChanged. The
 * fixture sizes the grid and finds its tree view and stacked layout without setting any
 * properties, so each test starts on the hint page. showSample sets the sample collection, shows
 * the grid and waits until it is exposed, which the mouse clicks need.
 */
#include "propertygridtestsupport.h"
#include "paramviewtestsupport.h"

#include "toolkit/paramview/kvpropertygrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QStyle>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using propertygridtest::SampleProperties;

namespace {

class PropertyGridTest : public ::testing::Test
{
protected:
    PropertyGridTest()
    {
        grid.resize(500, 400);
        view = grid.findChild<QTreeView *>();
        pages = grid.findChild<QStackedLayout *>();
    }

    // Cell in the given column of row r under top-level category c.
    QModelIndex at(int c, int r, int column) const
    {
        return view->model()->index(r, column, view->model()->index(c, 0));
    }

    void showSample()
    {
        grid.setProperties(&sample.root);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    /// Clicks the check box of a value cell.
    void clickCheckBox(const QModelIndex &index)
    {
        // The indicator rectangle comes from the view's own style for a cell with a check
        // indicator, so the click lands where the style draws the box rather than at a fixed
        // offset.
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.rect = view->visualRect(index);
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    }

    SampleProperties sample;
    KvPropertyGrid grid;
    QTreeView *view = nullptr;
    QStackedLayout *pages = nullptr;
};

} // namespace

// Page 0 is a hint label until a collection is set.
TEST_F(PropertyGridTest, HintUntilACollectionIsShown)
{
    ASSERT_NE(view, nullptr);
    ASSERT_NE(pages, nullptr);
    auto *hint = qobject_cast<QLabel *>(pages->widget(0));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("Select a widget or electrode from the tree."));
    EXPECT_EQ(hint->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(pages->currentIndex(), 0);

    KvProperties groupless(QStringLiteral("g"), QStringLiteral("G"));
    // Steps run in order on one grid: the sample turns to page 1 with 3 categories, and null
    // returns to the hint with an empty model. A groupless collection still shows page 1 but has 0
    // rows, and null empties it again.
    const struct { KvProperties *collection; int page; int rows; } steps[] = {
        {&sample.root, 1, 3}, {nullptr, 0, 0}, {&groupless, 1, 0}, {nullptr, 0, 0},
    };
    for (const auto &s : steps) {
        grid.setProperties(s.collection);
        EXPECT_EQ(pages->currentIndex(), s.page);
        EXPECT_EQ(view->model()->rowCount(), s.rows);
    }
}

// After showing, each category is expanded, the name column fits its contents and the value column
// stretches. Editing starts on current change, which is how the delegate tests open their editors.
TEST_F(PropertyGridTest, ShowsEveryRowExpandedInTwoColumns)
{
    showSample();
    EXPECT_EQ(pages->currentIndex(), 1);
    for (int c = 0; c < view->model()->rowCount(); ++c)
        EXPECT_TRUE(view->isExpanded(view->model()->index(c, 0))) << c;
    EXPECT_EQ(view->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    EXPECT_EQ(view->header()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::CurrentChanged);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
}

// Clicks the value check boxes in category 0. The editable flag toggles off and then on, adding
// one change each time. The read-only locked flag stays false and the count stays at 2.
TEST_F(PropertyGridTest, CheckBoxTogglesAnEditableBoolOnly)
{
    showSample();
    QSignalSpy changed(&grid, &KvPropertyGrid::propertyValueChanged);
    const struct { int row; KvPropertyBool *property; bool after; int changes; } clicks[] = {
        {1, sample.flag, false, 1},
        {1, sample.flag, true, 2},
        {2, sample.lockedFlag, false, 2},   // read-only: no check box
    };
    for (const auto &c : clicks) {
        clickCheckBox(at(0, c.row, 1));
        EXPECT_EQ(c.property->currentValue(), c.after) << c.row;
        EXPECT_EQ(changed.count(), c.changes) << c.row;
    }
}

// Writes straight through the model instead of an editor and still sees one grid signal; clearing
// the properties afterwards emits none.
TEST_F(PropertyGridTest, ValueChangeSignalFollowsTheModel)
{
    showSample();
    QSignalSpy changed(&grid, &KvPropertyGrid::propertyValueChanged);
    view->model()->setData(at(0, 0, 1), QStringLiteral("bye"), Qt::EditRole);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(sample.text->currentValue(), QStringLiteral("bye"));
    grid.setProperties(nullptr);
    EXPECT_EQ(changed.count(), 1);
}
