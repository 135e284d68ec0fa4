/*
 * Tests the location-info tree's own check indicator, its column and icon setup, and how nested
 * bulk updates pause painting and restore header resize modes. The paintIndicator and addImage
 * helpers render 16 by 16 images, so the tests can compare pixels of what the tree's style draws
 * against the plain application style or against the add pixmap. Further tests check that bulk
 * updates restore painting exactly as they found it under a parent. They also check that item
 * widgets sit on their rows and hide with hidden or folded rows.
 */
#include "panels/zellocationinfotree.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QWidget>

#include <gtest/gtest.h>

using namespace velden::base_configurator;

namespace {

// Draws the checkbox primitive for one item into a white 16x16 image with the given style, taking
// State_On or State_Off from the item's column 0 check state, so two styles can be compared pixel
// for pixel.
QImage paintIndicator(const QStyle *style, const QTreeWidget &tree, QTreeWidgetItem *item)
{
    QImage image(QSize(16, 16), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 16, 16);
    option.index = tree.indexFromItem(item, 0);
    option.state = QStyle::State_Enabled
                   | (item->checkState(0) == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    QPainter painter(&image);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, &painter, &tree);
    return image;
}

// Builds the image expected when the add icon replaces the indicator: the resource scaled into
// 16x16 keeping its aspect ratio, left-aligned and vertically centred on white.
QImage addImage()
{
    QImage image(QSize(16, 16), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QPixmap add = QPixmap(QStringLiteral(":/images/add")).scaled(16, 16, Qt::KeepAspectRatio, Qt::FastTransformation);
    painter.drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignLeft | Qt::AlignVCenter, add.size(),
                                           QRect(0, 0, 16, 16)),
                       add);
    return image;
}

TEST(LocationInfoTree, AddImageOnlyForUncheckedDynamicRows)
{
    // If the resource failed to load, addImage would be blank and every comparison below
    // meaningless, so the test stops here.
    ASSERT_FALSE(QPixmap(QStringLiteral(":/images/add")).isNull());
    ZelLocationInfoTree tree;
    setUpLocationInfoTree(&tree);
    struct Case
    {
        const char *name;
        bool hasMode;
        KvLocationInfoDisplayMode mode;
        Qt::CheckState state;
        bool addImage;
    } cases[] = {
        {"dynamic unchecked", true, KvLocationInfoDisplayMode::Dynamic, Qt::Unchecked, true},
        {"dynamic checked", true, KvLocationInfoDisplayMode::Dynamic, Qt::Checked, false},
        {"static unchecked", true, KvLocationInfoDisplayMode::Static, Qt::Unchecked, false},
        {"group row", false, KvLocationInfoDisplayMode::Static, Qt::Unchecked, false},
    };
    for (const Case &c : cases) {
        auto *item = new QTreeWidgetItem(&tree, QStringList{QString::fromLatin1(c.name)});
        item->setCheckState(0, c.state);
        // The group row gets no DisplayModeRole at all and must still fall back to the normal
        // indicator.
        if (c.hasMode)
            item->setData(0, DisplayModeRole, QVariant::fromValue(c.mode));
        const QImage painted = paintIndicator(tree.style(), tree, item);
        EXPECT_EQ(painted == addImage(), c.addImage) << c.name;
        // Each row without the add icon must match the application style exactly, so the tree's
        // style changes nothing else about the indicator.
        if (!c.addImage)
            EXPECT_EQ(painted, paintIndicator(QApplication::style(), tree, item)) << c.name;
    }
}

TEST(LocationInfoTree, SetUpGivesFourColumnsAndTwoIconWidths)
{
    ZelLocationInfoTree tree;
    setUpLocationInfoTree(&tree);
    const int s = tree.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &tree);
    // The width holds two small icons side by side plus a 2-pixel gap; with a 16-pixel metric that
    // is 34 by 16.
    EXPECT_EQ(tree.iconSize(), QSize(2 * s + 2, s));
    if (s == 16)
        EXPECT_EQ(tree.iconSize(), QSize(34, 16));
    ASSERT_EQ(tree.columnCount(), 4);
    EXPECT_EQ(tree.headerItem()->text(0), QStringLiteral("Resource"));
    EXPECT_EQ(tree.headerItem()->text(1), QStringLiteral("Name(s)"));
    EXPECT_EQ(tree.headerItem()->text(2), QStringLiteral("Personality"));
    EXPECT_TRUE(tree.headerItem()->text(3).isEmpty());
    EXPECT_EQ(tree.selectionMode(), QAbstractItemView::SingleSelection);
    // Display modes are stored in item data through QVariant, and the metatype must carry the
    // fully qualified name.
    EXPECT_EQ(QMetaType::fromType<KvLocationInfoDisplayMode>().name(),
              QByteArray("velden::base_configurator::KvLocationInfoDisplayMode"));
}

TEST(LocationInfoTree, BulkUpdateFixesTheColumnsAndStopsPaintingOnlyWhileRowsChange)
{
    ZelLocationInfoTree tree;
    setUpLocationInfoTree(&tree);
    const auto modes = [&tree] {
        QList<QHeaderView::ResizeMode> list;
        for (int section = 0; section < tree.columnCount(); ++section)
            list << tree.header()->sectionResizeMode(section);
        return list;
    };
    const QList<QHeaderView::ResizeMode> sized = modes();
    ASSERT_EQ(sized.at(0), QHeaderView::ResizeToContents);

    // beginBulkUpdate alone changes nothing; only prepareForChange inside a bulk update switches
    // column 0 from ResizeToContents to Interactive and stops painting.
    tree.beginBulkUpdate();
    EXPECT_EQ(modes(), sized) << "nothing changed yet";
    EXPECT_TRUE(tree.updatesEnabled());
    tree.prepareForChange();
    EXPECT_EQ(tree.header()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_FALSE(tree.updatesEnabled());
    // A nested begin/end pair must not restore anything; only the outermost endBulkUpdate brings
    // back the saved resize modes and painting.
    tree.beginBulkUpdate();
    tree.endBulkUpdate();
    EXPECT_EQ(tree.header()->sectionResizeMode(0), QHeaderView::Interactive) << "an inner update ends inside";
    tree.endBulkUpdate();
    EXPECT_EQ(modes(), sized);
    EXPECT_TRUE(tree.updatesEnabled());
    EXPECT_FALSE(tree.inBulkUpdate());

    // Outside a bulk update a change leaves the columns alone.
    tree.prepareForChange();
    // Outside a bulk update prepareForChange touches neither the resize modes nor painting.
    EXPECT_EQ(modes(), sized);
    EXPECT_TRUE(tree.updatesEnabled());
}

// A bulk update undoes only the pause it made itself: under a parent that paints nothing the
// tree must follow the parent again afterwards, and a tree someone else turned off stays off.
TEST(LocationInfoTree, BulkUpdateLeavesPaintingAsItFoundIt)
{
    // Each case switches the parent, the tree, or both off before the bulk update starts.
    struct Case
    {
        const char *name;
        bool parentOff;
        bool treeOff;
        bool paintsAfterParentResumes;
    } cases[] = {
        {"parent paints", false, false, true},
        {"parent paints nothing", true, false, true},
        {"tree turned off by its owner", false, true, false},
        {"both turned off", true, true, false},
    };
    for (const Case &c : cases) {
        QWidget parent;
        auto *tree = new ZelLocationInfoTree;
        tree->setParent(&parent);
        setUpLocationInfoTree(tree);
        if (c.treeOff)
            tree->setUpdatesEnabled(false);
        if (c.parentOff)
            parent.setUpdatesEnabled(false);

        tree->beginBulkUpdate();
        tree->prepareForChange();
        EXPECT_FALSE(tree->updatesEnabled()) << c.name;
        tree->endBulkUpdate();
        // Right after endBulkUpdate the tree paints only when neither it nor its parent was
        // switched off beforehand.
        EXPECT_EQ(tree->updatesEnabled(), !c.parentOff && !c.treeOff) << c.name;

        // Qt re-enables children with their parent only if they were not switched off themselves,
        // so this shows whether the tree's own off state was cleared or kept.
        parent.setUpdatesEnabled(true);
        EXPECT_EQ(tree->updatesEnabled(), c.paintsAfterParentResumes) << c.name;
        // The viewport is checked too, because the rows are painted there.
        EXPECT_EQ(tree->viewport()->updatesEnabled(), c.paintsAfterParentResumes) << c.name;
    }
}

TEST(LocationInfoTree, ItemWidgetsSitOnTheirRowsAndHideWithThem)
{
    ZelLocationInfoTree tree;
    setUpLocationInfoTree(&tree);
    tree.resize(600, 400);
    auto *open = new QTreeWidgetItem(&tree, {QStringLiteral("open")});
    auto *closed = new QTreeWidgetItem(&tree, {QStringLiteral("closed")});
    for (int i = 0; i < 30; ++i) {
        auto *row = new QTreeWidgetItem(open, {QStringLiteral("row %1").arg(i)});
        tree.setItemWidget(row, 1, new QLineEdit(QStringLiteral("alias %1").arg(i)));
    }
    auto *hidden = new QTreeWidgetItem(open, {QStringLiteral("hidden")});
    tree.setItemWidget(hidden, 1, new QLineEdit);
    auto *folded = new QTreeWidgetItem(closed, {QStringLiteral("folded")});
    tree.setItemWidget(folded, 1, new QLineEdit);
    open->setExpanded(true);
    hidden->setHidden(true);
    tree.show();
    // Item widgets are placed when the view lays out its rows, so pending events must run before
    // any geometry is read.
    QApplication::processEvents();

    for (int i = 0; i < open->childCount(); ++i) {
        QTreeWidgetItem *row = open->child(i);
        QWidget *editor = tree.itemWidget(row, 1);
        ASSERT_NE(editor, nullptr);
        if (row == hidden) {
            EXPECT_FALSE(editor->isVisible());
            continue;
        }
        EXPECT_TRUE(editor->isVisible()) << i;
        // The editor's centre must lie inside the visual rect of its own cell in column 1, which
        // shows it sits on its row.
        EXPECT_TRUE(tree.visualRect(tree.indexFromItem(row, 1)).contains(editor->geometry().center())) << i;
    }
    // A row under a collapsed parent keeps its editor hidden until that parent is expanded.
    EXPECT_FALSE(tree.itemWidget(folded, 1)->isVisible());
    closed->setExpanded(true);
    QApplication::processEvents();
    EXPECT_TRUE(tree.itemWidget(folded, 1)->isVisible());
    EXPECT_TRUE(tree.visualRect(tree.indexFromItem(folded, 1)).contains(tree.itemWidget(folded, 1)->geometry().center()));
}

} // namespace
