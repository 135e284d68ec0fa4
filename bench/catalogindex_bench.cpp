// Building the device catalog's index over a generated library of 3,000 part folders in
// 50 families, by the info.xml walk and by the props.json devicedb index, as ratios against
// reading the same info.xml files and the same props.json bare, measured in the same run.

#include "bench/kvbenchtiming.h"
#include "tests/common/kvlargecatalog.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/devicedb/kvdccatalog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

// Two separate generated libraries, one read by the info.xml walk and one written with the
// devicedb index. The temporary directories are declared before the catalogs, so each directory
// already exists when writeLargeCatalog fills it.
struct Generated
{
    QTemporaryDir walkDir;
    QTemporaryDir indexDir;
    kvtest::LargeCatalog walked = kvtest::writeLargeCatalog(walkDir.path());
    kvtest::LargeCatalog indexed = kvtest::writeLargeCatalog(indexDir.path(), [] {
        kvtest::LargeCatalogOptions options;
        options.devicedbIndex = true;
        return options;
    }());
};

const Generated &generated()
{
    // Built on the first call, which comes from a benchmark's check before its timed loop, so
    // generation is never timed. All four benchmarks share it, and the directories are removed at
    // program exit.
    static const Generated library;
    return library;
}

/// The library set of a generated library, found once: only the catalog is timed.
const KvDeviceLibraries &librariesOf(const kvtest::LargeCatalog &library)
{
    // One library set per generated root, so setting up the library stays outside the timed loops.
    // The returned references stay valid after later emplaces because std::map never moves its
    // elements.
    static std::map<QString, KvDeviceLibraries> found;
    auto it = found.find(library.root);
    if (it == found.end()) {
        it = found.emplace(library.root, KvDeviceLibraries(0, {})).first;
        it->second.addLibrary(QDir(library.root), QStringLiteral("large"), KvVersion(1));
    }
    return it->second;
}

std::size_t indexSize(const kvtest::LargeCatalog &library)
{
    // Each call constructs a new catalog over the cached library set, so this object reuses no
    // index built in an earlier iteration.
    KvDcCatalog catalog(librariesOf(library));
    return catalog.loadIndex().size();
}

bool readInfoFilesBare()
{
    // Becomes false if any file fails to open or parse, but the loop still reads the rest, so the
    // baseline always covers the whole set of files.
    bool all = true;
    for (const QString &path : generated().walked.infoFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            all = false;
            continue;
        }
        QXmlStreamReader reader(&file);
        // Reads every token and builds nothing, so the baseline measures only the XML parsing that
        // the walk also has to do.
        while (!reader.atEnd())
            reader.readNext();
        all = all && !reader.hasError();
    }
    return all;
}

bool readPropsBare()
{
    QFile file(generated().indexed.propsFile);
    return file.open(QIODevice::ReadOnly) && QJsonDocument::fromJson(file.readAll()).isObject();
}

template <typename Body>
void timed(benchmark::State &state, const char *name, const char *baseline, Body body)
{
    // The stopwatch spans the whole loop, apart from the framework's own timing, and record stores
    // it under name with its baseline name, or an empty one for a baseline itself.
    Stopwatch watch;
    watch.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(body());
    watch.stop();
    record(state, name, baseline ? baseline : "", watch);
}

void BM_BareInfoXmlReads(benchmark::State &state)
{
    // The untimed check skips the run when the generated files are unreadable, so the baseline is
    // never a time spent on failures.
    if (!readInfoFilesBare()) {
        state.SkipWithError("the generated info.xml files were not read");
        return;
    }
    timed(state, "bare_info", nullptr, readInfoFilesBare);
}

void BM_IndexByWalk(benchmark::State &state)
{
    // The walk must give one entry per part: 3,000 parts make 3,000 entries.
    if (indexSize(generated().walked) != std::size_t(generated().walked.parts)) {
        state.SkipWithError("the walk did not index every part");
        return;
    }
    timed(state, "walk", "bare_info", [] { return indexSize(generated().walked); });
}

void BM_BarePropsJsonParse(benchmark::State &state)
{
    if (!readPropsBare()) {
        state.SkipWithError("the generated props.json was not read");
        return;
    }
    timed(state, "bare_props", nullptr, readPropsBare);
}

void BM_IndexByDevicedbIndex(benchmark::State &state)
{
    // The devicedb index lists each part under two ids, so 3,000 parts must give 6,000 entries.
    if (indexSize(generated().indexed) != std::size_t(2 * generated().indexed.parts)) {
        state.SkipWithError("the devicedb index did not give every part under both ids");
        return;
    }
    timed(state, "index", "bare_props", [] { return indexSize(generated().indexed); });
}

} // namespace

// Each baseline before the run that reads it.
BENCHMARK(BM_BareInfoXmlReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexByWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePropsJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexByDevicedbIndex)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Nothing is printed if running the benchmarks failed.
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    std::printf("%d part folders in 50 families\n", generated().walked.parts);
    // The ratio is positive only when both runs were recorded. For example, a walk of 40 ms
    // against bare reads of 25 ms prints 1.60.
    if (const double r = ratio("walk", "bare_info"); r > 0)
        std::printf("index by info.xml walk / bare info.xml reads: %.2f (goal at most 2)\n", r);
    if (const double r = ratio("index", "bare_props"); r > 0)
        std::printf("index by devicedb index / bare props.json parse: %.2f (goal at most 2)\n", r);
    return 0;
}
