// The memory address map of one memory seen by one core with 100 and 500 design regions:
// the Memory Views and Regions columns built, gap-filled, given their Address column, laid
// out by address, placed in the map's scene and rendered into a QImage; baseline: a bare
// QGraphicsScene holding the same boxes at the same places, each a filled rectangle with its
// texts in one plain text item, rendered the same way, in the same run.
// One search keystroke over that map (matching, highlight, scroll-bar markers); baseline: a
// bare loop matching the same box texts.
#include "bench/kvbenchtiming.h"
#include "panels/zelcustomzoomgraphicsview.h"
#include "panels/zelmemoryaddresssummarywidget.h"
#include "panels/zelmemorytextbox.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace velden::base_configurator;

namespace {

// Every render fills this fixed size, and the whole scene is scaled to fit, so a larger map draws
// smaller rather than cropped.
const QSize kImageSize(800, 2000);
constexpr std::uint64_t kRegionSize = 0x400;
// After every seventh region a free gap of one region size is left, which the map must fill.
constexpr std::uint64_t kGapEvery = 7;
// Among the region names, this matches region_4 and region_40 to region_49, plus region_400 to
// region_499 when there are 500 regions.
const QString kNeedle = QStringLiteral("region_4");

/// One view region of 1 MB at 0x08000000; regions placed one after another in it, with a
/// free gap after every seventh, in four domains.
struct MapData
{
    explicit MapData(int regions)
    {
        ZelMemoryViewRegion view;
        view.name = QStringLiteral("flash_ns");
        view.mapId = view.name;
        view.memoryId = QStringLiteral("flash");
        view.address = 0x08000000;
        // With 500 regions and their 71 gaps, placement ends 571 × 0x400 = 0x8EC00 bytes past the
        // start, inside this view.
        view.size = 0x100000 * 4;
        view.capabilities = 0x5;
        views.append(view);
        std::uint64_t start = view.address;
        for (int i = 0; i < regions; ++i) {
            // The domain cycles through four names by i % 4.
            placements.append(ZelRegionItem{QStringLiteral("USER_DEFINED"), QStringLiteral("region_%1").arg(i),
                                            view.memoryId, view.address, start, kRegionSize,
                                            QStringLiteral("domain%1").arg(i % 4), view.mapId});
            // The start moves by one region size, or by two after i = 6, 13, 20 and so on. Region
            // 7 therefore starts at 0x08000000 + 8 × 0x400 = 0x08002000.
            start += kRegionSize * (i % kGapEvery == kGapEvery - 1 ? 2 : 1);
        }
        // domain3 has no entry here; the bare-rectangles baseline paints those regions white.
        colors = {{"domain0", QColor(0, 0, 139)}, {"domain1", QColor(173, 216, 230)}, {"domain2", QColor(84, 130, 53)}};
    }

    QList<ZelMemoryViewRegion> views;
    QList<ZelRegionItem> placements;
    ZelColorAssignments colors;
};

/// The memory map with the data's columns instead of the model's answers.
class BenchMap : public ZelMemoryAddressSummaryWidget
{
public:
    explicit BenchMap(const MapData &mapData) : data(&mapData)
    {
        setCurrentCore(velden::config_toolkit::KvDcCore{});
        resize(800, 600);
    }

    // The base rebuild reaches the buildColumns override below, which supplies the columns from
    // the data.
    void rebuild() { ZelAddressSummaryWidget::rebuild(model, data->colors); }

    const MapData *data;
    // buildColumns ignores its model argument, so this model only fills the parameter that rebuild
    // takes.
    ZelMemoryEditorModel model{nullptr, QStringLiteral("dev0"), nullptr};

protected:
    void buildColumns(ZelMemoryEditorModel &, const ZelColorAssignments &colorAssignments, ZelTextBoxColumns &columns,
                      QStringList &titles) override
    {
        // Two columns, each paired with its title, are handed to assembleColumns, which fills both
        // output lists.
        assembleColumns({{buildMemoryViewsColumn(data->views), tr("Memory Views")},
                         {regionsColumnOf(data->placements, colorAssignments), tr("Regions")}},
                        columns, titles);
    }
};

void render(QGraphicsScene &scene, QImage &image)
{
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The source is the whole scene rectangle and the target is the whole image, so every scene is
    // scaled into 800 × 2000.
    scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(kImageSize)), scene.sceneRect());
}

std::string name(const char *what, int regions)
{
    return std::string(what) + "_" + std::to_string(regions);
}

/// What the map shows of one box: where it lies, its fill and its texts, one per line.
struct BareBox
{
    QRectF rect;
    QColor fill;
    QString text;
};

void BM_BareScene(benchmark::State &state)
{
    // The boxes come from one untimed map rebuild, so the baseline draws exactly the rectangles
    // and texts the real map produced.
    const MapData data(int(state.range(0)));
    QList<BareBox> boxes;
    {
        // The map is destroyed when this scope ends, before timing starts. Only the copied places,
        // fills and texts survive.
        BenchMap map(data);
        map.rebuild();
        for (const ZelTextBoxColumn &column : map.columns()) {
            for (const ZelMemoryTextBox *box : column) {
                // The top text comes first, then the line groups, then the bottom text, all joined
                // into one plain text item.
                QStringList lines{box->topText()};
                lines << box->titleLines() << box->subtitleLines() << box->detailLines() << box->noteLines()
                      << box->bottomText();
                boxes.append({QRectF(box->scenePos(), QSizeF(box->width(), box->height())), box->fillColor(),
                              lines.join(QLatin1Char('\n'))});
            }
        }
    }
    QImage image(kImageSize, QImage::Format_ARGB32_Premultiplied);
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        // A fresh scene each iteration means item creation is timed every time, as in the map's
        // rebuild. The items die with the scene.
        QGraphicsScene scene;
        for (const BareBox &box : std::as_const(boxes)) {
            auto *rect = new QGraphicsRectItem(0, 0, box.rect.width(), box.rect.height());
            rect->setBrush(box.fill);
            rect->setPen(Qt::NoPen);
            rect->setPos(box.rect.topLeft());
            auto *text = new QGraphicsSimpleTextItem(box.text, rect);
            text->setPos(10.0, 2.0);
            scene.addItem(rect);
        }
        // Sizing the scene to its items makes render draw the full content, just as for the map.
        scene.setSceneRect(scene.itemsBoundingRect());
        render(scene, image);
        watch.stop();
    }
    kvbench::record(state, name("bare_scene", int(state.range(0))), std::string(), watch);
}
// Registered ahead of BM_MemoryMap, which names this run as its baseline.
BENCHMARK(BM_BareScene)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

/// One untexted rectangle per region: what the map costs beyond placing and drawing its texts.
void BM_BareRectangles(benchmark::State &state)
{
    const MapData data(int(state.range(0)));
    QImage image(kImageSize, QImage::Format_ARGB32_Premultiplied);
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        QGraphicsScene scene;
        double y = 0.0;
        for (const ZelRegionItem &item : data.placements) {
            // Fixed 120 × 40 boxes are stacked at 41-unit steps, so with 500 regions the last one
            // starts at y = 20459.
            auto *rect = new QGraphicsRectItem(0, 0, 120, 40);
            rect->setBrush(data.colors.value(item.protection, Qt::white));
            rect->setPos(0, y);
            scene.addItem(rect);
            y += 41.0;
        }
        scene.setSceneRect(scene.itemsBoundingRect());
        render(scene, image);
        watch.stop();
    }
    kvbench::record(state, name("bare_rectangles", int(state.range(0))), std::string(), watch);
}
BENCHMARK(BM_BareRectangles)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_MemoryMap(benchmark::State &state)
{
    const int regions = int(state.range(0));
    const MapData data(regions);
    BenchMap map(data);
    QImage image(kImageSize, QImage::Format_ARGB32_Premultiplied);
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        // The same widget is rebuilt from scratch in each iteration.
        map.rebuild();
        render(*map.mainView()->scene(), image);
        watch.stop();
    }
    // scene items() counts every item after the last rebuild, child items included.
    state.counters["boxes"] = double(map.mainView()->scene()->items().size());
    // Recorded as memory_map_N against bare_scene_N, the pair that main prints as a ratio.
    kvbench::record(state, name("memory_map", regions), name("bare_scene", regions), watch);
}
BENCHMARK(BM_MemoryMap)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_BareMatch(benchmark::State &state)
{
    const MapData data(int(state.range(0)));
    BenchMap map(data);
    map.rebuild();
    QStringList texts;
    // The same text fields that BM_BareScene draws are gathered once, outside the timing.
    for (const ZelTextBoxColumn &column : map.columns()) {
        for (const ZelMemoryTextBox *box : column)
            texts << box->topText() << box->bottomText() << box->titleLines() << box->subtitleLines()
                  << box->detailLines() << box->noteLines();
    }
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        int matches = 0;
        for (const QString &text : std::as_const(texts))
            matches += text.contains(kNeedle, Qt::CaseInsensitive) ? 1 : 0;
        // Keeping the count observable stops the loop from being optimized away.
        benchmark::DoNotOptimize(matches);
        watch.stop();
    }
    kvbench::record(state, name("bare_match", int(state.range(0))), std::string(), watch);
}
BENCHMARK(BM_BareMatch)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_SearchKeystroke(benchmark::State &state)
{
    const int regions = int(state.range(0));
    const MapData data(regions);
    BenchMap map(data);
    map.rebuild();
    kvbench::Stopwatch watch;
    bool longer = false;
    for (auto _ : state) {
        // Alternate between two texts, as typing and deleting one letter does.
        const QString text = longer ? kNeedle + QLatin1Char('1') : kNeedle;
        longer = !longer;
        watch.start();
        map.search(text, {});
        watch.stop();
    }
    // This is taken after the last keystroke; with an even number of iterations, that search was
    // kNeedle plus '1'.
    state.counters["matches"] = double(map.searchMatches().size());
    kvbench::record(state, name("search", regions), name("bare_match", regions), watch);
}
BENCHMARK(BM_SearchKeystroke)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Falls back to the offscreen platform so the benchmark runs without a display; a platform set
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Debug output is silenced so it does not interleave with the benchmark reports.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    for (const int regions : {100, 500}) {
        const double built = kvbench::ratio(name("memory_map", regions), name("bare_scene", regions));
        if (built > 0)
            std::printf("Memory map of %d regions built and rendered / bare scene: %.3f\n", regions, built);
        const double untexted = kvbench::ratio(name("memory_map", regions), name("bare_rectangles", regions));
        if (untexted > 0)
            std::printf("Memory map of %d regions / one untexted rectangle per region: %.3f\n", regions, untexted);
        const double searched = kvbench::ratio(name("search", regions), name("bare_match", regions));
        if (searched > 0)
            std::printf("Search keystroke over %d regions / bare match loop: %.3f\n", regions, searched);
    }
    const double small = kvbench::ratio(name("memory_map", 100), name("bare_scene", 100));
    const double large = kvbench::ratio(name("memory_map", 500), name("bare_scene", 500));
    if (small > 0 && large > 0)
        std::printf("Growth of the map ratio from 100 to 500 regions: %.3f\n", large / small);
    return 0;
}
