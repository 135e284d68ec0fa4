// The regions tree of one memory over the memory editor's test device: its rows (regions in
// the model's order, the gaps between them and the end row with the usage), the columns of
// the memory's views, the memories a region may move to, the actions and the row buttons.
#include "panels/zelregionstree.h"

#include "panels/zelmemoryregiondelegate.h"
#include "tests/memory/memoryeditortestsupport.h"
#include "tests/panels/zelregionstreetestsupport.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Memories of the test device with the larger sram of 0x4000 bytes, which every end row below
// reports as its offset and size.
QByteArray rowMemories()
{
    return regiontest::largerSramMemories();
}

// Makes a region with an empty description and, by default, all defined editable bits. The
// editable argument narrows what may change, for example ZelEditableFlag::Name alone.
ZelMemoryRegion region(const QString &memoryId, const QString &name, std::uint64_t address, std::uint64_t size,
                       int editable = ZelMemoryRegion::kDefinedFlagBits)
{
    return regiontest::storedRegion(memoryId, name, address, size, QString(), editable);
}

// Each test fills fixture.manager first and then calls makeTree, which clears the model's cache so
// the new regions and personalities are read.
class RegionsTree : public ::testing::Test
{
protected:
    // Construction takes the memory and the model, and populate then builds the rows; both steps
    // run for every tree here.
    std::unique_ptr<ZelRegionsTree> makeTree(const QString &memoryId)
    {
        model->clearCache();
        const auto *memory = model->findMemory(memoryId);
        EXPECT_NE(memory, nullptr) << memoryId.toStdString();
        auto tree = std::make_unique<ZelRegionsTree>(*memory, model.get(), nullptr);
        tree->populate(model.get());
        return tree;
    }

    /// A line per row: a region's name, "U <offset> <size>" for a gap, "END <offset>|<size>".
    static QStringList describe(const ZelRegionsTree &tree)
    {
        QStringList rows;
        // Rows are told apart by kind. Region rows are found by isRegionRow, the end row only by
        // being last, and everything else counts as a gap. Gap sizes come from regionSize, not the
        // cell text, and are printed as at least eight hex digits.
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = tree.topLevelItem(i);
            if (tree.isRegionRow(item))
                rows << item->text(tree.nameColumn());
            else if (i == tree.topLevelItemCount() - 1)
                rows << QStringLiteral("END %1|%2").arg(item->text(tree.offsetColumn()), item->text(tree.sizeColumn()));
            else
                rows << QStringLiteral("U %1 %2").arg(item->text(tree.offsetColumn()),
                                                      formatNumberWithRadix(tree.regionSize(item), 16, 8));
        }
        return rows;
    }

    // Declared before model, which is created from it.
    memtest::MemoryEditorFixture fixture{rowMemories()};
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
};

} // namespace

// Each case sets the sram regions and checks three things. The row list, the red marking of the
// end row's offset and size cells, and the end row's own offset and size. The end row reports
// 0x4000 in every case.
TEST_F(RegionsTree, RowsKeepTheModelsOrderWithGapsAndTheEndRow)
{
    const QString sram = QStringLiteral("sram");
    struct Case
    {
        const char *name;
        QList<ZelMemoryRegion> regions;
        QStringList rows;
        bool offsetRed;
        bool sizeRed;
    };
    // top plus the region size 0x1000 equals 2^64, which wraps to zero in std::uint64_t. The end
    // row still shows ACT as 0x10000000000000000.
    const std::uint64_t top = 0xFFFFFFFFFFFFF000u;
    // In the over-full case, a covers 0..0x3000 and b covers 0x2000..0x5000. USED is the 0x5000
    // bytes they cover together (20 KB, not the 24 KB of both sizes), and FREE is 16 KB less that,
    // -4 KB. ACT shows the highest end 0x5000 above MAX. With b listed before a, the first gap
    // starts at 0x1000 because a's bytes are left out of it.
    const Case cases[] = {
        {"two regions with gaps",
         {region(sram, "a", 0, 0x1000), region(sram, "b", 0x2000, 0x1000)},
         {"a", "U 0x00001000 0x00001000", "b", "U 0x00003000 0x00001000",
          "END 0x00004000|USED: (8 KB)\nFREE: (8 KB)"},
         false,
         false},
        {"no regions",
         {},
         {"U 0x00000000 0x00004000", "END 0x00004000|USED: (0 Bytes)\nFREE: (16 KB)"},
         false,
         false},
        {"over-full memory",
         {region(sram, "a", 0, 0x3000), region(sram, "b", 0x2000, 0x3000)},
         {"a", "b", "END MAX: 0x00004000\nACT: 0x00005000|USED: (20 KB)\nFREE: (-4 KB)"},
         true,
         true},
        {"a region inside the one above leaves the gap after the outer one",
         {region(sram, "a", 0, 0x2000), region(sram, "b", 0x1000, 0x400)},
         {"a", "b", "U 0x00002000 0x00002000", "END 0x00004000|USED: (8 KB)\nFREE: (8 KB)"},
         false,
         false},
        {"regions out of offset order: gaps leave out the bytes of later rows",
         {region(sram, "b", 0x2000, 0x1000), region(sram, "a", 0, 0x1000)},
         {"U 0x00001000 0x00001000", "b", "a", "U 0x00003000 0x00001000",
          "END 0x00004000|USED: (8 KB)\nFREE: (8 KB)"},
         false,
         false},
        {"no gap from 0xFFFFFFFF up",
         {region(sram, "a", 0xFFFFFFFF, 0x10), region(sram, "b", 0x100000000, 0x1000)},
         {"U 0x00000000 0xFFFFFFFF", "a", "b",
          "END MAX: 0x00004000\nACT: 0x100001000|USED: (4 KB)\nFREE: (12 KB)"},
         true,
         false},
        {"a region ending at 2^64 - 1",
         {region(sram, "a", top, 0x1000)},
         {"U 0x00000000 0xFFFFFFFFFFFFF000", "a",
          "END MAX: 0x00004000\nACT: 0x10000000000000000|USED: (4 KB)\nFREE: (12 KB)"},
         true,
         false},
        {"other memories' regions are not shown",
         {region(QStringLiteral("flash"), "f", 0, 0x100), region(sram, "a", 0, 0x4000)},
         {"a", "END 0x00004000|USED: (16 KB)\nFREE: (0 Bytes)"},
         false,
         false},
    };
    // The offset turns red when the highest end passes MAX, and the size when USED passes the
    // memory's size. In the 0xFFFFFFFF case USED stays at 4 KB, so only the offset is red.
    for (const Case &c : cases) {
        fixture.manager.regions = c.regions;
        // A fresh tree is built for each case, after its regions are set.
        const auto tree = makeTree(sram);
        EXPECT_EQ(describe(*tree), c.rows) << c.name;
        // In every case the end row is the last row, even when no gap comes before it.
        QTreeWidgetItem *end = tree->topLevelItem(tree->topLevelItemCount() - 1);
        EXPECT_EQ(end->foreground(tree->offsetColumn()).color() == Qt::red, c.offsetRed) << c.name;
        EXPECT_EQ(end->foreground(tree->sizeColumn()).color() == Qt::red, c.sizeRed) << c.name;
        EXPECT_EQ(tree->regionOffset(end), 0x4000u) << c.name;
        EXPECT_EQ(tree->regionSize(end), 0x4000u) << c.name;
    }
}

// Whatever the order and overlap of the regions, the gap rows hold exactly the free bytes of
// the memory, each at the highest end reached above it.
TEST_F(RegionsTree, GapRowsHoldOnlyFreeBytes)
{
    const QString sram = QStringLiteral("sram");
    struct Case
    {
        const char *name;
        QList<ZelMemoryRegion> regions;
        QStringList rows;
    };
    // In the unordered case, c starts at 0x3000. The bytes below it that a (0x800..0x1000) and b
    // (0x2000..0x2400) don't hold form three gaps: 0..0x800, 0x1000..0x2000 and 0x2400..0x3000,
    // all listed above c. After b, the highest end reached is c's 0x3800, so the last gap runs
    // from 0x3800 to 0x4000.
    const Case cases[] = {
        {"overlapping", {region(sram, "a", 0, 0x2000), region(sram, "b", 0x1000, 0x1800)},
         {"a", "b", "U 0x00002800 0x00001800"}},
        {"nested, the inner one last",
         {region(sram, "outer", 0x1000, 0x2000), region(sram, "inner", 0x1800, 0x100)},
         {"U 0x00000000 0x00001000", "outer", "inner", "U 0x00003000 0x00001000"}},
        {"nested, the inner one first",
         {region(sram, "inner", 0x1800, 0x100), region(sram, "outer", 0x1000, 0x2000)},
         {"U 0x00000000 0x00001000", "inner", "outer", "U 0x00003000 0x00001000"}},
        {"unordered with a region between the gap's ends",
         {region(sram, "c", 0x3000, 0x800), region(sram, "a", 0x800, 0x800), region(sram, "b", 0x2000, 0x400)},
         {"U 0x00000000 0x00000800", "U 0x00001000 0x00001000", "U 0x00002400 0x00000C00", "c", "a", "b",
          "U 0x00003800 0x00000800"}},
        {"adjacent", {region(sram, "a", 0, 0x1000), region(sram, "b", 0x1000, 0x1000)},
         {"a", "b", "U 0x00002000 0x00002000"}},
        {"touching the end", {region(sram, "a", 0x1000, 0x3000)}, {"U 0x00000000 0x00001000", "a"}},
        {"an empty region holds no byte",
         {region(sram, "a", 0, 0x1000), region(sram, "empty", 0x2000, 0), region(sram, "b", 0x3000, 0x1000)},
         {"a", "U 0x00001000 0x00001000", "empty", "U 0x00002000 0x00001000", "b"}},
    };
    // An empty region splits the gap 0x1000..0x3000 at its own offset 0x2000, giving two gap rows
    // of 0x1000 bytes each.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixture.manager.regions = c.regions;
        const auto tree = makeTree(sram);
        QStringList rows = describe(*tree);
        ASSERT_FALSE(rows.isEmpty());
        rows.removeLast(); // the end row
        EXPECT_EQ(rows, c.rows);
        // Add region on a gap row proposes the gap's span: free bytes only.
        for (int i = 0; i < tree->topLevelItemCount() - 1; ++i) {
            const QTreeWidgetItem *gap = tree->topLevelItem(i);
            if (tree->isRegionRow(gap))
                continue;
            // Each gap spans [start, end). A region is clear of it when it ends at or before start
            // or begins at or after end, so a zero-size region at a gap's start passes.
            const std::uint64_t start = tree->regionOffset(gap);
            const std::uint64_t end = start + tree->regionSize(gap);
            // Gap rows must hold at least one byte.
            EXPECT_GT(end, start);
            for (const ZelMemoryRegion &r : c.regions)
                EXPECT_TRUE(r.address + r.size <= start || r.address >= end) << r.name.toStdString() << " " << i;
        }
    }
}

// Indexes count over all regions of the model, not just this memory's: flash's region f is index 0
// and sram's a is index 1.
TEST_F(RegionsTree, SelectRegionTakesRegionRowsOnly)
{
    const QString sram = QStringLiteral("sram");
    fixture.manager.regions = QList<ZelMemoryRegion>{region(QStringLiteral("flash"), "f", 0, 0x100),
                                                     region(sram, "a", 0x1000, 0x100)};
    const auto tree = makeTree(sram);
    ASSERT_EQ(describe(*tree).size(), 4); // gap, a, gap, end: the gaps and the end carry index -1
    // -1 and -2 are no region, 0 belongs to flash, and 2 is past the end. Each refusal must also
    // leave nothing selected, even though a current row was set just before.
    for (const int index : {-1, -2, 0, 2}) {
        tree->setCurrentItem(tree->topLevelItem(0));
        EXPECT_FALSE(tree->selectRegion(index)) << index;
        EXPECT_TRUE(tree->selectedItems().isEmpty()) << index;
    }
    // Index 1 is a, the only sram region, and it alone ends up selected.
    ASSERT_TRUE(tree->selectRegion(1));
    ASSERT_EQ(tree->selectedItems().size(), 1);
    EXPECT_EQ(tree->regionName(tree->selectedItems().first()), QStringLiteral("a"));
}

// Checks the per-row data of a region row and of the gap row above it, including what the gap
// proposes for a new region.
TEST_F(RegionsTree, RegionAndGapRowsCarryTheirData)
{
    const QString sram = QStringLiteral("sram");
    // With only Name editable, the checks below find the name cell in the active text brush and
    // the offset cell in the disabled one.
    ZelMemoryRegion a = region(sram, "a", 0x100, 0x100, int(ZelEditableFlag::Name));
    a.guid = QStringLiteral("fixed");
    a.description = QStringLiteral("boot data");
    // No personality defines this domain id, so the domain cell shows it as unknown with a black
    // swatch.
    a.protection = QStringLiteral("nowhere");
    a.requiredCapabilities = 4;
    // A flash region named like the gap's default proposal. It takes model index 0, so a gets
    // index 1.
    ZelMemoryRegion taken = region(QStringLiteral("flash"), "sram_REGION", 0, 0x10);
    fixture.manager.regions = QList<ZelMemoryRegion>{taken, a};
    const auto tree = makeTree(sram);
    // The rows are: the gap 0..0x100, a, the gap after it, and the end row.
    ASSERT_EQ(tree->topLevelItemCount(), 4);

    QTreeWidgetItem *gap = tree->topLevelItem(0);
    QTreeWidgetItem *row = tree->topLevelItem(1);
    EXPECT_TRUE(tree->isRegionRow(row));
    EXPECT_EQ(tree->regionIndex(row), 1);
    EXPECT_EQ(tree->regionName(row), QStringLiteral("a"));
    EXPECT_EQ(tree->regionGuid(row), QStringLiteral("fixed"));
    EXPECT_EQ(tree->regionEditableFields(row), ZelEditableFlags(ZelEditableFlag::Name));
    EXPECT_EQ(tree->regionRequiredCapabilities(row).toInt(), 4);
    EXPECT_EQ(tree->regionDescription(row), QStringLiteral("boot data"));
    EXPECT_EQ(row->text(tree->domainColumn()), QStringLiteral("UNKNOWN DOMAIN (nowhere)"));
    EXPECT_EQ(tree->regionDomainId(row), QStringLiteral("nowhere"));
    EXPECT_EQ(row->data(tree->domainColumn(), Qt::DecorationRole).value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(row->text(tree->sizeColumn()), QStringLiteral("0x00000100 (256 Bytes)"));
    EXPECT_TRUE(row->flags().testFlag(Qt::ItemIsEditable));
    const QPalette palette = tree->palette();
    EXPECT_EQ(row->foreground(tree->nameColumn()), palette.brush(QPalette::Active, QPalette::Text));
    EXPECT_EQ(row->foreground(tree->offsetColumn()), palette.brush(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(tree->regionLocation(row), QString());
    // A row button sits in column 0 of the region row.
    EXPECT_NE(tree->itemWidget(row, 0), nullptr);

    EXPECT_FALSE(tree->isRegionRow(gap));
    // Gap rows have index -1 and carry the defaults for a new region: a proposed name, the
    // USER_DEFINED guid and an editable value of 127.
    EXPECT_EQ(tree->regionIndex(gap), -1);
    EXPECT_EQ(gap->text(tree->nameColumn()), QStringLiteral("UNALLOCATED"));
    // A region without domain claims its name on no core, so the proposal stays free.
    EXPECT_EQ(tree->regionName(gap), QStringLiteral("sram_REGION"));
    EXPECT_EQ(gap->text(tree->domainColumn()), QStringLiteral("<NONE>"));
    EXPECT_EQ(tree->regionGuid(gap), QStringLiteral("USER_DEFINED"));
    EXPECT_EQ(tree->regionEditableFields(gap).toInt(), 127);
    EXPECT_EQ(gap->data(tree->domainColumn(), Qt::DecorationRole).value<QColor>(), QColor(0xF1F1F1));
    // Gap rows carry a border type in every column: one value for the first column, another for
    // the last and a third in between. Region rows carry none.
    const int last = tree->columnCount() - 1;
    for (int column = 0; column <= last; ++column) {
        const int expected = column == 0 ? 13 : column == last ? 7 : 5;
        EXPECT_EQ(gap->data(column, kBorderTypeRole).value<ZelBorderTypes>().toInt(), expected) << column;
        EXPECT_EQ(row->data(column, kBorderTypeRole).isValid(), false) << column;
    }
}

// View columns sit between Size and Description, one per view of the memory in the model's order.
// A view cell shows the region's address in that view, struck out unless a core of the region's
// domain sees the memory there.
TEST_F(RegionsTree, ViewColumnsFollowTheMemorysViews)
{
    const QString flash = QStringLiteral("flash");
    // A domain of the CM0+ alone: the views of that core reach its regions.
    const std::vector<QString> coreNames = model->coreNames();
    // The CM0+ core is found by a fragment of its name. Its position in coreNames is the index
    // used in the coreIsAccessible key.
    const auto cm0 = std::find_if(coreNames.cbegin(), coreNames.cend(),
                                  [](const QString &name) { return name.contains(QStringLiteral("CM0P")); });
    ASSERT_NE(cm0, coreNames.cend());
    fixture.manager.addPersonality(
        QStringLiteral("domain[0]"), QStringLiteral("Domain 0"), QStringLiteral("protection_domain-1.0"),
        {{QStringLiteral("domainId"), QStringLiteral("cm0")},
         {QStringLiteral("coreIsAccessible%1").arg(cm0 - coreNames.cbegin()), QStringLiteral("true")}});
    // 0x2800 lies in the full windows only; 0x100 also in the small ones.
    ZelMemoryRegion low = region(flash, "low", 0x100, 0x10);
    low.protection = QStringLiteral("cm0");
    fixture.manager.regions = QList<ZelMemoryRegion>{low, region(flash, "hi", 0x2800, 0x10)};
    const auto tree = makeTree(flash);
    const QList<ZelMemoryViewRegion> views = model->memoryViewRegions(flash);
    // At least two views are needed so that low can be struck in one and clear in another.
    ASSERT_GE(views.size(), 2);

    QStringList expected{QString(), "Region Id", "Domain", "Offset", "Size"};
    for (const ZelMemoryViewRegion &view : views)
        expected << view.name;
    expected << "Description";
    QStringList headers;
    for (int column = 0; column < tree->columnCount(); ++column)
        headers << tree->headerItem()->text(column);
    EXPECT_EQ(headers, expected);
    // Five fixed columns come first, so view columns run from 5 to 4 plus the view count. For two
    // views, Description is column 7.
    EXPECT_EQ(tree->firstViewColumn(), 5);
    EXPECT_EQ(tree->lastViewColumn(), 4 + int(views.size()));
    EXPECT_EQ(tree->descriptionColumn(), 5 + int(views.size()));
    // A column outside the views gives an empty view region.
    EXPECT_EQ(tree->viewRegionOfColumn(tree->descriptionColumn()).name, QString());

    QTreeWidgetItem *end = tree->topLevelItem(tree->topLevelItemCount() - 1);
    QStringList lowCells;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        if (!tree->isRegionRow(item))
            continue;
        // Only low lies in the cm0 domain. hi has no domain, so all of its view cells are struck.
        const bool inCm0Domain = tree->regionName(item) == QStringLiteral("low");
        for (int column = tree->firstViewColumn(); column <= tree->lastViewColumn(); ++column) {
            const ZelMemoryViewRegion &view = tree->viewRegionOfColumn(column);
            const std::optional<std::uint64_t> address = model->viewAddressOfRegion(view, tree->regionOffset(item));
            // A view that doesn't contain the region's offset gives an empty cell instead of an
            // address.
            EXPECT_EQ(item->text(column), address ? formatNumberWithRadix(*address, 16, 8) : QString()) << column;
            // A view is struck out unless a core of the region's domain sees the memory through
            // it; without protection domain no core does.
            const bool cm0Sees = std::any_of(view.cores.cbegin(), view.cores.cend(),
                                             [&](const KvDcCore &core) { return core.name == *cm0; });
            const bool struck = !(inCm0Domain && cm0Sees);
            EXPECT_EQ(item->font(column).strikeOut(), struck) << tree->regionName(item).toStdString() << column;
            if (inCm0Domain)
                lowCells << (struck ? QStringLiteral("struck") : QStringLiteral("clear"));
        }
    }
    // Both outcomes must occur for low, so the striking depends on each view's cores, not on the
    // domain alone.
    EXPECT_TRUE(lowCells.contains(QStringLiteral("struck")));
    EXPECT_TRUE(lowCells.contains(QStringLiteral("clear")));
    // The end row's view cells show where each view ends (address plus size) and keep the view's
    // size as user data.
    for (int column = tree->firstViewColumn(); column <= tree->lastViewColumn(); ++column) {
        const ZelMemoryViewRegion &view = tree->viewRegionOfColumn(column);
        EXPECT_EQ(end->text(column), formatNumberWithRadix(view.address + view.size, 16, 8)) << column;
        EXPECT_EQ(end->data(column, Qt::UserRole).toULongLong(), view.size) << column;
    }

    // Hiding affects only the view columns, and showing them again leaves no column hidden.
    tree->setViewColumnsHidden(true);
    for (int column = 0; column < tree->columnCount(); ++column) {
        const bool view = column >= tree->firstViewColumn() && column <= tree->lastViewColumn();
        EXPECT_EQ(tree->header()->isSectionHidden(column), view) << column;
    }
    tree->setViewColumnsHidden(false);
    for (int column = 0; column < tree->columnCount(); ++column)
        EXPECT_FALSE(tree->header()->isSectionHidden(column)) << column;
}

// Move targets are other memories as (id, display name) pairs. They are filtered by the region's
// editable flags, its required capabilities and its domain's cores.
TEST_F(RegionsTree, MoveTargets)
{
    // Cores by index in the domain values: the model's core names.
    const std::vector<QString> names = model->coreNames();
    // A name not in the list gives names.size(), one past the last index.
    auto coreIndex = [&names](const QString &name) {
        return int(std::find(names.cbegin(), names.cend(), name) - names.cbegin());
    };
    // Marks each listed core accessible in the same coreIsAccessible<index> form as the view test.
    auto domainWith = [&](const QString &id, const QStringList &cores) {
        QHash<QString, QString> values{{QStringLiteral("domainId"), id}};
        for (const QString &core : cores)
            values.insert(QStringLiteral("coreIsAccessible%1").arg(coreIndex(core)), QStringLiteral("true"));
        return values;
    };
    fixture.manager.addPersonality(QStringLiteral("domain[0]"), QStringLiteral("Domain 0"),
                                   QStringLiteral("protection_domain-1.0"),
                                   domainWith(QStringLiteral("cm0"), {QStringLiteral("CORE_NAME_CM0P_1")}));
    fixture.manager.addPersonality(QStringLiteral("domain[1]"), QStringLiteral("Domain 1"),
                                   QStringLiteral("protection_domain-1.0"),
                                   domainWith(QStringLiteral("cm33"), {QStringLiteral("CORE_NAME_CM33_0")}));
    const auto tree = makeTree(QStringLiteral("sram"));

    const int readable = int(KvHwMemoryCapability::Readable);
    const int executable = int(KvHwMemoryCapability::Executable);
    const int secure = int(KvHwMemoryCapability::Secure);
    const int all = ZelMemoryRegion::kDefinedFlagBits;
    struct Case
    {
        const char *name;
        int editable;
        int capabilities;
        const char *domain;
        QStringList targets;
    };
    // Sram itself does not appear in any case, and targets keep the order flash, secram, qspi.
    // Readable drops qspi, executable leaves flash alone, and the cm0 domain drops qspi. Adding
    // Secure gives the same lists as without it in the last two cases.
    const Case cases[] = {
        {"memory id not editable", all & ~int(ZelEditableFlag::MemoryId), 0, "", {}},
        {"no needs", all, 0, "", {"flash", "secram", "qspi"}},
        {"readable", all, readable, "", {"flash", "secram"}},
        {"executable", all, executable, "", {"flash"}},
        {"secure is left out of the capability test", all, executable | secure, "", {"flash"}},
        {"the domain's cores must see the memory", all, 0, "cm0", {"flash", "secram"}},
        {"a core seeing every memory", all, 0, "cm33", {"flash", "secram", "qspi"}},
        {"secure: the secure cores must see it secure", all, readable | secure, "", {"flash", "secram"}},
    };
    // Each case takes a small region at offset 0 of sram and varies its editable bits,
    // capabilities and domain.
    for (const Case &c : cases) {
        ZelMemoryRegion r = region(QStringLiteral("sram"), "r", 0, 0x10, c.editable);
        r.requiredCapabilities = c.capabilities;
        r.protection = QString::fromLatin1(c.domain);
        QStringList ids;
        for (const ZelMoveTarget &target : tree->moveTargets(model.get(), r))
            ids << target.first;
        EXPECT_EQ(ids, c.targets) << c.name;
    }
    // Each target carries the memory's display name beside its id.
    ZelMemoryRegion r = region(QStringLiteral("sram"), "r", 0, 0x10);
    const QList<ZelMoveTarget> targets = tree->moveTargets(model.get(), r);
    ASSERT_FALSE(targets.isEmpty());
    EXPECT_EQ(targets.first(), ZelMoveTarget(QStringLiteral("flash"), QStringLiteral("Flash")));
}

// The tree's actions, in order with two separators, serve as both its context menu and the menu of
// every row button.
TEST_F(RegionsTree, ActionsInOrderWithStatusTipsAndWidgetShortcuts)
{
    fixture.manager.regions = QList<ZelMemoryRegion>{region(QStringLiteral("sram"), "a", 0, 0x100)};
    const auto tree = makeTree(QStringLiteral("sram"));
    struct Expected
    {
        QAction *action;
        const char *text;
        const char *tip;
        QKeySequence shortcut;
        bool widgetContext;
    };
    // Null entries stand for separators. Edit and Add share F2; the next test shows a region row
    // makes Edit visible and hides Add, and a gap row does the reverse. Entries marked false are
    // not checked for their shortcut context.
    const Expected expected[] = {
        {tree->editAction(), "&Edit region", "Edit the current memory region.", QKeySequence(Qt::Key_F2), true},
        {tree->addAction(), "&Add region", "Create a new memory region.", QKeySequence(Qt::Key_F2), true},
        {tree->deleteAction(), "&Delete region", "Delete the current memory region.", QKeySequence::Delete, true},
        {tree->deleteAllAction(), "De&lete all regions", "Delete all user-defined regions in this memory.",
         QKeySequence(), false},
        {nullptr, "", "", QKeySequence(), false},
        {tree->autoCorrectAction(), "A&utocorrect overlaps",
         "Increase the Offset of regions that are overlapping in this memory to avoid the overlaps.", QKeySequence(),
         true},
        {tree->moveUpAction(), "&Move region up", "Move the memory region above the previous memory region.",
         QKeySequence(Qt::CTRL | Qt::Key_Up), true},
        {tree->moveDownAction(), "Mo&ve region down", "Move the memory region below the next memory region.",
         QKeySequence(Qt::CTRL | Qt::Key_Down), true},
        {tree->moveToAction(), "Move region &to...",
         "Move the allocation of the currently selected memory region to a different memory.", QKeySequence(),
         false},
        {nullptr, "", "", QKeySequence(), false},
        {tree->cutAction(), "&Cut region", "Copy the current memory region to the clipboard and delete it.",
         QKeySequence::Cut, true},
        {tree->copyAction(), "C&opy region", "Copy the current memory region to the clipboard.", QKeySequence::Copy,
         true},
        {tree->pasteAboveAction(), "Pa&ste above region",
         "Paste the memory region from the clipboard above the current selection.", QKeySequence(), true},
        {tree->pasteOverAction(), "&Paste over region",
         "Paste the memory region from the clipboard over the current selection.", QKeySequence::Paste, true},
        {tree->pasteBelowAction(), "Paste &below region",
         "Paste the memory region from the clipboard below the current selection.", QKeySequence(), true},
    };
    const QList<QAction *> actions = tree->actions();
    // The count includes the two separators.
    ASSERT_EQ(actions.size(), int(std::size(expected)));
    for (int i = 0; i < actions.size(); ++i) {
        const Expected &e = expected[i];
        if (!e.action) {
            EXPECT_TRUE(actions.at(i)->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(actions.at(i), e.action) << e.text;
        EXPECT_EQ(e.action->text(), QString::fromLatin1(e.text));
        EXPECT_EQ(e.action->statusTip(), QString::fromLatin1(e.tip)) << e.text;
        EXPECT_EQ(e.action->shortcut(), e.shortcut) << e.text;
        // A Qt::WidgetShortcut fires only while the tree itself has focus, so keys like Delete do
        // nothing elsewhere in the window.
        if (e.widgetContext)
            EXPECT_EQ(e.action->shortcutContext(), Qt::WidgetShortcut) << e.text;
    }
    EXPECT_EQ(tree->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(tree->moveToAction()->menu(), tree->moveToMenu());

    // Each row's button opens the tree's one menu of its actions; focusing it makes its row current.
    auto *button = dynamic_cast<ZelRegionsTreeButton *>(tree->itemWidget(tree->topLevelItem(1), 0));
    // Row 1 is the gap after a (a fills 0..0x100) and shows the add icon; row 0 is a, with the
    // edit icon.
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    EXPECT_EQ(button->menu(), tree->rowMenu());
    EXPECT_EQ(button->menu()->actions(), actions);
    EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
    // Comparing cacheKey checks that the button uses the icon addIcon returns, not just one that
    // looks alike.
    EXPECT_EQ(button->icon().cacheKey(), addIcon().cacheKey());
    auto *editButton = dynamic_cast<ZelRegionsTreeButton *>(tree->itemWidget(tree->topLevelItem(0), 0));
    ASSERT_NE(editButton, nullptr);
    EXPECT_EQ(editButton->icon().cacheKey(), editIcon().cacheKey());
    EXPECT_EQ(editButton->menu(), tree->rowMenu());

    // The tree is shown so that focus handling runs on real widgets.
    tree->show();
    button->setFocus(Qt::OtherFocusReason);
    // Sending the focus-in event by hand delivers it even if the window system gives the window no
    // focus. The handler makes the button's row current, with column 1 as the current column.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(button, &focusIn);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
    EXPECT_EQ(tree->currentColumn(), 1);
}

// The rows are: a 0..0x1000, b 0x800..0x900 inside a, fixed 0x1000..0x1100, the gap
// 0x1100..0x4000, and the end row.
TEST_F(RegionsTree, EnabledStatesFollowTheCurrentRow)
{
    const QString sram = QStringLiteral("sram");
    // The device guid and Name-only editable bits make this region one that row 2 finds uncuttable
    // and unmovable.
    ZelMemoryRegion fixed = region(sram, "fixed", 0x1000, 0x100, int(ZelEditableFlag::Name));
    fixed.guid = QStringLiteral("device");
    fixture.manager.regions = QList<ZelMemoryRegion>{region(sram, "a", 0, 0x1000), region(sram, "b", 0x800, 0x100), fixed};
    const auto tree = makeTree(sram);
    // a, b, fixed, gap, end: the second region lies inside the first and may move; no gap
    // shows over the first one's bytes.
    ASSERT_EQ(tree->topLevelItemCount(), 5);
    // Before any row is current, Edit is hidden while the whole-memory actions are enabled.
    EXPECT_FALSE(tree->editAction()->isVisible());
    EXPECT_TRUE(tree->deleteAllAction()->isEnabled());
    EXPECT_TRUE(tree->autoCorrectAction()->isEnabled());
    // With no current row there are region rows "below" it.
    EXPECT_TRUE(tree->deleteAction()->isEnabled());

    tree->setCurrentItem(tree->topLevelItem(1));
    EXPECT_TRUE(tree->editAction()->isVisible());
    EXPECT_FALSE(tree->addAction()->isVisible());
    EXPECT_TRUE(tree->cutAction()->isEnabled());
    EXPECT_TRUE(tree->moveUpAction()->isEnabled());
    EXPECT_FALSE(tree->moveDownAction()->isEnabled()); // the fixed region follows
    EXPECT_TRUE(tree->moveToAction()->isEnabled());
    // The current region's move targets fill the Move-to menu with numbered entries, each with a
    // submenu.
    EXPECT_EQ(tree->moveToMenu()->actions().first()->text(), QStringLiteral("&1 Flash"));
    ASSERT_NE(tree->moveToMenu()->actions().first()->menu(), nullptr);

    // For the fixed region, cut is hidden, not just disabled, and the region may not move up or to
    // another memory.
    tree->setCurrentItem(tree->topLevelItem(2));
    EXPECT_FALSE(tree->cutAction()->isVisible());
    EXPECT_FALSE(tree->moveUpAction()->isEnabled());
    EXPECT_FALSE(tree->moveToAction()->isEnabled());

    // A gap row offers Add instead of Edit, and nothing to delete or copy.
    tree->setCurrentItem(tree->topLevelItem(3));
    EXPECT_TRUE(tree->addAction()->isVisible());
    EXPECT_FALSE(tree->editAction()->isVisible());
    EXPECT_FALSE(tree->deleteAction()->isEnabled());
    EXPECT_FALSE(tree->copyAction()->isEnabled());

    // The end row offers neither Add nor Edit.
    tree->setCurrentItem(tree->topLevelItem(4));
    EXPECT_FALSE(tree->addAction()->isVisible());
    EXPECT_FALSE(tree->editAction()->isVisible());
}

// The tree is shown and a gap row made current, so the change of current row made by selectRegion
// can be seen.
TEST_F(RegionsTree, SelectRegionMakesItsRowCurrent)
{
    const QString sram = QStringLiteral("sram");
    fixture.manager.regions = QList<ZelMemoryRegion>{region(QStringLiteral("flash"), "f", 0, 0x10),
                                                     region(sram, "a", 0, 0x100), region(sram, "b", 0x200, 0x100)};
    const auto tree = makeTree(sram);
    tree->show();
    tree->setCurrentItem(tree->topLevelItem(0));

    EXPECT_FALSE(tree->selectRegion(0)); // another memory's region
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    // Index 2 is b, since flash's f is 0 and a is 1.
    ASSERT_TRUE(tree->selectRegion(2));
    EXPECT_EQ(tree->regionName(tree->currentItem()), QStringLiteral("b"));
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem *>{tree->currentItem()});
}

// Clears three icons, switches the application palette to a dark window colour and back, and
// checks which icons were set again.
TEST_F(RegionsTree, APaletteChangeRenewsOnlyTheDeleteIcons)
{
    const auto tree = makeTree(QStringLiteral("sram"));
    // Icons are emptied first, so any icon present afterwards was set by the palette change.
    tree->deleteAction()->setIcon(QIcon());
    tree->deleteAllAction()->setIcon(QIcon());
    tree->editAction()->setIcon(QIcon());
    tree->show();

    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, Qt::black);
    QApplication::setPalette(dark);
    // Delivers the palette change events before the icons are read.
    QCoreApplication::processEvents();
    const bool deleteRenewed = !tree->deleteAction()->icon().isNull();
    const bool deleteAllRenewed = !tree->deleteAllAction()->icon().isNull();
    const bool editRenewed = !tree->editAction()->icon().isNull();
    // The states are read before the original palette is restored. Restoring it keeps later tests
    // on the usual palette.
    QApplication::setPalette(original);
    EXPECT_TRUE(deleteRenewed);
    EXPECT_TRUE(deleteAllRenewed);
    EXPECT_FALSE(editRenewed);
}
