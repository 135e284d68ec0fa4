// Reading and validating the studio views of the generated large device (200
// peripherals, 2,000 pins, both view.xml versions), as a ratio against a bare
// Xerces SAX2 parse of the same files measured in the same run. The bare parser
// has the schema set's safe set-up: no network, no external entities or DTDs,
// bounded entity expansion.

#include "bench/kvbenchbaresax.h"
#include "bench/kvbenchtiming.h"
#include "tests/common/kvlargedevice.h"
#include "shared/xmlschemaset.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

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
#include <string>
#include <vector>

namespace xc = XERCES_CPP_NAMESPACE;
using namespace velden::config_toolkit::devicedb::viewstudio;

namespace {

using kvbench::ratio;
using kvbench::Stopwatch;
using kvbench::timings;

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
        for (const QString &path : device.device.studioViews)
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
        state.SkipWithError("the generated views are not well-formed");
        return;
    }
    timings()["sax"] = watch.nanosPer(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * device.bytes);
}

// Opens both files and walks them with Qt's stream reader, doing nothing with the
// tokens: the floor under any reader built on it.
void BM_BareQtStreamRead(benchmark::State &state)
{
    const GeneratedDevice &device = generated();
    const auto walk = [&] {
        bool clean = true;
        for (const QString &path : device.device.studioViews) {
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
        state.SkipWithError("the generated views are not well-formed");
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(walk());
    watch.stop();
    timings()["qt"] = watch.nanosPer(state.iterations());
    if (const double r = ratio("qt", "sax"); r > 0)
        state.counters["ratio_to_sax"] = r;
    state.SetBytesProcessed(int64_t(state.iterations()) * device.bytes);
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
    if (!readViews(validate)) {
        state.SkipWithError("the generated views were not read whole");
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(readViews(validate));
    watch.stop();
    timings()[name] = watch.nanosPer(state.iterations());
    const double r = ratio(name, "sax");
    if (r > 0)
        state.counters["ratio_to_sax"] = r;
    state.SetBytesProcessed(int64_t(state.iterations()) * generated().bytes);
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
    timings()["validate"] = watch.nanosPer(state.iterations());
    if (const double r = ratio("validate", "sax"); r > 0)
        state.counters["ratio_to_sax"] = r;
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double kib = double(generated().bytes) / 1024.0;
    if (const double r = ratio("read_validated", "sax"); r > 0)
        std::printf("Studio views read and validated / bare SAX2 parse, %.0f KiB large device: %.3f\n", kib, r);
    if (const double r = ratio("read", "sax"); r > 0)
        std::printf("Studio views read without validation / bare SAX2 parse, %.0f KiB large device: %.3f\n", kib, r);
    if (const double r = ratio("qt", "sax"); r > 0)
        std::printf("Bare Qt stream reader walk / bare SAX2 parse, %.0f KiB large device: %.3f\n", kib, r);
    if (const double r = ratio("validate", "sax"); r > 0)
        std::printf("Studio views validated only / bare SAX2 parse, %.0f KiB large device: %.3f\n", kib, r);
    return 0;
}
