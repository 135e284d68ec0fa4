// Refilling the shown parameter view with grouped parameters of mixed types (the rows and
// editors of the previous fill torn down, the deferred layout and deletes processed), against
// a bare QTreeWidget refilled with the same items and a plain QLineEdit per editable row, in
// the same run.
#include "bench/kvbenchtiming.h"
#include "toolkit/paramview/kvparamviewwidget.h"

#include <QApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::paramview;
using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

namespace {

// Read once when params() first builds its list, so main must set it before any benchmark runs.
int g_count = 1000;

// The type follows i % 4: 0 is a range 0–115200 with value i, 1 is a boolean that is true when i %
// 8 == 1, 2 is a choice set to "EVEN", and 3 is a non-editable string. For example, i = 237 lands
// in "Group 2", "Sub 1" as an editable boolean with value "false". At 1000 parameters that makes
// 10 groups of 5 subgroups, with 20 parameters in each subgroup.
std::vector<ZelParamView> makeParams(int count)
{
    const QList<ZelParamChoiceEntryView> entries = {
        ZelParamChoiceEntryView("NONE", "None", true, 0, QString(), QString()),
        ZelParamChoiceEntryView("EVEN", "Even", true, 0, QString(), QString()),
        ZelParamChoiceEntryView("ODD", "Odd", true, 0, QString(), QString())};
    std::vector<ZelParamView> params;
    params.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("P%1").arg(i);
        const QStringList groups{QStringLiteral("Group %1").arg(i / 100), QStringLiteral("Sub %1").arg(i / 20 % 5)};
        const bool editable = i % 4 != 3;
        std::optional<ZelParamRangeInfo> range;
        std::optional<ZelParamChoiceInfo> choice;
        ZelParamViewType type = ZelParamViewType::STRING;
        QString value = QStringLiteral("value %1").arg(i);
        switch (i % 4) {
        case 0:
            type = ZelParamViewType::RANGE;
            range = ZelParamRangeInfo(0, "0", 115200, "115200", 1, "1", 0);
            value = QString::number(i);
            break;
        case 1:
            type = ZelParamViewType::BOOLEAN;
            value = i % 8 == 1 ? "true" : "false";
            break;
        case 2:
            type = ZelParamViewType::CHOICE;
            choice = ZelParamChoiceInfo(entries, false, false, QString(), {});
            value = "EVEN";
            break;
        default:
            break;
        }
        params.emplace_back(id, QStringLiteral("Parameter %1").arg(i), groups, QStringLiteral("Help for %1").arg(i),
                            value, true, editable, type, std::nullopt, range, choice, std::nullopt, std::nullopt,
                            std::nullopt, QList<ZelParamView::GotoLocation>());
    }
    return params;
}

const std::vector<ZelParamView> &params()
{
    // Built on the first call and then shared by both benchmarks.
    static const std::vector<ZelParamView> list = makeParams(g_count);
    return list;
}

// The same rows, groups and a line edit per editable row in a plain tree.
void fillBareTree(QTreeWidget &tree, const std::vector<ZelParamView> &list)
{
    tree.clear();
    QHash<QString, QTreeWidgetItem *> groups;
    std::vector<std::pair<QTreeWidgetItem *, QLineEdit *>> editors;
    for (const ZelParamView &param : list) {
        QTreeWidgetItem *parent = tree.invisibleRootItem();
        QString path;
        for (const QString &name : param.groups()) {
            // Groups are keyed by their full dotted path, such as ".Group 2.Sub 1", so equal
            // subgroup names under different groups stay separate.
            path += QLatin1Char('.') + name;
            QTreeWidgetItem *&group = groups[path];
            if (!group) {
                group = new QTreeWidgetItem(parent, {name});
            }
            parent = group;
        }
        // Non-editable rows show their value as column-1 text. Editable rows get a line edit in
        // that column instead.
        auto *item = new QTreeWidgetItem(parent, {param.displayName(), param.editable() ? QString() : param.value()});
        if (param.editable()) {
            auto *edit = new QLineEdit(param.value());
            editors.emplace_back(item, edit);
        }
    }
    tree.expandAll();
    // The line edits are attached only after the whole tree is built and expanded.
    for (const auto &[item, edit] : editors)
        tree.setItemWidget(item, 1, edit);
}

/// Runs the event loop until nothing is left to do, the deferred deletes included.
void settle()
{
    QCoreApplication::processEvents();
    // The explicit DeferredDelete pass makes objects scheduled with deleteLater go now, inside the
    // timed span.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_BareTreeWidgetRefill(benchmark::State &state)
{
    QTreeWidget tree;
    tree.setColumnCount(2);
    tree.resize(600, 800);
    tree.show();
    // A first untimed fill means every timed iteration is a refill that tears down a full tree.
    fillBareTree(tree, params());
    settle();
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        fillBareTree(tree, params());
        settle();
        watch.stop();
    }
    record(state, "bare_refill", std::string(), watch);
}
BENCHMARK(BM_BareTreeWidgetRefill)->Unit(benchmark::kMillisecond);

void BM_ParamViewRefill(benchmark::State &state)
{
    KvParamViewWidget view;
    view.resize(600, 800);
    view.show();
    // The untimed first fill gives the view a full set of rows and editors to tear down on each
    // timed refill.
    view.setParameters("dev", "uart[0]", "UART 0", true, params(), false, {}, {});
    settle();
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        view.setParameters("dev", "uart[0]", "UART 0", true, params(), false, {}, {});
        settle();
        watch.stop();
    }
    record(state, "view_refill", "bare_refill", watch);
}
BENCHMARK(BM_ParamViewRefill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the view's saved state stays out of the user's settings
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    bool large = false;
    if (!kvbench::initialize(argc, argv, large))
        return 1;
    // 10000 parameters in large mode, 1000 otherwise.
    g_count = large ? 10000 : 1000;
    const bool ran = kvbench::runInitialized();
    const double refill = ratio("view_refill", "bare_refill");
    if (refill > 0)
        std::printf("Parameter view refill / bare QTreeWidget refill, %d parameters: %.3f\n", g_count, refill);
    return ran ? 0 : 1;
}
