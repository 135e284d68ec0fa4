// The memory model on a cache hit (a new model reads the export's cache file beside the design
// and adds its external memories to the device's) as a ratio against loading the same cache
// file alone with the memories loader, measured in the same run.

#include "bench/kvbenchtiming.h"
#include "query/api/program.h"
#include "query/api/tool.h"
#include "query/core/tooldb.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvhwmemories.h"
#include "toolkit/memory/izelmemoryexportenvironment.h"
#include "toolkit/memory/zelmemorymodel.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra::memory;
using namespace tessaly::zel::zelqueryapi;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

// The cache holds this many external memories and the device file two physical ones, so a model
// that used the cache reports 202 memory ids.
constexpr int kExternalMemories = 200;

// Hands the model its tool database; queryEnv returns null and the export time limit is 60 000 ms.
class BenchEnvironment : public memory::IZelMemoryExportEnvironment
{
public:
    std::shared_ptr<IToolDb> tools;
    std::shared_ptr<IToolDb> toolDb() override { return tools; }
    IOrvaneEnv *queryEnv() override { return nullptr; }
    int exportTimeLimitMs() const override { return 60000; }
};

// Both the cache and the device file use this same Memories wrapper; the elements given go inside
// PhysicalMemories after the description.
QByteArray memoriesFile(const QByteArray &elements)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Memories xmlns=\"http://schemas.tessaly.example/xsd/kvdatamemories_v1\" xml_version=\"1\">\n"
           "  <PhysicalMemories>\n    <Description>bench</Description>\n"
           + elements + "  </PhysicalMemories>\n</Memories>\n";
}

// mkpath first, so nested folders such as work/GeneratedSource exist; true only if the file opens
// and every byte is written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// A design with its input file and a current cache of kExternalMemories external memories,
/// a tool whose program exports memory from that input, and a device with a few memories.
struct Setup
{
    Setup()
    {
        const QDir work(dir.filePath(QStringLiteral("work")));
        design = work.filePath(QStringLiteral("demo.velden"));
        // The cache path joins the input name demo.memcfg, the program short name memexport set
        // below, and a fixed suffix, under GeneratedSource beside the design.
        cache = work.filePath(QStringLiteral("GeneratedSource/demo.memcfg.memexport.memory-export"));
        QByteArray externals;
        // Each external memory is 0x1000 bytes at offset i × 0x1000 in the "xip" reservation, so i
        // = 3 gives offset "0x3000" and the 200 end at 0xC8000, inside the 0x8000000 reservation
        // of the device file.
        for (int i = 0; i < kExternalMemories; ++i) {
            externals += "    <ExternalMemory memoryId=\"ext" + QByteArray::number(i) + "\" displayName=\"External "
                         + QByteArray::number(i) + "\" description=\"exported\" size=\"0x1000\" reservationId=\"xip\""
                         + " offset=\"0x" + QByteArray::number(i * 0x1000, 16) + "\"/>\n";
        }
        const QByteArray deviceMemories = memoriesFile(
            "    <PhysicalMemory memoryId=\"flash\" displayName=\"Flash\" description=\"\" size=\"0x100000\"/>\n"
            "    <PhysicalMemory memoryId=\"sram\" displayName=\"SRAM\" description=\"\" size=\"0x40000\"/>\n"
            "    <ExternalReservation reservationId=\"xip\" size=\"0x8000000\"/>\n");
        const QString devicePath = dir.filePath(QStringLiteral("device.kvdata"));
        // The chain stops at the first failed write, leaving ok false and the rest of the setup
        // undone.
        ok = writeFile(design, "<Design/>") && writeFile(work.filePath(QStringLiteral("demo.memcfg")), "input")
             && writeFile(cache, memoriesFile(externals)) && writeFile(devicePath, deviceMemories);
        if (!ok)
            return;
        // The cache must not be older than the input.
        QFile touched(cache);
        // One minute ahead of now, so the cache stays newer than the input written just before,
        // even where file times are coarse.
        ok = touched.open(QIODevice::ReadWrite)
             && touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime);
        // The device's own memories come from the device file; both a value and a non-null result
        // are needed.
        const auto loaded = loadMemories(devicePath, false);
        ok = ok && loaded.hasValue() && loaded.value();
        if (!ok)
            return;
        // A device carrying only its memory data; every other optional part is left empty.
        device = std::make_unique<devicedb::KvDcDevice>(
            QStringLiteral("BENCH"), QDir(), nullptr, nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt,
            KvResultOrError<ZelDeviceMemoryData>(loaded.value()->toDeviceMemoryData()));
        auto tool = std::make_shared<Tool>(QStringLiteral("memexport"), QStringLiteral("memexport"),
                                           QDir(dir.filePath(QStringLiteral("tools/memexport"))));
        // The program claims the memcfg extension of the input and has an export-memory command
        // line, and its short name memexport appears in the cache path above.
        Program program(tool, QStringLiteral("memexport"), QStringLiteral("memexport"), QStringLiteral("memexport"),
                        QStringLiteral("none"));
        program.setShortName(QStringLiteral("memexport"));
        program.addExtensions({QStringLiteral("memcfg")});
        program.setExportMemory(QStringLiteral("--config $$CONFIG_FILE$$ --out $$OUTPUT_FILE$$"));
        tool->addProgram(program);
        auto db = std::make_shared<ToolDb>();
        db->addTool(tool);
        // The model reaches the tool database only through this environment.
        environment->tools = db;
    }

    QTemporaryDir dir;
    QString design;
    QString cache;
    bool ok = false;
    std::unique_ptr<devicedb::KvDcDevice> device;
    // Made by its member initializer, which runs before the constructor body, so
    // environment->tools can be set there.
    std::shared_ptr<BenchEnvironment> environment = std::make_shared<BenchEnvironment>();
};

Setup &setup()
{
    // Built once on first use; a failed setup leaves ok false and the benchmark skips.
    static Setup s;
    return s;
}

// Both in one loop, one after the other in each iteration, so that a busy machine slows
// both alike.
void BM_CacheHitAgainstCacheFile(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the benchmark files could not be written");
        return;
    }
    // Checked once before timing: 202 ids shows the model read the cache and added its memories to
    // the device's two.
    const auto check = memory::ZelMemoryModel(s.device.get(), QFileInfo(s.design), s.environment).loadMemoryData();
    if (!check.hasValue() || check.value().memoryIds().size() != kExternalMemories + 2) {
        state.SkipWithError("the cache was not used");
        return;
    }
    // Two stopwatches accumulate the two halves of each iteration apart, inside the one timed
    // loop.
    Stopwatch bare;
    Stopwatch model;
    for (auto _ : state) {
        bare.start();
        {
            // The inner braces end the result's lifetime before stop(), so its destruction is
            // timed with its half.
            auto result = loadMemories(s.cache, false);
            benchmark::DoNotOptimize(result);
        }
        bare.stop();
        model.start();
        {
            // A new model each time, as after a reopen: it reads the cache file.
            memory::ZelMemoryModel fresh(s.device.get(), QFileInfo(s.design), s.environment);
            auto result = fresh.loadMemoryData();
            benchmark::DoNotOptimize(result);
        }
        model.stop();
    }
    // Recorded as "cache" and "model", the model against "cache", the names main reads the ratio
    // by.
    record(state, "cache", std::string(), bare);
    record(state, "model", "cache", model);
}

} // namespace

BENCHMARK(BM_CacheHitAgainstCacheFile)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    // A positive ratio only when both timings were recorded; a skipped run prints nothing.
    if (const double r = ratio("model", "cache"); r > 0)
        std::printf("loadMemoryData on a cache hit / loadMemories of the same cache file (%d external memories): "
                    "%.3f (goal at most 1.5)\n",
                    kExternalMemories, r);
    return 0;
}
