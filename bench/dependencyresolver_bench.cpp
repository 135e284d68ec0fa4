// Resolving the indirect dependencies of a project over a generated chain of diamonds (each top
// depends on a left and a right asset, both of which depend on the next top), against a plain
// breadth-first walk of the same graph that expands each asset version once. The number of
// paths doubles with every diamond; the resolver expands each version once, so the ratio should
// stay flat as the chain grows.

#include "bench/kvbenchtiming.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/version.h"
#include "query/core/content/dependencyresolver.h"
#include "query/core/manifestdb/libgroup.h"
#include "query/core/manifestdb/libitem.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/projects/zelassetrequest.h"

#include <QCoreApplication>
#include <QSet>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tessaly::zel::zelqueryapi;

namespace {

const QString kCommit = QStringLiteral("release-v1.0.0");

QString nodeName(const char *kind, int index)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(index, 5, 10, QLatin1Char('0'));
}

std::shared_ptr<LibGroup> library(const QString &id)
{
    auto group = std::make_shared<LibGroup>(nullptr, id, id, QUrl(QStringLiteral("https://git.example/%1.git").arg(id)),
                                            QString(), QStringLiteral("Sensors"), QStringLiteral("a"), QString(), 0,
                                            QList<CapabilityDefinition>(), QString(), QString(), 0, 1, false);
    group->addItem(std::make_shared<LibItem>(group, QString(), kCommit, QString(), QString(), QList<int>{1, 2},
                                             Version(), Version(), QString(), QString(), QString(), QUrl(), false, 0, 1,
                                             false, 0, ManifestOrigin()));
    return group;
}

/// A database holding a chain of the given number of diamonds, and the direct request of its top.
struct Chain
{
    std::shared_ptr<ManifestDbMaker> db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    std::shared_ptr<AssetRequest> top;
};

const Chain &chainOf(int diamonds)
{
    static std::map<int, Chain> made;
    Chain &chain = made[diamonds];
    if (chain.top)
        return chain;
    for (int i = 0; i <= diamonds; ++i) {
        chain.db->mergeGroup(library(nodeName("top", i)), 1);
        if (i == diamonds)
            break;
        chain.db->mergeGroup(library(nodeName("left", i)), 1);
        chain.db->mergeGroup(library(nodeName("right", i)), 1);
        const ItemKey top(nodeName("top", i), kCommit);
        for (const char *side : {"left", "right"}) {
            chain.db->addDependency(top, ItemKey(nodeName(side, i), kCommit));
            chain.db->addDependency(ItemKey(nodeName(side, i), kCommit), ItemKey(nodeName("top", i + 1), kCommit));
        }
    }
    const QString first = nodeName("top", 0);
    chain.top = std::make_shared<ZelAssetRequest>(QUrl(QStringLiteral("https://git.example/%1.git").arg(first)), kCommit,
                                                  first, ZelAssetRequest::Shared, first + QStringLiteral("/") + kCommit,
                                                  true);
    return chain;
}

/// Every asset version reached from the top, each expanded once.
void BM_PlainWalk(benchmark::State &state)
{
    const int diamonds = int(state.range(0));
    const Chain &chain = chainOf(diamonds);
    for (auto _ : state) {
        QueryAPIErrorList errors;
        QSet<QString> seen{requestVersionKey(*chain.top)};
        QList<std::shared_ptr<AssetRequest>> queue{chain.top};
        for (qsizetype head = 0; head < queue.size(); ++head) {
            for (const auto &dependency : expandAssetDependencies(*queue.at(head), chain.db, errors)) {
                if (!seen.contains(requestVersionKey(*dependency))) {
                    seen.insert(requestVersionKey(*dependency));
                    queue.append(dependency);
                }
            }
        }
        if (queue.size() != 3 * diamonds + 1)
            state.SkipWithError("the walk missed assets");
    }
}

void BM_Resolve(benchmark::State &state)
{
    const int diamonds = int(state.range(0));
    const Chain &chain = chainOf(diamonds);
    for (auto _ : state) {
        QueryAPIErrorList errors;
        DependencyResolver resolver(chain.db, QString(), &errors);
        const auto set = resolver.resolve({chain.top}, {});
        if (set->requests().size() != 3 * diamonds || !resolver.warnings().isEmpty())
            state.SkipWithError("the resolution is not the whole chain");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool large = false;
    if (!kvbench::initialize(argc, argv, large))
        return 1;
    std::vector<int> sizes{16, 128};
    if (large)
        sizes.push_back(1024);
    for (int size : sizes) {
        benchmark::RegisterBenchmark("BM_PlainWalk", BM_PlainWalk)->Arg(size)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_Resolve", BM_Resolve)->Arg(size)->Unit(benchmark::kMicrosecond);
    }
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (int size : sizes) {
        const std::string arg = "/" + std::to_string(size);
        reporter.printRatio("BM_Resolve" + arg, "BM_PlainWalk" + arg,
                            "Resolving a chain of " + std::to_string(size) + " diamonds / plain walk");
    }
    return reporter.errors ? 1 : 0;
}
