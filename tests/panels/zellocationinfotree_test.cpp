#include "panels/zellocationinfotree.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

using namespace velden::base_configurator;

namespace {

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
        if (c.hasMode)
            item->setData(0, DisplayModeRole, QVariant::fromValue(c.mode));
        const QImage painted = paintIndicator(tree.style(), tree, item);
        EXPECT_EQ(painted == addImage(), c.addImage) << c.name;
        if (!c.addImage)
            EXPECT_EQ(painted, paintIndicator(QApplication::style(), tree, item)) << c.name;
    }
}

TEST(LocationInfoTree, SetUpGivesFourColumnsAndTwoIconWidths)
{
    ZelLocationInfoTree tree;
    setUpLocationInfoTree(&tree);
    const int s = tree.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &tree);
    EXPECT_EQ(tree.iconSize(), QSize(2 * s + 2, s));
    if (s == 16)
        EXPECT_EQ(tree.iconSize(), QSize(34, 16));
    ASSERT_EQ(tree.columnCount(), 4);
    EXPECT_EQ(tree.headerItem()->text(0), QStringLiteral("Resource"));
    EXPECT_EQ(tree.headerItem()->text(1), QStringLiteral("Name(s)"));
    EXPECT_EQ(tree.headerItem()->text(2), QStringLiteral("Personality"));
    EXPECT_TRUE(tree.headerItem()->text(3).isEmpty());
    EXPECT_EQ(tree.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(QMetaType::fromType<KvLocationInfoDisplayMode>().name(),
              QByteArray("velden::base_configurator::KvLocationInfoDisplayMode"));
}

} // namespace
