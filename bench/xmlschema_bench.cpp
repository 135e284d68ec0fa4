// Validating a large memories file through the schema set, as a ratio against a
// bare Xerces SAX2 parse of the same bytes without validation, measured in the
// same run: once from a buffer in memory (validateBuffer) and once from the file
// on disk (validateXmlFile against a bare parse of the same file). Both parsers
// have the same safe set-up: no network, no external entities or DTDs, bounded
// entity expansion.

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
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLNetAccessor.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <chrono>
#include <cstdio>
#include <exception>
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
constexpr XMLSize_t kEntityExpansionLimit = 10000;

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

// Holds the XML library for the bare parser, without network access.
class XercesScope
{
public:
    XercesScope()
    {
        try {
            xc::XMLPlatformUtils::Initialize("en_US");
        } catch (const xc::XMLException &) {
            return;
        }
        if (xc::XMLPlatformUtils::fgNetAccessor) {
            delete xc::XMLPlatformUtils::fgNetAccessor;
            xc::XMLPlatformUtils::fgNetAccessor = nullptr;
        }
        m_ok = true;
    }
    ~XercesScope()
    {
        if (m_ok)
            xc::XMLPlatformUtils::Terminate();
    }
    XercesScope(const XercesScope &) = delete;
    XercesScope &operator=(const XercesScope &) = delete;

    bool isValid() const { return m_ok; }

private:
    bool m_ok = false;
};

XercesScope &xerces()
{
    static XercesScope scope;
    return scope;
}

// Counts problems only, as the schema set's handler does no work on content either.
class CountingHandler : public xc::DefaultHandler
{
public:
    void warning(const xc::SAXParseException &) override { ++m_problems; }
    void error(const xc::SAXParseException &) override { ++m_problems; }
    void fatalError(const xc::SAXParseException &) override { ++m_problems; }
    void resetErrors() override { m_problems = 0; }

    int problems() const { return m_problems; }

private:
    int m_problems = 0;
};

// A bare parse of the document, from memory or from its file, timed under name.
void bareSaxParse(benchmark::State &state, bool fromFile, const char *name)
{
    if (!xerces().isValid()) {
        state.SkipWithError("the XML library did not start");
        return;
    }
    const QByteArray &bytes = memoriesDocument();
    const QString path = fromFile ? memoriesFile() : kFileName;
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the document to a file");
        return;
    }
    CountingHandler handler;
    xc::SecurityManager securityManager;
    securityManager.setEntityExpansionLimit(kEntityExpansionLimit);
    Stopwatch watch;
    try {
        std::unique_ptr<xc::SAX2XMLReader> reader(xc::XMLReaderFactory::createXMLReader());
        reader->setContentHandler(&handler);
        reader->setErrorHandler(&handler);
        reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, true);
        reader->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature(xc::XMLUni::fgXercesSchema, false);
        reader->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
        reader->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        reader->setFeature(xc::XMLUni::fgXercesLoadSchema, false);
        reader->setProperty(xc::XMLUni::fgXercesSecurityManager, &securityManager);
        const auto *systemId = reinterpret_cast<const XMLCh *>(path.utf16());
        std::unique_ptr<xc::InputSource> source;
        if (fromFile)
            source = std::make_unique<xc::LocalFileInputSource>(systemId);
        else
            source = std::make_unique<xc::MemBufInputSource>(reinterpret_cast<const XMLByte *>(bytes.constData()),
                                                             XMLSize_t(bytes.size()), systemId, false);
        // One untimed parse, so the run does not pay for a cold heap.
        reader->parse(*source);
        watch.start();
        for (auto _ : state)
            reader->parse(*source);
        watch.stop();
    } catch (const xc::SAXException &) {
        state.SkipWithError("the bare parse failed");
        return;
    } catch (const xc::XMLException &) {
        state.SkipWithError("the bare parse failed");
        return;
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    if (handler.problems() != 0) {
        state.SkipWithError("the generated document is not well-formed");
        return;
    }
    timings()[name] = watch.nanosPer(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_BareSaxParse(benchmark::State &state)
{
    bareSaxParse(state, false, "sax");
}

void BM_BareSaxParseFile(benchmark::State &state)
{
    bareSaxParse(state, true, "sax_file");
}

void BM_XmlSchemaSetValidate(benchmark::State &state)
{
    std::string error;
    XmlSchemaSet *schemas = schemaSet(&error);
    if (!schemas) {
        state.SkipWithError(error.c_str());
        return;
    }
    const QByteArray &bytes = memoriesDocument();
    // One untimed validation: the first one also loads the grammar.
    KvErrorInfo result = schemas->validateBuffer(bytes, kFileName, kMemoriesNs);
    if (result.code() != 0) {
        state.SkipWithError(result.message().left(400).toStdString().c_str());
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        result = schemas->validateBuffer(bytes, kFileName, kMemoriesNs);
        benchmark::DoNotOptimize(result);
    }
    watch.stop();
    if (result.code() != 0) {
        state.SkipWithError(result.message().left(400).toStdString().c_str());
        return;
    }
    timings()["validate"] = watch.nanosPer(state.iterations());
    const double r = ratio("validate", "sax");
    if (r > 0)
        state.counters["ratio_to_sax"] = r;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ValidateXmlFile(benchmark::State &state)
{
    std::string error;
    XmlSchemaSet *schemas = schemaSet(&error);
    if (!schemas) {
        state.SkipWithError(error.c_str());
        return;
    }
    const QString path = memoriesFile();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the document to a file");
        return;
    }
    KvErrorInfo result = validateXmlFile(path, *schemas);
    if (result.code() != 0) {
        state.SkipWithError(result.message().left(400).toStdString().c_str());
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        result = validateXmlFile(path, *schemas);
        benchmark::DoNotOptimize(result);
    }
    watch.stop();
    if (result.code() != 0) {
        state.SkipWithError(result.message().left(400).toStdString().c_str());
        return;
    }
    timings()["validate_file"] = watch.nanosPer(state.iterations());
    const double r = ratio("validate_file", "sax_file");
    if (r > 0)
        state.counters["ratio_to_sax_file"] = r;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(memoriesDocument().size()));
}

} // namespace

// The baselines first: the ratios read them.
BENCHMARK(BM_BareSaxParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlSchemaSetValidate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSaxParseFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateXmlFile)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double megabytes = double(memoriesDocument().size()) / (1024.0 * 1024.0);
    if (const double r = ratio("validate", "sax"); r > 0)
        std::printf("XmlSchemaSet validation / bare SAX2 parse, %.1f MB memories buffer: %.3f\n", megabytes, r);
    if (const double r = ratio("validate_file", "sax_file"); r > 0)
        std::printf("validateXmlFile / bare SAX2 parse of the file, %.1f MB memories file: %.3f\n", megabytes, r);
    return 0;
}
