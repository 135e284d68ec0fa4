// Filling the notice list with 2,000 notices, a third of them with fix-ups, against a
// bare QTreeWidget given the same rows, fix buttons and menus in the same run.
#include "bench/kvbenchtiming.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnoticefixup.h"
#include "toolkit/notices/kvnoticesetview.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace velden::config_toolkit;
using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

namespace {

// Times filling KvNoticeSetView with a fixed list of notices against a bare QTreeWidget given the
// same icons, texts, fix buttons and menus. Both widgets are shown at 900x600 and each iteration
// processes pending events, so deletions, layout and painting fall inside the timing. The notice
// list is built once and shared by both benchmarks, and main() prints the view's time divided by
// the bare tree's.
constexpr int kNotices = 2000;
// Only notices with i % 3 == 0 get fix-ups: 667 of the 2,000, so 1,334 in all.
constexpr int kFixupsPerNotice = 2;

class NamedFixup : public KvNoticeFixup
{
public:
    explicit NamedFixup(QString name) : m_name(std::move(name)) {}
    // Nothing here applies a fix-up; only description() is read, for the bare tree's menus.
    void apply(std::unique_ptr<KvLocation>) override {}
    QString description() const override { return m_name; }
    bool equals(const KvNoticeFixup &other) const override
    {
        // Every fix-up built in this file is a NamedFixup, so the cast matches them; equality is
        // by name alone.
        return static_cast<const NamedFixup &>(other).m_name == m_name;
    }

private:
    QString m_name;
};

const KvNotices &notices()
{
    static const KvNotices list = [] {
        const KvNoticeType *types[] = {&KvNoticeType::error(), &KvNoticeType::warning(), &KvNoticeType::task(),
                                       &KvNoticeType::info()};
        KvNotices result;
        for (int i = 0; i < kNotices; ++i) {
            KvNoticeFixupList fixups;
            if (i % 3 == 0) {
                for (int j = 0; j < kFixupsPerNotice; ++j)
                    fixups.append(std::make_shared<NamedFixup>(QStringLiteral("Set 'Net label' to 'pin_%1_%2'").arg(i).arg(j)));
            }
            // Types cycle by i % 4 and pins by i / 50 and i % 50: notice 123 is an info on
            // port[2].pin[23].
            const QString pin = QStringLiteral("port[%1].pin[%2]").arg(i / 50).arg(i % 50);
            result.append(KvNotice(*types[i % 4],
                                   std::make_shared<KvLocationInfoLocation>(QStringLiteral("dev0"), pin, QString(),
                                                                            QStringLiteral("label"),
                                                                            QStringLiteral("VM0S32 (dev0) / P%1").arg(i)),
                                   QStringLiteral("'Net label' of 'P%1' is required but empty.").arg(i), fixups));
        }
        return result;
    }();
    return list;
}

// The same rows, buttons and menus in a plain tree: no filters, sorting or wrapping.
void fillBareTree(QTreeWidget &tree, const KvNotices &list)
{
    tree.clear();
    QList<QTreeWidgetItem *> items;
    std::vector<std::pair<QTreeWidgetItem *, QPushButton *>> buttons;
    for (int i = 0; i < list.size(); ++i) {
        const KvNotice &notice = list.at(i);
        // Items are collected without a tree and added in one call; setItemWidget() needs the item
        // already in the tree, so buttons are attached afterwards.
        auto *item = new QTreeWidgetItem();
        // Column 0 holds the icon, column 1 the fix button, 2 the message and 3 the location.
        item->setIcon(0, notice.type().icon());
        item->setText(2, notice.message());
        item->setText(3, notice.location()->displayName());
        if (!notice.fixups().isEmpty()) {
            auto *button = new QPushButton(&tree);
            // The menu's parent is the button, so it goes when the button is deleted.
            auto *menu = new QMenu(button);
            button->setMenu(menu);
            for (const auto &fixup : notice.fixups())
                menu->addAction(new QAction(fixup->description(), menu));
            buttons.emplace_back(item, button);
        }
        items.append(item);
    }
    tree.addTopLevelItems(items);
    for (const auto &[item, button] : buttons)
        tree.setItemWidget(item, 1, button);
}

void BM_BareTreeWidgetFill(benchmark::State &state)
{
    QTreeWidget tree;
    tree.setColumnCount(4);
    tree.resize(900, 600);
    // Shown so that processEvents() has layout and painting to do.
    tree.show();
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        fillBareTree(tree, notices());
        QCoreApplication::processEvents(); // deletions, layout and painting
        watch.stop();
    }
    record(state, "bare_fill", std::string(), watch);
}
BENCHMARK(BM_BareTreeWidgetFill)->Unit(benchmark::kMillisecond);

void BM_NoticeSetViewFill(benchmark::State &state)
{
    KvNoticeSetView view;
    // Each of the four types the notices use is added as a filter.
    for (const KvNoticeType *type :
         {&KvNoticeType::error(), &KvNoticeType::warning(), &KvNoticeType::task(), &KvNoticeType::info()})
        view.addTypeFilter(*type);
    view.resize(900, 600);
    view.show();
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        view.setNotices(notices());
        QCoreApplication::processEvents(); // deletions, layout and painting
        watch.stop();
    }
    record(state, "view_fill", "bare_fill", watch);
}
BENCHMARK(BM_NoticeSetViewFill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    const double fill = ratio("view_fill", "bare_fill");
    if (fill > 0)
        std::printf("Notice list / bare QTreeWidget, %d notices (a third with fix-ups): %.3f\n", kNotices, fill);
    // The exit status depends only on whether the benchmarks ran.
    return 0;
}
