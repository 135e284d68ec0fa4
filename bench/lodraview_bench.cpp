// Reading the lodra view of the generated large device (its view.xml with cores,
// data files, hundreds of module files and custom-data locations, and its features
// file of thousands of features), as a ratio against a bare Xerces SAX2 parse of
// the same two files measured in the same run.

#include "bench/kvbenchbaresax.h"
#include "bench/kvbenchtiming.h"
#include "tests/common/kvlargedevice.h"
#include "tests/common/kvlargelodraview.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/devicedb/kvlodraview.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <xercesc/framework/LocalFileInputSource.hpp>

#include <cstdio>
#include <memory>
#include <vector>

namespace xc = XERCES_CPP_NAMESPACE;
using namespace velden::config_toolkit::devicedb::viewlodra;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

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
    if (!kvbench::xercesStarted()) {
        state.SkipWithError("the XML library did not start");
        return;
    }
    const GeneratedDevice &device = generated();
    kvbench::CountingHandler handler;
    xc::SecurityManager securityManager;
    Stopwatch watch;
    int problems = 0;
    try {
        const auto reader = kvbench::makeBareSaxReader(handler, securityManager);
        std::vector<std::unique_ptr<xc::LocalFileInputSource>> sources;
        for (const QString &path : device.files)
            sources.push_back(
                std::make_unique<xc::LocalFileInputSource>(reinterpret_cast<const XMLCh *>(path.utf16())));
        for (const auto &source : sources) // untimed: a warm file cache for both sides
            reader->parse(*source);
        watch.start();
        for (auto _ : state) {
            for (const auto &source : sources) {
                reader->parse(*source);
                problems += handler.problems();
            }
        }
        watch.stop();
    } catch (const xc::SAXException &) {
        state.SkipWithError("the bare parse failed");
        return;
    } catch (const xc::XMLException &) {
        state.SkipWithError("the bare parse failed");
        return;
    }
    if (problems != 0) {
        state.SkipWithError("the generated files are not well-formed");
        return;
    }
    record(state, "sax", std::string(), watch);
    state.SetBytesProcessed(int64_t(state.iterations()) * device.bytes);
}

// Both files walked with Qt's stream reader, doing nothing with the tokens: the
// floor under the readers built on it.
void BM_BareQtStreamRead(benchmark::State &state)
{
    const GeneratedDevice &device = generated();
    const auto walk = [&] {
        bool clean = true;
        for (const QString &path : device.files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            QXmlStreamReader reader(&file);
            while (!reader.atEnd())
                reader.readNext();
            clean = clean && !reader.hasError();
        }
        return clean;
    };
    if (!walk()) {
        state.SkipWithError("the generated files are not well-formed");
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(walk());
    watch.stop();
    record(state, "qt", "sax", watch);
    state.SetBytesProcessed(int64_t(state.iterations()) * device.bytes);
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
    if (!readView(validate)) {
        state.SkipWithError("the generated lodra view was not read whole");
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(readView(validate));
    watch.stop();
    record(state, name, "sax", watch);
    state.SetBytesProcessed(int64_t(state.iterations()) * generated().bytes);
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double kib = double(generated().bytes) / 1024.0;
    if (const double r = ratio("read_validated", "sax"); r > 0)
        std::printf("Lodra view and features read and validated / bare SAX2 parse, %.0f KiB: %.3f (goal at most 1.5)\n",
                    kib, r);
    if (const double r = ratio("read", "sax"); r > 0)
        std::printf("Lodra view and features read without validation / bare SAX2 parse, %.0f KiB: %.3f\n", kib, r);
    if (const double r = ratio("qt", "sax"); r > 0)
        std::printf("Bare Qt stream reader walk / bare SAX2 parse, %.0f KiB: %.3f\n", kib, r);
    return 0;
}
