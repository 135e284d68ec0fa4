// Loading a large generated design the way the stand-in does (read, check every
// block against its device model), against a bare QXmlStreamReader pass over the
// same file that reads every element and attribute. 50 devices by default; the most
// a design may hold (1,000 devices) with --large.
#include "backend/kvdesign.h"
#include "backend/kvdesignfile.h"
#include "backend/kvdevicelibrary.h"
#include "bench/kvbenchtiming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace server = velden::config_hw::server;

namespace {

// Times reading a generated design through KvDesignFile::read against a plain QXmlStreamReader
// walk over the same bytes that visits every start element and adds up attribute lengths.
// designText writes the XML, the Designs singleton writes each size to a temporary directory once
// and hands back its path, and both benchmarks read that path. main registers the pair for every
// size, runs them through the ratio reporter, then prints the load/bare ratio per size. The exit
// status is 1 if the reporter counted any error. kDevices is the default size.
constexpr int kDevices = 50;

// KV_FIXTURES_DIR is a string-literal macro joined to the path at compile time.
const QString kSampleLibrary = QStringLiteral(KV_FIXTURES_DIR "/sample-library/devicesupport.xml");

// The blocks, aliases and route of the sample design, once per device.
QByteArray designText(int devices)
{
    // Each device gets 27 elements: the Device, five Blocks, 17 Params, three Aliases and one
    // Route. So 50 devices plus the Design root give 1,351 start elements. The device number goes
    // into the id and alias names, which keeps them distinct across devices.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<Design format=\"1\" device_library_hint_path=\"../libs/sample-library/devicesupport.xml\">\n";
    for (int d = 0; d < devices; ++d) {
        const QByteArray n = QByteArray::number(d);
        xml += "  <Device id=\"dev" + n + "\" mpn=\"VM0S32-QFN32\">\n"
               "    <Block location=\"clk_hf\" template=\"clock-1.0\" instance=\"clk_hf\">\n"
               "      <Param id=\"source\" value=\"imo\"/>\n"
               "      <Param id=\"frequencyMHz\" value=\"24\"/>\n"
               "    </Block>\n"
               "    <Block location=\"port[0].pin[0]\" template=\"gpio-1.1\" instance=\"pin_0\">\n"
               "      <Alias name=\"LED_RED_" + n + "\"/>\n"
               "      <Param id=\"drive\" value=\"strong\"/>\n"
               "      <Param id=\"slewRate\" value=\"slow\"/>\n"
               "      <Param id=\"initialState\" value=\"false\"/>\n"
               "      <Param id=\"label\" value=\"Red LED of board " + n + "\"/>\n"
               "    </Block>\n"
               "    <Block location=\"port[0].pin[1]\" template=\"gpio-1.0\" instance=\"pin_1\">\n"
               "      <Alias name=\"USER_BUTTON_" + n + "\"/>\n"
               "      <Param id=\"drive\" value=\"pullup\"/>\n"
               "      <Param id=\"initialState\" value=\"true\"/>\n"
               "      <Param id=\"label\" value=\"User button\"/>\n"
               "    </Block>\n"
               "    <Block location=\"uart[0]\" template=\"uart-2.0\" instance=\"uart_0\">\n"
               "      <Alias name=\"DEBUG_UART_" + n + "\"/>\n"
               "      <Param id=\"baudRate\" value=\"115200\"/>\n"
               "      <Param id=\"dataBits\" value=\"8\"/>\n"
               "      <Param id=\"parity\" value=\"none\"/>\n"
               "      <Param id=\"stopBits\" value=\"1\"/>\n"
               "      <Param id=\"flowControl\" value=\"false\"/>\n"
               "    </Block>\n"
               "    <Block location=\"sar[0]\" template=\"sar-1.0\" instance=\"sar_0\">\n"
               "      <Param id=\"resolution\" value=\"12\"/>\n"
               "      <Param id=\"reference\" value=\"vdda\"/>\n"
               "      <Param id=\"sampleRateKsps\" value=\"250\"/>\n"
               "    </Block>\n"
               "    <Route id=\"amux[0]\" switches=\"sw_p10_amuxa;sw_amuxa_sar0\" wires=\"amuxbus_a;sar0_vplus\"/>\n"
               "  </Device>\n";
    }
    // The root is closed once, after the loop. With zero devices the result is an empty Design
    // element.
    return xml + "</Design>\n";
}

// The generated designs, one file per size.
class Designs
{
public:
    // Each size is generated and written only on its first request. Later calls return the cached
    // path, so setup outside the timed loops pays for the writing once.
    QString fileFor(int devices)
    {
        auto it = m_files.find(devices);
        if (it != m_files.end())
            return it->second;
        const QString path = m_dir.filePath(QStringLiteral("large-%1.velden").arg(devices));
        QFile file(path);
        const QByteArray text = designText(devices);
        // If the temporary directory is invalid, or the open or the write fails or is short, an
        // empty path is returned and nothing is cached, so the next call tries again.
        // BM_BareStreamReaderPass then skips on the failed open.
        if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return {};
        // emplace returns an iterator to the stored entry, and its copy of the path is returned.
        return m_files.emplace(devices, path).first->second;
    }

private:
    // QTemporaryDir deletes its directory when destroyed. Since it lives in a function-local
    // static, that happens at program exit.
    QTemporaryDir m_dir;
    std::map<int, QString> m_files;
};

// The instance is built on first use, so the directory is created when the first benchmark asks
// for a file.
Designs &designs()
{
    static Designs instance;
    return instance;
}

// The baseline: read the file and walk it with QXmlStreamReader, reading every attribute.
void BM_BareStreamReaderPass(benchmark::State &state)
{
    // The file is generated here, before the timed loop, so writing it is never timed.
    const QString path = designs().fileFor(int(state.range(0)));
    qint64 characters = 0;
    qint64 elements = 0;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the generated design");
            return;
        }
        // Opening and reading the whole file happen inside the loop, as with KvDesignFile::read,
        // so both sides pay for the I/O.
        QXmlStreamReader reader(file.readAll());
        // The counters are reset each pass, so after the loop they hold the totals of one pass and
        // not the sum of all passes.
        characters = 0;
        elements = 0;
        while (!reader.atEnd()) {
            // Only start elements are counted and read, giving 1,351 for 50 devices.
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            ++elements;
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &attribute : attributes)
                characters += attribute.value().size();
        }
        // atEnd() also turns true on a parse error, so the error has to be checked after the loop.
        if (reader.hasError()) {
            state.SkipWithError(reader.errorString().toStdString().c_str());
            return;
        }
        // Using the sum keeps the compiler from dropping the attribute reads.
        benchmark::DoNotOptimize(characters);
    }
    state.counters["elements"] = double(elements);
    // Throughput is the iteration count times the file size on disk.
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
}

// Reading the design as the stand-in does; the library's models are loaded once, as in a server.
void BM_LoadDesign(benchmark::State &state)
{
    const int devices = int(state.range(0));
    const QString path = designs().fileFor(devices);
    // The library is built once, outside the timed loop, so only the reading and the checking
    // against models are measured.
    const server::KvDeviceLibrary library({kSampleLibrary.toStdString()});
    for (auto _ : state) {
        const auto design = server::KvDesignFile::read(path, library);
        // A read that succeeds but returns a different number of devices than were generated also
        // counts as a failure.
        if (!design || design.value().devices.size() != std::size_t(devices)) {
            state.SkipWithError(design ? "the design lost devices" : design.error().message().toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(design.value().devices.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
}

} // namespace

int main(int argc, char **argv)
{
    bool large = false;
    // initialize parses the command line and sets large when a larger run is asked for. A false
    // return ends the program with status 1.
    if (!kvbench::initialize(argc, argv, large))
        return 1;

    std::vector<int> sizes{kDevices};
    // The large run uses the most devices a design may hold.
    if (large)
        sizes.push_back(int(server::KvDesign::kMaxDevices));
    for (const int size : sizes) {
        benchmark::RegisterBenchmark("BM_BareStreamReaderPass", BM_BareStreamReaderPass)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_LoadDesign", BM_LoadDesign)->Arg(size)->Unit(benchmark::kMillisecond);
    }

    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const int size : sizes) {
        const std::string suffix = "/" + std::to_string(size);
        // The names follow google benchmark's "name/arg" form, e.g. "BM_LoadDesign/50", so they
        // match the runs registered above.
        reporter.printRatio("BM_LoadDesign" + suffix, "BM_BareStreamReaderPass" + suffix,
                            "Load a design of " + std::to_string(size) + " devices / bare QXmlStreamReader pass");
    }
    // A failure or skip in any run makes the exit status 1.
    return reporter.errors ? 1 : 0;
}
