/*
 * Tests how the memory address map is assembled. It covers the static helpers that fill gaps,
 * merge alike boxes, spread ranges into non-overlapping columns and compute box ends, the builders
 * for each kind of column (memory views, regions, ranges, IDAU/SAU security, MPC access), and a
 * full widget rebuild for a chosen core. Helper functions make boxes and turn each box into a
 * "start-end" text, so whole columns compare as string lists, with gap fillers marked "(hidden)".
 * Each test hands the columns it builds to OwnedColumns, which deletes their boxes at scope end.
 * The MemoryMap tests seed the fixture's manager with personalities, regions and parameter values
 * and then ask the model, made when the fixture is constructed, for columns or a full rebuild.
 */
#include "panels/zelmemoryaddresssummarywidget.h"
#include "panels/zelcustomzoomgraphicsview.h"
#include "panels/zelmemorytextbox.h"
#include "tests/memory/memoryeditortestsupport.h"
#include "tests/panels/kvaddressmaptestsupport.h"
#include "toolkit/memory/zelsecurityattribution.h"

#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

using namespace velden::base_configurator;
using velden::config_toolkit::KvDcCore;
using velden::config_toolkit::devicedb::viewlodra::memory::KvHwMpc;
using velden::config_toolkit::devicedb::viewlodra::memory::KvHwMpcs;

namespace memorymaptest {

// The highest 64-bit address; adding 1 to it wraps to 0, which the gap-filling and box-end cases
// probe.
constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

/// "start-end" in hexadecimal, with "(hidden)" for a hidden box.
QString spanText(const ZelMemoryTextBox *box)
{
    // Hex with no 0x prefix and no padding: a visible box from 0x100 to 0x1FF reads "100-1ff", a
    // hidden one "100-1ff(hidden)".
    return QStringLiteral("%1-%2%3")
        .arg(box->startAddress(), 0, 16)
        .arg(box->endAddress(), 0, 16)
        .arg(box->isVisible() ? QString() : QStringLiteral("(hidden)"));
}

// Every box, hidden ones included, in column order, so the expected lists also pin where gap boxes
// sit.
QStringList spans(const ZelTextBoxColumn &column)
{
    QStringList texts;
    for (const ZelMemoryTextBox *box : column)
        texts.append(spanText(box));
    return texts;
}

/// The visible boxes' title lines, one text per box.
QStringList titlesOf(const ZelTextBoxColumn &column)
{
    QStringList texts;
    for (const ZelMemoryTextBox *box : column) {
        // Hidden gap fillers are skipped, so the list holds only the titles that are drawn.
        if (box->isVisible())
            texts.append(box->titleLines().join(QLatin1Char('|')));
    }
    return texts;
}

// Returns a new heap box with black text that the caller owns; it must end up in an OwnedColumns
// or leak. The title line is added only for a non-empty title.
ZelMemoryTextBox *box(std::uint64_t start, std::uint64_t end, const QString &title = QString(),
                      const QColor &fill = Qt::white)
{
    auto *made = new ZelMemoryTextBox(fill, Qt::black, start, end);
    if (!title.isEmpty())
        made->addTitleLine(title);
    return made;
}

// Deletes every box held in its columns when it goes out of scope; columns returned by the helpers
// under test are assigned into it so their boxes are freed too.
struct OwnedColumns
{
    ZelTextBoxColumns columns;
    ~OwnedColumns()
    {
        // std::as_const keeps the implicitly shared QList from detaching while it is iterated.
        for (const ZelTextBoxColumn &column : std::as_const(columns))
            qDeleteAll(column);
    }
};

// Makes the protected buildColumns public; the widget tests construct this subclass as the map
// under test.
class MemoryMapView : public ZelMemoryAddressSummaryWidget
{
public:
    using ZelMemoryAddressSummaryWidget::buildColumns;
};

/// A SAU personality of the CM33 with the regions given as (base, size, attribute text).
QHash<QString, QString> sauValues(const QList<std::tuple<const char *, const char *, const char *>> &regions)
{
    QHash<QString, QString> values{{QStringLiteral("sau_core_type"), QStringLiteral("CM33")},
                                   {QStringLiteral("sau_core_idx"), QStringLiteral("0")}};
    // Region i gets keys with suffix i. The first tuple, for example, gives enable0, base_addr0,
    // size0 and attribute0, with base and size stored as the text given.
    for (qsizetype i = 0; i < regions.size(); ++i) {
        const auto &[base, size, attribute] = regions.at(i);
        values.insert(QStringLiteral("enable%1").arg(i), QStringLiteral("true"));
        values.insert(QStringLiteral("base_addr%1").arg(i), QString::fromLatin1(base));
        values.insert(QStringLiteral("size%1").arg(i), QString::fromLatin1(size));
        values.insert(QStringLiteral("attribute%1").arg(i), QString::fromLatin1(attribute));
    }
    return values;
}

// Each test gets a fresh fixture and a model made from it, so personalities and regions added in
// one test do not reach the next.
class MemoryMap : public ::testing::Test
{
protected:
    memtest::MemoryEditorFixture fixture;
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();

    // value() returns a default-constructed KvDcCore when the name is not among the model's cores.
    KvDcCore core(const char *name) { return model->cores().value(QString::fromLatin1(name)); }
};

} // namespace memorymaptest

using namespace memorymaptest;

// fillColumnGaps pads each column with hidden boxes so it runs from 0 up to the largest end found
// in any column. Here the third column's single box from 0 to otherEnd sets that end.
TEST(AddressMapColumns, FillColumnGapsCoversEveryColumnUpToTheLargestEnd)
{
    struct Case
    {
        const char *name;
        QList<std::pair<std::uint64_t, std::uint64_t>> column;
        std::uint64_t otherEnd;
        QStringList expected;
    };
    // First case, with end 0x4FF: hidden 0-ff before, 200-2ff between and 400-4ff after. Second:
    // overlap (100-1ff with 180-27f) and touching leave no gap. Third: the largest end is kTop, so
    // after 10-1f a gap runs from 0x20 to the top, and no gap starts after the kTop box.
    const Case cases[] = {
        {"gaps in front, between and after",
         {{0x100, 0x1FF}, {0x300, 0x3FF}},
         0x4FF,
         {"0-ff(hidden)", "100-1ff", "200-2ff(hidden)", "300-3ff", "400-4ff(hidden)"}},
        {"touching and overlapping boxes get nothing", {{0x0, 0xFF}, {0x100, 0x1FF}, {0x180, 0x27F}}, 0x27F,
         {"0-ff", "100-1ff", "180-27f"}},
        // end + 1 of the top address wraps to 0: no gap box from 0 after it.
        {"none after the top of the address space", {{0x0, kTop}, {0x10, 0x1F}}, 0x0,
         {"0-ffffffffffffffff", "10-1f", QStringLiteral("20-%1(hidden)").arg(kTop, 0, 16)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedColumns owned;
        ZelTextBoxColumn column;
        for (const auto &[start, end] : c.column)
            column.append(box(start, end));
        owned.columns = {column, {}, {box(0, c.otherEnd)}};
        ZelAddressSummaryWidget::fillColumnGaps(owned.columns);
        EXPECT_EQ(spans(owned.columns.at(0)), c.expected);
        // An empty column is left empty rather than filled from 0 to the largest end.
        EXPECT_TRUE(owned.columns.at(1).isEmpty());
        // Gap boxes are invisible fillers: black on black, with no title and no top text.
        for (const ZelMemoryTextBox *made : std::as_const(owned.columns.at(0))) {
            if (!made->isVisible()) {
                EXPECT_EQ(made->fillColor(), QColor(Qt::black));
                EXPECT_EQ(made->textColor(), QColor(Qt::black));
                EXPECT_TRUE(made->titleLines().isEmpty() && made->topText().isEmpty());
            }
        }
    }
}

// buildAddressColumn makes one box per distinct start across all columns, each running to the next
// start minus one. Starts 0, 0x1000 and 0x3000 give 0-fff, 1000-2fff and 3000-3fff, and the last
// box ends at 0x3FFF.
TEST(AddressMapColumns, AddressColumnHasABoxFromEachStartToTheNext)
{
    OwnedColumns owned;
    owned.columns = {{box(0x0, 0xFFF), box(0x3000, 0x3FFF)}, {box(0x1000, 0x3FFF)}};
    const ZelTextBoxColumn addresses = ZelAddressSummaryWidget::buildAddressColumn(owned.columns);
    // Appended so OwnedColumns deletes the address boxes as well.
    owned.columns.append(addresses);
    EXPECT_EQ(spans(addresses), (QStringList{"0-fff", "1000-2fff", "3000-3fff"}));
    QStringList tops;
    for (const ZelMemoryTextBox *made : addresses) {
        tops.append(made->topText());
        // The bottom text is a single space, not empty. The top text is "0x" plus eight uppercase
        // hex digits of the start.
        EXPECT_EQ(made->bottomText(), QStringLiteral(" "));
        EXPECT_EQ(made->fillColor(), QColor(Qt::white));
        EXPECT_EQ(made->textColor(), QColor(Qt::black));
    }
    EXPECT_EQ(tops, (QStringList{"0x00000000", "0x00001000", "0x00003000"}));
    // Columns with no boxes yield no address boxes.
    EXPECT_TRUE(ZelAddressSummaryWidget::buildAddressColumn({{}, {}}).isEmpty());
}

// memoryRangeColumnsOf takes (start, size) items, puts each range in the first column where it
// overlaps nothing, and lists each column's boxes in address order. 100-1ff opens column 0,
// 180-27f overlaps it and opens column 1, and 300-3ff fits back into column 0.
TEST(AddressMapColumns, RangesGoToTheFirstColumnWhereTheyDoNotOverlap)
{
    struct Case
    {
        const char *name;
        QList<std::pair<std::uint64_t, std::uint64_t>> ranges;
        QList<QStringList> expected;
    };
    // Sharing byte 0x1FF counts as overlap. Touching (end 0x1FF, next start 0x200) does not, so
    // those ranges share a column.
    const Case cases[] = {
        {"A and C share a column, B overlaps A",
         {{0x300, 0x100}, {0x100, 0x100}, {0x180, 0x100}},
         {{"100-1ff", "300-3ff"}, {"180-27f"}}},
        {"ranges sharing one byte stand apart", {{0x100, 0x100}, {0x1FF, 0x100}}, {{"100-1ff"}, {"1ff-2fe"}}},
        {"touching ranges share a column", {{0x100, 0x100}, {0x200, 0x100}}, {{"100-1ff", "200-2ff"}}},
        {"none", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<ZelMemoryRangeItem> items;
        for (const auto &[start, size] : c.ranges)
            items.append(ZelMemoryRangeItem{QStringLiteral("r%1").arg(start, 0, 16), QStringLiteral("flash"), start, size});
        OwnedColumns owned;
        owned.columns = ZelMemoryAddressSummaryWidget::memoryRangeColumnsOf(items);
        QList<QStringList> got;
        for (const ZelTextBoxColumn &column : std::as_const(owned.columns)) {
            got.append(spans(column));
            for (const ZelMemoryTextBox *made : column) {
                EXPECT_NE(dynamic_cast<const ZelMemoryRangeTextBox *>(made), nullptr);
                // Range boxes are ZelMemoryRangeTextBox instances with a fully transparent fill
                // (alpha 0).
                EXPECT_EQ(made->fillColor(), QColor(0, 0, 0, 0));
            }
        }
        EXPECT_EQ(got, c.expected);
    }
    OwnedColumns named;
    named.columns =
        ZelMemoryAddressSummaryWidget::memoryRangeColumnsOf({ZelMemoryRangeItem{"boot", "flash", 0x100, 0x600}});
    // The top text is the name with the size in KB: 0x600 bytes = 1536 = 1.5 KB.
    EXPECT_EQ(named.columns.at(0).at(0)->topText(), QStringLiteral("boot (1.5 KB)"));
}

// mergeAdjacentBoxes joins consecutive boxes with the same title and fill colour into one box from
// the first start to the last end. With requireTouching, each start must be the previous end + 1;
// without it, a gap between alike boxes is swallowed.
TEST(AddressMapColumns, MergeAdjacentBoxesJoinsAlikeTouchingRunsOnly)
{
    const QColor orange(197, 90, 17);
    struct Case
    {
        const char *name;
        QList<std::tuple<std::uint64_t, std::uint64_t, const char *>> boxes;
        bool requireTouching;
        QStringList expected;
    };
    const Case cases[] = {
        {"three touching alike boxes", {{0x0, 0xFF, "D"}, {0x100, 0x1FF, "D"}, {0x200, 0x2FF, "D"}}, true, {"0-2ff"}},
        {"another title splits the run",
         {{0x0, 0xFF, "D"}, {0x100, 0x1FF, "E"}, {0x200, 0x2FF, "E"}, {0x300, 0x3FF, "D"}},
         true,
         {"0-ff", "100-2ff", "300-3ff"}},
        {"a gap splits the run when touching is required", {{0x0, 0xFF, "D"}, {0x200, 0x2FF, "D"}}, true,
         {"0-ff", "200-2ff"}},
        {"without the touching test a gap does not", {{0x0, 0xFF, "D"}, {0x200, 0x2FF, "D"}}, false, {"0-2ff"}},
        {"one box", {{0x10, 0x1F, "D"}}, true, {"10-1f"}},
        {"no boxes", {}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZelTextBoxColumn boxes;
        for (const auto &[start, end, title] : c.boxes)
            boxes.append(box(start, end, QString::fromLatin1(title), orange));
        OwnedColumns owned;
        owned.columns = {ZelAddressSummaryWidget::mergeAdjacentBoxes(boxes, c.requireTouching)};
        EXPECT_EQ(spans(owned.columns.at(0)), c.expected);
        for (const ZelMemoryTextBox *made : std::as_const(owned.columns.at(0))) {
            EXPECT_EQ(made->fillColor(), orange);
            // A merged box keeps one title line rather than one per joined box.
            EXPECT_EQ(made->titleLines().size(), 1);
        }
    }
    // Another colour is not alike.
    ZelTextBoxColumn mixed{box(0x0, 0xFF, "D", orange), box(0x100, 0x1FF, "D", Qt::gray)};
    OwnedColumns owned;
    owned.columns = {ZelAddressSummaryWidget::mergeAdjacentBoxes(mixed, true)};
    EXPECT_EQ(spans(owned.columns.at(0)), (QStringList{"0-ff", "100-1ff"}));
}

// Five views of 0x1000 bytes each, starting at 0x08000000, give one box each. Fills alternate
// light and grey by position, with the other colour used for the text. The subtitle is the size
// (0x1000 = 4 KB), and each capability value becomes note lines.
TEST(AddressMapColumns, MemoryViewsAlternateAndNoteTheCapabilities)
{
    QList<ZelMemoryViewRegion> regions;
    const int capabilities[] = {0x7, 0x60, 0, 0x18, 0};
    for (int i = 0; i < 5; ++i) {
        ZelMemoryViewRegion region;
        region.name = QStringLiteral("view%1").arg(i);
        region.mapId = region.name;
        region.address = 0x08000000 + std::uint64_t(i) * 0x1000;
        region.size = 0x1000;
        region.capabilities = capabilities[i];
        regions.append(region);
    }
    OwnedColumns owned;
    owned.columns = {ZelMemoryAddressSummaryWidget::buildMemoryViewsColumn(regions)};
    const ZelTextBoxColumn &column = owned.columns.at(0);
    ASSERT_EQ(column.size(), 5);
    const QColor light(217, 217, 217);
    const QColor grey(127, 127, 127);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(column.at(i)->fillColor(), i % 2 == 0 ? light : grey);
        EXPECT_EQ(column.at(i)->textColor(), i % 2 == 0 ? grey : light);
        EXPECT_EQ(column.at(i)->titleLines(), QStringList{regions.at(i).name});
        EXPECT_EQ(column.at(i)->subtitleLines(), QStringList{"4 KB"});
    }
    EXPECT_EQ(column.at(0)->topText(), QStringLiteral("0x08000000"));
    EXPECT_EQ(column.at(0)->bottomText(), QStringLiteral("0x08000FFF"));
    EXPECT_EQ(column.at(0)->noteLines(), (QStringList{"Executable", "Writable", "Readable"}));
    EXPECT_EQ(column.at(1)->noteLines(), (QStringList{"Secure", "Instruction Cache"}));
    EXPECT_EQ(column.at(3)->noteLines(), (QStringList{"Programmable", "Nonvolatile"}));
    // A capability value of 0 gives no note lines.
    EXPECT_TRUE(column.at(2)->noteLines().isEmpty());

    // Every column starting at 0x08000000 begins with a hidden box from 0.
    ZelAddressSummaryWidget::fillColumnGaps(owned.columns);
    // 0x08000000 - 1 = 0x7FFFFFF, so the hidden filler ends just below the first view.
    EXPECT_EQ(spanText(owned.columns.at(0).at(0)), QStringLiteral("0-7ffffff(hidden)"));
}

// Boxes come out in address order (early at 0x1000 before late at 0x2000). The fill is looked up
// in the colour assignments by the placement's "dark", "light" or "unassigned" key, and the text
// contrasts with it. A key with no assignment falls back to a white fill with black text.
TEST(AddressMapColumns, RegionsTakeTheirDomainColourWithContrastingText)
{
    const QList<ZelRegionItem> placements{
        ZelRegionItem{"USER_DEFINED", "late", "flash", 0, 0x2000, 0x100, "dark", "m"},
        ZelRegionItem{"USER_DEFINED", "early", "flash", 0, 0x1000, 0x800, "light", "m"},
        ZelRegionItem{"USER_DEFINED", "free", "flash", 0, 0x3000, 0x10, "unassigned", "m"},
    };
    const ZelColorAssignments colors{{"dark", QColor(0, 0, 139)}, {"light", QColor(255, 255, 200)}};
    OwnedColumns owned;
    owned.columns = {ZelMemoryAddressSummaryWidget::regionsColumnOf(placements, colors)};
    const ZelTextBoxColumn &column = owned.columns.at(0);
    EXPECT_EQ(spans(column), (QStringList{"1000-17ff", "2000-20ff", "3000-300f"}));
    // 0x800 = 2048 bytes shows as "2 KB" in the detail line, and the title and top text stay
    // empty.
    EXPECT_EQ(column.at(0)->detailLines(), QStringList{"early (2 KB)"});
    EXPECT_EQ(column.at(0)->textColor(), QColor(Qt::black));
    EXPECT_EQ(column.at(1)->fillColor(), QColor(0, 0, 139));
    EXPECT_EQ(column.at(1)->textColor(), QColor(Qt::white));
    EXPECT_EQ(column.at(2)->fillColor(), QColor(Qt::white));
    EXPECT_EQ(column.at(2)->textColor(), QColor(Qt::black));
    for (const ZelMemoryTextBox *made : column) {
        EXPECT_NE(dynamic_cast<const ZelMemoryRegionTextBox *>(made), nullptr);
        EXPECT_TRUE(made->titleLines().isEmpty() && made->topText().isEmpty());
    }
}

// boxEndAddress(start, size) is start + size - 1 but never wraps. Size 0 ends at start - 1, except
// at address 0, where it stays 0. A span past 2^64 is cut at the top: kTop - 0xF + 0x100 - 1 would
// wrap to 0xEF, below the start, so kTop is returned instead.
TEST(AddressMapColumns, BoxEndsNeverWrap)
{
    struct Case
    {
        std::uint64_t start;
        std::uint64_t size;
        std::uint64_t end;
    };
    const Case cases[] = {
        {0x1000, 0x100, 0x10FF},
        {0x1000, 0, 0xFFF},         // an empty box ends before its start
        {0, 0, 0},                  // and at address 0 on it, not at 2^64 - 1
        {0, 1, 0},
        {kTop - 0xF, 0x10, kTop},   // ends at 2^64 - 1
        {kTop - 0xF, 0x100, kTop},  // passes 2^64: cut there, not below its start
        {kTop, kTop, kTop},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1+%2").arg(c.start, 0, 16).arg(c.size, 0, 16).toStdString());
        EXPECT_EQ(ZelAddressSummaryWidget::boxEndAddress(c.start, c.size), c.end);

        OwnedColumns owned;
        ZelMemoryViewRegion view;
        view.name = QStringLiteral("view");
        view.address = c.start;
        view.size = c.size;
        ZelBusMasterAccessItem access;
        access.start = c.start;
        access.length = c.size;
        // Each of the four builders gets a one-item input and must give exactly one box with the
        // same start and end as boxEndAddress; only range column 0 is taken, via value(0).
        owned.columns = {
            ZelMemoryAddressSummaryWidget::buildMemoryViewsColumn({view}),
            ZelMemoryAddressSummaryWidget::regionsColumnOf({ZelRegionItem{"USER_DEFINED", "r", "m", 0, c.start, c.size,
                                                                          "", "m"}},
                                                           {}),
            ZelMemoryAddressSummaryWidget::memoryRangeColumnsOf({ZelMemoryRangeItem{"range", "m", c.start, c.size}})
                .value(0),
            ZelMemoryAddressSummaryWidget::mpcColumnOf({access}, KvDcCore()),
        };
        for (const ZelTextBoxColumn &column : std::as_const(owned.columns)) {
            ASSERT_EQ(column.size(), 1);
            EXPECT_EQ(column.first()->startAddress(), c.start);
            EXPECT_EQ(column.first()->endAddress(), c.end);
        }
    }

    // A region of size 0 at address 0 beside a small one does not stretch the map to 2^64 - 1.
    OwnedColumns owned;
    const QList<std::pair<ZelTextBoxColumn, QString>> titled{
        {ZelMemoryAddressSummaryWidget::regionsColumnOf({ZelRegionItem{"USER_DEFINED", "empty", "m", 0, 0, 0, "", "m"},
                                                         ZelRegionItem{"USER_DEFINED", "r", "m", 0, 0x100, 0x100, "",
                                                                       "m"}},
                                                        {}),
         QStringLiteral("Regions")}};
    QStringList titles;
    // assembleColumns adds a first column ahead of the titled ones and fills gaps. The empty
    // region at 0 is the box 0-0, the hidden gap 1-ff comes before 100-1ff, and the map ends at
    // 0x1FF instead of stretching to the top.
    ZelAddressSummaryWidget::assembleColumns(titled, owned.columns, titles);
    ASSERT_EQ(owned.columns.size(), 2);
    EXPECT_EQ(spans(owned.columns.at(1)), (QStringList{"0-0", "1-ff(hidden)", "100-1ff"}));
    EXPECT_EQ(owned.columns.at(0).last()->endAddress(), 0x1FFu);
}

TEST_F(MemoryMap, SecurityColumnsOfTheCore)
{
    // IDAU of the CM33: NS below 0x10000000, S above, NSC at 0x20000000, X from 0xE0000000.
    fixture.manager.addPersonality(QStringLiteral("sau[0]"), QStringLiteral("SAU"),
                                   QStringLiteral("protection_sau-1.0"),
                                   sauValues({{"0x100", "0x100", "NON_SECURE_CALLABLE"},
                                              {"0xE0000000", "0x1000", "NON_SECURE"}}));
    // The SAU personality above gives this core an NSC region at 0x100+0x100 and an NS region at
    // 0xE0000000+0x1000.
    const KvDcCore cm33 = core("CORE_NAME_CM33_0");
    OwnedColumns owned;
    owned.columns = {ZelMemoryAddressSummaryWidget::buildIdauColumn(*model, cm33),
                     ZelMemoryAddressSummaryWidget::buildSauColumn(*model, cm33),
                     ZelMemoryAddressSummaryWidget::buildIdauSauColumn(*model, cm33, 0x0, 0xFFF)};
    const ZelTextBoxColumn &idau = owned.columns.at(0);
    const ZelTextBoxColumn &sau = owned.columns.at(1);
    const ZelTextBoxColumn &combined = owned.columns.at(2);
    EXPECT_EQ(titlesOf(idau), (QStringList{"NS", "S", "NSC", "X"}));
    // The first IDAU span is 0x10000000 bytes = 256 MB. IDAU boxes carry no top address text.
    EXPECT_EQ(idau.at(0)->subtitleLines(), QStringList{"256 MB"});
    EXPECT_TRUE(idau.at(0)->topText().isEmpty());
    EXPECT_EQ(titlesOf(sau), (QStringList{"NSC", "NS"}));

    // IDAU NS with a SAU NSC region inside: S, NSC, S (on up to the X range, which wins over
    // the SAU's NS).
    ASSERT_GE(combined.size(), 3);
    // The SAU NSC region at 0x100+0x100 splits the IDAU NS span into 0-ff, 100-1ff and
    // 200-dfffffff, ending just before the X range at 0xE0000000.
    EXPECT_EQ(spans(combined.mid(0, 3)), (QStringList{"0-ff", "100-1ff", "200-dfffffff"}));
    EXPECT_EQ(titlesOf(combined.mid(0, 3)), (QStringList{"S", "NSC", "S"}));
    EXPECT_EQ(combined.at(1)->topText(), QStringLiteral("0x00000100"));
    EXPECT_EQ(combined.at(1)->bottomText(), QStringLiteral("0x000001FF"));
    EXPECT_EQ(titlesOf(combined).last(), QStringLiteral("X"));
    // The combined column ends at 0xFFFFFFFF, the top of the 32-bit map, not at 2^64 - 1.
    EXPECT_EQ(combined.last()->endAddress(), 0xFFFFFFFFu);

    // Each attribution label has one fill colour, shared by all three columns and always paired
    // with white text.
    const QList<std::pair<QString, QColor>> palette{{"S", QColor(84, 130, 53)},
                                                    {"NS", QColor(197, 90, 17)},
                                                    {"NSC", QColor(191, 144, 0)},
                                                    {"X", QColor(127, 127, 127)}};
    for (const ZelTextBoxColumn &column : std::as_const(owned.columns)) {
        for (const ZelMemoryTextBox *made : column) {
            for (const auto &[label, colour] : palette) {
                if (made->titleLines() == QStringList{label}) {
                    EXPECT_EQ(made->fillColor(), colour) << label.toStdString();
                    EXPECT_EQ(made->textColor(), QColor(Qt::white)) << label.toStdString();
                }
            }
        }
    }

    // A core without SAU regions: no SAU and no combined column.
    EXPECT_TRUE(ZelMemoryAddressSummaryWidget::buildSauColumn(*model, core("CORE_NAME_CM0P_1")).isEmpty());
    EXPECT_TRUE(
        ZelMemoryAddressSummaryWidget::buildIdauSauColumn(*model, core("CORE_NAME_CM0P_1"), 0, 0xFFF).isEmpty());
}

TEST_F(MemoryMap, MpcColumnShowsEachContextsAccessJoinedByDomainId)
{
    // The pcN, pcNread and pcNwrite keys give each protection context's access. D1 reads and
    // writes in PC0 and only reads in PC1, hence "PC0: RW PC1: R". The empty displayName lets the
    // title fall back to the domain id.
    QHash<QString, QString> d1{{"domainId", "D1"}, {"displayName", ""}, {"pc0", "true"}, {"pc0read", "true"},
                               {"pc0write", "true"}, {"pc1", "true"}, {"pc1read", "true"}};
    QHash<QString, QString> d2{{"domainId", "D2"}, {"displayName", "Second"}, {"cmseAttribute", "NON_SECURE"},
                               {"pc0", "true"}, {"pc0write", "true"}, {"pc1", "true"}, {"pc1read", "true"}};
    fixture.manager.addPersonality("domain[1]", "Domain 1", "protection_domain-1.0", d1);
    fixture.manager.addPersonality("domain[2]", "Domain 2", "protection_domain-1.0", d2);
    // The instance id differs from the domain id the regions name.
    fixture.manager.instanceIds.insert("domain[2]", "dom_b");
    auto region = [](const char *name, std::uint64_t address, std::uint64_t size, const char *protection) {
        velden::config_toolkit::ZelMemoryRegion r;
        r.memoryId = QStringLiteral("flash");
        r.name = QString::fromLatin1(name);
        r.address = address;
        r.size = size;
        r.protection = QString::fromLatin1(protection);
        return r;
    };
    // Regions name their domain in the protection text, so boot, boot2 and app are matched to D1,
    // D1 and D2 even though domain[2]'s instance id is dom_b.
    fixture.manager.regions = QList<velden::config_toolkit::ZelMemoryRegion>{
        region("boot", 0x0, 0x400, "D1"), region("boot2", 0x400, 0x400, "D1"), region("app", 0x1000, 0x2000, "D2")};
    KvHwMpcs controllers;
    // A single controller covers flash from 0 for 0x10000 bytes, which includes all three regions.
    controllers.mpcs.insert("mpc0", std::make_shared<KvHwMpc>(KvHwMpc::OfMemory(), "mpc0", "flash", 0x0, 0x10000,
                                                              0x20));
    QList<ZelMemoryViewRegion> views;
    // Only the flash_ns view is kept, so the access items are computed for one window.
    for (const ZelMemoryViewRegion &view : model->memoryViewRegions(QStringLiteral("flash"))) {
        if (view.mapId == QLatin1String("flash_ns"))
            views.append(view);
    }
    ASSERT_EQ(views.size(), 1);
    for (const char *name : {"CORE_NAME_CM33_0", "CORE_NAME_CM33_0_S"}) {
        SCOPED_TRACE(name);
        const KvDcCore cm33 = core(name);
        const std::optional<QList<ZelBusMasterAccessItem>> items = model->busMasterAccessItems(cm33, views, controllers);
        // Both the core and its secure twin are expected to yield access items, not an empty
        // optional.
        ASSERT_TRUE(items.has_value());
        OwnedColumns owned;
        owned.columns = {ZelMemoryAddressSummaryWidget::mpcColumnOf(*items, cm33)};
        const ZelTextBoxColumn &column = owned.columns.at(0);
        // boot and boot2 touch and look alike: one box.
        EXPECT_EQ(spans(column), (QStringList{"0-7ff", "1000-2fff"}));
        // A non-empty displayName ("Second") replaces the domain id as the title.
        EXPECT_EQ(titlesOf(column), (QStringList{"D1", "Second"}));
        EXPECT_EQ(column.at(0)->noteLines(), QStringList{"PC0: RW PC1: R"});
        EXPECT_EQ(column.at(1)->noteLines(), QStringList{"PC0: W PC1: R"});
        // A secure domain is green for the secure twin only.
        EXPECT_EQ(column.at(0)->fillColor(), cm33.secure ? QColor(84, 130, 53) : QColor(127, 127, 127));
        // D2's cmseAttribute NON_SECURE gives it the NS orange for both cores.
        EXPECT_EQ(column.at(1)->fillColor(), QColor(197, 90, 17));
    }
}

// rebuild reads the model for the current core and fills the header titles and columns. The rest
// of the test checks the CM33 layout, the secure twin's shorter layout, and a rebuild started from
// the search bar.
TEST_F(MemoryMap, BuildsTheMapOfEachCoreAndRebuildsForTheChosenCore)
{
    fixture.manager.addPersonality(QStringLiteral("sau[0]"), QStringLiteral("SAU"),
                                   QStringLiteral("protection_sau-1.0"),
                                   sauValues({{"0x100", "0x100", "NON_SECURE_CALLABLE"}}));
    velden::config_toolkit::ZelMemoryRegion user;
    user.memoryId = QStringLiteral("flash");
    user.name = QStringLiteral("app");
    user.address = 0x1000;
    user.size = 0x1000;
    user.protection = QStringLiteral("D1");
    fixture.manager.regions = QList<velden::config_toolkit::ZelMemoryRegion>{user};
    fixture.manager.enabled.insert(QStringLiteral("boot[0]"));
    fixture.manager.behaviors[QStringLiteral("boot[0]")] = {QStringLiteral("memory_ranges_v1")};
    // boot (0x0+0x2000) and inner (0x1000+0x100) overlap, which is why two range columns are
    // expected after the titled ones.
    fixture.manager.parameterValues[QStringLiteral("boot[0]")] = {
        {"memoryRangeCount", "2"}, {"memoryRangeName0", "boot"}, {"memoryRangeMemoryId0", "flash"},
        {"memoryRangeOffset0", "0x0"}, {"memoryRangeSize0", "0x2000"}, {"memoryRangeName1", "inner"},
        {"memoryRangeMemoryId1", "flash"}, {"memoryRangeOffset1", "0x1000"}, {"memoryRangeSize1", "0x100"}};

    MemoryMapView map;
    map.setCurrentCore(core("CORE_NAME_CM33_0"));
    map.rebuild(*model, {{QStringLiteral("D1"), QColor(0, 0, 139)}});
    const QStringList cm33Titles{"Address", "Memory Views", "IDAU", "SAU", "IDAU / SAU", "Regions", "", ""};
    EXPECT_EQ(kvtest::headerTitles(map), cm33Titles);
    const ZelTextBoxColumns &columns = map.columns();
    ASSERT_EQ(columns.size(), 8);
    // The address column's first box ends at 0xFF, just before the next start at 0x100.
    EXPECT_EQ(spanText(columns.at(0).at(0)), QStringLiteral("0-ff"));
    EXPECT_EQ(columns.at(0).at(0)->topText(), QStringLiteral("0x00000000"));
    // The Memory Views column of the CM33 in address order (the secure windows are its twin's).
    EXPECT_EQ(titlesOf(columns.at(1)).mid(0, 3), (QStringList{"flash_ns", "sram_w", "secram_ns"}));
    // The user region once per view region of flash that the core sees.
    QStringList regionTexts;
    for (const ZelMemoryTextBox *made : columns.at(5)) {
        if (made->isVisible())
            regionTexts.append(QStringLiteral("%1 %2").arg(made->startAddress(), 0, 16).arg(made->detailLines().join("")));
    }
    // The 4 KB region at offset 0x1000 shows at 0x1000, 0x60001000 and 0x70001000, once for each
    // flash window the core sees.
    EXPECT_EQ(regionTexts, (QStringList{"1000 app (4 KB)", "60001000 app (4 KB)", "70001000 app (4 KB)"}));
    // Every column covers the same addresses and every box lies in the scene.
    for (const ZelTextBoxColumn &column : columns) {
        EXPECT_EQ(column.first()->startAddress(), 0u);
        EXPECT_EQ(column.last()->endAddress(), columns.at(0).last()->endAddress());
        for (const ZelMemoryTextBox *made : column)
            EXPECT_EQ(made->scene(), map.mainView()->scene());
    }

    // The secure twin sees its secure windows too; its map is built for it.
    map.setCurrentCore(core("CORE_NAME_CM33_0_S"));
    // colorAssignments() hands back the colours used by the previous rebuild, so D1 keeps its
    // navy.
    map.rebuild(*model, map.colorAssignments());
    // Without SAU regions of its own, the twin has no SAU and no combined column.
    EXPECT_EQ(kvtest::headerTitles(map), (QStringList{"Address", "Memory Views", "IDAU", "Regions", "", ""}));
    EXPECT_EQ(titlesOf(map.columns().at(1)).mid(0, 3), (QStringList{"flash_ns", "flash_s", "sram_w"}));

    // Choosing the CM0+ in the search bar rebuilds for it.
    auto *chooser = map.searchBar()->findChild<QComboBox *>();
    ASSERT_NE(chooser, nullptr);
    // Changing the combo box's text alone switches the current core and rebuilds, without an
    // explicit rebuild call.
    chooser->setCurrentText(QStringLiteral("Cortex-M0+"));
    EXPECT_EQ(map.currentCore()->name, QStringLiteral("CORE_NAME_CM0P_1"));
    EXPECT_EQ(titlesOf(map.columns().at(1)), (QStringList{"flash_ns", "secram_cm0", "flash_part"}));
    EXPECT_EQ(kvtest::headerTitles(map).mid(0, 3), (QStringList{"Address", "Memory Views", "IDAU"}));
}

// A core the model has no view regions for yields one empty column and no header titles.
TEST_F(MemoryMap, ACoreWithoutViewRegionsShowsNothing)
{
    MemoryMapView map;
    KvDcCore stranger;
    stranger.name = QStringLiteral("CORE_NAME_NONE_9");
    map.setCurrentCore(stranger);
    map.rebuild(*model, {});
    ASSERT_EQ(map.columns().size(), 1);
    EXPECT_TRUE(map.columns().at(0).isEmpty());
    EXPECT_TRUE(kvtest::headerTitles(map).isEmpty());
}
