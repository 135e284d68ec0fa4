// Loading a board-support package as the design-open road does (loadBsp, then mpnList) over a
// package with a 2,000-line makefile and 500 files, as a ratio against reading its "bsp.mk"
// whole and walking its tree with QDirIterator alone, measured in the same run.

#include "bench/kvbenchtiming.h"
#include "query/api/queryapierrorlist.h"
#include "toolkit/bsp/bspdatamodel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {

using kvbench::record;
using kvbench::Stopwatch;

// The generator stops once this many lines are written. A conditional entry adds three lines, so
// the total can exceed 2000 by up to two.
constexpr int kMakefileLines = 2000;
// The tree holds bsp.mk, props.json, two config files and kFiles - 4 sources. BM_BareReadAndWalk
// checks this total.
constexpr int kFiles = 500;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

QByteArray makefile()
{
    // There are three header lines, so the counter starts at 3. MPN_LIST names two parts, which
    // the load benchmark expects back from mpnList.
    QByteArray text = "# Generated package makefile\nDEVICE:=VM0S32-QFN32\nMPN_LIST:=VM0S32-QFN32 VM0S32-QFN24\n";
    int lines = 3;
    for (int i = 0; lines < kMakefileLines; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Five line kinds are cycled, so the makefile mixes comments, assignments, appends,
        // conditionals and recipe lines.
        switch (i % 5) {
        case 0:
            text += "# Component group " + n + "\n";
            break;
        case 1:
            text += "COMPONENT_" + n + ":=LED_" + n + " BUTTON_" + n + " UART_" + n + "\n";
            break;
        case 2:
            text += "BSP_DEFINES+=DEFINE_" + n + "=1 OTHER_" + n + "\n";
            break;
        case 3:
            text += "ifeq ($(TOOLCHAIN),GCC_" + n + ")\n";
            text += "CFLAGS_" + n + ":=-O2 -g\n";
            text += "endif\n";
            // The conditional writes three lines: two are counted here and one by the shared
            // increment below.
            lines += 2;
            break;
        default:
            text += "\t@echo recipe line " + n + "\n";
            break;
        }
        ++lines;
    }
    return text;
}

const QString &packageFolder()
{
    // Built on first use; the QTemporaryDir is never deleted, so its folder outlives every
    // benchmark in the process and both benchmarks read the same package.
    static const QString *folder = [] {
        auto *dir = new QTemporaryDir;
        const QString root = dir->filePath(QStringLiteral("TARGET_BENCH"));
        writeFile(root + QStringLiteral("/bsp.mk"), makefile());
        writeFile(root + QStringLiteral("/props.json"), R"({"core": {"id": "bench"}, "opt": {"props": {"deps_dir": "deps"}}})");
        writeFile(root + QStringLiteral("/config/design.velden"), "<design/>\n");
        writeFile(root + QStringLiteral("/config/design.board.cfg"), "pins\n");
        for (int i = 0; i < kFiles - 4; ++i)
            writeFile(root + QStringLiteral("/src/dir%1/file%2.c").arg(i % 25).arg(i), "int x;\n");
        return new QString(root);
    }();
    return *folder;
}

void BM_BareReadAndWalk(benchmark::State &state)
{
    const QString root = packageFolder();
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        QFile file(root + QStringLiteral("/bsp.mk"));
        const qsizetype bytes = file.open(QIODevice::ReadOnly) ? file.readAll().size() : 0;
        int files = 0;
        // Only files are counted, so the total matches kFiles; folders are walked but not counted.
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++files;
        }
        watch.stop();
        // The check runs after the stopwatch stops, so it is not timed.
        if (bytes == 0 || files != kFiles) {
            state.SkipWithError("the package was not read");
            return;
        }
    }
    record(state, "bare", std::string(), watch);
}

void BM_LoadBspAndMpnList(benchmark::State &state)
{
    const QDir root(packageFolder());
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        QueryAPIErrorList errors;
        velden::config_toolkit::BSPDataModel model(errors);
        const bool loaded = model.loadBsp(root, QString(), QString());
        const QList<QString> mpns = model.mpnList();
        watch.stop();
        // The two part numbers come from MPN_LIST in the generated makefile.
        if (!loaded || mpns.size() != 2) {
            state.SkipWithError("the package did not load");
            return;
        }
    }
    record(state, "load", "bare", watch);
}

} // namespace

// The baseline first: the ratio reads it.
BENCHMARK(BM_BareReadAndWalk)->Unit(benchmark::kMillisecond);
// Registered after its baseline, which the ratio in main reads.
BENCHMARK(BM_LoadBspAndMpnList)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;

    // The load time is divided by the bare read-and-walk time recorded in this same run.
    const double load = kvbench::ratio("load", "bare");
    if (load > 0)
        std::printf("loadBsp and mpnList / bare read and walk, %d lines and %d files: %.3f\n", kMakefileLines, kFiles,
                    load);
    return 0;
}
