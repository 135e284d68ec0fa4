// Reading a large generated memories file with schema validation (the memories
// loader), as a ratio against a bare Xerces SAX2 parse of the same file without
// validation, measured in the same run.

#include "bench/kvbenchbaresax.h"
#include "bench/kvbenchtiming.h"
#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "tests/common/kvlargememories.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/devicedb/kvhwmemories.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <xercesc/framework/MemBufInputSource.hpp>

#include <cstdio>
#include <memory>

using namespace velden::config_toolkit::devicedb::viewlodra::memory;
namespace xc = XERCES_CPP_NAMESPACE;

namespace {

using kvbench::ratio;
using kvbench::Stopwatch;
using kvbench::record;

// The generated file, written once for the run.
const QString &memoriesFile()
{
    static QTemporaryDir dir;
    static const QString path = kvtest::writeLargeMemoriesFile(dir.path());
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Reads the file and parses it without validation.
void BM_BareSaxParse(benchmark::State &state)
{
    if (!kvbench::xercesStarted()) {
        state.SkipWithError("the XML library did not start");
        return;
    }
    const QString &path = memoriesFile();
    kvbench::CountingHandler handler;
    xc::SecurityManager securityManager;
    qint64 bytesRead = 0;
    Stopwatch watch;
    try {
        const auto reader = kvbench::makeBareSaxReader(handler, securityManager);
        auto parse = [&] {
            const QByteArray bytes = readAll(path);
            bytesRead = bytes.size();
            xc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(bytes.constData()), XMLSize_t(bytes.size()),
                                         reinterpret_cast<const XMLCh *>(path.utf16()), false);
            reader->parse(source);
        };
        parse();
        watch.start();
        for (auto _ : state)
            parse();
        watch.stop();
    } catch (const xc::SAXException &) {
        state.SkipWithError("the bare parse failed");
        return;
    } catch (const xc::XMLException &) {
        state.SkipWithError("the bare parse failed");
        return;
    }
    if (handler.problems() != 0 || bytesRead == 0) {
        state.SkipWithError("the generated file is not well-formed");
        return;
    }
    record(state, "sax", std::string(), watch);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytesRead);
}

// Reads the file and walks it with Qt's stream reader through a device, as the loader
// reads, doing nothing with the tokens: the floor under any loader built on that reader.
void BM_BareStreamRead(benchmark::State &state)
{
    const QString &path = memoriesFile();
    qint64 tokens = 0;
    auto walk = [&] {
        QBuffer buffer;
        buffer.setData(readAll(path));
        buffer.open(QIODevice::ReadOnly);
        QXmlStreamReader reader(&buffer);
        while (!reader.atEnd())
            reader.readNext();
        tokens = reader.characterOffset();
        return !reader.hasError();
    };
    // One untimed walk, as the bare parse has.
    if (!walk()) {
        state.SkipWithError("the generated file is not well-formed");
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        if (!walk()) {
            state.SkipWithError("the generated file is not well-formed");
            return;
        }
    }
    watch.stop();
    benchmark::DoNotOptimize(tokens);
    record(state, "stream", "sax", watch);
}

// Reads the file and validates it through a schema set of the memories schema, with no
// reader on the content: what the validated load costs beyond its reading.
void BM_ValidateOnly(benchmark::State &state)
{
    namespace xu = tessaly::zel::shared_toolkit::xml_utils;
    const QString &path = memoriesFile();
    velden::config_toolkit::ensureDeviceDbSchemaResources();
    xu::XmlSchemaSet schemas;
    try {
        schemas.addSchema(memoriesSchemaPath());
    } catch (const xu::XmlParseException &e) {
        state.SkipWithError(e.message().toStdString().c_str());
        return;
    }
    const QString xmlns = QStringLiteral("http://schemas.tessaly.example/xsd/kvdatamemories_v1");
    auto validate = [&] { return schemas.validateBuffer(readAll(path), path, xmlns); };
    // One untimed validation: the first one also compiles the schema.
    if (const auto first = validate(); first.isError()) {
        state.SkipWithError(first.message().left(400).toStdString().c_str());
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(validate());
    watch.stop();
    record(state, "validate", "sax", watch);
}

void BM_LoadMemoriesValidated(benchmark::State &state)
{
    const QString &path = memoriesFile();
    // One untimed load: the first one also compiles the schema.
    auto result = loadMemories(path, true);
    if (!result.hasValue()) {
        state.SkipWithError(result.error().message().left(400).toStdString().c_str());
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        result = loadMemories(path, true);
        benchmark::DoNotOptimize(result);
    }
    watch.stop();
    if (!result.hasValue()) {
        state.SkipWithError(result.error().message().left(400).toStdString().c_str());
        return;
    }
    record(state, "load", "sax", watch);
}

void BM_LoadMemoriesUnvalidated(benchmark::State &state)
{
    const QString &path = memoriesFile();
    // One untimed load, as the bare parse and the validated load have.
    if (auto first = loadMemories(path, false); !first.hasValue()) {
        state.SkipWithError(first.error().message().left(400).toStdString().c_str());
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        auto result = loadMemories(path, false);
        benchmark::DoNotOptimize(result);
    }
    watch.stop();
    record(state, "read", "sax", watch);
}

} // namespace

// The baseline first: the ratios read it.
BENCHMARK(BM_BareSaxParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareStreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMemoriesValidated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMemoriesUnvalidated)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;

    const double size = double(QFile(memoriesFile()).size()) / (1024.0 * 1024.0);
    if (const double r = ratio("read", "sax"); r > 0)
        std::printf("Unvalidated memories load / bare SAX2 parse, %.1f MB generated file: %.3f (goal at most 2)\n", size, r);
    if (const double r = ratio("load", "read"); r > 0)
        std::printf("Validated memories load / unvalidated load: %.3f (goal at most 1.5)\n", r);
    if (const double r = ratio("load", "sax"); r > 0)
        std::printf("Validated memories load / bare SAX2 parse: %.3f\n", r);
    if (const double r = ratio("validate", "sax"); r > 0)
        std::printf("Validation alone (no reader) / bare SAX2 parse: %.3f\n", r);
    if (const double r = ratio("stream", "sax"); r > 0)
        std::printf("Bare Qt stream reading / bare SAX2 parse: %.3f\n", r);
    return 0;
}
