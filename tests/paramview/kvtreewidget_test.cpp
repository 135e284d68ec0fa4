/*
 * Tests the parameter-view tree widgets. KvTreeWidgetItem must compare in natural,
 * case-insensitive order, using column 0 when it is outside a tree and the tree's sort column when
 * inside one. makeGroupItem must fill each column's roles with a group record. Row size hints must
 * recompute through updateRowSizeHints, or only mark a pending pass while sizing is suspended.
 * KvListWidget must ask for its widest entry plus its frame, and KvParamDelegate must draw grid
 * lines.
 */
#include "toolkit/paramview/kvitemdelegate.h"
#include "toolkit/paramview/kvlistwidget.h"
#include "toolkit/paramview/kvparamdelegate.h"
#include "toolkit/paramview/kvtreewidget.h"
#include "toolkit/paramview/kvtreewidgetitem.h"
#include "toolkit/paramview/zelparamview.h"

#include "tests/paramview/paramviewtestsupport.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::paramview;

namespace {

// Returns an owned item with text in columns 0 and 1. The second column stays empty when it is not
// given.
std::unique_ptr<KvTreeWidgetItem> item(const QString &first, const QString &second = QString())
{
    auto result = std::make_unique<KvTreeWidgetItem>();
    result->setText(0, first);
    result->setText(1, second);
    return result;
}

} // namespace

TEST(KvTreeWidgetItem, NaturalOrderOfTheSortColumn)
{
    // The less and greater flags test both directions of the comparison. A row with both flags
    // false means the two items rank equal, so "alpha" and "Alpha" tie. Natural order puts "item9"
    // before "item10" because 9 is less than 10.
    const struct { const char *left; const char *right; bool less; bool greater; } cases[] = {
        {"item9", "item10", true, false},
        {"Channel 2", "Channel 10", true, false},
        {"alpha", "Alpha", false, false},
        {"ALPHA", "alpha", false, false},
        {"a", "b", true, false},
        {"", "a", true, false},
    };
    for (const auto &c : cases) {
        const auto left = item(QString::fromUtf8(c.left));
        const auto right = item(QString::fromUtf8(c.right));
        EXPECT_EQ(*left < *right, c.less) << c.left << " < " << c.right;
        EXPECT_EQ(*right < *left, c.greater) << c.right << " < " << c.left;
    }
}

TEST(KvTreeWidgetItem, ComparesColumnZeroOutsideATreeAndTheSortColumnInside)
{
    // Outside a tree, column 0 decides. "a" sorts before "b" even though the second columns run
    // the other way ("x2" after "x1").
    auto first = item(QStringLiteral("b"), QStringLiteral("x1"));
    auto second = item(QStringLiteral("a"), QStringLiteral("x2"));
    EXPECT_TRUE(*second < *first);
    EXPECT_FALSE(*first < *second);

    KvTreeWidget tree;
    tree.setColumnCount(2);
    KvTreeWidgetItem *inTreeFirst = first.release();
    KvTreeWidgetItem *inTreeSecond = second.release();
    tree.addTopLevelItems({inTreeFirst, inTreeSecond});
    // After sorting on column 1, "x1" against "x2" decides, which reverses the column-0 order. The
    // item with "x1" therefore becomes the top row.
    tree.sortItems(1, Qt::AscendingOrder);
    EXPECT_TRUE(*inTreeFirst < *inTreeSecond);
    EXPECT_FALSE(*inTreeSecond < *inTreeFirst);
    EXPECT_EQ(tree.topLevelItem(0), inTreeFirst);

    // An item in a tree against one outside it: each side uses its own column.
    const auto outside = item(QStringLiteral("x15"), QStringLiteral("zzz"));
    // The tree item compares its sort-column text "x2" and the free item its column-0 text "x15".
    // Natural order ranks 2 below 15, so the result is true.
    EXPECT_TRUE(*inTreeSecond < *outside);
}

TEST(MakeGroupItem, GroupRowCarriesItsIdNameAndRecord)
{
    // The test expects role data in columns 0 and 1 only. Column 2 carries nothing.
    const std::unique_ptr<KvTreeWidgetItem> group(makeGroupItem(QStringLiteral("Clocks"), 2));
    EXPECT_EQ(group->type(), 0);
    EXPECT_EQ(group->text(0), QStringLiteral("Clocks"));
    EXPECT_TRUE(group->text(1).isEmpty());
    // The plain name is stored under UserRole + 2 in column 1 alone, never in column 0.
    EXPECT_FALSE(group->data(0, Qt::UserRole + 2).isValid());
    EXPECT_EQ(group->data(1, Qt::UserRole + 2).toString(), QStringLiteral("Clocks"));
    for (int column = 0; column < 2; ++column) {
        EXPECT_EQ(group->data(column, Qt::UserRole).toString(), QStringLiteral("GROUP: Clocks"));
        const QVariant stored = group->data(column, Qt::UserRole + 1);
        ASSERT_TRUE(stored.canConvert<ZelParamView>());
        const ZelParamView record = stored.value<ZelParamView>();
        EXPECT_EQ(record, makeGroupRecord(QStringLiteral("Clocks")));
        EXPECT_EQ(record.id(), QStringLiteral("GROUP: Clocks"));
        EXPECT_EQ(record.displayName(), QStringLiteral("Clocks"));
        EXPECT_TRUE(record.groups().isEmpty());
        EXPECT_TRUE(record.desc().isEmpty());
        EXPECT_TRUE(record.value().isEmpty());
        EXPECT_TRUE(record.visible());
        EXPECT_FALSE(record.editable());
        EXPECT_EQ(record.type(), 7);
        EXPECT_FALSE(record.rangeInfo() || record.choiceInfo() || record.customToolInfo() || record.docInfo()
                     || record.imageInfo());
        EXPECT_TRUE(record.gotoLocations().isEmpty());
    }
    EXPECT_FALSE(group->data(2, Qt::UserRole).isValid());
}

// The fixture is a shown two-column tree, 400 by 300, with KvItemDelegate and one row. The value
// text is "word " repeated 40 times, which is 200 characters, long enough that its wrapped height
// depends on the column width.
class SizedTree : public ::testing::Test
{
protected:
    SizedTree()
    {
        tree.setColumnCount(2);
        tree.setItemDelegate(new KvItemDelegate(&tree));
        row = new KvTreeWidgetItem;
        row->setText(0, QStringLiteral("Description"));
        row->setText(1, QString(40, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")));
        tree.addTopLevelItem(row);
        tree.resize(400, 300);
        tree.show();
        (void)QTest::qWaitForWindowExposed(&tree);
    }
    // Reads the size hint stored on the value column of the single row.
    QSize valueHint() const { return row->data(1, Qt::SizeHintRole).toSize(); }

    KvTreeWidget tree;
    KvTreeWidgetItem *row = nullptr;
};

TEST_F(SizedTree, ResizeWhileSuspendedOnlyMarksThePassPending)
{
    EXPECT_FALSE(tree.sizingSuspended);
    tree.setColumnWidth(1, 200);
    // Clearing the hint first lets the test see whether a sizing pass ran.
    row->setData(1, Qt::SizeHintRole, QVariant());
    tree.sizingSuspended = true;
    tree.resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tree.sizingPending);
    EXPECT_FALSE(row->data(1, Qt::SizeHintRole).isValid());

    tree.sizingSuspended = false;
    // Resetting the flag by hand shows that updateRowSizeHints itself never sets sizingPending.
    tree.sizingPending = false;
    updateRowSizeHints(&tree);
    EXPECT_FALSE(tree.sizingPending);
    EXPECT_TRUE(valueHint().isValid());
}

TEST_F(SizedTree, ValueTextWrapsTallerInANarrowerColumn)
{
    // Stretching is turned off so the widths set below hold. The test then expects
    // updateRowSizeHints to narrow column 1 to the hint width.
    tree.header()->setStretchLastSection(false);
    tree.setColumnWidth(1, 300);
    updateRowSizeHints(&tree);
    const QSize wide = valueHint();
    EXPECT_LE(wide.width(), 300);
    EXPECT_EQ(tree.columnWidth(1), wide.width());  // the column fits its contents again
    tree.setColumnWidth(1, 80);
    updateRowSizeHints(&tree);
    EXPECT_GT(valueHint().height(), wide.height());
    EXPECT_LE(valueHint().width(), 80);
    // The label column gets no size hint; only the value column is measured.
    EXPECT_FALSE(row->data(0, Qt::SizeHintRole).isValid());
}

TEST(KvListWidget, AsksForTheWidthOfItsWidestEntryPlusFrame)
{
    impl::KvListWidget list;
    EXPECT_EQ(list.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(list.sizePolicy().verticalPolicy(), QSizePolicy::MinimumExpanding);
    // 300 wide characters overflow a 100 by 100 list, so at least one scroll bar appears once it
    // is shown.
    const QString longText = QString(300, QLatin1Char('W'));
    list.addItems({QStringLiteral("short"), longText});
    const int textWidth = QFontMetrics(list.font()).horizontalAdvance(longText);

    // Resized before it was ever laid out: the viewport is still larger than the list.
    list.resize(100, 100);
    // Before any layout, the frame part of the hint is twice frameWidth.
    EXPECT_EQ(list.sizeHint().width(), list.sizeHintForColumn(0) + 2 * list.frameWidth());
    EXPECT_GE(list.sizeHint().width(), textWidth);

    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_TRUE(list.verticalScrollBar()->isVisible() || list.horizontalScrollBar()->isVisible());
    const QSize hint = list.sizeHint();
    EXPECT_GE(hint.width(), textWidth);
    // Once shown, the frame part is the widget width minus the viewport width, which also counts
    // any visible scroll bar.
    EXPECT_EQ(hint.width(), list.sizeHintForColumn(0) + list.width() - list.viewport()->width());
}

TEST(KvParamDelegate, GridLinesBelowEveryCellAndRightOfAllButTheLastColumn)
{
    QStandardItemModel model(1, 2);
    KvParamDelegate delegate;
    const QRect rect(0, 0, 40, 20);
    for (int column = 0; column < 2; ++column) {
        QImage image(50, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = rect;
            delegate.paint(&painter, option, model.index(0, column));
        }
        // Each cell gets a light gray line on its bottom row (y 19 for a 20-high rect), while only
        // column 0, which is not the last of the two columns, also gets one on its right edge.
        EXPECT_EQ(image.pixelColor(20, rect.bottom()), QColor(Qt::lightGray)) << column;
        EXPECT_EQ(image.pixelColor(rect.right(), 10) == QColor(Qt::lightGray), column == 0) << column;
    }
}
