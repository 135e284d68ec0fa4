// The location-info panel over a manager answering from memory: filling it from a model,
// one filter keystroke, and the refresh after each parameter-view update. Baselines: a
// bare QTreeWidget filled with the same rows, check states and two plain item widgets per
// enabled row, and a bare pass hiding the same rows, in the same run.
#include "bench/kvbenchtiming.h"
#include "panels/kvlocationinfomodel.h"
#include "panels/zellocationinfotree.h"
#include "panels/zellocationinfowidget.h"
#include "panels/zellocationinfowidgetwithdiagram.h"
#include "toolkit/design/kvdiagramdata.h"
#include "tests/panels/kvmemorydesignmanager.h"
#include "toolkit/core/kvfilterbox.h"
#include "toolkit/paramview/zelparamimageview.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

namespace {

// Pin i sits on port i / 20 as pin i % 20. For example, i = 47 gives id "port[2].pin[7]", name
// "P2.7" and path "Pins/Port 2".
constexpr int kPinsPerPort = 20;
const QString kDevice = QStringLiteral("dev0");

// A fresh category on each call. The model, the panels and the bare tree all get one with display
// name "Pins".
KvHwResourceCategory pinsCategory()
{
    KvHwResourceCategory category;
    category.displayName = QStringLiteral("Pins");
    return category;
}

/// A device of count pins, 20 to a port; every fourth pin (or every pin) enabled with an
/// alias and two personalities to choose from.
struct Device
{
    // With the default of 4, a 2000-pin device has 500 enabled pins. With 1, all 2000 are enabled.
    explicit Device(int count, int enabledEvery = 4)
        : manager(KvDeviceInfo(QStringLiteral("MX"), kDevice, QStringLiteral("MX"), QStringLiteral("MCU")))
    {
        std::vector<KvLocationInfo> records;
        const QList<ZelParamChoiceEntryView> choices = {
            ZelParamChoiceEntryView(QStringLiteral("gpio"), QStringLiteral("GPIO"), true, 1, QString(), QString()),
            ZelParamChoiceEntryView(QStringLiteral("adc"), QStringLiteral("ADC input"), true, 1, QString(), QString())};
        for (int i = 0; i < count; ++i) {
            const int port = i / kPinsPerPort;
            const QString id = QStringLiteral("port[%1].pin[%2]").arg(port).arg(i % kPinsPerPort);
            const QString name = QStringLiteral("P%1.%2").arg(port).arg(i % kPinsPerPort);
            records.emplace_back(id, name, std::vector<KvLocationInfo>(),
                                 QStringLiteral("Pins/Port %1").arg(port), i % kPinsPerPort, kPinsPerPort - 1,
                                 QStringLiteral("pin"), QStringLiteral("Pins"), 0);
            // Every pin gets the same two choices and a default name. Only enabled pins get the
            // "gpio" personality and an alias.
            manager.choices.insert(id, choices);
            manager.defaultNames.insert(id, QStringLiteral("pin_%1").arg(i));
            if (i % enabledEvery == 0) {
                manager.enabled.insert(id);
                manager.personality.insert(id, QStringLiteral("gpio"));
                manager.aliases.insert(id, {QStringLiteral("SIGNAL_%1").arg(i)});
            }
        }
        // The model is built only after the manager holds all its data, and it is handed the
        // manager's address.
        model = std::make_unique<KvLocationInfoModel>(&manager, kDevice,
                                                      KvLocationInfoModel::LocationsByCategory{{pinsCategory(), records}});
    }

    // Devices live behind unique_ptr in the device() cache, so this manager never moves from the
    // address the model holds.
    kvtest::MemoryDesignManager manager;
    std::unique_ptr<KvLocationInfoModel> model;
};

Device &device(int count, int enabledEvery = 4)
{
    // Cached per (count, enabledEvery), so benchmarks with the same arguments share one manager
    // and model. The manager's call counter and any diagrams added later are shared too. The first
    // request builds the device, before any timed loop.
    static std::map<std::pair<int, int>, std::unique_ptr<Device>> devices;
    auto &slot = devices[{count, enabledEvery}];
    if (!slot)
        slot = std::make_unique<Device>(count, enabledEvery);
    return *slot;
}

// Shown at 800×600, so layout and show events happen as they would in a window.
std::unique_ptr<ZelLocationInfoWidget> makePanel(Device &d)
{
    auto panel = std::make_unique<ZelLocationInfoWidget>(std::vector<KvHwResourceCategory>{pinsCategory()},
                                                         &d.manager, kDevice, false);
    panel->resize(800, 600);
    panel->show();
    return panel;
}

// The same rows in a plain tree: port groups, the check state, and a line edit and a combo
// box per enabled row.
void fillBareTree(QTreeWidget &tree, Device &d)
{
    // clear deletes the previous items along with the line edits and combo boxes set on them, so
    // each fill also pays that teardown.
    tree.clear();
    QHash<QString, QTreeWidgetItem *> groups;
    for (const QString &id : d.model->locationIds(pinsCategory())) {
        const KvLocationInfoModel::Location &record = d.model->location(id);
        // The hash slot is taken by reference, so a newly made group item is stored in place. Rows
        // sharing a last path part land under one top-level item.
        QTreeWidgetItem *&group = groups[record.pathParts.last()];
        if (!group)
            group = new QTreeWidgetItem(&tree, {record.pathParts.last()});
        auto *row = new QTreeWidgetItem(group, {record.displayName});
        const bool enabled = d.manager.enabled.contains(id);
        // Every row gets a check state in column 0. Only enabled rows get widgets, in columns 1
        // and 2.
        row->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
        if (enabled) {
            tree.setItemWidget(row, 1, new QLineEdit(d.manager.aliases.value(id).join(QStringLiteral(", "))));
            auto *combo = new QComboBox;
            for (const ZelParamChoiceEntryView &entry : d.manager.choices.value(id))
                combo->addItem(entry.displayName(), entry.id());
            tree.setItemWidget(row, 2, combo);
        }
    }
}

void BM_BareTreeFill(benchmark::State &state)
{
    // The tree is shown before timing. processEvents runs inside the timed span, so the layout and
    // paint work posted by the fill is counted.
    Device &d = device(int(state.range(0)));
    QTreeWidget tree;
    tree.setColumnCount(4);
    tree.resize(800, 600);
    tree.show();
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        fillBareTree(tree, d);
        QCoreApplication::processEvents();
        watch.stop();
    }
    record(state, "bare_fill", std::string(), watch);
}
BENCHMARK(BM_BareTreeFill)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same model is set again on every iteration, onto a panel that already holds it after the
// first.
void BM_PanelSetModel(benchmark::State &state)
{
    Device &d = device(int(state.range(0)));
    auto panel = makePanel(d);
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        panel->setModel(d.model.get());
        QCoreApplication::processEvents();
        watch.stop();
    }
    record(state, "panel_fill", "bare_fill", watch);
}
BENCHMARK(BM_PanelSetModel)->Arg(2000)->Unit(benchmark::kMillisecond);

// Closing as the window closes a design: a shown tree of 2,000 enabled rows disabled,
// hidden and deleted later, events processed. The widget is made and filled untimed.
void timeClosing(benchmark::State &state, const std::string &name, const std::string &baseline,
                 const std::function<QWidget *(QWidget *window, Device &d)> &make)
{
    // Uses the all-enabled device: 2000 enabled rows, which means 4000 item widgets in the bare
    // tree. This is a different cache entry from the 2000-pin device with every fourth pin
    // enabled.
    Device &d = device(int(state.range(0)), 1);
    QWidget window;
    window.resize(800, 600);
    window.show();
    Stopwatch watch;
    for (auto _ : state) {
        // Creating, showing and first processing the widget all happen before the watch starts.
        QWidget *widget = make(&window, d);
        widget->resize(800, 600);
        widget->show();
        QCoreApplication::processEvents();
        watch.start();
        widget->setEnabled(false);
        widget->hide();
        // sendPostedEvents for DeferredDelete makes the deleteLater take effect inside the timed
        // span. The following processEvents handles whatever the deletion posts.
        widget->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        watch.stop();
    }
    record(state, name, baseline, watch);
}

void BM_BareTreeDelete(benchmark::State &state)
{
    timeClosing(state, "bare_delete", std::string(), [](QWidget *window, Device &d) {
        // Parented to the shown window, so the tree appears as a child widget rather than its own
        // top-level window.
        auto *tree = new QTreeWidget(window);
        tree->setColumnCount(4);
        fillBareTree(*tree, d);
        return tree;
    });
}
BENCHMARK(BM_BareTreeDelete)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PanelDelete(benchmark::State &state)
{
    timeClosing(state, "panel_delete", "bare_delete", [](QWidget *window, Device &d) {
        // The panel is filled from the model before it is returned, so only closing is timed.
        auto *panel = new ZelLocationInfoWidget(std::vector<KvHwResourceCategory>{pinsCategory()}, &d.manager,
                                                kDevice, false, window);
        panel->setModel(d.model.get());
        return panel;
    });
}
BENCHMARK(BM_PanelDelete)->Arg(2000)->Unit(benchmark::kMillisecond);

// Two texts in turn, each hiding most rows, so every keystroke changes the tree.
const QString &filterText(benchmark::IterationCount i)
{
    // The text alternates with iteration parity, so consecutive keystrokes never repeat. At 2000
    // locations (ports 0–99), "P1" matches ports 1 and 10–19, which is 220 of 2000 rows. "P2"
    // likewise matches ports 2 and 20–29.
    static const QString texts[] = {QStringLiteral("P1"), QStringLiteral("P2")};
    return texts[i % 2];
}

// For example, ("panel_filter", 500) gives "panel_filter/500", so each size gets its own record
// and its ratio pairs with the same size.
std::string sized(const char *name, int64_t count)
{
    return std::string(name) + "/" + std::to_string(count);
}

// The tree is filled untimed and never shown, and no events are processed, so only the item hiding
// is measured.
void BM_BareFilterPass(benchmark::State &state)
{
    Device &d = device(int(state.range(0)));
    QTreeWidget tree;
    tree.setColumnCount(4);
    fillBareTree(tree, d);
    Stopwatch watch;
    benchmark::IterationCount n = 0;
    for (auto _ : state) {
        const QString &text = filterText(n++);
        watch.start();
        // A group is hidden when none of its rows match, and expanded when any row does. Only
        // column 0, the display name, is matched, case-insensitively.
        for (int g = 0; g < tree.topLevelItemCount(); ++g) {
            QTreeWidgetItem *group = tree.topLevelItem(g);
            bool any = false;
            for (int r = 0; r < group->childCount(); ++r) {
                QTreeWidgetItem *row = group->child(r);
                const bool shown = row->text(0).contains(text, Qt::CaseInsensitive);
                row->setHidden(!shown);
                any = any || shown;
            }
            group->setHidden(!any);
            group->setExpanded(any);
        }
        watch.stop();
    }
    record(state, sized("bare_filter", state.range(0)), std::string(), watch);
}
BENCHMARK(BM_BareFilterPass)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

/// Times the filter texts typed in turn into the panel's filter box.
void timeKeystrokes(benchmark::State &state, ZelLocationInfoWidget &panel, const std::string &name,
                    const std::string &baseline)
{
    Stopwatch watch;
    benchmark::IterationCount n = 0;
    for (auto _ : state) {
        const QString &text = filterText(n++);
        watch.start();
        panel.filterBox()->lineEdit()->setText(text);
        watch.stop();
    }
    record(state, name, baseline, watch);
}

void BM_PanelFilterKeystroke(benchmark::State &state)
{
    Device &d = device(int(state.range(0)));
    auto panel = makePanel(d);
    // The panel is filled before the keystrokes, untimed.
    panel->setModel(d.model.get());
    timeKeystrokes(state, *panel, sized("panel_filter", state.range(0)), sized("bare_filter", state.range(0)));
}
BENCHMARK(BM_PanelFilterKeystroke)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A pad with its label per location of the device, 50 to a row; the same keystrokes as the
// plain panel's, with the shape effects on top.
QByteArray padDiagram(Device &d)
{
    QByteArray shapes;
    QByteArray components;
    int i = 0;
    for (const QString &id : d.model->locationIds(pinsCategory())) {
        const int x = (i % 50) * 30;
        const int y = (i / 50) * 40;
        const QByteArray n = QByteArray::number(i++);
        // The isEmpty test puts commas only between entries. Each entry already holds the pad
        // polygon and its text label.
        shapes += (shapes.isEmpty() ? "" : ",") + QStringLiteral(
            R"({"id":"pad%1","shapeType":"polygon","points":[{"x":%2,"y":%3},{"x":%4,"y":%3},{"x":%4,"y":%5},{"x":%2,"y":%5}]},)"
            R"({"id":"pad%1_label","shapeType":"text","text":"%6","x":%2,"y":%7})")
                      .arg(QString::fromLatin1(n)).arg(x).arg(y).arg(x + 20).arg(y + 20)
                      .arg(d.model->location(id).displayName).arg(y + 22).toUtf8();
        // Component PADn ties shapes padn and padn_label to the location id as its resource.
        components += (components.isEmpty() ? "" : ",") + QStringLiteral(
            R"({"id":"PAD%1","bodyID":"pad%1","shapeID":["pad%1","pad%1_label"],"resource":["%2"],"tooltip":"Pad %1"})")
                          .arg(QString::fromLatin1(n), id).toUtf8();
    }
    return "{\"shapes\":[" + shapes + "],\"components\":[" + components + "],\"wires\":[]}";
}

void BM_DiagramPanelFilterKeystroke(benchmark::State &state)
{
    Device &d = device(int(state.range(0)));
    const QString type = QStringLiteral("Package");
    // The diagram and shape data are added once per cached device. Later calls find them through
    // this contains check.
    if (!d.manager.diagrams.contains(type)) {
        d.manager.diagrams.insert(type, padDiagram(d));
        auto data = std::make_shared<KvDiagramShapeData>();
        // The parameter map gets keys pad0 to padN−1, each with an empty value.
        for (int i = 0; i < state.range(0); ++i)
            data->parameterMap.emplace(QStringLiteral("pad%1").arg(i), QString());
        d.manager.shapeData.insert(type, data);
    }
    KvDiagramResourceMap diagrams;
    // The ^.*$ pattern maps every resource to the "Package" diagram.
    diagrams.append({QRegularExpression(QStringLiteral("^.*$")), type});
    auto panel = std::make_unique<ZelLocationInfoWidgetWithDiagram>(
        std::vector<KvHwResourceCategory>{pinsCategory()}, diagrams, &d.manager, kDevice, false);
    panel->resize(800, 600);
    panel->show();
    panel->setModel(d.model.get());
    // Initial diagram work is processed before timing, so it stays out of the keystroke times.
    QCoreApplication::processEvents();
    timeKeystrokes(state, *panel, sized("diagram_filter", state.range(0)), sized("panel_filter", state.range(0)));
}
BENCHMARK(BM_DiagramPanelFilterKeystroke)->Arg(2000)->Unit(benchmark::kMicrosecond);

ZelParamView image(const QString &id, const QString &value)
{
    // The id is passed as both of the first two arguments.
    return ZelParamView(id, id, {}, {}, value, true, true, ZelParamViewType::IMAGE, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt,
                        ZelParamImageView(ZelParamImageView::Outset, QString(), false, {}), {});
}

// Written by the visualization benchmark and read by main after the run. It stays 0 if that
// benchmark never ran.
double g_callsPerRefresh = 0;

void BM_PanelShowVisualizations(benchmark::State &state)
{
    Device &d = device(int(state.range(0)));
    auto panel = makePanel(d);
    panel->setModel(d.model.get());
    const std::vector<ZelParamView> params = {image(QStringLiteral("pinout"), QStringLiteral("pinout.svg")),
                                              image(QStringLiteral("timing"), QStringLiteral("timing.svg"))};
    // Calls made by setModel happen before this snapshot, so only the refreshes are counted. For
    // example, 400 calls over 100 iterations gives 4.
    const long before = d.manager.calls;
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        panel->showVisualizations(params);
        watch.stop();
    }
    g_callsPerRefresh = double(d.manager.calls - before) / double(state.iterations());
    state.counters["manager_calls"] = g_callsPerRefresh;
    record(state, "show_visualizations", "panel_fill", watch);
}
BENCHMARK(BM_PanelShowVisualizations)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Runs without a display unless the caller has already chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Qt's standard paths point to test locations for the whole run.
    QStandardPaths::setTestModeEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    bool large = false;
    if (!kvbench::initialize(argc, argv, large))
        return 1;
    const bool ran = kvbench::runInitialized();
    // Each ratio is printed only when it is positive.
    if (const double fill = ratio("panel_fill", "bare_fill"); fill > 0)
        std::printf("Panel setModel / bare QTreeWidget, 2000 locations: %.3f\n", fill);
    if (const double del = ratio("panel_delete", "bare_delete"); del > 0)
        std::printf("Panel deleted / bare QTreeWidget deleted, 2000 enabled locations: %.3f\n", del);
    // The keystroke ratio is printed only for 500 and 5000 locations, where the bare pass has a
    // matching size. 2000 is used for the diagram ratio instead.
    for (const int count : {500, 5000}) {
        if (const double r = ratio(sized("panel_filter", count), sized("bare_filter", count)); r > 0)
            std::printf("Panel filter keystroke / bare hiding pass, %d locations: %.3f\n", count, r);
    }
    if (const double r = ratio(sized("diagram_filter", 2000), sized("panel_filter", 2000)); r > 0)
        std::printf("Diagram panel filter keystroke / plain panel keystroke, 2000 locations: %.3f\n", r);
    if (const double show = ratio("show_visualizations", "panel_fill"); show > 0)
        std::printf("showVisualizations / setModel, 2000 locations: %.3f; manager calls per refresh: %.0f\n", show,
                    g_callsPerRefresh);
    return ran ? 0 : 1;
}
