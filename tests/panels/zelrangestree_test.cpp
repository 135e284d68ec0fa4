// The memory ranges tree of one memory: its columns, the rows of the design's ranges by
// offset with the regions each includes, and the link that asks to show a range's location.
#include "panels/zelrangestree.h"

#include "panels/zelmemoryregionswidget.h"
#include "panels/zelmemoryuseddelegate.h"
#include "panels/zelmemoryusedtree.h"
#include "panels/zelregionstree.h"
#include "tests/memory/memoryeditortestsupport.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Builds a region of the given memory at an absolute address. The rows test compares these
// addresses with the ranges' offsets as they stand: for example, a region at 0x80000010 falls
// inside a range at offset 0x80000000.
ZelMemoryRegion region(const QString &memoryId, const QString &name, std::uint64_t address, std::uint64_t size)
{
    ZelMemoryRegion r;
    r.memoryId = memoryId;
    r.name = name;
    r.address = address;
    r.size = size;
    r.guid = QStringLiteral("USER_DEFINED");
    return r;
}

// Each test puts ranges or regions into fixture.manager first and only then builds a tree, because
// makeTree clears the model's cache before it reads the memory.
class RangesTree : public ::testing::Test
{
protected:
    /// Ranges of the personality at the location: (memory id, name, offset, size, description) each.
    void addRanges(const QString &location, const QList<QStringList> &ranges)
    {
        // The count entry tells how many indexed entries follow. For two ranges the keys run
        // memoryRangeMemoryId0, memoryRangeMemoryId1 and so on. All values are kept as text, with
        // offsets and sizes as hex such as "0x200".
        QHash<QString, QString> values{{QStringLiteral("memoryRangeCount"), QString::number(ranges.size())}};
        // Each inner list needs five entries in the documented order, since at() reads indexes 0
        // to 4.
        for (int i = 0; i < ranges.size(); ++i) {
            const QStringList &r = ranges.at(i);
            values.insert(QStringLiteral("memoryRangeMemoryId%1").arg(i), r.at(0));
            values.insert(QStringLiteral("memoryRangeName%1").arg(i), r.at(1));
            values.insert(QStringLiteral("memoryRangeOffset%1").arg(i), r.at(2));
            values.insert(QStringLiteral("memoryRangeSize%1").arg(i), r.at(3));
            values.insert(QStringLiteral("memoryRangeDescription%1").arg(i), r.at(4));
        }
        // Enables the location and gives it the memory_ranges_v1 behavior beside its values. The
        // rows test calls this for boot[0] and boot[1], and the ranges of both end up in one tree.
        fixture.manager.enabled.insert(location);
        fixture.manager.behaviors[location] = {QStringLiteral("memory_ranges_v1")};
        fixture.manager.parameterValues[location] = values;
    }

    // Builds the tree of one memory and then fills it. Construction takes the memory description,
    // and populate builds the rows from the model.
    std::unique_ptr<ZelRangesTree> makeTree(const QString &memoryId)
    {
        // Clearing the cache first lets the model see ranges and regions that were put on the
        // fixture after the model was created in the member initializer.
        model->clearCache();
        const auto *memory = model->findMemory(memoryId);
        EXPECT_NE(memory, nullptr);
        auto tree = std::make_unique<ZelRangesTree>(*memory, model.get(), nullptr);
        tree->populate(model.get());
        return tree;
    }

    // Collects one column's text from every top-level row in display order. For ranges, that order
    // is their offset order.
    static QStringList rowTexts(const ZelRangesTree &tree, int column)
    {
        QStringList texts;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            texts << tree.topLevelItem(i)->text(column);
        return texts;
    }

    // Declared before model, which is initialised from it; members are built in declaration order.
    memtest::MemoryEditorFixture fixture;
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
};

} // namespace

// Checks the fixed column layout, the memory the tree was built for, and the read-only, frameless
// look of the tree.
TEST_F(RangesTree, ColumnsAndLook)
{
    auto tree = makeTree(QStringLiteral("flash"));
    QStringList headers;
    for (int column = 0; column < tree->columnCount(); ++column)
        headers << tree->headerItem()->text(column);
    // The link column has an empty header. The rows test shows that its cells carry an icon.
    EXPECT_EQ(headers, QStringList({"Range Id", "", "Offset", "Size", "Included Regions", "Description"}));
    EXPECT_EQ(tree->rangeIdColumn(), 0);
    EXPECT_EQ(tree->linkColumn(), 1);
    EXPECT_EQ(tree->offsetColumn(), 2);
    EXPECT_EQ(tree->sizeColumn(), 3);
    EXPECT_EQ(tree->includedRegionsColumn(), 4);
    EXPECT_EQ(tree->descriptionColumn(), 5);
    EXPECT_EQ(tree->memoryId(), QStringLiteral("flash"));
    // The fixture's flash memory is 0x10000 bytes.
    EXPECT_EQ(tree->memorySize(), 0x10000u);
    EXPECT_FALSE(tree->header()->sectionsMovable());
    for (int column = 0; column < tree->columnCount(); ++column)
        EXPECT_EQ(tree->header()->sectionResizeMode(column), QHeaderView::Interactive) << column;
    EXPECT_TRUE(tree->header()->stretchLastSection());
    EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(tree->frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(tree->rootIsDecorated());
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(tree->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(tree->topLevelItemCount(), 0); // no ranges in the memory
}

// Ranges from two personalities and regions of two memories feed one flash tree. The sram range
// and the sram region must be left out.
TEST_F(RangesTree, RowsByOffsetWithTheRegionsTheyInclude)
{
    // Region spans are: late 0x80000180..0x80000280, early 0x7FFFFF00..0x80000001, touching
    // 0x7FFFFE00..0x7FFFFF00 and mid 0x80000010..0x80000020. The high range spans
    // 0x80000000..0x80000200, and of the flash regions only touching misses it.
    fixture.manager.regions = QList<ZelMemoryRegion>{
        region("flash", "late", 0x80000180, 0x100), region("flash", "early", 0x7FFFFF00, 0x101),
        region("sram", "other", 0x80000000, 0x100), region("flash", "touching", 0x7FFFFE00, 0x100),
        region("flash", "mid", 0x80000010, 0x10)};
    // Offsets are given out of order, and 0x80000000 needs more than a signed 32-bit int, so both
    // sorting and parsing are exercised.
    addRanges(QStringLiteral("boot[0]"), {{"flash", "high", "0x80000000", "0x200", "above 2 GiB"},
                                          {"flash", "low", "0x100", "0x1000", "<b>first</b>"},
                                          {"sram", "elsewhere", "0x0", "0x10", ""}});
    addRanges(QStringLiteral("boot[1]"), {{"flash", "lone", "0x4000", "0x10", ""}});
    auto tree = makeTree(QStringLiteral("flash"));

    // Three flash ranges remain once the sram range is dropped.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // Rows are sorted by offset (0x100, 0x4000, 0x80000000), regardless of the personality they
    // come from or their order inside it.
    EXPECT_EQ(rowTexts(*tree, tree->rangeIdColumn()), QStringList({"low", "lone", "high"}));
    // Offsets are printed as eight-digit hex.
    EXPECT_EQ(rowTexts(*tree, tree->offsetColumn()), QStringList({"0x00000100", "0x00004000", "0x80000000"}));
    // Sizes show hex plus a readable amount. 0x1000 is 4096 bytes and is shown as 4 KB, while 0x10
    // and 0x200 stay in bytes.
    EXPECT_EQ(rowTexts(*tree, tree->sizeColumn()),
              QStringList({"0x00001000 (4 KB)", "0x00000010 (16 Bytes)", "0x00000200 (512 Bytes)"}));
    // Model order; "early" ends on the range's first byte, "touching" just before it.
    EXPECT_EQ(rowTexts(*tree, tree->includedRegionsColumn()), QStringList({"", "", "late,early,mid"}));
    // The description text is kept as given, markup characters included.
    EXPECT_EQ(rowTexts(*tree, tree->descriptionColumn()), QStringList({"<b>first</b>", "", "above 2 GiB"}));

    // The third row is high. Its user data holds the raw id, offset and size beside the formatted
    // cell text.
    const QTreeWidgetItem *high = tree->topLevelItem(2);
    EXPECT_EQ(high->data(tree->rangeIdColumn(), Qt::UserRole).toString(), QStringLiteral("high"));
    EXPECT_EQ(high->data(tree->offsetColumn(), Qt::UserRole).toULongLong(), 0x80000000u);
    EXPECT_EQ(high->data(tree->sizeColumn(), Qt::UserRole).toULongLong(), 0x200u);
    // Each row keeps the personality location it came from. So lone maps to boot[1] even though it
    // sits between two boot[0] rows.
    EXPECT_EQ(tree->rangeLocation(high), QStringLiteral("boot[0]"));
    EXPECT_EQ(tree->rangeLocation(tree->topLevelItem(1)), QStringLiteral("boot[1]"));
    EXPECT_FALSE(high->icon(tree->linkColumn()).isNull());
    EXPECT_FALSE(high->flags().testFlag(Qt::ItemIsEditable));
    // Every cell of a range row uses the palette's disabled text brush.
    const QBrush dimmed = tree->palette().brush(QPalette::Disabled, QPalette::Text);
    for (int column = 0; column < tree->columnCount(); ++column)
        EXPECT_EQ(high->foreground(column), dimmed) << column;
    // The description column uses a font family other than the tree's own.
    EXPECT_NE(high->font(tree->descriptionColumn()).family(), tree->font().family());

    // Populating again replaces the rows.
    tree->populate(model.get());
    // A second populate leaves three rows, not six.
    EXPECT_EQ(tree->topLevelItemCount(), 3);
}

// The tree is shown and exposed, so header section positions and item rectangles are real pixel
// places for the clicks.
TEST_F(RangesTree, OnlyAClickOnTheLinkAsksToShowTheLocation)
{
    addRanges(QStringLiteral("boot[0]"), {{"flash", "boot", "0x0", "0x100", "the boot range"}});
    auto tree = makeTree(QStringLiteral("flash"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    tree->resize(600, 200);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    // Watches the tree's own request signal. Clicks on the five other columns of the row must
    // leave it silent.
    QSignalSpy spy(tree.get(), &ZelRangesTree::submitGotoRequest);

    QTreeWidgetItem *row = tree->topLevelItem(0);
    // A point three pixels into a column's section, at the row's vertical centre, so it lands
    // inside even the narrow link column.
    const auto cell = [&](int column) {
        return QPoint(tree->header()->sectionViewportPosition(column) + 3, tree->visualItemRect(row).center().y());
    };
    for (int column : {tree->rangeIdColumn(), tree->offsetColumn(), tree->sizeColumn(),
                       tree->includedRegionsColumn(), tree->descriptionColumn()})
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell(column));
    EXPECT_EQ(spy.count(), 0);

    // The same link point is clicked again after the row's location is cleared.
    const QPoint link = cell(tree->linkColumn());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, link);
    ASSERT_EQ(spy.count(), 1);
    const auto location = spy.at(0).at(0).value<KvLocationInfoLocation>();
    EXPECT_EQ(location.deviceId(), QStringLiteral("dev0"));
    EXPECT_EQ(location.locationId(), QStringLiteral("boot[0]"));
    EXPECT_TRUE(location.subLocationId().isEmpty());
    EXPECT_TRUE(location.paramId().isEmpty());

    // A row without a location ignores its link.
    tree->setRangeLocation(row, QString());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, link);
    EXPECT_EQ(spy.count(), 1);
}

// Builds the whole regions page with flash as the only memory that has ranges. It checks that the
// ranges tree is placed on flash's page and that its requests reach the page widget.
TEST_F(RangesTree, TheRegionsPageShowsAndForwardsTheRangesOfEachMemoryWithRanges)
{
    addRanges(QStringLiteral("boot[0]"), {{"flash", "boot", "0x0", "0x100", ""}});
    ZelMemoryRegionsWidget widget(model.get(), nullptr);
    // The cache is cleared after the widget is created and before refresh, so the range added
    // above is read.
    model->clearCache();
    widget.refresh(model.get());
    // Sram has no ranges here and gets no ranges tree, which leaves one entry.
    ASSERT_EQ(widget.rangesTrees().size(), 1);
    // Each entry pairs the heading label with its tree.
    const auto [label, tree] = widget.rangesTrees().value(QStringLiteral("flash"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Memory Ranges"));
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    // The flash regions tree's parent is the page that must also hold the label and the ranges
    // tree.
    QWidget *page = widget.regionsTrees().value(QStringLiteral("flash"))->parentWidget();
    EXPECT_EQ(tree->parentWidget(), page);
    // The heading sits at layout index one, and the tree comes right after it at index two.
    EXPECT_EQ(page->layout()->indexOf(label), 1);
    EXPECT_EQ(page->layout()->indexOf(tree), 2);

    QSignalSpy spy(&widget, &ZelMemoryRegionsWidget::submitGotoRequest);
    // Calling the link handler directly on the link column avoids real clicks. The page widget
    // re-emits the tree's request with the same location.
    tree->checkGotoLinkSelected(tree->topLevelItem(0), tree->linkColumn());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<KvLocationInfoLocation>().locationId(), QStringLiteral("boot[0]"));

    // The usage bars get the regions and the ranges.
    EXPECT_EQ(widget.memoryUsedTree()->usageDelegate()->memoryRangeMap().value(QStringLiteral("flash")).size(), 1);
}
