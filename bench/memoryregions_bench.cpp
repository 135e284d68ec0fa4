// Refreshing the "Memory Regions" page of a device with one memory of 500 regions (a gap
// after every second one): the model's design data dropped, every tree rebuilt with its
// rows, row buttons and menus, deferred deletes processed. Baseline: a bare QTreeWidget
// refilled with the same row texts and one QPushButton per row, in the same run.
//
// Painting the memory-used tree whose one memory row holds 500 regions in five domains and 20
// memory ranges, the usage bar recording its boxes. Baseline: a bare QTreeWidget of the same
// size whose one row paints one filled rectangle per region, in the same run.
#include "bench/kvbenchtiming.h"
#include "panels/zelmemoryregionswidget.h"
#include "panels/zelmemoryuseddelegate.h"
#include "panels/zelmemoryusedtree.h"
#include "panels/zelregionstree.h"
#include "tests/memory/memoryeditortestsupport.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

namespace {

// Times two pairs of benchmarks, each product widget against a bare QTreeWidget baseline recorded
// under a name the product run refers to, and main() prints each pair's ratio afterwards. The
// refresh pair shares one lazily built Page (fixture, model, regions widget), and the bare refill
// copies its texts out of that page's "ram" tree, so the baseline always mirrors what the page
// shows. The paint pair builds a one-row tree of fixed size and times rendering its viewport into
// an image. The shared page is destroyed in main() before the QApplication.
constexpr int kRegions = 500;
constexpr int kRanges = 20;
constexpr std::uint64_t kBarMemorySize = 0x1000000;
const QSize kBarTreeSize(1200, 120);

const QByteArray kOneMemory = R"(<?xml version="1.0" encoding="UTF-8"?>
<Memories xmlns="http://schemas.tessaly.example/xsd/kvdatamemories_v1" xml_version="1">
  <PhysicalMemories>
    <Description>One memory of two windows</Description>
    <PhysicalMemory memoryId="ram" displayName="RAM" description="data" size="0x1000000">
      <Capabilities><Capability>Readable</Capability><Capability>Writable</Capability></Capabilities>
    </PhysicalMemory>
  </PhysicalMemories>
  <MemoryViews>
    <MemoryView viewId="cm33_view">
      <Map mapId="ram_c" memoryId="ram" offset="0x0" address="0x20000000" size="0x1000000" suffix=""/>
      <Map mapId="ram_s" memoryId="ram" offset="0x0" address="0x30000000" size="0x1000000" suffix="_s"/>
    </MemoryView>
    <MemoryView viewId="cm0_view">
      <Map mapId="ram_c" memoryId="ram" offset="0x0" address="0x20000000" size="0x1000000" suffix=""/>
    </MemoryView>
  </MemoryViews>
  <BusMasters>
    <Core type="CM33" index="0" viewId="cm33_view"/>
    <Core type="CM0P" index="1" viewId="cm0_view"/>
  </BusMasters>
</Memories>
)";

struct Page
{
    Page()
    {
        QList<ZelMemoryRegion> regions;
        for (int i = 0; i < kRegions; ++i) {
            ZelMemoryRegion region;
            region.memoryId = QStringLiteral("ram");
            region.name = QStringLiteral("region_%1").arg(i);
            // Each region sits in its own 0x1000 slot and takes 0x400 of it, odd ones in the
            // slot's upper half: i = 2 gives 0x2000..0x2400, i = 3 gives 0x3800..0x3C00.
            region.address = std::uint64_t(i) * 0x1000 + (i % 2 ? 0x800 : 0);
            region.size = 0x400;
            region.description = QStringLiteral("region number %1").arg(i);
            regions.append(region);
        }
        // Members are built before this body runs, so the model and widget already exist when the
        // regions are assigned; refresh() clears the model's cache before rebuilding.
        fixture.manager.regions = regions;
    }

    // Declaration order matters: the model comes from the fixture and the widget takes the model,
    // and destruction runs in reverse, widget first.
    memtest::MemoryEditorFixture fixture{kOneMemory};
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
    ZelMemoryRegionsWidget widget{model.get(), nullptr};

    void refresh()
    {
        model->clearCache();
        widget.refresh(model.get());
        // Without an event loop, objects queued with deleteLater would pile up across iterations;
        // flushing here frees them inside the timed refresh.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

/// The page outlives the runs but not the application: main() drops it first.
std::unique_ptr<Page> &pageHolder()
{
    static std::unique_ptr<Page> shared;
    return shared;
}

Page &page()
{
    std::unique_ptr<Page> &shared = pageHolder();
    // Built on first use; if nothing earlier built it, the first timed refresh in
    // BM_RegionsPageRefresh also pays for construction.
    if (!shared)
        shared = std::make_unique<Page>();
    return *shared;
}

struct RowTexts
{
    // Parallel to buttons: entry i of each describes top-level row i.
    std::vector<QStringList> rows;
    // True when column 0 of that row carried an item widget.
    std::vector<bool> buttons;
    QStringList headers;
};

/// The texts of the page's regions tree, for the bare baseline.
RowTexts rowTexts()
{
    // Refreshing first makes the tree hold its rows; when no tree is keyed "ram", empty texts come
    // back and the baseline refills zero rows.
    page().refresh();
    const ZelRegionsTree *tree = page().widget.regionsTrees().value(QStringLiteral("ram"));
    RowTexts texts;
    if (!tree)
        return texts;
    for (int column = 0; column < tree->columnCount(); ++column)
        texts.headers << tree->headerItem()->text(column);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = tree->topLevelItem(i);
        QStringList row;
        for (int column = 0; column < tree->columnCount(); ++column)
            row << item->text(column);
        texts.rows.push_back(row);
        // itemWidget() takes a non-const item pointer, hence the cast; it does not change the
        // item.
        texts.buttons.push_back(tree->itemWidget(const_cast<QTreeWidgetItem *>(item), 0) != nullptr);
    }
    return texts;
}

void BM_BareTreeRefill(benchmark::State &state)
{
    const RowTexts texts = rowTexts();
    QTreeWidget tree;
    tree.setHeaderLabels(texts.headers);
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        // Updates stay off while rows are inserted and the columns are sized, then come back on.
        tree.setUpdatesEnabled(false);
        tree.clear();
        for (std::size_t i = 0; i < texts.rows.size(); ++i) {
            auto *item = new QTreeWidgetItem(&tree, texts.rows[i]);
            if (texts.buttons[i])
                tree.setItemWidget(item, 0, new QPushButton);
        }
        for (int column = 0; column < tree.columnCount(); ++column)
            tree.resizeColumnToContents(column);
        tree.setUpdatesEnabled(true);
        // Flushes deleted rows' widgets the same way Page::refresh() does, so both sides of the
        // ratio pay for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        watch.stop();
    }
    state.counters["rows"] = double(texts.rows.size());
    // Empty baseline: this run is the reference that page_refresh is divided by.
    record(state, "bare_refill", "", watch);
}
BENCHMARK(BM_BareTreeRefill)->Unit(benchmark::kMillisecond);

void BM_RegionsPageRefresh(benchmark::State &state)
{
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        page().refresh();
        watch.stop();
    }
    record(state, "page_refresh", "bare_refill", watch);
}
BENCHMARK(BM_RegionsPageRefresh)->Unit(benchmark::kMillisecond);

/// The regions of the bar benchmark: 500 in five domains over the memory.
QList<ZelMemoryRegion> barRegions()
{
    QList<ZelMemoryRegion> regions;
    for (int i = 0; i < kRegions; ++i) {
        ZelMemoryRegion region;
        region.memoryId = QStringLiteral("ram");
        region.name = QStringLiteral("region_%1").arg(i);
        // Integer division gives slots of 16777216 / 500 = 33554 bytes and sizes of 16777, so
        // region i starts at i * 33554 and covers half its slot; i % 5 spreads the regions over
        // five protection strings D0..D4.
        region.address = std::uint64_t(i) * (kBarMemorySize / kRegions);
        region.size = kBarMemorySize / kRegions / 2;
        region.protection = QStringLiteral("D%1").arg(i % 5);
        regions.append(region);
    }
    return regions;
}

void addBarRow(QTreeWidget &tree)
{
    auto *item = new QTreeWidgetItem(&tree);
    // Spanning lets the single row's delegate paint across the whole viewport width.
    item->setFirstColumnSpanned(true);
    item->setData(0, ZelMemoryUsedTree::MemoryIdRole, QStringLiteral("ram"));
    item->setData(0, ZelMemoryUsedTree::MemorySizeRole, QVariant::fromValue<qulonglong>(kBarMemorySize));
    item->setData(0, ZelMemoryUsedTree::MemoryLabelRole, QStringLiteral("RAM"));
    // Both bar trees get this same size, so their viewports and painted areas match.
    tree.resize(kBarTreeSize);
}

/// Times painting the tree's viewport into an image.
void timeRendering(benchmark::State &state, QTreeWidget &tree, const char *name, const char *baseline)
{
    // Allocated once outside the loop, so only the rendering is timed.
    QImage image(tree.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        tree.viewport()->render(&image);
        watch.stop();
    }
    record(state, name, baseline, watch);
}

/// One filled rectangle per region over the row, as plainly as it goes.
class BareBarDelegate : public QStyledItemDelegate
{
public:
    // Pairs of region address and size in bytes, copied from barRegions().
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const QRect r = option.rect;
        for (const auto &[address, size] : spans) {
            // Positions scale linearly over kBarMemorySize: on a 1200-pixel row, region 1 at 33554
            // starts 33554 / 16777216 * 1200 = 2.4, so 2 pixels in, and its 16777 bytes are 1
            // pixel wide.
            const int left = r.x() + int(double(address) / double(kBarMemorySize) * r.width());
            const int width = int(double(size) / double(kBarMemorySize) * r.width());
            painter->fillRect(QRect(left, r.y(), width, r.height()), Qt::darkCyan);
        }
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        // The row is twice the default height, and the default width is kept.
        return QSize(base.width(), 2 * base.height());
    }
};

void BM_BareBarPaint(benchmark::State &state)
{
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    BareBarDelegate delegate;
    // Only address and size are kept; the bare bar draws every region in one colour.
    for (const ZelMemoryRegion &region : barRegions())
        delegate.spans.emplace_back(region.address, region.size);
    // The view does not take ownership of the delegate.
    tree.setItemDelegate(&delegate);
    addBarRow(tree);
    timeRendering(state, tree, "bare_bar_paint", "");
}
BENCHMARK(BM_BareBarPaint)->Unit(benchmark::kMicrosecond);

void BM_UsageBarPaint(benchmark::State &state)
{
    ZelMemoryUsedTree tree;
    ZelMemoryUsedDelegate *delegate = tree.usageDelegate();
    delegate->setMemoryRegionList(barRegions());
    QList<ZelMemoryRange> ranges;
    for (int i = 0; i < kRanges; ++i) {
        ZelMemoryRange range;
        range.memoryId = QStringLiteral("ram");
        range.name = QStringLiteral("range_%1").arg(i);
        // 16777216 / 20 = 838860, so range i starts at i * 838860 and covers 279620 bytes, a third
        // of its slot.
        range.offset = std::uint64_t(i) * (kBarMemorySize / kRanges);
        range.size = kBarMemorySize / kRanges / 3;
        ranges.append(range);
    }
    delegate->setMemoryRangeMap({{QStringLiteral("ram"), ranges}});
    QHash<QString, QColor> colors;
    // Keys D0..D4 match the protection strings barRegions() gives the regions.
    for (int i = 0; i < 5; ++i)
        colors.insert(QStringLiteral("D%1").arg(i), defaultDomainColors().at(i));
    delegate->setDomainColors(colors);
    addBarRow(tree);
    timeRendering(state, tree, "usage_bar_paint", "bare_bar_paint");
    // Read after the timed loop, from the boxes the delegate kept while painting.
    state.counters["boxes"] = double(delegate->regionBoxes().value(QStringLiteral("ram")).size());
}
BENCHMARK(BM_UsageBarPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Falls back to the offscreen platform so the benchmarks run without a display, unless a
    // platform is already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Test mode points standard locations at test directories instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    bool large = false;
    if (!kvbench::initialize(argc, argv, large))
        return 1;
    const bool ran = kvbench::runInitialized();
    // Each line is printed only when its ratio is positive.
    if (const double r = ratio("page_refresh", "bare_refill"); r > 0)
        std::printf("Memory Regions refresh / bare QTreeWidget refill, %d regions: %.3f\n", kRegions, r);
    if (const double r = ratio("usage_bar_paint", "bare_bar_paint"); r > 0)
        std::printf("Memory-used tree paint / bare QTreeWidget paint, %d regions and %d ranges: %.3f\n", kRegions,
                    kRanges, r);
    // The page holds widgets, which have to be destroyed while the QApplication still exists.
    pageHolder().reset();
    return ran ? 0 : 1;
}
