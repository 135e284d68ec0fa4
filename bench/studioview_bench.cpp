// Reading and validating the studio views of the generated large device (200
// peripherals, 2,000 pins, both view.xml versions), as a ratio against a bare
// Xerces SAX2 parse of the same files measured in the same run. The bare parser
// has the schema set's safe set-up: no network, no external entities or DTDs,
// bounded entity expansion.

#include "bench/kvbenchfiles.h"
#include "tests/common/kvlargedevice.h"
#include "shared/xmlschemaset.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace velden::config_toolkit::devicedb::viewstudio;

namespace {

using kvbench::ratio;
using kvbench::Stopwatch;
using kvbench::record;

struct GeneratedDevice
{
    QTemporaryDir dir;
    kvtest::LargeDevice device;
    qint64 bytes = 0;

    GeneratedDevice() : device(kvtest::writeLargeDevice(dir.path()))
    {
        for (const QString &path : device.studioViews)
            bytes += QFileInfo(path).size();
    }
};

const GeneratedDevice &generated()
{
    static const GeneratedDevice device;
    return device;
}

void BM_BareSaxParseOfStudioViews(benchmark::State &state)
{
    kvbench::bareSaxParseOfFiles(state, generated().device.studioViews, generated().bytes, "sax");
}

// Opens both files and walks them with Qt's stream reader, doing nothing with the
// tokens: the floor under any reader built on it.
void BM_BareQtStreamRead(benchmark::State &state)
{
    kvbench::bareQtStreamWalkOfFiles(state, generated().device.studioViews, generated().bytes, "qt", "sax");
}

/// Both studio views made afresh and read whole, as the device records would ask them.
bool readViews(bool validate)
{
    const GeneratedDevice &device = generated();
    const auto family = createStudioView(device.device.familyFolder, nullptr, device.dir.path(), validate);
    const auto part = createStudioView(device.device.partFolder, family.get(), device.dir.path(), validate);
    if (!family || !part)
        return false;
    bool complete = true;
    for (KvStudioView *view : {part.get(), family.get()}) {
        complete = complete && view->getProfiles() && view->getParameters() && view->getDeviceFeatures();
        benchmark::DoNotOptimize(view->getProvidesRequires());
    }
    return complete;
}

void readBenchmark(benchmark::State &state, bool validate, const char *name)
{
    // The first read also loads the schemas.
    kvbench::timedReads(state, generated().bytes, name, "sax", "the generated views were not read whole",
                        [validate] { return readViews(validate); });
}

void BM_StudioViewsReadAndValidated(benchmark::State &state)
{
    readBenchmark(state, true, "read_validated");
}

void BM_StudioViewsRead(benchmark::State &state)
{
    readBenchmark(state, false, "read");
}

// The validation part alone, through the studio schema set.
void BM_StudioViewsValidatedOnly(benchmark::State &state)
{
    const GeneratedDevice &device = generated();
    tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet &schemas = studioViewSchemaSet();
    for (const QString &path : device.device.studioViews) {
        const auto result = schemas.validateFile(path);
        if (result.isError()) {
            state.SkipWithError(result.message().left(400).toStdString().c_str());
            return;
        }
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        for (const QString &path : device.device.studioViews)
            benchmark::DoNotOptimize(schemas.validateFile(path));
    }
    watch.stop();
    record(state, "validate", "sax", watch);
    state.SetBytesProcessed(int64_t(state.iterations()) * device.bytes);
}

} // namespace

// The baseline first: the ratios read it.
BENCHMARK(BM_BareSaxParseOfStudioViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQtStreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioViewsReadAndValidated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioViewsRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioViewsValidatedOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // A bad read would log on "LOCAL"; the skip reports it.
    QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.warning=false"));
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;

    const double kib = double(generated().bytes) / 1024.0;
    if (const double r = ratio("read", "sax"); r > 0)
        std::printf("Studio views read without validation / bare SAX2 parse, %.0f KiB large device: %.3f (goal at most 2)\n",
                    kib, r);
    if (const double r = ratio("read_validated", "read"); r > 0)
        std::printf("Studio views read and validated / read without validation: %.3f (goal at most 1.5)\n", r);
    if (const double r = ratio("read_validated", "sax"); r > 0)
        std::printf("Studio views read and validated / bare SAX2 parse: %.3f\n", r);
    if (const double r = ratio("qt", "sax"); r > 0)
        std::printf("Bare Qt stream reader walk / bare SAX2 parse, %.0f KiB large device: %.3f\n", kib, r);
    if (const double r = ratio("validate", "sax"); r > 0)
        std::printf("Studio views validated only / bare SAX2 parse, %.0f KiB large device: %.3f\n", kib, r);
    return 0;
}
