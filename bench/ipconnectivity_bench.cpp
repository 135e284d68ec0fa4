// Reading the generated IP connectivity folder of a large device (100 files of a
// few thousand elements each, muxes with many inputs) through the folder loader,
// validated and not, as a ratio against a bare Xerces SAX2 parse of the same files
// measured in the same run.

#include "bench/kvbenchfiles.h"
#include "shared/xmlschemaset.h"
#include "tests/common/kvlargeipconnectivity.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivityreader.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace velden::config_toolkit::devicedb::viewstudio;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

struct GeneratedFolder
{
    QTemporaryDir dir;
    kvtest::LargeIpConnectivity folder;
    qint64 bytes = 0;

    GeneratedFolder()
    {
        // Plain files, so that the bare parse reads the same bytes.
        kvtest::LargeIpConnectivityOptions options;
        options.packedEvery = 0;
        folder = kvtest::writeLargeIpConnectivity(dir.path(), options);
        for (const QString &path : folder.files)
            bytes += QFileInfo(path).size();
    }
};

const GeneratedFolder &generated()
{
    static const GeneratedFolder folder;
    return folder;
}

void BM_BareSaxParseOfIpConnectivityFiles(benchmark::State &state)
{
    kvbench::bareSaxParseOfFiles(state, generated().folder.files, generated().bytes, "sax");
}

bool readFolder(bool validate)
{
    const auto result = loadIpConnectivityMap(generated().folder.folder, validate);
    return result.hasValue() && result.value()->map.size() == size_t(generated().folder.files.size());
}

void readBenchmark(benchmark::State &state, bool validate, const char *name)
{
    // The first read also loads the schemas.
    if (!readFolder(validate)) {
        state.SkipWithError("the generated folder was not read whole");
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(readFolder(validate));
    watch.stop();
    record(state, name, "sax", watch);
    state.SetBytesProcessed(int64_t(state.iterations()) * generated().bytes);
}

void BM_IpConnectivityFolderReadAndValidated(benchmark::State &state)
{
    readBenchmark(state, true, "read_validated");
}

/// The schema validation alone, file by file on one thread: the floor under a
/// validated read.
void BM_SchemaValidationOfIpConnectivityFiles(benchmark::State &state)
{
    tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet schemas;
    schemas.addSchema(ipConnectivitySchemaPath(5));
    std::vector<QByteArray> contents;
    for (const QString &path : generated().folder.files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("a generated file did not open");
            return;
        }
        contents.push_back(file.readAll());
    }
    const auto validateAll = [&] {
        bool valid = true;
        for (const QByteArray &content : contents)
            valid = !schemas.validateBuffer(content, QStringLiteral("ip.xml"), ipConnectivityNamespace(5)).isError()
                && valid;
        return valid;
    };
    if (!validateAll()) {
        state.SkipWithError("the generated files are not valid");
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(validateAll());
    watch.stop();
    record(state, "validate", "sax", watch);
    state.SetBytesProcessed(int64_t(state.iterations()) * generated().bytes);
}

void BM_IpConnectivityFolderRead(benchmark::State &state)
{
    readBenchmark(state, false, "read");
}

} // namespace

// The baseline first: the ratios read it.
BENCHMARK(BM_BareSaxParseOfIpConnectivityFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IpConnectivityFolderReadAndValidated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SchemaValidationOfIpConnectivityFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IpConnectivityFolderRead)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;

    const double mib = double(generated().bytes) / (1024.0 * 1024.0);
    const int files = int(generated().folder.files.size());
    const int elements = generated().folder.elements;
    if (const double r = ratio("read_validated", "sax"); r > 0)
        std::printf("IP connectivity folder read and validated / bare SAX2 parse, %d files, %d elements, %.1f MiB: "
                    "%.3f (goal at most 1.5)\n",
                    files, elements, mib, r);
    if (const double r = ratio("validate", "sax"); r > 0)
        std::printf("Schema validation alone, one thread / bare SAX2 parse: %.3f\n", r);
    if (const double r = ratio("read", "sax"); r > 0)
        std::printf("IP connectivity folder read without validation / bare SAX2 parse: %.3f\n", r);
    return 0;
}
