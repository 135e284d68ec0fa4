/*
 * Paints one cell of a model into a white 40 x 20 image with KvBaseDelegate, then reads pixels to
 * check for a grey bottom line, a grey right line only when the cell is not in the last column,
 * and an unpainted centre.
 */
#include "paramviewtestsupport.h"

#include "toolkit/paramview/kvbasedelegate.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

TEST(KvBaseDelegate, DrawsTheBottomLineAndTheRightLineButInTheLastColumn)
{
    const QRgb grey = QColor(Qt::lightGray).rgb();
    const QRgb white = QColor(Qt::white).rgb();
    // The right line depends on whether column is the model's last one: column 1 of 3 gets it, and
    // column 0 of a one-column model does not, because that column is also the last.
    const struct { int columns; int column; bool rightLine; } cases[] = {
        {2, 0, true}, {2, 1, false}, {3, 1, true}, {1, 0, false},
    };
    for (const auto &c : cases) {
        QStandardItemModel model(1, c.columns);
        KvBaseDelegate delegate;
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 40, 20);
            delegate.paint(&painter, option, model.index(0, c.column));
        }
        EXPECT_EQ(image.pixel(10, 19), grey) << c.columns << "/" << c.column;
        EXPECT_EQ(image.pixel(39, 10), c.rightLine ? grey : white) << c.columns << "/" << c.column;
        EXPECT_EQ(image.pixel(10, 10), white);
    }
}
