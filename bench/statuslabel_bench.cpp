// Eliding a long message to the status label's room, as a ratio against a plain
// QFontMetrics::elidedText of the same text in the same run. The label lays its rich text
// out as a document and cuts at document positions, searching for the cut with one layout
// per probe rather than one per deleted character.

#include "bench/kvbenchtiming.h"
#include "shared/widgets/statuslabel.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using tessaly::zel::shared_toolkit::StatusLabel;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

constexpr int kRoom = 400;

/// A git-style message of about the length in characters.
QString message(int length)
{
    QString text;
    int i = 0;
    while (text.size() < length)
        text += QStringLiteral("remote: Counting objects %1%% (%2/%3), done <file_%2.c> ").arg(i % 100).arg(i).arg(i * 7),
            ++i;
    text.truncate(length);
    return text;
}

void BM_BareElidedText(benchmark::State &state)
{
    const QString text = message(int(state.range(0)));
    const QFontMetrics metrics{QFont()};
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        const QString elided = metrics.elidedText(text, Qt::ElideMiddle, kRoom);
        watch.stop();
        benchmark::DoNotOptimize(elided);
    }
    record(state, "bare/" + std::to_string(state.range(0)), "", watch);
}

void BM_StatusLabelElide(benchmark::State &state)
{
    // The label shows outside text escaped; eliding works on that rich text.
    const QString html = message(int(state.range(0))).toHtmlEscaped();
    const QFont font;
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        const QString elided = StatusLabel::elideRichText(html, kRoom, font);
        watch.stop();
        benchmark::DoNotOptimize(elided);
    }
    const std::string size = std::to_string(state.range(0));
    record(state, "label/" + size, "bare/" + size, watch);
}

} // namespace

// Baseline first: the ratio reads it.
BENCHMARK(BM_BareElidedText)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusLabelElide)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    for (const char *size : {"500", "5000"}) {
        const double r = ratio(std::string("label/") + size, std::string("bare/") + size);
        if (r > 0)
            std::printf("Status label elide / QFontMetrics::elidedText, %s characters: %.3f\n", size, r);
    }
    return 0;
}
