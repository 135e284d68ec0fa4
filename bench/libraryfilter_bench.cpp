// Filtering the library selection tree of a few thousand libraries, as a ratio against the same
// work done plainly on an equal tree in the same run (a case-insensitive substring scan of the
// names and descriptions, each row hidden or shown, the columns resized). The library tree
// is filled once from a middleware manifest read by the manifest reader; each iteration types
// one filter text into the filter box and clears it again.

#include "bench/kvbenchtiming.h"
#include "query/api/version.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifests/manifestparser.h"
#include "shared/widgets/filterbox.h"
#include "shared/widgets/librarywidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QStringList>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace tessaly::zel::zelqueryapi;
using tessaly::zel::shared_toolkit::KeySwitchableFilterBox;
using tessaly::zel::shared_toolkit::LibraryWidget;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

const QString kFilter = QStringLiteral("stack 12");

QString libraryName(int i)
{
    return QStringLiteral("Library %1 driver").arg(i);
}

QString libraryDescription(int i)
{
    return QStringLiteral("Description of the stack %1 with queues").arg(i);
}

/// A middleware manifest of the libraries, two versions each, in twenty categories.
QByteArray manifest(int count)
{
    QByteArray xml = "<middleware>";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<middleware><name>" + libraryName(i).toUtf8() + "</name><id>lib-" + n +
               "</id><uri>https://git.example/lib-" + n + ".git</uri><desc>" + libraryDescription(i).toUtf8() +
               "</desc><category>Category " + QByteArray::number(i % 20) +
               "</category><versions><version flow_version=\"2.0\"><num>2.0.0</num><commit>release-v2.0.0</commit>"
               "</version><version flow_version=\"2.0\"><num>1.0.0</num><commit>release-v1.0.0</commit></version>"
               "</versions></middleware>";
    }
    return xml + "</middleware>";
}

std::shared_ptr<ManifestDbMaker> database(int count)
{
    auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    ManifestParser parser(nullptr, QUrl(QStringLiteral("https://host/m.xml")), manifest(count), 0, {},
                          ManifestOrigin(QStringLiteral("https://host/super.xml"), 0), 1, nullptr);
    parser.parse();
    for (const auto &group : parser.groups())
        db->mergeGroup(group, 1);
    return db;
}

/// One keystroke done plainly: each row tested by a substring scan and hidden or shown, then the
/// columns resized to their contents.
[[gnu::noinline]] void bareFilterPass(QTreeWidget &tree, const QHash<QTreeWidgetItem *, QString> &descriptions)
{
    for (int c = 0; c < tree.topLevelItemCount(); ++c) {
        QTreeWidgetItem *category = tree.topLevelItem(c);
        bool any = false;
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem *row = category->child(r);
            const bool match = row->text(0).contains(kFilter, Qt::CaseInsensitive) ||
                               descriptions.value(row).contains(kFilter, Qt::CaseInsensitive);
            row->setHidden(!match);
            any = any || match;
        }
        category->setHidden(!any);
    }
    for (int column = 0; column < tree.columnCount(); ++column)
        tree.resizeColumnToContents(column);
}

/// The bare form of the same keystroke over an equal tree (same categories, rows, columns and row
/// widgets): a plain case-insensitive contains scan of names and descriptions, each row and category
/// hidden or shown, the columns resized to their contents.
void BM_BareTreeFilter(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTreeWidget tree;
    tree.setColumnCount(3);
    QList<QTreeWidgetItem *> categories;
    for (int c = 0; c < 20; ++c)
        categories << new QTreeWidgetItem(&tree, QStringList(QStringLiteral("Category %1").arg(c)));
    QHash<QTreeWidgetItem *, QString> descriptions;
    for (int i = 0; i < count; ++i) {
        auto *row = new QTreeWidgetItem(categories[i % 20], QStringList(libraryName(i)));
        row->setCheckState(0, Qt::Unchecked);
        descriptions.insert(row, libraryDescription(i));
        tree.setItemWidget(row, 1, new QCheckBox(&tree));
        auto *versions = new QComboBox(&tree);
        versions->addItems({QStringLiteral("2.0.0"), QStringLiteral("1.0.0")});
        tree.setItemWidget(row, 2, versions);
    }
    tree.sortByColumn(0, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        bareFilterPass(tree, descriptions);
        watch.stop();
        state.PauseTiming();
        for (int c = 0; c < tree.topLevelItemCount(); ++c) {
            QTreeWidgetItem *category = tree.topLevelItem(c);
            category->setHidden(false);
            for (int r = 0; r < category->childCount(); ++r)
                category->child(r)->setHidden(false);
        }
        state.ResumeTiming();
    }
    record(state, "bare/" + std::to_string(count), "", watch);
}

void BM_LibraryTreeFilter(benchmark::State &state)
{
    const int count = int(state.range(0));
    LibraryWidget widget(nullptr, nullptr);
    widget.setLibraries(database(count), true, {});
    QCoreApplication::processEvents();
    auto *filter = widget.findChild<KeySwitchableFilterBox *>(QStringLiteral("lineEditFilter"));
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        filter->setFilterText(kFilter);
        watch.stop();
        state.PauseTiming();
        filter->setFilterText(QString());
        state.ResumeTiming();
    }
    const std::string size = std::to_string(count);
    record(state, "tree/" + size, "bare/" + size, watch);
}

} // namespace

// Baseline first: the ratio reads it.
BENCHMARK(BM_BareTreeFilter)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryTreeFilter)->Arg(3000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    const double r = ratio("tree/3000", "bare/3000");
    if (r > 0)
        std::printf("Library tree filter / bare tree filter, 3000 libraries: %.3f\n", r);
    return 0;
}
