// Scanning a generated tools directory of a few hundred tools into a tools database, as a ratio
// against listing the same folders and reading and parsing their props.json with QJsonDocument
// alone, measured in the same run.

#include "bench/kvbenchtiming.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/logger.h"
#include "query/core/tooldb.h"
#include "query/core/toolsscanner.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace tessaly::zel::zelqueryapi;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

// Both benchmarks compare their count against this exact value, so it must equal the number of
// folders toolsDirectory creates.
constexpr int kToolCount = 300;

// Every field that must be unique is built from the index. For i = 7 that gives id "tool-7", name
// "Tool 7", version "1.7.0", rank 7, and programs "prog-7" and "gen-7", so the database can hold
// all tools side by side.
QByteArray propsFor(int i)
{
    const QByteArray n = QByteArray::number(i);
    return R"({
  "core": {"id": "tool-)" + n + R"(", "name": "Tool )" + n + R"(", "version": "1.)" + n + R"(.0"},
  "opt": {
    "tool": {"make-vars": {"HOME": "$$TOOLDIR:absolute$$", "MODE": {"linux": "l", "windows": "w"}}},
    "props": {"category": "editors", "rank": )" + n + R"(},
    "programs": [
      {"id": "prog-)" + n + R"(", "short-name": "prog-)" + n + R"(", "display-name": "Program", "type": "all",
       "exe": "bin/prog", "icon": "icon.png", "priority-extensions": [".c", ".h"], "extensions": ["txt"],
       "open-file": "$$FILE$$", "make-vars": {"A": "a"}},
      {"id": "gen-)" + n + R"(", "short-name": "gen-)" + n + R"(", "display-name": "Generator", "type": "project",
       "cmd-make-target": "gen", "code-gen": [{"name": "g", "sources": ["a.c"], "outputs": ["b.c"],
       "args": "-o $$OUT$$", "passes": ["1"]}]}
    ],
    "documentation": [{"type": "help", "title": "Help", "location": "doc/help.html", "path": ["Tools"]}]
  }
}
)";
}

const QTemporaryDir &toolsDirectory()
{
    // The directory is created once, on the first call, and the same tree serves both benchmarks.
    static const QTemporaryDir *dir = [] {
        auto *made = new QTemporaryDir;
        for (int i = 0; i < kToolCount; ++i) {
            const QString folder = made->filePath(QStringLiteral("tool%1").arg(i));
            // Making bin up front lets bin/prog be written in the loop below.
            QDir().mkpath(folder + QStringLiteral("/bin"));
            // Each tool gets three files: its props.json, plus the exe and icon paths that
            // props.json names.
            for (const auto &[name, body] : {std::pair{QStringLiteral("props.json"), propsFor(i)},
                                             std::pair{QStringLiteral("bin/prog"), QByteArray("#!/bin/sh\n")},
                                             std::pair{QStringLiteral("icon.png"), QByteArray("png")}}) {
                QFile file(folder + QLatin1Char('/') + name);
                // A failed open or a short write aborts the program, since a partial tree would
                // fail both counts.
                if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
                    std::abort();
            }
        }
        return made;
    }();
    return *dir;
}

void BM_QJsonDocumentAlone(benchmark::State &state)
{
    const QDir dir(toolsDirectory().path());
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        int count = 0;
        // Only subdirectories are listed, sorted by name, without the dot entries.
        for (const QFileInfo &folder : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            QFile file(folder.filePath() + QStringLiteral("/props.json"));
            // An unopenable file is skipped, which lowers the count and fails the run.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
            // Invalid JSON yields an empty document with an empty object, so such a file adds
            // nothing to the count.
            count += document.object().value(QStringLiteral("core")).isObject() ? 1 : 0;
        }
        watch.stop();
        // The count is checked after the watch stops, so only the listing and parsing are timed.
        if (count != kToolCount) {
            state.SkipWithError("not every props.json parsed");
            return;
        }
    }
    record(state, "qjson", std::string(), watch);
}

void BM_ToolsScanner(benchmark::State &state)
{
    const QDir dir(toolsDirectory().path());
    Logger logger;
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        // A fresh error list and database are made each iteration, so toolCount reflects only this
        // scan.
        QueryAPIErrorList errors;
        auto db = std::make_shared<ToolDb>();
        ToolsScanner scanner(logger, errors, db);
        const bool ok = scanner.scan(dir, ToolSource(), true, ToolsScanner::BaseToolsMode);
        watch.stop();
        // A failed scan or any tool count other than kToolCount stops the benchmark with an error.
        if (!ok || db->toolCount() != kToolCount) {
            state.SkipWithError("the scan did not accept every tool");
            return;
        }
    }
    // Recorded under "scanner" with "qjson" as the baseline.
    record(state, "scanner", "qjson", watch);
}

} // namespace

// The baseline first: the ratio reads it.
BENCHMARK(BM_QJsonDocumentAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolsScanner)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;

    const double scan = ratio("scanner", "qjson");
    // Only a positive ratio is printed.
    if (scan > 0)
        std::printf("Tools scanner / QJsonDocument alone, %d tools: %.3f\n", kToolCount, scan);
    return 0;
}
