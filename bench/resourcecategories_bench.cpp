// Grouping the 2,000 locations of the generated large device by resource category with
// getHwResourceCategory, as a ratio against matching the same names with the same
// patterns bare (first match wins), measured in the same run.

#include "bench/kvbenchtiming.h"
#include "tests/common/kvlargedevice.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace velden::config_toolkit::devicedb;

namespace {

using kvbench::ratio;
using viewstudio::KvHwResourceCategory;

constexpr int kLocations = 2000;

struct GeneratedDevice
{
    QTemporaryDir dir;
    kvtest::LargeDevice files;
    std::unique_ptr<viewstudio::KvStudioView> view;
    std::vector<QRegularExpression> patterns;
    QStringList locations;

    GeneratedDevice() : files(kvtest::writeLargeDevice(dir.path()))
    {
        view = viewstudio::createStudioView(files.partFolder, nullptr, dir.path(), false);
        if (view && view->getProfiles()) {
            for (const viewstudio::KvHwResourceCategoryEntry &entry : view->getProfiles()->entries)
                patterns.push_back(entry.resources);
        }
        // Names of every profile's peripherals, and one in ten that no profile claims.
        static const char *const kinds[] = {"uart", "spi", "i2c", "timer", "sar", "dma", "crc", "can"};
        for (int i = 0; i < kLocations; ++i) {
            const int peripheral = i % 200;
            const QString name = QStringLiteral("%1[%2]").arg(QLatin1String(kinds[peripheral % 8])).arg(peripheral / 8);
            locations.append(i % 10 == 9 ? QStringLiteral("misc%1").arg(i) : name + QStringLiteral(".res%1").arg(i));
        }
    }

    KvDcDevice device() const
    {
        return KvDcDevice(QStringLiteral("LARGE"), QDir(files.partFolder), view.get(), nullptr);
    }
};

const GeneratedDevice &generated()
{
    static const GeneratedDevice device;
    return device;
}

void BM_BareMatch(benchmark::State &state)
{
    const GeneratedDevice &g = generated();
    if (g.patterns.empty()) {
        state.SkipWithError("the large device has no profiles");
        return;
    }
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        std::vector<int> counts(g.patterns.size() + 1);
        for (const QString &name : g.locations) {
            std::size_t i = 0;
            while (i < g.patterns.size() && !g.patterns[i].match(name).hasMatch())
                ++i;
            ++counts[i];
        }
        benchmark::DoNotOptimize(counts.data());
        watch.stop();
    }
    kvbench::record(state, "bare", "", watch);
}

/// The locations grouped by category, as the main window groups them.
std::size_t group(const KvDcDevice &device)
{
    std::unordered_map<KvHwResourceCategory, int> groups;
    for (const QString &name : generated().locations) {
        const velden::config_toolkit::KvResultOrError<KvHwResourceCategory> category = getHwResourceCategory(device, name);
        if (category.isSuccess())
            ++groups[category.value()];
    }
    return groups.size();
}

/// One device kept while grouping again, as the windows keep the catalog's device.
void BM_GroupByCategory(benchmark::State &state)
{
    const KvDcDevice device = generated().device();
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        benchmark::DoNotOptimize(group(device));
        watch.stop();
    }
    kvbench::record(state, "grouped", "bare", watch);
}

/// A fresh device for every grouping: its table is taken from the view once and every
/// name scanned.
void BM_GroupByCategoryFreshDevice(benchmark::State &state)
{
    kvbench::Stopwatch watch;
    for (auto _ : state) {
        const KvDcDevice device = generated().device();
        watch.start();
        benchmark::DoNotOptimize(group(device));
        watch.stop();
    }
    kvbench::record(state, "fresh", "bare", watch);
}

} // namespace

// The baseline first: the ratios read it.
BENCHMARK(BM_BareMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupByCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupByCategoryFreshDevice)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.warning=false"));
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    // The goal is the fresh device's: there every name is matched, as in the baseline; the
    // kept device answers repeated names from its cache.
    if (const double r = ratio("fresh", "bare"); r > 0)
        std::printf("Grouping %d locations on a fresh device (every name scanned) / bare pattern match: %.3f "
                    "(goal at most 1.5)\n",
                    kLocations, r);
    if (const double r = ratio("grouped", "bare"); r > 0)
        std::printf("Grouping %d locations again on the catalog's device (names from its cache) / bare pattern "
                    "match: %.3f\n",
                    kLocations, r);
    return 0;
}
