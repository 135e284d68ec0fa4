// What the memory panel waits for on opening: the first protection domains, SAU regions and
// peripheral access items of the memory editor model, on a generated device of 2,000
// locations served by the stand-in back end (16 protection domains, a SAU of 8 regions, two
// PPCs of 32 registers each, the rest pins, every second one enabled), against the bare
// client calls they make on the same connection.
#include "bench/kvbenchmanager.h"
#include "bench/kvbenchsuite.h"
#include "bench/kvbenchtiming.h"
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/devicedb/kvcustomdatastore.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/memory/zelmemoryeditormodel.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <memory>

using namespace velden::config_toolkit;
using velden::base_configurator::ZelMemoryEditorModel;
namespace rpc = velden::config_hw::rpcapi;

namespace {

// The device model stops at exactly this many locations, and the fixture checks that the back end
// lists this many.
constexpr int kLocations = 2000;
// The model must report exactly this many protection domains.
constexpr int kDomains = 16;
constexpr int kPpcs = 2;
// Each PPC register is expected to give one access item, so 2 × 32 = 64 items.
constexpr int kRegistersPerPpc = 32;
constexpr int kSauRegions = 8;
// Each context adds four parameters to the domain template and one bus master and one protection
// context to the custom data.
constexpr int kContexts = 4;
// A port is one location plus its pins, so each full port takes 50 locations.
constexpr int kPinsPerPort = 49;
const QByteArray kMpn = "VBENCHPROT-BGA256";
const QByteArray kCoreName = "CORE_NAME_CM33_0";

QByteArray number(int value)
{
    return QByteArray::number(value);
}

QByteArray hex(quint64 value)
{
    // Lowercase hex with no padding, so hex(0x10000) gives "0x10000".
    return "0x" + QByteArray::number(value, 16);
}

QByteArray param(const QByteArray &id, const char *type, const QByteArray &defaultValue)
{
    // The display name repeats the id.
    return "    <Param id=\"" + id + "\" displayName=\"" + id + "\" type=\"" + type + "\" default=\"" + defaultValue
           + "\"/>\n";
}

QByteArray location(const QByteArray &id, const QByteArray &type, int idx, int maxIdx, const QByteArray &templates,
                    const QByteArray &parent = {})
{
    // parent is written only when given and templates only when not empty; the category is "Pins"
    // for gpio templates and "Security" otherwise, ports included.
    return "  <Location id=\"" + id + "\"" + (parent.isEmpty() ? QByteArray() : " parent=\"" + parent + "\"")
           + " displayName=\"" + id + "\" category=\"" + (templates.startsWith("gpio") ? "Pins" : "Security")
           + "\" type=\"" + type + "\" idx=\"" + number(idx) + "\" maxIdx=\"" + number(maxIdx) + "\""
           + (templates.isEmpty() ? QByteArray() : " templates=\"" + templates + "\"") + "/>\n";
}

// The device model: the protection templates and their locations, then ports of pins up to
// the number of locations.
QByteArray deviceModel()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceModel mpn=\"" + kMpn
                     + "\" category=\"mcu\" displayName=\"Benchmark device\">\n  <Core id=\"" + kCoreName + "\"/>\n";
    xml += "  <Template id=\"gpio-1.0\" displayName=\"GPIO\" file=\"templates/gpio.xml\">\n"
           + param("drive", "STRING", "strong") + param("label", "STRING", "") + "  </Template>\n";
    xml += "  <Template id=\"protection_domain-1.0\" displayName=\"Protection domain\" "
           "file=\"templates/protection_domain.xml\" behaviors=\"protection_domain_v1\">\n"
           + param("domainId", "STRING", "") + param("displayName", "STRING", "");
    for (int c = 0; c < kContexts; ++c) {
        const QByteArray pc = "pc" + number(c);
        // For context 0 this adds pc0, pc0read, pc0write and pc0ns, all booleans defaulting to
        // false.
        for (const char *suffix : {"", "read", "write", "ns"})
            xml += param(pc + suffix, "BOOLEAN", "false");
    }
    xml += "  </Template>\n  <Template id=\"protection_sau-1.0\" displayName=\"SAU\" "
           "file=\"templates/protection_sau.xml\" behaviors=\"protection_sau\">\n"
           + param("sau_core_type", "STRING", "") + param("sau_core_idx", "STRING", "");
    for (int r = 0; r < kSauRegions; ++r) {
        // Four parameters per region, so regions 0 to 7 give 32 SAU parameters.
        xml += param("enable" + number(r), "BOOLEAN", "false") + param("base_addr" + number(r), "STRING", "0x0")
               + param("size" + number(r), "STRING", "0x0") + param("attribute" + number(r), "STRING", "NON_SECURE");
    }
    xml += "  </Template>\n  <Template id=\"protection_ppc-1.0\" displayName=\"PPC\" "
           "file=\"templates/protection_ppc.xml\" behaviors=\"protection_ppc\">\n";
    for (int r = 0; r < kRegistersPerPpc; ++r) {
        // Four parameters per register, named by its index, so 32 registers give 128 PPC
        // parameters.
        xml += param("reg" + number(r) + "_valid", "BOOLEAN", "false") + param("reg" + number(r), "STRING", "")
               + param("regKey" + number(r), "STRING", "") + param("reg" + number(r) + "_locationKey", "STRING", "");
    }
    xml += "  </Template>\n";
    // count tracks locations emitted, so the pin loops below can stop at kLocations.
    int count = 0;
    for (int d = 0; d < kDomains; ++d, ++count)
        xml += location("domain[" + number(d) + "]", "domain", d, kDomains - 1, "protection_domain-1.0");
    xml += location("sau[0]", "sau", 0, 0, "protection_sau-1.0");
    ++count;
    for (int p = 0; p < kPpcs; ++p, ++count)
        xml += location("ppc[" + number(p) + "]", "ppc", p, kPpcs - 1, "protection_ppc-1.0");
    // Ports are the remaining locations over 50, rounded up: (2000 − 19 + 49) / 50 = 40 by integer
    // division; 39 full ports take 1950, leaving 31 for the last port and 30 of its pins.
    const int ports = (kLocations - count + kPinsPerPort) / (kPinsPerPort + 1);
    // Both loops also stop at kLocations, which cuts the last port short so the total is exactly
    // 2000.
    for (int p = 0; p < ports && count < kLocations; ++p) {
        const QByteArray port = "port[" + number(p) + "]";
        xml += location(port, "port", p, ports - 1, {});
        ++count;
        // Each pin names its port as parent and is indexed 0 to 48 within it.
        for (int i = 0; i < kPinsPerPort && count < kLocations; ++i, ++count)
            xml += location(port + ".pin[" + number(i) + "]", "pin", i, kPinsPerPort - 1, "gpio-1.0", port);
    }
    return xml + "</DeviceModel>\n";
}

QByteArray block(const QByteArray &location, const QByteArray &templateId, const QByteArray &instance,
                 const QList<std::pair<QByteArray, QByteArray>> &values)
{
    // One Block per configured location, with one Param element for each value given.
    QByteArray xml = "    <Block location=\"" + location + "\" template=\"" + templateId + "\" instance=\"" + instance
                     + "\">\n";
    for (const auto &[id, value] : values)
        xml += "      <Param id=\"" + id + "\" value=\"" + value + "\"/>\n";
    return xml + "    </Block>\n";
}

// The design: every domain, the SAU of the core and both PPCs enabled, and every second pin.
QByteArray design(const QString &coreType, int coreIndex)
{
    // The hint path resolves from work/ to the libs/prot/devicesupport.xml file the fixture
    // writes.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Design format=\"1\" "
                     "device_library_hint_path=\"../libs/prot/devicesupport.xml\">\n  <Device id=\"dev0\" mpn=\""
                     + kMpn + "\">\n";
    for (int d = 0; d < kDomains; ++d) {
        // Domain d gets "D" plus its number as domainId, the names the PPC registers below refer
        // to.
        QList<std::pair<QByteArray, QByteArray>> values{{"domainId", "D" + number(d)}};
        for (int c = 0; c < kContexts; ++c) {
            const QByteArray pc = "pc" + number(c);
            // pcN is on when d + c is odd, read is always on, write is off when d is a multiple of
            // 3; d = 3, c = 0 gives pc0 true and pc0write false, and pcNns keeps its default.
            values.append({pc, (d + c) % 2 ? "true" : "false"});
            values.append({pc + "read", "true"});
            values.append({pc + "write", d % 3 ? "true" : "false"});
        }
        xml += block("domain[" + number(d) + "]", "protection_domain-1.0", "dom_" + number(d), values);
    }
    // The SAU is bound to the core type and index passed in, which the fixture takes from the
    // device's first core, the core the benchmarks pass to sauRegions.
    QList<std::pair<QByteArray, QByteArray>> sau{{"sau_core_type", coreType.toUtf8()},
                                                  {"sau_core_idx", number(coreIndex)}};
    for (int r = 0; r < kSauRegions; ++r) {
        sau.append({"enable" + number(r), "true"});
        // Region r starts at 0x10000000 + r × 0x8000, so region 1 starts at "0x10008000".
        sau.append({"base_addr" + number(r), hex(0x10000000ULL + quint64(r) * 0x8000)});
        sau.append({"size" + number(r), hex(0x10000)});
        // Regions 0, 3 and 6 are NON_SECURE_CALLABLE, the others NON_SECURE.
        sau.append({"attribute" + number(r), r % 3 ? "NON_SECURE" : "NON_SECURE_CALLABLE"});
    }
    xml += block("sau[0]", "protection_sau-1.0", "sau_0", sau);
    for (int p = 0; p < kPpcs; ++p) {
        QList<std::pair<QByteArray, QByteArray>> values;
        for (int r = 0; r < kRegistersPerPpc; ++r) {
            const QByteArray key = "p" + number(p) + "_" + number(r);
            values.append({"reg" + number(r) + "_valid", "true"});
            // Register r of PPC p names domain (p × 32 + r) mod 16, so p = 1, r = 5 gives 37 mod
            // 16 = 5, "D5"; the keys match those in the custom data.
            values.append({"reg" + number(r), "D" + number((p * kRegistersPerPpc + r) % kDomains)});
            values.append({"regKey" + number(r), "ppc_" + key});
            values.append({"reg" + number(r) + "_locationKey", "loc_" + key});
        }
        xml += block("ppc[" + number(p) + "]", "protection_ppc-1.0", "ppc_" + number(p), values);
    }
    // Starts after the 19 protection locations and repeats the port arithmetic of deviceModel, so
    // every pin written here exists in the model.
    int count = kDomains + 1 + kPpcs;
    const int ports = (kLocations - count + kPinsPerPort) / (kPinsPerPort + 1);
    for (int p = 0; p < ports && count < kLocations; ++p) {
        // The port location itself counts but gets no block.
        ++count;
        for (int i = 0; i < kPinsPerPort && count < kLocations; ++i, ++count) {
            // Odd pins are skipped, so only pins of even index get a block.
            if (i % 2)
                continue;
            const QByteArray id = number(p) + "_" + number(i);
            xml += block("port[" + number(p) + "].pin[" + number(i) + "]", "gpio-1.0", "pin_" + id,
                         {{"label", "net_" + id}});
        }
    }
    return xml + "  </Device>\n</Design>\n";
}

// Bus masters of the core, their contexts and the PPC entries of every register.
QByteArray customData()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CustomData>\n";
    // Bus master bmN belongs to the core named kCoreName and protection context N lists it.
    for (int c = 0; c < kContexts; ++c) {
        xml += "  <BusMaster key=\"bm" + number(c) + "\" core=\"" + kCoreName + "\"/>\n";
        xml += "  <ProtectionContext key=\"" + number(c) + "\" bus_master_ids=\"bm" + number(c) + "\"/>\n";
    }
    for (int p = 0; p < kPpcs; ++p) {
        for (int r = 0; r < kRegistersPerPpc; ++r) {
            const QByteArray key = "p" + number(p) + "_" + number(r);
            // Register address is 0x40000000 + (p × 32 + r) × 0x1000, so p = 1, r = 0 gives index
            // 32 and "0x40020000".
            const quint64 address = 0x40000000ULL + quint64(p * kRegistersPerPpc + r) * 0x1000;
            // The location and register keys repeat the "loc_" and "ppc_" keys set in the design's
            // PPC blocks, linking each register to its location.
            xml += "  <PPC_LOCATION key=\"loc_" + key + "\" peri=\"peri[" + key + "]\" associated=\"peri[" + key
                   + "]\"/>\n";
            xml += "  <PPC_REGISTER key=\"ppc_" + key + "\" address=\"" + hex(address)
                   + "\" size=\"0x1000\" locationKey=\"loc_" + key + "\"/>\n";
        }
    }
    return xml + "</CustomData>\n";
}

// The catalog of the one generated device.
class OneDeviceCatalog : public IKvDcCatalog
{
public:
    KvDcDevice *device = nullptr;
    KvDcDevice *findDevice(const QString &idOrMpn) override
    {
        // Answers only for the generated MPN; any other id or MPN gives null.
        return idOrMpn == QString::fromLatin1(kMpn) ? device : nullptr;
    }
};

// The bench manager whose catalog holds the generated device.
class CatalogManager : public kvbench::BenchManager
{
public:
    using BenchManager::BenchManager;
    OneDeviceCatalog catalog;
    // The override is const but returns a non-const pointer, hence the const_cast of the member.
    IKvDcCatalog *deviceCatalog() const override { return const_cast<OneDeviceCatalog *>(&catalog); }
};

class Fixture
{
public:
    // Each step stops at the first failure, leaving a message in m_error; later steps rely on
    // every earlier one having worked.
    explicit Fixture(const kvbench::BenchSuite &suite)
    {
        if (!suite.isValid()) {
            m_error = "the stand-in back end is not built";
            return;
        }
        if (!suite.writeFile(QStringLiteral("custom/customdata.xml"), customData())) {
            m_error = "cannot write the custom data";
            return;
        }
        // Loaded before the device, whose constructor takes the store's entries and index.
        const devicedb::KvCustomDataStore custom =
            devicedb::loadCustomDataFile(suite.path(QStringLiteral("custom/customdata.xml")));
        // One core definition whose name is kCoreName, the core the custom data's bus masters
        // refer to.
        const std::vector<KvDcCoreDefinition> definitions = {
            KvDcCoreDefinition(QStringLiteral("CM33"), QStringLiteral("Cortex-M33"), QString::fromLatin1(kCoreName),
                               true)};
        // The device holds the address of m_features, which is declared before m_device and so
        // outlives it.
        m_device = std::make_unique<KvDcDevice>(
            QString::fromLatin1(kMpn), QDir(), nullptr, nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            KvResultOrError<const devicedb::viewlodra::KvHwFeatures *>(&m_features),
            KvResultOrError<std::vector<KvDcCoreDefinition>>(definitions), std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, custom.entries, custom.index);
        const KvResultOrError<std::vector<KvDcCore>> &cores = m_device->getCores();
        if (cores.isError() || !cores.hasValue() || cores.value().empty()) {
            m_error = "the generated device has no core";
            return;
        }
        // Copied; its type and index go into the design's SAU block and into every model call
        // below.
        m_core = cores.value().front();

        const QString library = suite.path(QStringLiteral("libs/prot/devicesupport.xml"));
        m_design = suite.path(QStringLiteral("work/prot.velden"));
        if (!suite.writeFile(QStringLiteral("libs/prot/devicesupport.xml"),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<DeviceSupportLibrary displayName=\"Benchmark library\"/>\n")
            || !suite.writeFile(QStringLiteral("libs/prot/devicemodels/%1.xml").arg(QString::fromLatin1(kMpn)),
                                deviceModel())
            || !suite.writeFile(QStringLiteral("work/prot.velden"), design(m_core.type, m_core.index))) {
            m_error = "cannot write the benchmark suite";
            return;
        }
        kvbench::BenchSuite::useLibrary(library);
        m_manager = std::make_unique<CatalogManager>(kvbench::BenchSuite::serverPath(), library);
        // Set before openFile, so the catalog can answer for the design's MPN while it opens.
        m_manager->catalog.device = m_device.get();
        if (!m_manager->openFile(m_design)) {
            m_error = "the benchmark design did not open";
            return;
        }
        // dynamic_cast gives null if the modifier is of another type, which fails the check below.
        m_modifier = dynamic_cast<KvDesignFileDeviceModifier *>(m_manager->deviceModifier(QStringLiteral("dev0")));
        if (!m_modifier || m_modifier->getAvailableLocations().size() != std::size_t(kLocations)) {
            m_error = "the back end does not list the generated locations";
            return;
        }
        // The model must find what was generated, or the timing means nothing.
        ZelMemoryEditorModel model(m_manager.get(), QStringLiteral("dev0"), nullptr);
        // A null result means no items were read at all.
        const auto items = model.peripheralAccessItems(m_core);
        if (model.protectionDomains().size() != kDomains || model.sauRegions(m_core).isEmpty() || !items
            || items->size() != kPpcs * kRegistersPerPpc) {
            // Counts go to stderr so a failed setup shows which of the three reads came up short;
            // -1 stands for no items.
            std::cerr << "domains " << model.protectionDomains().size() << ", SAU regions "
                      << model.sauRegions(m_core).size() << ", items " << (items ? int(items->size()) : -1) << '\n';
            m_error = "the model does not read the generated protection data";
        }
    }

    ~Fixture() { stop(); }

    // Safe to call twice: after reset the manager is null and a later call returns at once.
    void stop()
    {
        if (!m_manager)
            return;
        // Closed before reset and before the server is stopped, so the close still reaches the
        // back end.
        m_manager->closeWithPrompt(true, true);
        m_manager.reset();
        kvbench::BenchSuite::stopServer(m_design.toStdString());
    }

    const char *error() const { return m_error; }
    CatalogManager &manager() const { return *m_manager; }
    KvDesignFileDeviceModifier &modifier() const { return *m_modifier; }
    const KvDcCore &core() const { return m_core; }
    rpc::ConfiguratorServerThriftIf &server() const { return *m_manager->serverConnection(); }

private:
    QString m_design;
    devicedb::viewlodra::KvHwFeatures m_features;
    std::unique_ptr<KvDcDevice> m_device;
    KvDcCore m_core;
    std::unique_ptr<CatalogManager> m_manager;
    KvDesignFileDeviceModifier *m_modifier = nullptr;
    const char *m_error = nullptr;
};

// Global so the plain benchmark functions can reach it; main resets it while the QApplication
// still exists.
std::unique_ptr<Fixture> g_fixture;

Fixture *ready(benchmark::State &state)
{
    // Skips with the fixture's own message when setup failed, so the report says why.
    if (!g_fixture || g_fixture->error()) {
        state.SkipWithError(g_fixture ? g_fixture->error() : "no fixture");
        return nullptr;
    }
    return g_fixture.get();
}

// A new model's first domains, SAU regions and access items, the modifier's caches emptied first.
void BM_ModelFirstProtectionData(benchmark::State &state)
{
    Fixture *fixture = ready(state);
    if (!fixture)
        return;
    std::size_t items = 0;
    for (auto _ : state) {
        // Cleared before every pass so each new model reads from the back end, as on the panel's
        // first opening.
        fixture->modifier().clearCaches();
        ZelMemoryEditorModel model(&fixture->manager(), QStringLiteral("dev0"), nullptr);
        benchmark::DoNotOptimize(model.protectionDomains().size());
        benchmark::DoNotOptimize(model.sauRegions(fixture->core()).size());
        const auto read = model.peripheralAccessItems(fixture->core());
        // Kept from the last pass and reported as a counter, to show the items were really read.
        items = read ? std::size_t(read->size()) : 0;
    }
    state.counters["items"] = double(items);
}

// The baseline: the client calls that reading makes, once each, nothing converted or kept:
// the locations, each one's template choices, the personality of every location offering a
// protection template, and the aliases of the domains.
void BM_BareClientCalls(benchmark::State &state)
{
    Fixture *fixture = ready(state);
    if (!fixture)
        return;
    rpc::ConfiguratorServerThriftIf &server = fixture->server();
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<rpc::LocationInfo> locations;
        // One call for all locations of the device, as the reading makes.
        server.getLocations(locations, "dev0", false, {});
        // Reset each pass so the counter reflects one pass only.
        found = 0;
        for (const rpc::LocationInfo &location : locations) {
            rpc::LocationInfo request;
            request.__set_deviceId("dev0");
            request.__set_id(location.id);
            std::vector<rpc::PersonalityTemplate> choices;
            server.getPersonalityTemplateChoices(choices, request);
            // rfind(prefix, 0) == 0 is a prefix test; locations without a template starting
            // "protection_", such as pins and ports, are skipped.
            if (std::none_of(choices.cbegin(), choices.cend(), [](const rpc::PersonalityTemplate &t) {
                    return t.id.rfind("protection_", 0) == 0;
                }))
                continue;
            rpc::PersonalityResponse answer;
            server.getInstantiatedPersonality(answer, request, true);
            // Counts OK answers; with the generated device this is the 19 protection locations.
            found += answer.response.type == rpc::ResponseType::OK ? 1 : 0;
            // Aliases are asked only for domain locations.
            if (location.id.rfind("domain", 0) == 0) {
                std::vector<std::string> aliases;
                server.getAliases(aliases, request);
            }
        }
    }
    state.counters["personalities"] = double(found);
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless a platform is already chosen, so the QApplication can start without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool large = false;
    if (!kvbench::initialize(argc, argv, large))
        return 1;

    benchmark::RegisterBenchmark("BM_BareClientCalls", BM_BareClientCalls)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ModelFirstProtectionData", BM_ModelFirstProtectionData)
        ->Unit(benchmark::kMillisecond);

    // The suite lives until main returns, after the fixture is reset.
    kvbench::BenchSuite suite;
    g_fixture = std::make_unique<Fixture>(suite);
    // The run goes on after a failed setup; both benchmarks then skip with this same message.
    if (g_fixture->error())
        std::cerr << "memoryprotection_bench: " << g_fixture->error() << '\n';

    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Reset before the ratio is printed, so the design is closed and the server stopped first.
    g_fixture.reset();

    reporter.printRatio("BM_ModelFirstProtectionData", "BM_BareClientCalls",
                        "First protection domains, SAU regions and access items, 2,000 locations / bare client calls");
    return reporter.errors ? 1 : 0;
}
