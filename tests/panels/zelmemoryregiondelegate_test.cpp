// The regions trees' delegate: dotted borders on the sides a cell's ZelBorderType flags name,
// painted into images; cells without such flags look as the base delegate paints them.
#include "panels/zelmemoryregiondelegate.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <vector>

using namespace velden::base_configurator;

namespace {

constexpr int kCellWidth = 40;
constexpr int kCellHeight = 20;

/// One row of cells, each with the given data under the border role (an invalid QVariant:
/// none), painted side by side with black pen on white.
QImage paintRow(const QStyledItemDelegate &delegate, const std::vector<QVariant> &borders)
{
    QStandardItemModel model(1, int(borders.size()));
    for (int column = 0; column < int(borders.size()); ++column) {
        auto *item = new QStandardItem(QStringLiteral("c%1").arg(column));
        if (borders[std::size_t(column)].isValid())
            item->setData(borders[std::size_t(column)], kBorderTypeRole);
        model.setItem(0, column, item);
    }
    QImage image(kCellWidth * int(borders.size()), kCellHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (int column = 0; column < int(borders.size()); ++column) {
        QStyleOptionViewItem option;
        option.rect = QRect(column * kCellWidth, 0, kCellWidth, kCellHeight);
        option.state = QStyle::State_Enabled;
        option.palette.setColor(QPalette::Text, Qt::white); // keeps the cells' text out of the way
        delegate.paint(&painter, option, model.index(0, column));
    }
    painter.end();
    return image;
}

bool darkBetween(const QImage &image, int x0, int y0, int x1, int y1)
{
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            if (qGray(image.pixel(x, y)) < 128)
                return true;
        }
    }
    return false;
}

/// The sides of the dotted frame one pixel inside a cell's rectangle that have dark pixels,
/// as ZelBorderType flags; the corners are left out, so a side counts by its own line.
int drawnSides(const QImage &image, const QRect &cell)
{
    const int left = cell.x() + 1;
    const int top = cell.y() + 1;
    const int right = cell.x() + cell.width() - 1;
    const int bottom = cell.y() + cell.height() - 1;
    int sides = 0;
    if (darkBetween(image, left, top + 2, left, bottom - 2))
        sides |= int(ZelBorderType::LeftBorder);
    if (darkBetween(image, left + 2, top, right - 2, top))
        sides |= int(ZelBorderType::TopBorder);
    if (darkBetween(image, right, top + 2, right, bottom - 2))
        sides |= int(ZelBorderType::RightBorder);
    if (darkBetween(image, left + 2, bottom, right - 2, bottom))
        sides |= int(ZelBorderType::BottomBorder);
    return sides;
}

QRect cell(int column)
{
    return QRect(column * kCellWidth, 0, kCellWidth, kCellHeight);
}

QVariant flags(int value)
{
    return QVariant::fromValue(ZelBorderTypes(value));
}

} // namespace

TEST(MemoryRegionDelegate, DrawsTheDottedSidesEachFlagCombinationNames)
{
    const ZelMemoryRegionDelegate delegate;
    for (int value = 0; value < 16; ++value) {
        SCOPED_TRACE(value);
        const QImage image = paintRow(delegate, {flags(value)});
        EXPECT_EQ(drawnSides(image, cell(0)), value);
        // Dotted, not solid: the left line of a framed cell has gaps.
        if (value & int(ZelBorderType::LeftBorder)) {
            int dark = 0;
            for (int y = 3; y < kCellHeight - 3; ++y)
                dark += qGray(image.pixel(1, y)) < 128 ? 1 : 0;
            EXPECT_LT(dark, kCellHeight - 6);
        }
    }
}

TEST(MemoryRegionDelegate, ARowOfThirteenFivesAndSevenIsOneRectangle)
{
    const ZelMemoryRegionDelegate delegate;
    const QImage image = paintRow(delegate, {flags(13), flags(5), flags(5), flags(7)});
    EXPECT_EQ(drawnSides(image, cell(0)), 13);
    EXPECT_EQ(drawnSides(image, cell(1)), 5);
    EXPECT_EQ(drawnSides(image, cell(2)), 5);
    EXPECT_EQ(drawnSides(image, cell(3)), 7);
    // No line between the cells: only the two outer sides are vertical lines.
    for (int column = 1; column < 4; ++column)
        EXPECT_FALSE(darkBetween(image, cell(column).x() - 2, 4, cell(column).x() + 2, kCellHeight - 5)) << column;
}

TEST(MemoryRegionDelegate, WithoutBorderFlagsACellIsPaintedAsTheBaseDelegatePaintsIt)
{
    const ZelMemoryRegionDelegate delegate;
    const QStyledItemDelegate base;
    const std::vector<QVariant> inputs = {QVariant(), QVariant(QStringLiteral("15")), flags(0)};
    for (const QVariant &input : inputs) {
        SCOPED_TRACE(input.typeName() ? input.typeName() : "none");
        EXPECT_EQ(paintRow(delegate, {input}), paintRow(base, {QVariant()}));
    }
}

TEST(MemoryRegionDelegate, BorderFlagsTypeNameStreamAndComparison)
{
    registerBorderTypeMetaType();
    EXPECT_STREQ(QMetaType::fromType<ZelBorderTypes>().name(), "QFlags<velden::base_configurator::ZelBorderType>");
    EXPECT_EQ(QMetaType::fromName("QFlags<velden::base_configurator::ZelBorderType>"),
              QMetaType::fromType<ZelBorderTypes>());

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << ZelBorderTypes(13);
    }
    EXPECT_EQ(bytes, QByteArray::fromHex("0000000d"));

    const QVariant written = flags(13);
    QByteArray stream;
    {
        QDataStream out(&stream, QIODevice::WriteOnly);
        out << written;
    }
    QVariant read;
    {
        QDataStream in(stream);
        in >> read;
    }
    EXPECT_EQ(read.metaType(), QMetaType::fromType<ZelBorderTypes>());
    EXPECT_EQ(read, written);
    EXPECT_NE(read, flags(7));
}
