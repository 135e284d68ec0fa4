// The usage bars of the memory-used tree: box geometry, the painted bar, the size hint, the
// regions a range includes and the tooltips over a shown tree.
#include "panels/zelmemoryuseddelegate.h"

#include "panels/zelmemoryusedtree.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>

using namespace velden::base_configurator;
using velden::config_toolkit::ZelMemoryRegion;

namespace {

// 2^64 - 1, the largest address and size the delegate must handle.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// protection names the domain whose colour fills the region's box; an empty string means no
// domain.
ZelMemoryRegion region(const QString &memoryId, const QString &name, std::uint64_t address, std::uint64_t size,
                       const QString &protection = QString())
{
    ZelMemoryRegion r;
    r.memoryId = memoryId;
    r.name = name;
    r.address = address;
    r.size = size;
    r.protection = protection;
    return r;
}

ZelMemoryRange range(const QString &memoryId, const QString &name, std::uint64_t offset, std::uint64_t size)
{
    ZelMemoryRange r;
    r.memoryId = memoryId;
    r.name = name;
    r.offset = offset;
    r.size = size;
    return r;
}

QStringList names(const QList<ZelMemoryRegion> &regions)
{
    QStringList list;
    for (const ZelMemoryRegion &r : regions)
        list << r.name;
    return list;
}

// Sets the three roles the delegate and the tree read from a memory row: its id, size in bytes and
// label. The first column is spanned so the row can show a single usage bar.
QTreeWidgetItem *addMemoryRow(QTreeWidget &tree, const QString &id, const QString &label, std::uint64_t size)
{
    auto *item = new QTreeWidgetItem(&tree);
    item->setFirstColumnSpanned(true);
    item->setData(0, ZelMemoryUsedTree::MemoryIdRole, id);
    item->setData(0, ZelMemoryUsedTree::MemorySizeRole, QVariant::fromValue<qulonglong>(size));
    item->setData(0, ZelMemoryUsedTree::MemoryLabelRole, label);
    return item;
}

} // namespace

TEST(MemoryUsedDelegate, BoxGeometry)
{
    // The bar of a 202 x 26 row: 1 pixel in at the top, left and right, 5 from the bottom.
    EXPECT_EQ(ZelMemoryUsedDelegate::usageBar(QRect(0, 0, 202, 26)), QRectF(1, 1, 200, 24));
    // Each case resizes this bar's width and keeps its left edge at 1, so a box's left is 1 plus
    // the scaled offset.
    const QRectF bar(1, 1, 200, 24);
    struct Case
    {
        const char *name;
        double barWidth;
        std::uint64_t total;
        std::uint64_t offset;
        std::uint64_t size;
        std::optional<QRect> box;
    };
    // With a 200-pixel bar and total 0x1000: offset 0x400 scales to 50, giving left 51, and size
    // 0x400 scales to width 50. With total 400, offset 1 scales to 0.5 and rounds to 1, giving
    // left 2. For the odd bar width, 99 / 3 = 33, giving left 34. A box running past the end is
    // cut at x 201, and one starting beyond the end collapses to width 0 there. For 2^62 in 2^63
    // bytes, both offset and size are half the bar.
    const Case cases[] = {
        {"first half", 200, 0x1000, 0, 0x800, QRect(1, 1, 100, 24)},
        {"a quarter in", 200, 0x1000, 0x400, 0x400, QRect(51, 1, 50, 24)},
        {"halves round away from zero", 200, 400, 1, 1, QRect(2, 1, 1, 24)},
        {"under half a pixel: width 0", 200, 1000, 0, 1, QRect(1, 1, 0, 24)},
        {"an odd bar width", 99, 3, 1, 1, QRect(34, 1, 33, 24)},
        {"a region past the end stops at the bar's end", 200, 0x1000, 0x800, 0x1000, QRect(101, 1, 100, 24)},
        {"a region beyond the end sits at the bar's end", 200, 0x1000, 0x2000, 0x100, QRect(201, 1, 0, 24)},
        {"a memory of 2^63 bytes", 200, std::uint64_t(1) << 63, std::uint64_t(1) << 62, std::uint64_t(1) << 62,
         QRect(101, 1, 100, 24)},
        {"a region near 2^64 in a memory of 2^63 bytes", 200, std::uint64_t(1) << 63, kMax - 0xFFF, 0x2000,
         QRect(201, 1, 0, 24)},
        {"the whole 2^64 - 1 bytes", 200, kMax, 0, kMax, QRect(1, 1, 200, 24)},
        {"a memory of size 0 has no boxes", 200, 0, 0, 0x10, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QRectF b = bar;
        b.setWidth(c.barWidth);
        EXPECT_EQ(ZelMemoryUsedDelegate::usageBox(b, c.total, c.offset, c.size), c.box);
    }
}

// Paints one memory row and one child row onto an image, then checks colours, hatching, texts and
// the boxes the delegate records.
TEST(MemoryUsedDelegate, PaintsTheBarWithDomainColouredAndHatchedBoxes)
{
    QTreeWidget tree;
    QTreeWidgetItem *row = addMemoryRow(tree, QStringLiteral("ram"), QStringLiteral("R"), 0x1000);
    auto *child = new QTreeWidgetItem(row);
    ZelMemoryUsedDelegate delegate;
    delegate.setDomainColors({{QStringLiteral("D1"), QColor(0xF97414)}});
    // On the 200-pixel bar with 0x1000 bytes: a at 0x400 starts at x 51 and 0x100 is 12.5, rounded
    // to 13 wide. b at 0x600 starts at x 76. c at 0x700 sits at 87.5, so it starts at x 89 and is
    // 6 wide. x belongs to rom and is not drawn in this row.
    delegate.setMemoryRegionList({region("ram", "a", 0x400, 0x100, "D1"), region("ram", "b", 0x600, 0x100),
                                  region("ram", "c", 0x700, 0x80, "unknown"), region("rom", "x", 0, 0x1000, "D1")});
    // Each range is 0x200 = 25 pixels, except r3 at 0x100. Their boxes start at x 101, 126, 151
    // and 176.
    delegate.setMemoryRangeMap({{QStringLiteral("ram"),
                                 {range("ram", "r0", 0x800, 0x200), range("ram", "r1", 0xA00, 0x200),
                                  range("ram", "r2", 0xC00, 0x200), range("ram", "r3", 0xE00, 0x100)}}});

    // The image is taller than the row's 28-pixel rect, so rows 26 to 29 show whether anything is
    // drawn below the bar.
    QImage image(202, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    // The delegate takes 4 pixels off the rect's height before fitting the bar, so 28 becomes 24
    // and then the 22-pixel bar at y 1.
    option.rect = QRect(0, 0, 202, 28); // the bar: (1, 1) 200 x 22
    {
        QPainter painter(&image);
        delegate.paint(&painter, option, tree.model()->index(0, 0));
        // A child row draws no bar and records nothing.
        delegate.paint(&painter, option, tree.model()->index(0, 0, tree.model()->index(0, 0)));
    }
    EXPECT_EQ(image.pixelColor(40, 12), QColor(0xF1F1F1));   // background
    EXPECT_EQ(image.pixelColor(57, 12), QColor(0xF97414));   // a in D1's colour
    EXPECT_EQ(image.pixelColor(82, 12), QColor(Qt::black));  // b without domain
    EXPECT_EQ(image.pixelColor(92, 12), QColor(Qt::black));  // c in a domain without colour
    EXPECT_EQ(image.pixelColor(51, 12), QColor(0x575352));   // a's outline
    EXPECT_EQ(image.pixelColor(1, 12), QColor(0x575352));    // the bar's left edge
    EXPECT_EQ(image.pixelColor(120, 0), QColor(Qt::white));  // nothing above the bar
    EXPECT_EQ(image.pixelColor(120, 26), QColor(Qt::white)); // nor in the 5 pixels below it

    // The ranges are hatched: part of each box is shaded, part shows the background.
    for (int left : {102, 127, 152}) {
        int shaded = 0;
        int clear = 0;
        for (int x = left + 2; x < left + 22; ++x) {
            for (int y = 4; y < 20; ++y) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel == QColor(0xF1F1F1))
                    ++clear;
                else if (pixel.red() < 0xA0)
                    ++shaded;
            }
        }
        EXPECT_GT(shaded, 0) << left;
        EXPECT_GT(clear, 0) << left;
    }
    // The label at the left and the size at the right are drawn in black.
    auto darkIn = [&image](int from, int to) {
        for (int x = from; x < to; ++x) {
            for (int y = 2; y < 22; ++y) {
                if (image.pixelColor(x, y).lightness() < 60)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(darkIn(3, 20));
    EXPECT_TRUE(darkIn(150, 199));
    EXPECT_FALSE(darkIn(30, 45));

    // Boxes in drawing order; the other memory's region and the child row record nothing.
    const auto &regions = delegate.regionBoxes().value(QStringLiteral("ram"));
    ASSERT_EQ(regions.size(), 3u);
    // Left 51 and width 13 come from the scaling traced at setMemoryRegionList above.
    EXPECT_EQ(regions[0].first, QRect(51, 1, 13, 22));
    EXPECT_EQ(regions[0].second.name, QStringLiteral("a"));
    EXPECT_EQ(regions[2].second.name, QStringLiteral("c"));
    ASSERT_EQ(delegate.rangeBoxes().value(QStringLiteral("ram")).size(), 4u);
    EXPECT_EQ(delegate.rangeBoxes().value(QStringLiteral("ram"))[0].first, QRect(101, 1, 25, 22));
    EXPECT_FALSE(delegate.regionBoxes().contains(QStringLiteral("rom")));
    EXPECT_EQ(delegate.regionBoxes().size(), 1);
    (void)child;
}

// A size of 0 gives usageBox no boxes, so only the background and outline are drawn.
TEST(MemoryUsedDelegate, AMemoryOfSizeZeroDrawsOnlyItsBar)
{
    QTreeWidget tree;
    addMemoryRow(tree, QStringLiteral("none"), QStringLiteral("N"), 0);
    ZelMemoryUsedDelegate delegate;
    delegate.setMemoryRegionList({region("none", "a", 0, 0x10)});
    delegate.setMemoryRangeMap({{QStringLiteral("none"), {range("none", "r", 0, 0x10)}}});
    QImage image(202, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.rect = QRect(0, 0, 202, 28);
    {
        QPainter painter(&image);
        delegate.paint(&painter, option, tree.model()->index(0, 0));
    }
    EXPECT_TRUE(delegate.regionBoxes().value(QStringLiteral("none")).empty());
    EXPECT_TRUE(delegate.rangeBoxes().value(QStringLiteral("none")).empty());
    EXPECT_EQ(image.pixelColor(100, 12), QColor(0xF1F1F1));
    EXPECT_EQ(image.pixelColor(1, 12), QColor(0x575352));
}

namespace {

/// A memory row painted into an image of the row's width by the delegate alone.
QImage paintedRow(const ZelMemoryUsedDelegate &delegate, const QTreeWidget &tree, int width, int rowHeight = 28)
{
    // The image is two pixels taller than the row rect.
    QImage image(width, rowHeight + 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.rect = QRect(0, 0, width, rowHeight);
    QPainter painter(&image);
    delegate.paint(&painter, option, tree.model()->index(0, 0));
    return image;
}

} // namespace

TEST(MemoryUsedDelegate, BoxesLookAsOutlinedRectanglesInDrawingOrder)
{
    // Overlapping, touching, narrow, empty and translucent boxes on bars of several heights; the label is
    // empty and the boxes keep to the left half, away from the size text.
    QTreeWidget tree;
    addMemoryRow(tree, QStringLiteral("ram"), QString(), 0x1000);
    ZelMemoryUsedDelegate delegate;
    const QHash<QString, QColor> colors{{QStringLiteral("D1"), QColor(0xF97414)},
                                        {QStringLiteral("D2"), QColor(0x3B9B91)},
                                        {QStringLiteral("D3"), QColor(0x20, 0x40, 0x60, 0x80)}};
    delegate.setDomainColors(colors);
    delegate.setMemoryRegionList({region("ram", "a", 0x000, 0x100, "D1"), region("ram", "over", 0x080, 0x100, "D2"),
                                  region("ram", "next", 0x180, 0x80), region("ram", "thin", 0x300, 0x10, "D1"),
                                  region("ram", "empty", 0x340, 0, "D2"), region("ram", "one", 0x380, 0xC),
                                  region("ram", "under", 0x390, 0x40, "D3"), region("ram", "see", 0x3A0, 0x4, "D3")});
    delegate.setMemoryRangeMap({{QStringLiteral("ram"),
                                 {range("ram", "wide", 0x040, 0x200), range("ram", "flat", 0x300, 0x8),
                                  range("ram", "none", 0x320, 0), range("ram", "two", 0x340, 0x14),
                                  range("ram", "over", 0x380, 0x60)}}});
    // The same comparison is repeated down to rows only 5 pixels high, where the bar is at its
    // thinnest.
    for (const int rowHeight : {28, 9, 8, 7, 6, 5}) {
        SCOPED_TRACE(rowHeight);
        const QImage drawn = paintedRow(delegate, tree, 402, rowHeight);

        // The plain form: each box an outlined rectangle in its turn.
        QImage expected(drawn.size(), drawn.format());
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            // rowHeight - 4 is the rect the delegate itself fits the bar into.
            const QRectF bar = ZelMemoryUsedDelegate::usageBar(QRect(0, 0, 402, rowHeight - 4));
            painter.fillRect(bar, QColor(0xF1F1F1));
            painter.setPen(QPen(QColor(0x575352), 0));
            for (const ZelMemoryRegion &r : delegate.memoryRegionList()) {
                // The dereference relies on usageBox returning a box whenever the total is
                // non-zero, here 0x1000.
                const QRect box = *ZelMemoryUsedDelegate::usageBox(bar, 0x1000, r.address, r.size);
                painter.setBrush(colors.value(r.protection, QColor(Qt::black)));
                painter.drawRects(&box, 1);
            }
            QPen rangePen(QColor(0, 0, 0, 127), 1);
            rangePen.setCosmetic(true);
            painter.setPen(rangePen);
            const Qt::BrushStyle hatches[] = {Qt::BDiagPattern, Qt::FDiagPattern, Qt::Dense7Pattern};
            int hatch = 0;
            for (const ZelMemoryRange &r : delegate.memoryRangeMap().value(QStringLiteral("ram"))) {
                const QRect box = *ZelMemoryUsedDelegate::usageBox(bar, 0x1000, r.offset, r.size);
                painter.setBrush(QBrush(QColor(0, 0, 0, 127), hatches[hatch++ % 3]));
                painter.drawRects(&box, 1);
            }
            painter.setPen(QPen(QColor(0x575352), 0));
            painter.drawLine(bar.bottomLeft(), bar.topLeft());
            painter.drawLine(bar.topLeft(), bar.topRight());
            painter.drawLine(bar.topRight(), bar.bottomRight());
            painter.drawLine(bar.bottomRight(), bar.bottomLeft());
        }
        // Only x below 200 is compared. All boxes lie there, and the size text drawn at the right
        // edge does not.
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < 200; ++x)
                differing += drawn.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
    }
}

// The name and the size read on what lies under each: white over a dark box (a region
// without domain colour is black), black over the light bar or a light box.
TEST(MemoryUsedDelegate, TextsContrastWithWhatLiesUnderThem)
{
    struct Case
    {
        const char *name;
        QList<ZelMemoryRegion> regions;
        bool lightName;
        bool lightSize;
    };
    // Over the 400-pixel bar, "low" (0 to 0x400) covers x 1 to 101, under the name. "high" (0xC00
    // to 0x1000) covers x 301 to 401, under the size. Black at alpha 200 over the light bar still
    // counts as dark.
    const Case cases[] = {
        {"the bar alone", {}, false, false},
        {"a region without colour over the whole bar", {region("ram", "all", 0, 0x1000)}, true, true},
        {"a dark domain colour", {region("ram", "all", 0, 0x1000, "dark")}, true, true},
        {"a light domain colour", {region("ram", "all", 0, 0x1000, "light")}, false, false},
        {"black under the name only", {region("ram", "low", 0, 0x400)}, true, false},
        {"black under the size only", {region("ram", "high", 0xC00, 0x400)}, false, true},
        {"half transparent black: dark enough", {region("ram", "all", 0, 0x1000, "shade")}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidget tree;
        addMemoryRow(tree, QStringLiteral("ram"), QStringLiteral("Flash"), 0x1000);
        ZelMemoryUsedDelegate delegate;
        delegate.setDomainColors({{QStringLiteral("dark"), QColor(0x3B9B91)},
                                  {QStringLiteral("light"), QColor(0xDFF4F3)},
                                  {QStringLiteral("shade"), QColor(0, 0, 0, 200)}});
        delegate.setMemoryRegionList(c.regions);
        const QImage image = paintedRow(delegate, tree, 402);
        // The text's pixels are those far from the fill at the middle of the area.
        const auto textIsLight = [&image](int from, int to) -> std::optional<bool> {
            const int fill = image.pixelColor((from + to) / 2, 3).lightness();
            for (int x = from; x < to; ++x) {
                for (int y = 2; y < 22; ++y) {
                    const int lightness = image.pixelColor(x, y).lightness();
                    if (std::abs(lightness - fill) > 120)
                        return lightness > fill;
                }
            }
            return std::nullopt;
        };
        // The name is looked for in x 3 to 59, the size in x 340 to 398.
        EXPECT_EQ(textIsLight(3, 60), c.lightName);
        EXPECT_EQ(textIsLight(340, 399), c.lightSize);
    }
}

TEST(MemoryUsedDelegate, AKeptDrawingIsMadeAgainWhenItsInputsChange)
{
    QTreeWidget tree;
    QTreeWidgetItem *row = addMemoryRow(tree, QStringLiteral("ram"), QStringLiteral("R"), 0x1000);
    ZelMemoryUsedDelegate delegate;
    delegate.setDomainColors({{QStringLiteral("D1"), QColor(0xF97414)}});
    delegate.setMemoryRegionList({region("ram", "a", 0x400, 0x100, "D1")});
    const auto firstBox = [&delegate] {
        const auto boxes = delegate.regionBoxes().value(QStringLiteral("ram"));
        return boxes.empty() ? QRect() : boxes.front().first;
    };
    QImage image = paintedRow(delegate, tree, 202);
    EXPECT_EQ(firstBox(), QRect(51, 1, 13, 22));
    EXPECT_EQ(image.pixelColor(57, 12), QColor(0xF97414));
    // Painted again alike: the same boxes and the same look.
    EXPECT_EQ(paintedRow(delegate, tree, 202), image);
    EXPECT_EQ(firstBox(), QRect(51, 1, 13, 22));

    // The regions, their colours, the ranges, the bar's width and the memory's size.
    delegate.setMemoryRegionList({region("ram", "moved", 0x800, 0x100, "D1")});
    image = paintedRow(delegate, tree, 202);
    EXPECT_EQ(firstBox(), QRect(101, 1, 13, 22));
    EXPECT_EQ(delegate.regionBoxes().value(QStringLiteral("ram")).front().second.name, QStringLiteral("moved"));
    EXPECT_EQ(image.pixelColor(57, 12), QColor(0xF1F1F1));
    EXPECT_EQ(image.pixelColor(107, 12), QColor(0xF97414));

    delegate.setDomainColors({{QStringLiteral("D1"), QColor(0x123456)}});
    EXPECT_EQ(paintedRow(delegate, tree, 202).pixelColor(107, 12), QColor(0x123456));

    // No range map has been set yet, so no range boxes are recorded.
    EXPECT_TRUE(delegate.rangeBoxes().value(QStringLiteral("ram")).empty());
    delegate.setMemoryRangeMap({{QStringLiteral("ram"), {range("ram", "r", 0x000, 0x200)}}});
    paintedRow(delegate, tree, 202);
    ASSERT_EQ(delegate.rangeBoxes().value(QStringLiteral("ram")).size(), 1u);
    // The range 0 to 0x200 scales to left 1 and width 25.
    EXPECT_EQ(delegate.rangeBoxes().value(QStringLiteral("ram")).front().first, QRect(1, 1, 25, 22));

    // On a 400-pixel bar, "moved" at 0x800 lands at 1 + 200 = 201, and 0x100 becomes 25 pixels
    // wide.
    image = paintedRow(delegate, tree, 402);
    EXPECT_EQ(firstBox(), QRect(201, 1, 25, 22));
    EXPECT_EQ(image.pixelColor(213, 12), QColor(0x123456));

    // Doubling the memory to 0x2000 halves the scale: 0x800 maps to 100, giving left 101, and
    // 0x100 maps to 12.5, rounded to 13.
    row->setData(0, ZelMemoryUsedTree::MemorySizeRole, QVariant::fromValue<qulonglong>(0x2000));
    paintedRow(delegate, tree, 402);
    EXPECT_EQ(firstBox(), QRect(101, 1, 13, 22));

    delegate.setMemoryRegionList({});
    paintedRow(delegate, tree, 402);
    EXPECT_TRUE(delegate.regionBoxes().value(QStringLiteral("ram")).empty());
}

TEST(MemoryUsedDelegate, SizeHintIsTextWidthPlusBaseAndTwiceTheBaseHeight)
{
    QTreeWidget tree;
    addMemoryRow(tree, QStringLiteral("flash"), QStringLiteral("Flash"), 0x10000);
    ZelMemoryUsedDelegate delegate;
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    const QModelIndex index = tree.model()->index(0, 0);
    const QSize base = delegate.QStyledItemDelegate::sizeHint(option, index);
    const QSize hint = delegate.sizeHint(option, index);
    // The measured text is the label, a space and the size: 0x10000 bytes reads "64 KB". Eight
    // pixels are added to the width on top of the base hint.
    EXPECT_EQ(hint.width(), option.fontMetrics.horizontalAdvance(QStringLiteral("Flash 64 KB")) + base.width() + 8);
    EXPECT_EQ(hint.height(), 2 * base.height());
}

TEST(MemoryUsedDelegate, RegionsInRangeCompareUnsignedInclusiveSpans)
{
    ZelMemoryUsedDelegate delegate;
    // The range below covers 0x80000000 to 0x800001FF. "before" ends at 0x7FFFFFFF and misses it,
    // "first" ends at 0x80000000, and "last" starts at 0x800001FF. "after", the zero-sized "empty"
    // and "elsewhere" in another memory are all left out.
    delegate.setMemoryRegionList({
        region("m", "before", 0x7FFFFF00, 0x100),  // ends just before the range
        region("m", "first", 0x7FFFFF00, 0x101),   // its last byte is the range's first
        region("m", "inside", 0x80000100, 0x10),
        region("other", "elsewhere", 0x80000100, 0x10),
        region("m", "last", 0x800001FF, 0x10),     // starts at the range's last byte
        region("m", "after", 0x80000200, 0x10),
        region("m", "empty", 0x80000100, 0),
        region("m", "top", kMax - 0xF, 0x10),
    });
    EXPECT_EQ(names(delegate.regionsInRange(range("m", "r", 0x80000000, 0x200))),
              QStringList({"first", "inside", "last"}));
    // The range ends at kMax - 0x100 + 0x101 - 1 = kMax, and "top" ends at kMax too. Counted as
    // exclusive ends, both would be 2^64, which wraps to 0.
    EXPECT_EQ(names(delegate.regionsInRange(range("m", "high", kMax - 0x100, 0x101))), QStringList({"top"}));
    // A zero-sized range includes no region, even one sitting at its offset.
    EXPECT_TRUE(delegate.regionsInRange(range("m", "none", 0x80000100, 0)).isEmpty());
}

namespace {

/// A shown memory-used tree with a thick frame, so that the tree's and the viewport's
/// coordinates differ.
class UsageTooltips : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.setFrameStyle(QFrame::Box | QFrame::Plain);
        tree.setLineWidth(6);
        addMemoryRow(tree, QStringLiteral("ram"), QStringLiteral("RAM"), 0x1000);
        ZelMemoryUsedDelegate *delegate = tree.usageDelegate();
        delegate->setMemoryRegionList({region("ram", "a", 0x000, 0x200), region("ram", "b", 0x400, 0x400),
                                       region("ram", "c", 0x500, 0x100)});
        delegate->setMemoryRangeMap({{QStringLiteral("ram"),
                                      {range("ram", "boot", 0x100, 0x400), range("ram", "tail", 0xE00, 0x100),
                                       range("ram", "narrow", 0x480, 0x40)}}});
        // The tree is shown and repainted so the delegate records the boxes the tooltip lookup
        // uses. The assertion confirms all three region boxes exist.
        tree.resize(400, 200);
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
        tree.viewport()->repaint();
        ASSERT_EQ(delegate->regionBoxes().value(QStringLiteral("ram")).size(), 3u);
    }

    // Hiding the tooltip keeps one test's text from leaking into the next test's QToolTip::text().
    void TearDown() override { QToolTip::hideText(); }

    QRect regionBox(int i) const { return tree.usageDelegate()->regionBoxes().value(QStringLiteral("ram")).at(i).first; }
    QRect rangeBox(int i) const { return tree.usageDelegate()->rangeBoxes().value(QStringLiteral("ram")).at(i).first; }

    /// The tooltip shown for the pointer resting at the viewport point: the request Qt sends
    /// then, in the tree's coordinates, sent directly (Qt sends none to an inactive window).
    QString toolTipAtRest(const QPoint &viewportPos)
    {
        // Any earlier tooltip is hidden first, so a request that shows nothing cannot return the
        // previous text.
        QToolTip::hideText();
        const QPoint at = tree.viewport()->mapTo(&tree, viewportPos);
        QHelpEvent help(QEvent::ToolTip, at, tree.mapToGlobal(at));
        QApplication::sendEvent(&tree, &help);
        return help.isAccepted() ? QToolTip::text() : QString();
    }

    ZelMemoryUsedTree tree;
};

} // namespace

TEST_F(UsageTooltips, NameTheRegionAndRangesUnderThePointer)
{
    ASSERT_GE(tree.viewport()->mapTo(&tree, QPoint(0, 0)).x(), 6);
    // boot spans 0x100 to 0x4FF. It includes a (0 to 0x1FF) and b (0x400 to 0x7FF), but not c,
    // which starts at 0x500.
    const QString boot = QStringLiteral("Range: boot\nOffset: 0x00000100\nSize: 0x00000400 (1 KB)\n"
                                        "Includes regions:\na,b");
    // The last column of a's box, in boot: read in the tree's coordinates, the point would
    // lie past a's box.
    const QRect a = regionBox(0);
    // The right column of a's box lies in boot. With the shift of 6 or more pixels, this point
    // read in tree coordinates would fall past a.
    const QPoint onA(a.right(), a.center().y());
    EXPECT_EQ(toolTipAtRest(onA), QStringLiteral("Id: a\nOffset: 0x00000000\nSize: 0x00000200 (512 Bytes)\n\n") + boot);

    // On b, inside the ranges boot and narrow: the region's paragraph, then each range's.
    const QRect narrow = rangeBox(2);
    // narrow spans 0x480 to 0x4BF, inside b but before c. The tooltip gives the region's paragraph
    // first, then boot's and narrow's in list order.
    ASSERT_TRUE(regionBox(1).contains(narrow.center()));
    EXPECT_EQ(toolTipAtRest(narrow.center()),
              QStringLiteral("Id: b\nOffset: 0x00000400\nSize: 0x00000400 (1 KB)\n\n") + boot
                  + QStringLiteral("\n\nRange: narrow\nOffset: 0x00000480\nSize: 0x00000040 (64 Bytes)\n"
                                   "Includes regions:\nb"));

    // A range over no region has no list of regions.
    const QRect tail = rangeBox(1);
    // tail spans 0xE00 to 0xEFF, beyond every region, so its paragraph ends after the size.
    EXPECT_EQ(toolTipAtRest(tail.center()), QStringLiteral("Range: tail\nOffset: 0x00000E00\nSize: 0x00000100 (256 Bytes)"));

    // Over the bar's background or below the rows: no tooltip.
    EXPECT_TRUE(tree.toolTipAt(QPoint(tail.left() - 20, tail.center().y())).isEmpty());
    EXPECT_TRUE(tree.toolTipAt(QPoint(50, 150)).isEmpty());
    EXPECT_TRUE(toolTipAtRest(QPoint(tail.left() - 20, tail.center().y())).isEmpty());
    EXPECT_TRUE(toolTipAtRest(QPoint(50, 150)).isEmpty());
}

TEST_F(UsageTooltips, ARequestOverNothingIsLeftUnaccepted)
{
    const QPoint empty = tree.viewport()->mapTo(&tree, QPoint(50, 150));
    QHelpEvent over(QEvent::ToolTip, empty, tree.mapToGlobal(empty));
    // sendEvent returns true because the tree handles the request. Over nothing it leaves the
    // event unaccepted, so no tooltip is shown.
    EXPECT_TRUE(QApplication::sendEvent(&tree, &over));
    EXPECT_FALSE(over.isAccepted());

    const QPoint onA = tree.viewport()->mapTo(&tree, regionBox(0).center());
    QHelpEvent onRegion(QEvent::ToolTip, onA, tree.mapToGlobal(onA));
    EXPECT_TRUE(QApplication::sendEvent(&tree, &onRegion));
    EXPECT_TRUE(onRegion.isAccepted());
    EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("Id: a")));
}

TEST_F(UsageTooltips, NamesThatReadAsMarkupShowAsPlainText)
{
    // The new list is repainted so the recorded boxes match it before the pointer is placed on a.
    tree.usageDelegate()->setMemoryRegionList({region("ram", "<b>bold</b>", 0, 0x400)});
    tree.viewport()->repaint();
    const QPoint onA = tree.viewport()->mapTo(&tree, regionBox(0).center());
    QHelpEvent help(QEvent::ToolTip, onA, tree.mapToGlobal(onA));
    QApplication::sendEvent(&tree, &help);
    const QString shown = QToolTip::text();
    // The tooltip carries the name with its angle brackets as entities, so the markup is shown as
    // text rather than rendered.
    EXPECT_TRUE(shown.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;"))) << shown.toStdString();
}
