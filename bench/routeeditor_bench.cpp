// The route editor's reload after a route update: 500 routes over a generated 2,000-shape
// routing diagram (300 switches, 200 components, 500 wires, two shapes each), the manager
// answering from memory; reloadRoutes rebuilds the nets, the tree and the diagram's state.
// Baseline: a bare QTreeWidget filled with the same net and member items (texts, names,
// icons, check states, tool tips), in the same run.
#include "bench/kvbenchtiming.h"
#include "panels/kveditordialog.h"
#include "tests/panels/kvmemorydesignmanager.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/design/kvdiagramdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;

namespace {

// Names wrap modulo these counts, so a route's offset indices reuse existing names.
constexpr int kSwitchCount = 300;
constexpr int kComponentCount = 200;
constexpr int kWireCount = 500;
constexpr int kRouteCount = 500;
const QString kDeviceId = QStringLiteral("dev0");
const QString kDiagram = QStringLiteral("analog");

QString switchName(int i)
{
    // Padded to three digits, for example 7 gives "sw_007" and 453 wraps to "sw_153".
    return QStringLiteral("sw_%1").arg(i % kSwitchCount, 3, 10, QLatin1Char('0'));
}

QString componentName(int i)
{
    // Not padded: 206 wraps to "blk[6]".
    return QStringLiteral("blk[%1]").arg(i % kComponentCount);
}

QString wireName(int i)
{
    // For example 650 wraps to "bus_150".
    return QStringLiteral("bus_%1").arg(i % kWireCount, 3, 10, QLatin1Char('0'));
}

// Two shapes per switch, component and wire; every shape styled.
struct RoutingDiagram
{
    QByteArray json;
    // Maps each shape id to its style id.
    std::shared_ptr<KvDiagramShapeData> data = std::make_shared<KvDiagramShapeData>();
    // 2 × (300 + 200 + 500) = 2,000 shapes once built.
    int shapes = 0;
};

const RoutingDiagram &routingDiagram()
{
    // Built once; memoryManager and the shapes counter read the same instance.
    static const RoutingDiagram diagram = [] {
        RoutingDiagram out;
        QJsonArray shapes;
        QJsonArray components;
        QJsonArray wires;
        int placed = 0;
        // Gives an owner two ids, owner plus "_0" and "_1". placed counts shapes across all owners
        // and lays them on a grid 50 wide, 20 units apart: shape 123 lands at x = 23 × 20 = 460, y
        // = 2 × 20 = 40.
        const auto addShapes = [&](const QString &owner, const char *style) {
            QJsonArray ids;
            for (const char *suffix : {"_0", "_1"}) {
                const QString id = owner + QLatin1String(suffix);
                const double x = (placed % 50) * 20;
                const double y = (placed / 50) * 20;
                ++placed;
                shapes.append(QJsonObject{{QStringLiteral("id"), id},
                                          {QStringLiteral("shapeType"), QStringLiteral("ellipse")},
                                          {QStringLiteral("x"), x},
                                          {QStringLiteral("y"), y},
                                          {QStringLiteral("width"), 10},
                                          {QStringLiteral("height"), 6}});
                ids.append(id);
                // The style ids used here, "sw", "blk" and "wire", are the ids defined in
                // kRoutingStyles.
                out.data->shapeMap[id] = QLatin1String(style);
            }
            return ids;
        };
        for (int i = 0; i < kSwitchCount; ++i) {
            // Only switches carry a componentType; each component names one resource.
            components.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("S%1").arg(i)},
                                          {QStringLiteral("componentType"), QStringLiteral("switch")},
                                          {QStringLiteral("shapeID"), addShapes(QStringLiteral("S%1").arg(i), "sw")},
                                          {QStringLiteral("resource"), QJsonArray{switchName(i)}}});
        }
        for (int i = 0; i < kComponentCount; ++i) {
            components.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("C%1").arg(i)},
                                          {QStringLiteral("shapeID"), addShapes(QStringLiteral("C%1").arg(i), "blk")},
                                          {QStringLiteral("resource"), QJsonArray{componentName(i)}}});
        }
        for (int i = 0; i < kWireCount; ++i) {
            // Wires carry their name as effectiveName, not as a resource.
            wires.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("W%1").arg(i)},
                                     {QStringLiteral("shapeID"), addShapes(QStringLiteral("W%1").arg(i), "wire")},
                                     {QStringLiteral("effectiveName"), wireName(i)}});
        }
        // Read after all three loops, so it counts every shape.
        out.shapes = int(shapes.size());
        out.json = QJsonDocument(QJsonObject{{QStringLiteral("shapes"), shapes},
                                             {QStringLiteral("components"), components},
                                             {QStringLiteral("wires"), wires}})
                       .toJson(QJsonDocument::Compact);
        return out;
    }();
    return diagram;
}

// One style per id used by addShapes, each with a normal and a selected look.
const QByteArray kRoutingStyles = R"([
    {"id":"sw","styleNormal":{"brush":{"color":"C0C0C0"},"pen":{"color":"000000","width":1}},
               "styleSelected":{"brush":{"color":"A0A0FF"},"pen":{"color":"0000FF","width":2}}},
    {"id":"blk","styleNormal":{"brush":{"color":"E0E0E0"}},"styleSelected":{"brush":{"color":"0000FF"}}},
    {"id":"wire","styleNormal":{"pen":{"color":"303030","width":1}},"styleSelected":{"pen":{"color":"0000FF"}}}])";

// Route i: two components, three switches (the first locked in every third route), two wires.
KvRouteData generatedRoutes()
{
    // Deterministic, so the bare fill and the manager get identical routes.
    KvRouteData data;
    for (int i = 0; i < kRouteCount; ++i) {
        KvRouteInfo route;
        // Zero-padded, for example "route_007".
        route.id = QStringLiteral("route_%1").arg(i, 3, 10, QLatin1Char('0')).toStdString();
        route.displayName = QStringLiteral("Route %1").arg(i).toStdString();
        route.terminals = {componentName(i).toStdString(), componentName(i + 7).toStdString()};
        const QStringList switches{switchName(i), switchName(i + 101), switchName(i + 203)};
        // Routes 0, 3, …, 498 (167 routes) lock their first switch and leave the other two
        // unlocked; the other routes leave all three unlocked.
        if (i % 3 == 0) {
            route.locked.switches = switches.mid(0, 1);
            route.unlocked.switches = switches.mid(1);
        } else {
            route.unlocked.switches = switches;
        }
        // Wires are never locked; for route 400 they are "bus_400" and "bus_150".
        route.unlocked.wires = {wireName(i), wireName(i + 250)};
        data.routes.push_back(std::move(route));
    }
    return data;
}

std::unique_ptr<kvtest::MemoryDesignManager> memoryManager()
{
    // The manager uses the same device id that the dialog is later opened with.
    auto manager = std::make_unique<kvtest::MemoryDesignManager>(
        KvDeviceInfo(QStringLiteral("BENCH"), kDeviceId, QStringLiteral("BENCH"), QStringLiteral("MCU")));
    // All three diagram maps use the same key, kDiagram, that the dialog is given.
    manager->diagrams.insert(kDiagram, routingDiagram().json);
    manager->diagramStyles.insert(kDiagram, kRoutingStyles);
    manager->shapeData.insert(kDiagram, routingDiagram().data);
    manager->routeData = generatedRoutes();
    return manager;
}

// Lets the editor delete the tree items its last reload took out.
void settle(const KvEditorDialog &dialog)
{
    // The wait is capped at 2,000 ms; if items are still pending then, the next timing starts
    // anyway.
    QElapsedTimer waited;
    waited.start();
    while (dialog.pendingTreeItems() > 0 && waited.elapsed() < 2000) {
        // Sleeps, then runs queued events so that deferred deletes can happen.
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
}

// Each timed reload starts after the wait for the editor's delayed deletes; the bare fill
// starts after the same idle time, so that both begin with the same caches and clock.
void idleAsTheReloadDoes()
{
    // A fixed sleep and one event pass, matching the untimed wait before each reload.
    QThread::msleep(60);
    QCoreApplication::processEvents();
}

// The bare form of the reload's tree work; a function of its own so that an instruction
// count (callgrind --toggle-collect) can take it alone.
[[gnu::noinline]] void fillBareTree(QTreeWidget &tree, const KvRouteData &routes, const QIcon &icon)
{
    // Items are gathered first and added with one addTopLevelItems call, and children with one
    // addChildren call per net.
    QList<QTreeWidgetItem *> items;
    for (const KvRouteInfo &route : routes.routes) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, QString::fromStdString(route.displayName));
        item->setData(0, Qt::UserRole, QString::fromStdString(route.id));
        // Empty tool tips are still set, so the per-item work matches the listed fields.
        item->setToolTip(0, QString());
        // Nets and switches carry a check state in column 1; terminals do not.
        item->setData(1, Qt::CheckStateRole, int(Qt::Unchecked));
        QList<QTreeWidgetItem *> children;
        for (const std::string &terminal : route.terminals) {
            auto *child = new QTreeWidgetItem;
            child->setData(0, Qt::UserRole, QString::fromStdString(terminal));
            child->setText(0, QString::fromStdString(terminal));
            child->setIcon(0, icon);
            child->setToolTip(0, QString());
            children.append(child);
        }
        // The locked switches come before the unlocked ones.
        for (const QStringList *list : {&route.locked.switches, &route.unlocked.switches}) {
            for (const QString &sw : *list) {
                auto *child = new QTreeWidgetItem;
                child->setData(0, Qt::UserRole, sw);
                child->setText(0, sw);
                child->setIcon(0, icon);
                child->setToolTip(0, QString());
                child->setData(1, Qt::CheckStateRole, int(Qt::Unchecked));
                children.append(child);
            }
        }
        item->addChildren(children);
        items.append(item);
    }
    tree.addTopLevelItems(items);
    // Expanding is part of the timed fill.
    tree.expandAll();
}

void BM_BareTreeFill(benchmark::State &state)
{
    // The routes and icon are built outside the timed loop.
    const KvRouteData routes = generatedRoutes();
    const QIcon icon(QStringLiteral(":/images/switch"));
    QTreeWidget tree;
    tree.setColumnCount(2);
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        // Clearing happens before the idle wait, so deleting the previous items is never timed.
        tree.clear();
        idleAsTheReloadDoes();
        watch.start();
        fillBareTree(tree, routes, icon);
        watch.stop();
    }
    kvbench::record(state, "bare_tree_fill", std::string(), watch);
}
BENCHMARK(BM_BareTreeFill)->Unit(benchmark::kMillisecond);

void BM_ReloadRoutes(benchmark::State &state)
{
    const auto manager = memoryManager();
    // One dialog for the whole run; each iteration reloads it.
    KvEditorDialog dialog(manager.get(), kDeviceId, KvErrorInfo::success(), kDiagram);
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        // Waiting first keeps the previous reload's deferred deletes out of the timing.
        settle(dialog);
        watch.start();
        dialog.reloadRoutes(true);
        watch.stop();
    }
    // A last wait, so the counters are read after the deferred deletes have finished.
    settle(dialog);
    // The counters show how many routes the dialog loaded and how many shapes the diagram has.
    state.counters["routes"] = double(dialog.loadedRoutes().size());
    state.counters["shapes"] = double(routingDiagram().shapes);
    // Recorded against "bare_tree_fill", which BM_BareTreeFill records first.
    kvbench::record(state, "reload_routes", "bare_tree_fill", watch);
}
BENCHMARK(BM_ReloadRoutes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Defaults to offscreen unless the environment already chooses a platform, so the run needs no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Standard paths point at test locations during the run.
    QStandardPaths::setTestModeEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    // Printed only for a positive ratio.
    if (const double reload = kvbench::ratio("reload_routes", "bare_tree_fill"); reload > 0)
        std::printf("Route editor reload of %d routes over %d shapes / bare QTreeWidget fill: %.3f\n", kRouteCount,
                    routingDiagram().shapes, reload);
    return 0;
}
