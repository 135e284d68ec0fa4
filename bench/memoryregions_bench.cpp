// Refreshing the "Memory Regions" page of a device with one memory of 500 regions (a gap
// after every second one): the model's design data dropped, every tree rebuilt with its
// rows, row buttons and menus, deferred deletes processed. Baseline: a bare QTreeWidget
// refilled with the same row texts and one QPushButton per row, in the same run.
#include "bench/kvbenchtiming.h"
#include "panels/zelmemoryregionswidget.h"
#include "panels/zelregionstree.h"
#include "tests/memory/memoryeditortestsupport.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <QApplication>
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

constexpr int kRegions = 500;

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
            region.address = std::uint64_t(i) * 0x1000 + (i % 2 ? 0x800 : 0);
            region.size = 0x400;
            region.description = QStringLiteral("region number %1").arg(i);
            regions.append(region);
        }
        fixture.manager.regions = regions;
    }

    memtest::MemoryEditorFixture fixture{kOneMemory};
    std::unique_ptr<ZelMemoryEditorModel> model = fixture.newModel();
    ZelMemoryRegionsWidget widget{model.get(), nullptr};

    void refresh()
    {
        model->clearCache();
        widget.refresh(model.get());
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
    if (!shared)
        shared = std::make_unique<Page>();
    return *shared;
}

struct RowTexts
{
    std::vector<QStringList> rows;
    std::vector<bool> buttons;
    QStringList headers;
};

/// The texts of the page's regions tree, for the bare baseline.
RowTexts rowTexts()
{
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        watch.stop();
    }
    state.counters["rows"] = double(texts.rows.size());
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    bool large = false;
    if (!kvbench::initialize(argc, argv, large))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const double r = ratio("page_refresh", "bare_refill"); r > 0)
        std::printf("Memory Regions refresh / bare QTreeWidget refill, %d regions: %.3f\n", kRegions, r);
    pageHolder().reset();
    return 0;
}
