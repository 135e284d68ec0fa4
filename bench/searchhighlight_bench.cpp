// Re-highlighting a 20,000-line code preview for a frequent search text in the
// searchable text view, as a ratio against a bare QTextDocument::find loop that
// walks the same occurrences in the same text, measured in the same run.

#include "bench/kvbenchtiming.h"
#include "toolkit/windows/kvsearchabletextview.h"

#include <QApplication>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>

using velden::config_toolkit::KvSearchableTextView;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;
using kvbench::timings;

constexpr int kLineCount = 20000;
// Occurs twice on every line ("REG" and "register"), once more inside a word.
const QString kSearchText = QStringLiteral("reg");

const QString &preview()
{
    static const QString text = [] {
        QStringList lines;
        lines.reserve(kLineCount);
        for (int i = 0; i < kLineCount; ++i) {
            lines << QStringLiteral("    PERIPH_REG_%1 = 0x%2u; /* register %1, pre-registered value */")
                         .arg(i)
                         .arg(i * 4, 8, 16, QLatin1Char('0'));
        }
        return lines.join(QLatin1Char('\n'));
    }();
    return text;
}

void BM_BareFindLoop(benchmark::State &state)
{
    QTextDocument document;
    document.setPlainText(preview());
    Stopwatch watch;
    long matches = 0;
    for (auto _ : state) {
        watch.start();
        matches = 0;
        QTextCursor found(&document);
        while (!found.atEnd()) {
            found = document.find(kSearchText, found);
            if (found.isNull())
                break;
            ++matches;
        }
        watch.stop();
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
    record(state, "find_loop", "", watch);
}

void BM_SearchableViewRehighlight(benchmark::State &state)
{
    KvSearchableTextView view;
    view.setTextKeepingScroll(preview());
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        QMetaObject::invokeMethod(&view, "updateHighlight", Q_ARG(QString, kSearchText));
        watch.stop();
    }
    if (!view.hasMatches())
        state.SkipWithError("no match highlighted");
    record(state, "view_rehighlight", "find_loop", watch);
}

} // namespace

// Baseline first: the ratio reads it.
BENCHMARK(BM_BareFindLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchableViewRehighlight)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;

    const double r = ratio("view_rehighlight", "find_loop");
    if (r > 0)
        std::printf("Searchable view re-highlight / bare find loop, %d lines: %.3f\n", kLineCount, r);
    return 0;
}
