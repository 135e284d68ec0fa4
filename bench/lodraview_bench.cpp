// Reading the lodra view of the generated large device (its view.xml with cores,
// data files, hundreds of module files and custom-data locations, and its features
// file of thousands of features), as a ratio against a bare Xerces SAX2 parse of
// the same two files measured in the same run.

#include "bench/kvbenchfiles.h"
#include "tests/common/kvlargedevice.h"
#include "tests/common/kvlargelodraview.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/devicedb/kvlodraview.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

using kvbench::ratio;

struct GeneratedDevice
{
    QTemporaryDir dir;
    kvtest::LargeDevice device;
    kvtest::LargeLodraView lodra;
    QStringList files;
    qint64 bytes = 0;

    GeneratedDevice()
        : device(kvtest::writeLargeDevice(dir.path())), lodra(kvtest::writeLargeLodraView(device.partFolder))
    {
        files = QStringList{lodra.viewXml, lodra.featuresFile};
        for (const QString &path : files)
            bytes += QFileInfo(path).size();
    }
};

const GeneratedDevice &generated()
{
    static const GeneratedDevice device;
    return device;
}

void BM_BareSaxParseOfLodraFiles(benchmark::State &state)
{
    kvbench::bareSaxParseOfFiles(state, generated().files, generated().bytes, "sax");
}

void BM_BareQtStreamRead(benchmark::State &state)
{
    kvbench::bareQtStreamWalkOfFiles(state, generated().files, generated().bytes, "qt", "sax");
}

/// A fresh view read whole, with its features file, as the device records would ask it.
bool readView(bool validate)
{
    const GeneratedDevice &device = generated();
    const auto view = createLodraView(device.device.partFolder, nullptr, validate, {device.dir.path()});
    if (!view)
        return false;
    const bool complete = view->getCores() && view->getModules() && view->getCustomDataLocations()
        && view->getFeatures().data != nullptr;
    benchmark::DoNotOptimize(view->getMemoriesFile());
    return complete;
}

void readBenchmark(benchmark::State &state, bool validate, const char *name)
{
    // The first read also loads the schemas.
    kvbench::timedReads(state, generated().bytes, name, "sax", "the generated lodra view was not read whole",
                        [validate] { return readView(validate); });
}

void BM_LodraViewReadAndValidated(benchmark::State &state)
{
    readBenchmark(state, true, "read_validated");
}

void BM_LodraViewRead(benchmark::State &state)
{
    readBenchmark(state, false, "read");
}

} // namespace

// The baseline first: the ratios read it.
BENCHMARK(BM_BareSaxParseOfLodraFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQtStreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LodraViewReadAndValidated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LodraViewRead)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // A bad read would log on "LOCAL"; the skip reports it.
    QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.warning=false"));
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;

    const double kib = double(generated().bytes) / 1024.0;
    if (const double r = ratio("read", "sax"); r > 0)
        std::printf("Lodra view and features read without validation / bare SAX2 parse, %.0f KiB: %.3f (goal at most 2)\n",
                    kib, r);
    if (const double r = ratio("read_validated", "read"); r > 0)
        std::printf("Lodra view and features read and validated / read without validation: %.3f (goal at most 1.5)\n", r);
    if (const double r = ratio("read_validated", "sax"); r > 0)
        std::printf("Lodra view and features read and validated / bare SAX2 parse: %.3f\n", r);
    if (const double r = ratio("qt", "sax"); r > 0)
        std::printf("Bare Qt stream reader walk / bare SAX2 parse, %.0f KiB: %.3f\n", kib, r);
    return 0;
}
