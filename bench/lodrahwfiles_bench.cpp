// Reading the hardware data files of the generated large device's lodra view
// (clocks, interrupts, analog mux bus, triggers, DSIs, IP blocks, 2,000 pins) through a fresh
// view's getters, as a ratio against a bare Xerces SAX2 parse of the same files
// measured in the same run.

#include "bench/kvbenchfiles.h"
#include "tests/common/kvlargedevice.h"
#include "tests/common/kvlargehwfiles.h"
#include "tests/common/kvlargelodraview.h"
#include "toolkit/devicedb/kvhwamuxbus.h"
#include "toolkit/devicedb/kvhwclocks.h"
#include "toolkit/devicedb/kvhwinterrupts.h"
#include "toolkit/devicedb/kvhwipblocks.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvhwpldarray.h"
#include "toolkit/devicedb/kvhwtriggers.h"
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

// Members are initialized in declaration order, so dir exists before device writes into its path,
// device before lodra uses its part folder, and lodra before hwFiles uses its view folder;
// reordering these fields would break that chain.
struct GeneratedDevice
{
    // The directory lives as long as this object, and generated() keeps that object for the whole
    // process, so every benchmark reads the same files.
    QTemporaryDir dir;
    kvtest::LargeDevice device;
    kvtest::LargeLodraView lodra;
    kvtest::LargeHwFiles hwFiles;
    // All hardware data files plus view.xml, the set that the bare whole-file parses and the view
    // reads cover.
    QStringList files;
    // Summed size of files, passed to the helpers as the byte count of one read of all files.
    qint64 bytes = 0;

    GeneratedDevice()
        : device(kvtest::writeLargeDevice(dir.path()))
        // A view.xml of few modules and custom-data locations: the data files are measured.
        , lodra(kvtest::writeLargeLodraView(device.partFolder, {8, 4, 4, 100}))
        , hwFiles(kvtest::writeLargeHwFiles(lodra.viewFolder))
    {
        // A fresh view reads its view.xml too.
        files = hwFiles.all() << lodra.viewXml;
        for (const QString &path : files)
            bytes += QFileInfo(path).size();
    }
};

// Built on the first call; each benchmark calls generated() in the arguments to its helper, so the
// generation runs before that helper starts.
const GeneratedDevice &generated()
{
    static const GeneratedDevice device;
    return device;
}

void BM_BareSaxParseOfHwFiles(benchmark::State &state)
{
    // Registered first, under the label "sax" that the whole-file ratios in main name as their
    // baseline.
    kvbench::bareSaxParseOfFiles(state, generated().files, generated().bytes, "sax");
}

void BM_BareQtStreamRead(benchmark::State &state)
{
    // Recorded as "qt", measured against the "sax" baseline.
    kvbench::bareQtStreamWalkOfFiles(state, generated().files, generated().bytes, "qt", "sax");
}

/// A fresh view asked for each of the files; true when every one loaded.
bool readFiles(bool validate)
{
    // Created with the temporary directory as the extra folder, so the generated part folder is
    // found.
    const GeneratedDevice &device = generated();
    const auto view = createLodraView(device.device.partFolder, nullptr, validate, {device.dir.path()});
    // A view that fails to be created counts as an unread file set.
    if (!view)
        return false;
    // Each getter's data must be non-null; && stops at the first getter that has none, so the
    // remaining files are not read.
    return view->getClocks().data && view->getInterrupts().data && view->getAmuxBus().data
        && view->getTriggers().data && view->getPldArray().data && view->getIpBlocks().data && view->getPins().data;
}

/// The loaders called directly, without a view.
bool loadFiles(bool validate)
{
    // Calls the loaders on the generated files directly, so view.xml is never read, as main's
    // loaders ratio notes.
    const kvtest::LargeHwFiles &files = generated().hwFiles;
    return loadClocks(files.clocks, validate).hasValue() && loadInterrupts(files.interrupts, validate).hasValue()
        && loadAmuxBus(files.amuxBus, validate).hasValue() && loadTriggers(files.triggers, validate).hasValue()
        && loadPldArray(files.dsis, validate).hasValue() && loadIpBlocks(files.ipBlocks, validate).hasValue()
        && loadPins(files.pins, validate).hasValue();
}

// The parameter named readFiles hides the function of that name, so the default value qualifies it
// as ::readFiles; inside the lambda, readFiles means the parameter.
void readBenchmark(benchmark::State &state, bool validate, const char *name, bool (*readFiles)(bool) = ::readFiles)
{
    // Every read benchmark is measured against the all-files baseline "sax", with its bytes taken
    // from generated().
    kvbench::timedReads(state, generated().bytes, name, "sax", "the generated files were not read whole",
                        [&] { return readFiles(validate); });
}

void BM_HwFilesReadAndValidated(benchmark::State &state)
{
    // Validated reads, printed in main as a ratio to the unvalidated "read" and to "sax".
    readBenchmark(state, true, "read_validated");
}

void BM_HwFilesRead(benchmark::State &state)
{
    readBenchmark(state, false, "read");
}

void BM_HwLoadersOnly(benchmark::State &state)
{
    // Same unvalidated reads, but through loadFiles instead of a view.
    readBenchmark(state, false, "loaders", loadFiles);
}

// Size of the pins file alone, the byte count of the pin-only benchmarks.
qint64 pinsBytes()
{
    return QFileInfo(generated().hwFiles.pins).size();
}

void BM_BareSaxParseOfPins(benchmark::State &state)
{
    // The pin-only baseline "sax_pins" that the other pin benchmarks and ratios name.
    kvbench::bareSaxParseOfFiles(state, {generated().hwFiles.pins}, pinsBytes(), "sax_pins");
}

void BM_BareQtStreamReadOfPins(benchmark::State &state)
{
    kvbench::bareQtStreamWalkOfFiles(state, {generated().hwFiles.pins}, pinsBytes(), "qt_pins", "sax_pins");
}

/// The 2,000-pin file alone, through its loader.
void BM_PinsLoaderOnly(benchmark::State &state)
{
    // Validation is off, matching the unvalidated pin read through the view.
    kvbench::timedReads(state, pinsBytes(), "pins_loader", "sax_pins", "the pins file was not read whole",
                        [] { return loadPins(generated().hwFiles.pins, false).hasValue(); });
}

/// The 2,000-pin file alone, through a fresh view and as its chip pin package.
void BM_PinsRead(benchmark::State &state)
{
    kvbench::timedReads(state, pinsBytes(), "pins_read", "sax_pins", "the pins file was not read whole", [] {
        const GeneratedDevice &device = generated();
        const auto view = createLodraView(device.device.partFolder, nullptr, false, {device.dir.path()});
        // Succeeds only when the view exists, its pins load, and the BGA2000 package built from
        // them does too.
        return view && view->getPins().data && view->getPackage(false, QStringLiteral("BGA2000")).data;
    });
}

} // namespace

// The baseline first: the ratios read it.
BENCHMARK(BM_BareSaxParseOfHwFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQtStreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HwFilesReadAndValidated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HwFilesRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HwLoadersOnly)->Unit(benchmark::kMillisecond);
// The pin baseline comes before the three pin benchmarks that read "sax_pins".
BENCHMARK(BM_BareSaxParseOfPins)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQtStreamReadOfPins)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinsLoaderOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinsRead)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Turns off warning output of the LOCAL logging category for the whole run.
    QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.warning=false"));
    // A failed run exits with status 1 and prints no ratios.
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;

    // Converts the summed bytes to KiB for the messages; for example, 2,048,000 bytes gives 2000
    // KiB.
    const double kib = double(generated().bytes) / 1024.0;
    // Each ratio line is printed only when ratio returns a positive value.
    if (const double r = ratio("read_validated", "read"); r > 0)
        std::printf("Hardware data files read and validated / read without validation: %.3f (goal at most 1.5)\n", r);
    if (const double r = ratio("read_validated", "sax"); r > 0)
        std::printf("Hardware data files read and validated / bare SAX2 parse, %.0f KiB: %.3f\n",
                    kib, r);
    if (const double r = ratio("read", "sax"); r > 0)
        std::printf("Hardware data files read without validation / bare SAX2 parse, %.0f KiB: %.3f (goal at most 2)\n",
                    kib, r);
    if (const double r = ratio("loaders", "sax"); r > 0)
        std::printf("The loaders without a view (view.xml unread) / bare SAX2 parse of all files: %.3f\n", r);
    if (const double r = ratio("qt", "sax"); r > 0)
        std::printf("Bare Qt stream reader walk / bare SAX2 parse, %.0f KiB: %.3f\n", kib, r);
    // KiB of the pins file alone, for the pin-only message.
    const double pinsKib = double(pinsBytes()) / 1024.0;
    if (const double r = ratio("pins_read", "sax_pins"); r > 0)
        std::printf("2,000-pin file read with its chip pin package / bare SAX2 parse, %.0f KiB: %.3f (goal at most 2)\n",
                    pinsKib, r);
    if (const double r = ratio("pins_loader", "sax_pins"); r > 0)
        std::printf("2,000-pin file through its loader / bare SAX2 parse: %.3f\n", r);
    if (const double r = ratio("qt_pins", "sax_pins"); r > 0)
        std::printf("Bare Qt stream reader walk of the pins file / bare SAX2 parse: %.3f\n", r);
    return 0;
}
