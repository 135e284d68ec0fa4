// Validating a large memories file through the schema set, as a ratio against a
// bare Xerces SAX2 parse of the same bytes without validation, measured in the
// same run and interleaved iteration by iteration: once from a buffer in memory
// (validateBuffer) and once from the file on disk (validateXmlFile against a bare
// parse of the same file). Both parsers have the same safe set-up: no network, no
// external entities or DTDs, bounded entity expansion.

#include "bench/kvbenchbaresax.h"
#include "bench/kvbenchtiming.h"
#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvdevicedbschemas.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace tessaly::zel::shared_toolkit::xml_utils;
namespace xc = XERCES_CPP_NAMESPACE;

namespace {

using kvbench::ratio;
using kvbench::Stopwatch;
using kvbench::timings;

constexpr int kTargetBytes = 5 * 1024 * 1024;

const QString kMemoriesSchema = QStringLiteral(":/dtd/kvdatamemories_v1.xsd");
const QString kMemoriesNs = QStringLiteral("http://schemas.tessaly.example/xsd/kvdatamemories_v1");
const QString kFileName = QStringLiteral("memories.xml");

QByteArray hex(quint64 value)
{
    return "0x" + QByteArray::number(value, 16);
}

// Physical memories with capabilities, external reservations and memories, then
// views of maps onto them and one core per view, until the file reaches the size.
const QByteArray &memoriesDocument()
{
    static const QByteArray bytes = [] {
        QByteArray out;
        out.reserve(kTargetBytes + 64 * 1024);
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Memories xmlns=\"" + kMemoriesNs.toUtf8() + "\" xml_version=\"1\">\n"
               "  <PhysicalMemories>\n"
               "    <Description>Many-core device with flash, SRAM and external memories</Description>\n";
        int memories = 0;
        while (out.size() < kTargetBytes / 2) {
            const QByteArray n = QByteArray::number(memories);
            out += "    <PhysicalMemory memoryId=\"flash" + n + "\" displayName=\"Code Flash " + n
                   + "\" description=\"Application flash\" size=\"0x100000\" eraseSize=\"512\">\n"
                     "      <Capabilities>\n"
                     "        <Capability>Executable</Capability>\n"
                     "        <Capability>Readable</Capability>\n"
                     "        <Capability>Programmable</Capability>\n"
                     "        <Capability>Nonvolatile</Capability>\n"
                     "      </Capabilities>\n"
                     "    </PhysicalMemory>\n";
            out += "    <PhysicalMemory memoryId=\"sram" + n + "\" displayName=\"\" description=\"System RAM\" size=\""
                   + QByteArray::number(262144) + "\">\n"
                     "      <Capabilities>\n"
                     "        <Capability>Readable|Writable</Capability>\n"
                     "        <Capability>Executable</Capability>\n"
                     "      </Capabilities>\n"
                     "    </PhysicalMemory>\n";
            out += "    <ExternalReservation reservationId=\"xip" + n + "\" size=\"0x8000000\"/>\n";
            out += "    <ExternalMemory memoryId=\"qspi" + n + "\" displayName=\"QSPI Flash\" description=\"Serial flash\" "
                   "size=\"0x1000000\" reservationId=\"xip" + n + "\" offset=\"0x0\"/>\n";
            ++memories;
        }
        out += "  </PhysicalMemories>\n  <MemoryViews>\n";

        const QByteArray tail = "  </MemoryViews>\n  <BusMasters>\n";
        int views = 0;
        while (out.size() < kTargetBytes - 64 * 1024) {
            out += "    <MemoryView viewId=\"view" + QByteArray::number(views) + "\">\n";
            for (int m = 0; m < 16; ++m) {
                const int target = (views * 16 + m) % memories;
                const QByteArray t = QByteArray::number(target);
                const quint64 base = 0x10000000ULL + quint64(m) * 0x200000ULL;
                switch (m % 4) {
                case 0:
                    out += "      <Map mapId=\"flash_ns" + QByteArray::number(m) + "\" memoryId=\"flash" + t
                           + "\" offset=\"0x00000000\" address=\"" + hex(base) + "\" size=\"0x100000\" suffix=\"_ns\"/>\n";
                    break;
                case 1:
                    out += "      <Map mapId=\"flash_s" + QByteArray::number(m) + "\" memoryId=\"flash" + t
                           + "\" offset=\"0x00000000\" address=\"" + hex(base + 0x2000000) + "\" size=\"0x100000\" suffix=\"_s\">\n"
                             "        <CapabilitiesAdd>\n"
                             "          <Capability>Secure</Capability>\n"
                             "        </CapabilitiesAdd>\n"
                             "      </Map>\n";
                    break;
                case 2:
                    out += "      <Map mapId=\"sram_ns" + QByteArray::number(m) + "\" memoryId=\"sram" + t
                           + "\" offset=\"" + QByteArray::number(m * 4096) + "\" address=\"" + hex(base + 0x10000000)
                           + "\" size=\"0x40000\" suffix=\"\">\n"
                             "        <CapabilitiesAdd>\n"
                             "          <Capability>ICache</Capability>\n"
                             "        </CapabilitiesAdd>\n"
                             "        <CapabilitiesRemove>\n"
                             "          <Capability>Executable</Capability>\n"
                             "        </CapabilitiesRemove>\n"
                             "      </Map>\n";
                    break;
                default:
                    out += "      <Map mapId=\"xip_ns" + QByteArray::number(m) + "\" reservationId=\"xip" + t
                           + "\" offset=\"0x00000000\" address=\"" + hex(base + 0x50000000) + "\" size=\"0x8000000\" suffix=\"_xip\"/>\n";
                    break;
                }
            }
            out += "    </MemoryView>\n";
            ++views;
        }
        out += tail;
        for (int v = 0; v < views && out.size() < kTargetBytes; ++v) {
            out += "    <Core type=\"" + QByteArray(v % 2 ? "cm0p" : "CM33") + "\" index=\"" + QByteArray::number(v)
                   + "\" viewId=\"view" + QByteArray::number(v) + "\"/>\n";
        }
        out += "  </BusMasters>\n</Memories>\n";
        return out;
    }();
    return bytes;
}

// The document written once to a temporary file; empty when that failed.
QString memoriesFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        if (!dir.isValid())
            return QString();
        const QString name = dir.filePath(kFileName);
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(memoriesDocument()) != memoriesDocument().size())
            return QString();
        return name;
    }();
    return path;
}

// The schema set of the memories schema, or null with the reason.
XmlSchemaSet *schemaSet(std::string *error)
{
    static std::string failure;
    static const std::unique_ptr<XmlSchemaSet> set = []() -> std::unique_ptr<XmlSchemaSet> {
        velden::config_toolkit::ensureDeviceDbSchemaResources();
        if (!QFile::exists(kMemoriesSchema)) {
            failure = "the memories schema is not among the resources";
            return nullptr;
        }
        auto schemas = std::make_unique<XmlSchemaSet>();
        try {
            schemas->addSchema(kMemoriesSchema);
        } catch (const XmlParseException &e) {
            failure = e.message().toStdString();
            return nullptr;
        }
        return schemas;
    }();
    *error = failure;
    return set.get();
}

// The bare parser of the baseline: no validation, the same safe set-up.
class BareParser
{
public:
    BareParser() : m_reader(kvbench::makeBareSaxReader(m_handler, m_securityManager)) {}

    /// Parses the source; false when it failed or found a problem.
    bool parse(const xc::InputSource &source)
    {
        try {
            m_reader->parse(source);
        } catch (const xc::SAXException &) {
            return false;
        } catch (const xc::XMLException &) {
            return false;
        }
        return m_handler.problems() == 0;
    }

private:
    kvbench::CountingHandler m_handler;
    xc::SecurityManager m_securityManager;
    std::unique_ptr<xc::SAX2XMLReader> m_reader;
};

// One road: each iteration parses the document bare and then validates it, each
// on its own stopwatch, so both see the same machine load. The results are
// recorded under name and baseline.
void road(benchmark::State &state, const char *name, const char *baseline, const xc::InputSource &bareSource,
          const std::function<KvErrorInfo(XmlSchemaSet &)> &validate)
{
    std::string error;
    XmlSchemaSet *schemas = schemaSet(&error);
    if (!schemas) {
        state.SkipWithError(error.c_str());
        return;
    }
    BareParser bare;
    // One untimed round: the first validation also loads the grammar, and neither
    // run pays for a cold heap.
    KvErrorInfo result = validate(*schemas);
    if (!bare.parse(bareSource)) {
        state.SkipWithError("the bare parse failed");
        return;
    }
    if (result.code() != 0) {
        state.SkipWithError(result.message().left(400).toStdString().c_str());
        return;
    }
    Stopwatch bareWatch;
    Stopwatch validateWatch;
    bool parsed = true;
    for (auto _ : state) {
        bareWatch.start();
        parsed = bare.parse(bareSource) && parsed;
        bareWatch.stop();
        validateWatch.start();
        result = validate(*schemas);
        validateWatch.stop();
        benchmark::DoNotOptimize(result);
    }
    if (!parsed || result.code() != 0) {
        state.SkipWithError(parsed ? result.message().left(400).toStdString().c_str() : "the bare parse failed");
        return;
    }
    timings()[baseline] = bareWatch.nanosPer(state.iterations());
    timings()[name] = validateWatch.nanosPer(state.iterations());
    state.counters["bare_ms"] = timings()[baseline] / 1e6;
    state.counters["validate_ms"] = timings()[name] / 1e6;
    state.counters["ratio"] = ratio(name, baseline);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(memoriesDocument().size()));
}

const XMLCh *systemId(const QString &name)
{
    return reinterpret_cast<const XMLCh *>(name.utf16());
}

// validateBuffer against a bare parse of the same bytes in memory.
void BM_BufferRoad(benchmark::State &state)
{
    // Sources need the XML library running.
    if (!kvbench::xercesStarted()) {
        state.SkipWithError("the XML library did not start");
        return;
    }
    const QByteArray &bytes = memoriesDocument();
    const xc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(bytes.constData()), XMLSize_t(bytes.size()),
                                       systemId(kFileName), false);
    road(state, "validate", "sax", source, [&](XmlSchemaSet &schemas) {
        return schemas.validateBuffer(bytes, kFileName, kMemoriesNs);
    });
}

// validateXmlFile (open, root namespace, validation) against a bare parse of the same file.
void BM_FileRoad(benchmark::State &state)
{
    if (!kvbench::xercesStarted()) {
        state.SkipWithError("the XML library did not start");
        return;
    }
    const QString path = memoriesFile();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the document to a file");
        return;
    }
    const xc::LocalFileInputSource source(systemId(path));
    road(state, "validate_file", "sax_file", source,
         [&](XmlSchemaSet &schemas) { return validateXmlFile(path, schemas); });
}

} // namespace

BENCHMARK(BM_BufferRoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRoad)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;

    const double megabytes = double(memoriesDocument().size()) / (1024.0 * 1024.0);
    if (const double r = ratio("validate", "sax"); r > 0)
        std::printf("XmlSchemaSet::validateBuffer / bare SAX2 parse of the same bytes, %.1f MB memories buffer: %.3f "
                    "(goal 1.5)\n",
                    megabytes, r);
    if (const double r = ratio("validate_file", "sax_file"); r > 0)
        std::printf("validateXmlFile / bare SAX2 parse of the same file, %.1f MB memories file: %.3f (goal 1.5)\n",
                    megabytes, r);
    return 0;
}
