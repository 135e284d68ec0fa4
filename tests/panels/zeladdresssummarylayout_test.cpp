/*
 * Tests the static layout helpers of ZelAddressSummaryWidget on columns of ZelMemoryTextBox items
 * that are made here and belong to no scene. layoutColumns sorts each column by start address,
 * stacks its boxes with a gap of 1, and gives the boxes of a column the widest width among them.
 * It also stretches boxes so that an address shared by several columns stands at one height.
 * findBoxAtAddress, boundaryPosition and stretchBox are the steps from which the last test
 * rebuilds that alignment, and layoutColumns must place every box exactly as that rebuild does.
 * The random tests run once from address 0 and once from just below the top of the 64-bit range.
 */
#include "panels/zeladdresssummarywidget.h"
#include "panels/zelmemorytextbox.h"

#include <QHash>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

using namespace velden::base_configurator;

namespace {

// Highest 64-bit address; it checks that an end of kTop is handled without wrapping past zero.
constexpr quint64 kTop = std::numeric_limits<quint64>::max();

// The boxes of a test, freed with it (no scene owns them).
class Boxes
{
public:
    // Creates a box over [start, end] and keeps ownership until the Boxes object dies. A height
    // fixes the box height, and a text adds one detail line so that its width depends on the text.
    ZelMemoryTextBox *add(quint64 start, quint64 end, std::optional<double> height = std::nullopt,
                          const QString &text = QString())
    {
        m_boxes.push_back(std::make_unique<ZelMemoryTextBox>(Qt::white, Qt::black, start, end));
        ZelMemoryTextBox *box = m_boxes.back().get();
        // Boxes made without text keep whatever detail lines the constructor gives them.
        if (!text.isEmpty())
            box->addDetailLine(text);
        if (height)
            box->setFixedHeight(*height);
        return box;
    }

private:
    std::vector<std::unique_ptr<ZelMemoryTextBox>> m_boxes;
};

// Lower edge in scene y. Two boxes line up at an end address when these values are equal.
double bottom(const ZelMemoryTextBox *box)
{
    return box->y() + box->height();
}

} // namespace

TEST(ZelAddressSummaryLayout, StretchesTheLongBoxToTheTwoShortOnes)
{
    Boxes boxes;
    ZelMemoryTextBox *a = boxes.add(0x0000, 0x0FFF, 20.0);
    ZelMemoryTextBox *b2 = boxes.add(0x0800, 0x0FFF, 20.0);
    ZelMemoryTextBox *b1 = boxes.add(0x0000, 0x07FF, 20.0);
    // b2 is listed before b1 so the test also shows that layoutColumns sorts the column.
    ZelTextBoxColumns columns{{a}, {b2, b1}};

    ZelAddressSummaryWidget::layoutColumns(columns);

    EXPECT_EQ(columns.at(1), (ZelTextBoxColumn{b1, b2})); // sorted by start address
    EXPECT_DOUBLE_EQ(a->y(), 0.0);
    // a is stretched to reach the bottom of b2 at the shared end 0xFFF: 20 for b1, 1 of gap and 20
    // for b2 give 41.
    EXPECT_DOUBLE_EQ(a->height(), 41.0);
    EXPECT_DOUBLE_EQ(b1->y(), 0.0);
    EXPECT_DOUBLE_EQ(b1->height(), 20.0);
    // b2 sits below b1 with the gap of 1: 0 + 20 + 1 = 21.
    EXPECT_DOUBLE_EQ(b2->y(), 21.0);
    EXPECT_DOUBLE_EQ(b2->height(), 20.0);
}

TEST(ZelAddressSummaryLayout, EveryBoxOfAColumnTakesTheWidestWidth)
{
    Boxes boxes;
    ZelMemoryTextBox *narrow = boxes.add(0x0, 0xFF, std::nullopt, QStringLiteral("a"));
    ZelMemoryTextBox *wide = boxes.add(0x100, 0x1FF, std::nullopt, QStringLiteral("a much longer line of text"));
    ZelMemoryTextBox *alone = boxes.add(0x0, 0x1FF, std::nullopt, QStringLiteral("b"));
    const double widest = wide->boundingRect().width();
    const double aloneWidth = alone->boundingRect().width();
    ASSERT_GT(widest, narrow->boundingRect().width());
    // The empty middle column must be accepted and left empty. The widths of the last column must
    // not be changed by the first.
    ZelTextBoxColumns columns{{narrow, wide}, {}, {alone}};

    ZelAddressSummaryWidget::layoutColumns(columns);

    EXPECT_DOUBLE_EQ(narrow->boundingRect().width(), widest);
    EXPECT_DOUBLE_EQ(wide->boundingRect().width(), widest);
    // A box alone in its column keeps the width that its own text gives it.
    EXPECT_DOUBLE_EQ(alone->boundingRect().width(), aloneWidth);
    EXPECT_TRUE(columns.at(1).isEmpty());
}

TEST(ZelAddressSummaryLayout, NoColumnsAndASingleColumnOnlyStack)
{
    ZelTextBoxColumns none;
    ZelAddressSummaryWidget::layoutColumns(none);
    EXPECT_TRUE(none.isEmpty());

    Boxes boxes;
    ZelMemoryTextBox *first = boxes.add(0x0, 0xF, 30.0);
    ZelMemoryTextBox *second = boxes.add(0x10, 0x1F, 15.0);
    // Given in reverse so the stacking order comes from the start addresses, not from the list.
    ZelTextBoxColumns single{{second, first}};
    ZelAddressSummaryWidget::layoutColumns(single);
    EXPECT_DOUBLE_EQ(first->y(), 0.0);
    // 30 for the first box plus the gap of 1. Heights are not changed when there is no other
    // column to align with.
    EXPECT_DOUBLE_EQ(second->y(), 31.0);
    EXPECT_DOUBLE_EQ(second->height(), 15.0);
}

TEST(ZelAddressSummaryLayout, FindsTheFirstBoxAtAnAddress)
{
    Boxes boxes;
    ZelMemoryTextBox *low = boxes.add(0x0, 0xFF);
    // Ends at kTop, so the EndsAt case below checks the very top address.
    ZelMemoryTextBox *high = boxes.add(0x100, kTop);
    const ZelTextBoxColumn column{low, high};
    struct Case
    {
        quint64 address;
        ZelMemoryTextBox *box;
        ZelAddressBoxPosition position;
    };
    // Each address maps to a box and a position: BeginsAt on its start, EndsAt on its end, Inside
    // between them.
    const Case cases[] = {
        {0x0, low, ZelAddressBoxPosition::BeginsAt},
        {0x80, low, ZelAddressBoxPosition::Inside},
        {0xFF, low, ZelAddressBoxPosition::EndsAt},
        {0x100, high, ZelAddressBoxPosition::BeginsAt},
        {0x1000, high, ZelAddressBoxPosition::Inside},
        {kTop - 1, high, ZelAddressBoxPosition::Inside},
        {kTop, high, ZelAddressBoxPosition::EndsAt},
    };
    for (const Case &c : cases) {
        const std::optional<ZelAddressBoxHit> hit = ZelAddressSummaryWidget::findBoxAtAddress(column, c.address);
        ASSERT_TRUE(hit) << std::hex << c.address;
        EXPECT_EQ(hit->box, c.box) << std::hex << c.address;
        EXPECT_EQ(hit->position, c.position) << std::hex << c.address;
        EXPECT_EQ(hit->column, column);
    }
    // An address past every box of the column gives no hit, as does one below every box.
    EXPECT_FALSE(ZelAddressSummaryWidget::findBoxAtAddress(ZelTextBoxColumn{low}, 0x100));
    EXPECT_FALSE(ZelAddressSummaryWidget::findBoxAtAddress(ZelTextBoxColumn{high}, 0x0));
}

TEST(ZelAddressSummaryLayout, BoundaryPositionTakesTheLowestOfferedLine)
{
    Boxes boxes;
    ZelMemoryTextBox *begins = boxes.add(0x100, 0x1FF, 10.0);
    begins->setY(30.0);
    // This box ends where begins starts, and its bottom (5 + 20 = 25) lies above begins' top of
    // 30.
    ZelMemoryTextBox *ends = boxes.add(0x0, 0x100, 20.0);
    ends->setY(5.0);
    ZelMemoryTextBox *inside = boxes.add(0x0, kTop, 100.0);
    const ZelAddressBoxHit beginsHit{{begins}, ZelAddressBoxPosition::BeginsAt, begins};
    const ZelAddressBoxHit endsHit{{ends}, ZelAddressBoxPosition::EndsAt, ends};
    const ZelAddressBoxHit insideHit{{inside}, ZelAddressBoxPosition::Inside, inside};

    // Takes the largest y among the lines offered: a BeginsAt hit offers its top (30), an EndsAt
    // hit offers its bottom (25), and 30 wins.
    EXPECT_EQ(ZelAddressSummaryWidget::boundaryPosition({beginsHit, endsHit, insideHit}), 30.0);
    EXPECT_EQ(ZelAddressSummaryWidget::boundaryPosition({endsHit, insideHit}), 25.0);
    // Inside hits offer no line, so without a BeginsAt or EndsAt hit there is no position.
    EXPECT_FALSE(ZelAddressSummaryWidget::boundaryPosition({insideHit}));
    EXPECT_FALSE(ZelAddressSummaryWidget::boundaryPosition({}));
}

TEST(ZelAddressSummaryLayout, StretchingMovesOnlyTheLaterBoxesOfTheColumn)
{
    Boxes boxes;
    ZelMemoryTextBox *first = boxes.add(0x0, 0xF, 10.0);
    ZelMemoryTextBox *second = boxes.add(0x10, 0x1F, 10.0);
    ZelMemoryTextBox *third = boxes.add(0x20, 0x2F, 10.0);
    ZelMemoryTextBox *other = boxes.add(0x0, 0x2F, 10.0);
    ZelTextBoxColumns columns{{first, second, third}, {other}};
    ZelAddressSummaryWidget::layoutColumns(columns);
    const double otherY = other->y();
    const double secondY = second->y();
    const double thirdY = third->y();

    // Stretching adds 7 to first's height. The boxes after it in the same column move down by 7,
    // and the other column is not touched.
    ZelAddressSummaryWidget::stretchBox(columns.at(0), first, 7.0);

    EXPECT_DOUBLE_EQ(first->height(), 17.0);
    EXPECT_DOUBLE_EQ(second->y(), secondY + 7.0);
    EXPECT_DOUBLE_EQ(third->y(), thirdY + 7.0);
    EXPECT_DOUBLE_EQ(other->y(), otherY);
}

TEST(ZelAddressSummaryLayout, TheFirstBoxOfAColumnIsNeverPushedDown)
{
    Boxes boxes;
    ZelMemoryTextBox *a1 = boxes.add(0x0, 0xF, 40.0);
    ZelMemoryTextBox *a2 = boxes.add(0x10, 0x1F, 10.0);
    ZelMemoryTextBox *late = boxes.add(0x10, 0x1F, 10.0);
    ZelTextBoxColumns columns{{a1, a2}, {late}};
    // late starts at 0x10 like a2 (y 41), but as the first box of its column nothing above it can
    // be stretched. Its end 0x1F is aligned instead, so late grows to a2's bottom of 51.
    ZelAddressSummaryWidget::layoutColumns(columns);
    EXPECT_DOUBLE_EQ(a2->y(), 41.0);
    EXPECT_DOUBLE_EQ(late->y(), 0.0);
    EXPECT_DOUBLE_EQ(bottom(late), bottom(a2));
}

// Gap-free columns over the same span, cut at random places, with random heights: every
// address that begins boxes of two columns stands at one height in both, and so does every
// address that ends them; neighbouring boxes keep their gap of 1.
TEST(ZelAddressSummaryLayout, SharedAddressesLineUpInEveryColumn)
{
    // The top base makes the last boxes end at exactly kTop.
    for (const quint64 base : {quint64(0), kTop - 63}) {
        for (unsigned seed = 1; seed <= 200; ++seed) {
            std::mt19937 random(seed);
            Boxes boxes;
            ZelTextBoxColumns columns;
            // Two to five columns. Column 0 uses short boxes (1 to 4 addresses) and the rest long
            // ones (up to 24), so many addresses are shared between columns.
            const int columnCount = 2 + int(random() % 4);
            for (int c = 0; c < columnCount; ++c) {
                ZelTextBoxColumn column;
                quint64 start = 0;
                while (start < 64) {
                    const quint64 length = 1 + random() % (c == 0 ? 4 : 24);
                    // Clamped to 63 so that every column covers 0 to 63 with no gap or overlap.
                    // The next box starts one past this end.
                    const quint64 end = std::min<quint64>(start + length, 64) - 1;
                    column.append(boxes.add(base + start, base + end, 14.0 + double(random() % 60)));
                    start = end + 1;
                }
                // Shuffled so that the checks also depend on the sort inside layoutColumns.
                std::shuffle(column.begin(), column.end(), random);
                columns.append(column);
            }

            ZelAddressSummaryWidget::layoutColumns(columns);

            QHash<quint64, double> tops;
            QHash<quint64, double> bottoms;
            for (const ZelTextBoxColumn &column : std::as_const(columns)) {
                for (qsizetype i = 0; i < column.size(); ++i) {
                    const ZelMemoryTextBox *box = column.at(i);
                    // Neighbours in a sorted column must keep the gap of 1 even after stretching.
                    if (i > 0)
                        ASSERT_DOUBLE_EQ(box->y(), bottom(column.at(i - 1)) + 1.0) << seed;
                    // The first box seen with a start address records its top, and every later box
                    // with that start must match it.
                    const auto top = tops.constFind(box->startAddress());
                    if (top != tops.constEnd())
                        ASSERT_DOUBLE_EQ(box->y(), *top) << "seed " << seed << " start " << box->startAddress();
                    tops.insert(box->startAddress(), box->y());
                    // Same rule for end addresses and bottoms.
                    const auto low = bottoms.constFind(box->endAddress());
                    if (low != bottoms.constEnd())
                        ASSERT_DOUBLE_EQ(bottom(box), *low) << "seed " << seed << " end " << box->endAddress();
                    bottoms.insert(box->endAddress(), bottom(box));
                }
            }
        }
    }
}

// A box that ends at an address lies lower than the boxes that begin there in other columns:
// the tops at the address and the bottoms before it stay lined up.
TEST(ZelAddressSummaryLayout, ABoxEndingWhereOthersBeginDoesNotTearTheLineAbove)
{
    Boxes boxes;
    ZelMemoryTextBox *c1 = boxes.add(0, 9, 20.0);
    ZelMemoryTextBox *c2 = boxes.add(10, 19, 200.0);
    ZelMemoryTextBox *d1 = boxes.add(0, 10, 60.0);
    ZelMemoryTextBox *d2 = boxes.add(11, 19, 20.0);
    ZelMemoryTextBox *e1 = boxes.add(0, 9, 20.0);
    ZelMemoryTextBox *e2 = boxes.add(10, 19, 20.0);
    ZelTextBoxColumns columns{{c1, c2}, {d1, d2}, {e1, e2}};

    ZelAddressSummaryWidget::layoutColumns(columns);

    // The bottoms at address 9 stay at 20. d1 covers 9 and 10 (Inside at both), so its height of
    // 60 must not push c2 or e2 below 21.
    EXPECT_DOUBLE_EQ(bottom(c1), 20.0);
    EXPECT_DOUBLE_EQ(bottom(e1), 20.0);
    EXPECT_DOUBLE_EQ(c2->y(), 21.0);
    EXPECT_DOUBLE_EQ(e2->y(), 21.0);
    // At the common end 19, c2's 21 + 200 sets the line, and d2 and e2 are stretched down to 221.
    EXPECT_DOUBLE_EQ(bottom(c2), 221.0);
    EXPECT_DOUBLE_EQ(bottom(d2), 221.0);
    EXPECT_DOUBLE_EQ(bottom(e2), 221.0);
}

// An empty box (end = start - 1) that sorts before a box of the same start stands for that
// start in its column: the lines at the address before and at the start stay lined up.
TEST(ZelAddressSummaryLayout, AnEmptyBoxBeforeABoxOfTheSameStartKeepsTheLines)
{
    Boxes boxes;
    ZelMemoryTextBox *a = boxes.add(0, 9, 20.0);
    // Start 10 with end 9 covers no address. Having the same start as b, it sorts before b and
    // keeps that order.
    ZelMemoryTextBox *empty = boxes.add(10, 9, 14.0);
    ZelMemoryTextBox *b = boxes.add(10, 19, 20.0);
    ZelMemoryTextBox *c = boxes.add(0, 9, 20.0);
    ZelMemoryTextBox *d = boxes.add(10, 19, 20.0);
    ZelTextBoxColumns columns{{a, empty, b}, {c, d}};

    ZelAddressSummaryWidget::layoutColumns(columns);

    ASSERT_EQ(columns.at(0), (ZelTextBoxColumn{a, empty, b}));
    EXPECT_DOUBLE_EQ(bottom(a), 20.0);
    EXPECT_DOUBLE_EQ(bottom(c), 20.0);
    // The empty box takes the top for start 10, at the same height as d, and b follows it at 21 +
    // 14 + 1 = 36.
    EXPECT_DOUBLE_EQ(empty->y(), 21.0);
    EXPECT_DOUBLE_EQ(d->y(), 21.0);
    // b ends at 36 + 20 = 56, so d is stretched from 41 to 56.
    EXPECT_DOUBLE_EQ(bottom(b), 56.0);
    EXPECT_DOUBLE_EQ(bottom(d), 56.0);
}

namespace {

// The alignment as written out with findBoxAtAddress and stretchBox: at each boundary
// address, the boxes that begin there line up first, then those that end there.
void alignByFindBoxAtAddress(ZelTextBoxColumns &columns)
{
    // Each column is stacked from 0 with gaps of 1 first, and all start and end addresses are
    // gathered. The set gives them in ascending order, so a stretch at one address only moves
    // boxes that lie later.
    std::set<quint64> boundaries;
    for (const ZelTextBoxColumn &column : std::as_const(columns)) {
        double y = 0.0;
        for (ZelMemoryTextBox *box : column) {
            box->setY(y);
            y += box->height() + 1.0;
            // A start of 0 is left out. A box that begins a column is never pushed down anyway, as
            // the index check below shows.
            if (box->startAddress() != 0)
                boundaries.insert(box->startAddress());
            boundaries.insert(box->endAddress());
        }
    }
    // Each column offers at most one hit: the first box that findBoxAtAddress finds at the
    // address.
    for (const quint64 address : boundaries) {
        QList<ZelAddressBoxHit> hits;
        for (const ZelTextBoxColumn &column : std::as_const(columns)) {
            if (const std::optional<ZelAddressBoxHit> hit = ZelAddressSummaryWidget::findBoxAtAddress(column, address))
                hits.append(*hit);
        }
        QList<ZelAddressBoxHit> begins;
        for (const ZelAddressBoxHit &hit : std::as_const(hits)) {
            if (hit.position == ZelAddressBoxPosition::BeginsAt)
                begins.append(hit);
        }
        // Starts first: every box beginning here is brought down to the lowest top among them.
        if (const std::optional<double> target = ZelAddressSummaryWidget::boundaryPosition(begins)) {
            for (const ZelAddressBoxHit &hit : std::as_const(hits)) {
                const double top = hit.box->y();
                const qsizetype index = hit.column.indexOf(hit.box);
                // A box that begins here moves down by stretching the box before it. Index 0 has
                // nothing before it, so it stays put.
                if (hit.position == ZelAddressBoxPosition::BeginsAt) {
                    if (*target > top && index > 0)
                        ZelAddressSummaryWidget::stretchBox(hit.column, hit.column.at(index - 1), *target - top);
                } else if (*target > bottom(hit.box)) {
                    ZelAddressSummaryWidget::stretchBox(hit.column, hit.box, *target - bottom(hit.box));
                }
            }
        }
        // Hits are recast as EndsAt so that boundaryPosition offers their bottoms. A hit on an
        // empty box found by its start does not end here and is left out.
        QList<ZelAddressBoxHit> ends;
        for (const ZelAddressBoxHit &hit : std::as_const(hits)) {
            if (hit.box->endAddress() == address)
                ends.append(ZelAddressBoxHit{hit.column, ZelAddressBoxPosition::EndsAt, hit.box});
        }
        if (const std::optional<double> target = ZelAddressSummaryWidget::boundaryPosition(ends)) {
            for (const ZelAddressBoxHit &hit : std::as_const(hits)) {
                // Every hit whose bottom lies above the lowest end, Inside hits included, is
                // stretched down to it.
                if (*target > bottom(hit.box))
                    ZelAddressSummaryWidget::stretchBox(hit.column, hit.box, *target - bottom(hit.box));
            }
        }
    }
}

} // namespace

// Columns with empty boxes and boxes of the same start, at random: the layout places every
// box where the alignment by findBoxAtAddress places it.
TEST(ZelAddressSummaryLayout, EmptyAndSameStartBoxesAreFoundAsFindBoxAtAddressFindsThem)
{
    for (const quint64 base : {quint64(0), kTop - 63}) {
        for (unsigned seed = 1; seed <= 300; ++seed) {
            std::mt19937 random(seed);
            Boxes boxes;
            QHash<const ZelMemoryTextBox *, double> heights;
            // Records each box's first height, because layoutColumns stretches the boxes and the
            // rebuild below needs the heights they had before.
            const auto add = [&](quint64 start, quint64 end, ZelTextBoxColumn &column) {
                const double height = 14.0 + double(random() % 40);
                ZelMemoryTextBox *box = boxes.add(base + start, base + end, height);
                heights.insert(box, height);
                column.append(box);
            };
            ZelTextBoxColumns laidOut;
            const int columnCount = 2 + int(random() % 3);
            for (int c = 0; c < columnCount; ++c) {
                ZelTextBoxColumn column;
                quint64 start = 0;
                while (start < 64) {
                    const quint64 end = std::min<quint64>(start + 1 + random() % 12, 64) - 1;
                    // Sometimes adds an empty box (end = start - 1) in front of a real one. Never
                    // at 0, where start - 1 would wrap.
                    if (start > 0 && random() % 3 == 0)
                        add(start, start - 1, column); // empty
                    add(start, end, column);
                    // Sometimes adds a second box of the same start that runs up to 7 addresses
                    // further, clamped to 63.
                    if (random() % 4 == 0)
                        add(start, std::min<quint64>(end + random() % 8, 63), column); // same start
                    start = end + 1;
                }
                std::shuffle(column.begin(), column.end(), random);
                laidOut.append(column);
            }

            // Unlike the earlier random test, this one checks exact positions against the rebuild,
            // not just lined-up edges.
            ZelAddressSummaryWidget::layoutColumns(laidOut);

            // The same boxes again, in the order the layout sorted them into.
            ZelTextBoxColumns expected;
            for (const ZelTextBoxColumn &column : std::as_const(laidOut)) {
                ASSERT_TRUE(std::is_sorted(column.cbegin(), column.cend(),
                                           [](const ZelMemoryTextBox *x, const ZelMemoryTextBox *y) {
                                               return x->startAddress() < y->startAddress();
                                           }));
                ZelTextBoxColumn copy;
                for (const ZelMemoryTextBox *box : column)
                    copy.append(boxes.add(box->startAddress(), box->endAddress(), heights.value(box)));
                expected.append(copy);
            }
            // The rebuild must give every box the same y and height as layoutColumns gave its
            // twin.
            alignByFindBoxAtAddress(expected);
            for (qsizetype c = 0; c < laidOut.size(); ++c) {
                for (qsizetype i = 0; i < laidOut.at(c).size(); ++i) {
                    const ZelMemoryTextBox *box = laidOut.at(c).at(i);
                    const ZelMemoryTextBox *want = expected.at(c).at(i);
                    ASSERT_DOUBLE_EQ(box->y(), want->y()) << "seed " << seed << " column " << c << " box " << i;
                    ASSERT_DOUBLE_EQ(box->height(), want->height())
                        << "seed " << seed << " column " << c << " box " << i;
                }
            }
        }
    }
}
