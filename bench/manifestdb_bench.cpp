// Merging the groups of a few thousand assets into a manifest database, against inserting the
// same groups into a plain QHash in the same run. Repository names are looked up through an
// index, so the ratio should stay flat as the number of groups grows.

#include "bench/kvbenchtiming.h"
#include "query/api/version.h"
#include "query/core/manifestdb/libgroup.h"
#include "query/core/manifestdb/libitem.h"
#include "query/core/manifestdb/manifestdbmaker.h"

#include <QCoreApplication>
#include <QHash>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tessaly::zel::zelqueryapi;

namespace {

/// Library groups of distinct ids and repositories, each with three versions.
const QList<std::shared_ptr<ManifestGroup>> &groupsOf(int count)
{
    // Built groups are kept per count for the whole run, so both benchmarks of one size share the
    // same group objects and building them stays out of every timed loop.
    static std::map<int, QList<std::shared_ptr<ManifestGroup>>> made;
    // operator[] inserts an empty list the first time a count is asked for, and an empty list
    // means the groups are not built yet; a count of zero therefore goes through the empty loop on
    // every call.
    QList<std::shared_ptr<ManifestGroup>> &groups = made[count];
    if (!groups.isEmpty())
        return groups;
    for (int i = 0; i < count; ++i) {
        // Ids are padded to six digits, so 42 gives "lib-000042"; every id up to 999999 is
        // distinct, and each group's repository URL embeds its id, so repositories are distinct
        // too.
        const QString id = QStringLiteral("lib-%1").arg(i, 6, 10, QLatin1Char('0'));
        auto group = std::make_shared<LibGroup>(nullptr, id, id, QUrl(QStringLiteral("https://git.example/%1.git").arg(id)),
                                                QString(), QStringLiteral("Sensors"), QStringLiteral("a"), QString(), 0,
                                                QList<CapabilityDefinition>(), QString(), QString(), 0, 1, false);
        // Three items per group, one per commit, each made with the group as its parent before
        // being added to it.
        for (const char *commit : {"release-v1.0.0", "release-v1.1.0", "latest-v1.X"}) {
            group->addItem(std::make_shared<LibItem>(group, QString(), QString::fromLatin1(commit), QString(), QString(),
                                                     QList<int>{1, 2}, Version(), Version(), QString(), QString(),
                                                     QString(), QUrl(), false, 0, 1, false, 0, ManifestOrigin()));
        }
        // Appended to the cached list, so the reference returned below stays valid for later
        // calls.
        groups.append(group);
    }
    return groups;
}

void BM_BareHashInsert(benchmark::State &state)
{
    const QList<std::shared_ptr<ManifestGroup>> &groups = groupsOf(int(state.range(0)));
    // A new hash each iteration, so every pass inserts into an empty table, as the merge benchmark
    // merges into a new database.
    for (auto _ : state) {
        QHash<QString, std::shared_ptr<ManifestGroup>> hash;
        for (const auto &group : groups)
            hash.insert(group->id(), group);
        benchmark::DoNotOptimize(hash.size());
    }
}

void BM_ManifestDbMerge(benchmark::State &state)
{
    const QList<std::shared_ptr<ManifestGroup>> &groups = groupsOf(int(state.range(0)));
    for (auto _ : state) {
        // A new database per iteration; reusing one would time merges of groups it already holds.
        ManifestDbMaker db(Version(3, 2));
        for (const auto &group : groups)
            benchmark::DoNotOptimize(db.mergeGroup(group, 1));
        // Every id is distinct, so a full merge keeps one group per input; fewer groups flags the
        // run as an error instead of reporting a short time.
        if (db.allGroups().size() != groups.size())
            state.SkipWithError("groups were lost in the merge");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool large = false;
    // Also sets large when the larger size is asked for on the command line.
    if (!kvbench::initialize(argc, argv, large))
        return 1;
    std::vector<int> sizes{1000, 4000};
    if (large)
        sizes.push_back(16000);
    for (int size : sizes) {
        benchmark::RegisterBenchmark("BM_BareHashInsert", BM_BareHashInsert)->Arg(size)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_ManifestDbMerge", BM_ManifestDbMerge)->Arg(size)->Unit(benchmark::kMicrosecond);
    }
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Ratios are printed after all runs, pairing the two benchmarks of a size by their "/size"
    // suffix, for example "BM_ManifestDbMerge/4000" over "BM_BareHashInsert/4000".
    for (int size : sizes) {
        const std::string arg = "/" + std::to_string(size);
        reporter.printRatio("BM_ManifestDbMerge" + arg, "BM_BareHashInsert" + arg,
                            "Merging " + std::to_string(size) + " groups into a manifest database / QHash insert");
    }
    return reporter.errors ? 1 : 0;
}
