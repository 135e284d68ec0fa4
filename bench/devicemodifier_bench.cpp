// Listing every location and personality of a device with 2,000 locations (and 20,000
// with --large) through the device modifier, against the bare Thrift calls for the same
// data on the same connection. The stand-in back end serves a device model generated
// into a temporary suite, one server per size.
#include "bench/kvbenchmanager.h"
#include "bench/kvbenchsuite.h"
#include "bench/kvbenchtiming.h"
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/design/kvserverconnection.h"
#include "toolkit/design/kvserverlauncher.h"

#include <QApplication>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <memory>

using namespace velden::config_toolkit;
namespace client = velden::config_hw::client;
namespace rpc = velden::config_hw::rpcapi;

namespace {

constexpr int kSmall = 2000;
constexpr int kLarge = 20000;
// Each port location counts as one and has 49 pins, so the location count must be a multiple of
// 50: 2,000 gives 40 ports of 50 locations. A count such as 2,010 would still produce 2,000
// locations, and the Fixture check would fail.
constexpr int kLocationsPerPort = 50;

// For example, 2000 gives "VBENCH2000-BGA256". The same string names the model file and the
// design's Device mpn, which keeps the two in agreement.
QByteArray mpnFor(int locations)
{
    return "VBENCH" + QByteArray::number(locations) + "-BGA256";
}

// A device model of the given number of locations: ports of 49 pins each, every pin
// offering two templates.
QByteArray deviceModel(int locations)
{
    QByteArray xml = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceModel mpn=\"")
                     + mpnFor(locations) + QByteArrayLiteral("\" category=\"mcu\" displayName=\"Benchmark device\">\n"
                                                "  <Core id=\"cm4\"/>\n");
    // The two template ids have identical contents. Each pin lists both.
    for (const char *id : {"gpio-1.0", "gpio-1.1"}) {
        xml += QByteArrayLiteral("  <Template id=\"") + id
               + QByteArrayLiteral("\" displayName=\"GPIO\" file=\"templates/gpio.xml\">\n"
                                   "    <Param id=\"drive\" displayName=\"Drive mode\" type=\"CHOICE\" default=\"strong\">\n"
                                   "      <Choice id=\"strong\" displayName=\"Strong drive\"/>\n"
                                   "      <Choice id=\"pullup\" displayName=\"Resistive pull-up\"/>\n"
                                   "    </Param>\n"
                                   "    <Param id=\"initialState\" displayName=\"Initial state high\" type=\"BOOLEAN\" "
                                   "default=\"false\"/>\n"
                                   "    <Param id=\"label\" displayName=\"Net label\" type=\"STRING\" default=\"\"/>\n"
                                   "  </Template>\n");
    }
    // Integer division, so any remainder below 50 is dropped.
    const int ports = locations / kLocationsPerPort;
    constexpr int pinsPerPort = kLocationsPerPort - 1;
    for (int p = 0; p < ports; ++p) {
        const QByteArray port = "port[" + QByteArray::number(p) + "]";
        // Port locations have no parent. Their idx runs from 0 to ports-1, which is also their
        // maxIdx.
        xml += "  <Location id=\"" + port + "\" displayName=\"Port " + QByteArray::number(p)
               + "\" category=\"Pins\" type=\"port\" idx=\"" + QByteArray::number(p) + "\" maxIdx=\""
               + QByteArray::number(ports - 1) + "\"/>\n";
        // Pins name their port as parent and run idx from 0 to 48, with maxIdx 48.
        for (int i = 0; i < pinsPerPort; ++i) {
            xml += "  <Location id=\"" + port + ".pin[" + QByteArray::number(i) + "]\" parent=\"" + port
                   + "\" displayName=\"P" + QByteArray::number(p) + "." + QByteArray::number(i)
                   + "\" category=\"Pins\" type=\"pin\" idx=\"" + QByteArray::number(i) + "\" maxIdx=\""
                   + QByteArray::number(pinsPerPort - 1) + "\" templates=\"gpio-1.0 gpio-1.1\"/>\n";
        }
    }
    return xml + "</DeviceModel>\n";
}

// A design that enables every second pin.
QByteArray design(int locations)
{
    // The hint path points from the design's work folder to the libs/bench<n> folder the Fixture
    // writes the library into.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<Design format=\"1\" device_library_hint_path=\"../libs/bench"
                     + QByteArray::number(locations) + "/devicesupport.xml\">\n  <Device id=\"dev0\" mpn=\""
                     + mpnFor(locations) + "\">\n";
    const int ports = locations / kLocationsPerPort;
    constexpr int pinsPerPort = kLocationsPerPort - 1;
    for (int p = 0; p < ports; ++p) {
        // Only even pins, 0 to 48, get a block: 25 per port, so 2,000 locations give 1,000 blocks
        // named pin_<port>_<pin>.
        for (int i = 0; i < pinsPerPort; i += 2) {
            const QByteArray id = QByteArray::number(p) + "_" + QByteArray::number(i);
            xml += "    <Block location=\"port[" + QByteArray::number(p) + "].pin[" + QByteArray::number(i)
                   + "]\" template=\"gpio-1.1\" instance=\"pin_" + id + "\">\n      <Param id=\"label\" value=\"net_"
                   + id + "\"/>\n    </Block>\n";
        }
    }
    return xml + "  </Device>\n</Design>\n";
}

// One size: its own library, design and stand-in server, opened through the manager.
class Fixture
{
public:
    // Failures never throw. They set m_error and return, and ready() later turns that message into
    // a skipped benchmark.
    Fixture(int locations, const kvbench::BenchSuite &suite)
    {
        if (!suite.isValid()) {
            m_error = "the stand-in back end is not built";
            return;
        }
        const QString folder = QStringLiteral("libs/bench%1/").arg(locations);
        const QString library = suite.path(folder + QStringLiteral("devicesupport.xml"));
        const QString designFile = QStringLiteral("work/bench%1.velden").arg(locations);
        m_design = suite.path(designFile);
        if (!suite.writeFile(folder + QStringLiteral("devicesupport.xml"),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<DeviceSupportLibrary displayName=\"Benchmark library\"/>\n")
            || !suite.writeFile(folder + QStringLiteral("devicemodels/%1.xml").arg(QString::fromLatin1(mpnFor(locations))),
                                deviceModel(locations))
            || !suite.writeFile(designFile, design(locations))) {
            m_error = "cannot write the benchmark suite";
            return;
        }
        // The library has to be chosen before the manager, and with it the server, is created.
        kvbench::BenchSuite::useLibrary(library);

        m_manager = std::make_unique<kvbench::BenchManager>(kvbench::BenchSuite::serverPath(), library);
        if (!m_manager->openFile(m_design)) {
            m_error = "the benchmark design did not open";
            return;
        }
        // The modifier must have the concrete type and must list exactly the generated number of
        // locations. Otherwise the fixture reports an error.
        m_modifier = dynamic_cast<KvDesignFileDeviceModifier *>(m_manager->deviceModifier(QStringLiteral("dev0")));
        if (!m_modifier || m_modifier->getAvailableLocations().size() != std::size_t(locations))
            m_error = "the back end does not list the generated locations";
    }

    ~Fixture() { stop(); }

    // Closes the design and ends its server; safe to call twice.
    void stop()
    {
        // The manager is reset below, so a second call returns here. A fixture that failed before
        // creating its manager never stops a server.
        if (!m_manager)
            return;
        // The design is closed before the manager is dropped, and the server for this design path
        // is stopped last.
        m_manager->closeWithPrompt(true, true);
        m_manager.reset();
        kvbench::BenchSuite::stopServer(m_design.toStdString());
    }

    // A null error means the constructor completed, so m_manager and m_modifier are both set.
    const char *error() const { return m_error; }
    KvDesignFileDeviceModifier *modifier() const { return m_modifier; }
    // This dereferences m_manager. Callers reach it only through ready(), which rejects fixtures
    // with an error.
    rpc::ConfiguratorServerThriftIf &server() const { return *m_manager->serverConnection(); }

private:
    QString m_design;
    std::unique_ptr<kvbench::BenchManager> m_manager;
    KvDesignFileDeviceModifier *m_modifier = nullptr;
    const char *m_error = nullptr;
};

// The fixture of each size, made before the benchmarks run.
std::map<int, std::unique_ptr<Fixture>> g_fixtures;

// The fixture is looked up by the benchmark's argument. Both a missing and a failed fixture skip
// the run with a message.
Fixture *ready(benchmark::State &state)
{
    const auto it = g_fixtures.find(int(state.range(0)));
    if (it == g_fixtures.end() || it->second->error()) {
        state.SkipWithError(it == g_fixtures.end() ? "no fixture" : it->second->error());
        return nullptr;
    }
    return it->second.get();
}

// Every location and its personality (with parameters) through the modifier, caches emptied first.
void BM_ModifierListsLocationsAndPersonalities(benchmark::State &state)
{
    Fixture *fixture = ready(state);
    if (!fixture)
        return;
    KvDesignFileDeviceModifier &modifier = *fixture->modifier();
    std::size_t personalities = 0;
    for (auto _ : state) {
        // Emptying the caches at the start of every iteration makes each pass fetch everything
        // again.
        modifier.clearCaches();
        personalities = 0;
        // The count is taken from the last pass only and reported as a counter.
        for (const KvLocationInfo &location : modifier.getAvailableLocations())
            personalities += modifier.getInstantiatedPersonality(location.id()) ? 1 : 0;
    }
    state.counters["personalities"] = double(personalities);
}

// The same again, answered from the modifier's caches.
void BM_ModifierListsFromItsCache(benchmark::State &state)
{
    Fixture *fixture = ready(state);
    if (!fixture)
        return;
    KvDesignFileDeviceModifier &modifier = *fixture->modifier();
    // One pass before the timed loop fills the caches, so every timed pass is answered from them.
    for (const KvLocationInfo &location : modifier.getAvailableLocations())
        modifier.getInstantiatedPersonality(location.id());
    for (auto _ : state) {
        for (const KvLocationInfo &location : modifier.getAvailableLocations())
            benchmark::DoNotOptimize(modifier.getInstantiatedPersonality(location.id()));
    }
}

// The baseline: the same calls straight on the Thrift client, nothing converted or kept.
void BM_BareThriftListsLocationsAndPersonalities(benchmark::State &state)
{
    Fixture *fixture = ready(state);
    if (!fixture)
        return;
    rpc::ConfiguratorServerThriftIf &server = fixture->server();
    std::size_t personalities = 0;
    for (auto _ : state) {
        // The result vector is fresh each iteration, so no capacity carries over between passes.
        std::vector<rpc::LocationInfo> locations;
        server.getLocations(locations, "dev0", false, {});
        personalities = 0;
        for (const rpc::LocationInfo &location : locations) {
            rpc::LocationInfo request;
            request.__set_deviceId("dev0");
            request.__set_id(location.id);
            rpc::PersonalityResponse answer;
            server.getInstantiatedPersonality(answer, request, true);
            // Only responses of type OK are counted, matching the modifier benchmark's counter of
            // personalities found.
            personalities += answer.response.type == rpc::ResponseType::OK ? 1 : 0;
        }
    }
    state.counters["personalities"] = double(personalities);
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets QApplication start without a display, unless the caller chose a
    // platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication consumes the Qt arguments it recognises from argc and argv before
    // kvbench::initialize parses the rest.
    QApplication app(argc, argv);
    bool large = false;
    if (!kvbench::initialize(argc, argv, large))
        return 1;

    std::vector<int> sizes{kSmall};
    if (large)
        sizes.push_back(kLarge);
    // The bare calls first at each size, so a cold server never counts against the baseline only.
    for (const int size : sizes) {
        benchmark::RegisterBenchmark("BM_BareThriftListsLocationsAndPersonalities",
                                     BM_BareThriftListsLocationsAndPersonalities)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ModifierListsLocationsAndPersonalities",
                                     BM_ModifierListsLocationsAndPersonalities)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ModifierListsFromItsCache", BM_ModifierListsFromItsCache)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond);
    }

    // Fixtures are built after registration but before the runs, so starting servers and opening
    // designs is never timed.
    kvbench::BenchSuite suite;
    for (const int size : sizes) {
        auto fixture = std::make_unique<Fixture>(size, suite);
        if (fixture->error())
            std::cerr << "devicemodifier_bench: " << size << " locations: " << fixture->error() << '\n';
        // Failed fixtures are kept, so ready() skips with their own message rather than "no
        // fixture".
        g_fixtures[size] = std::move(fixture);
    }

    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Clearing the fixtures here closes the designs and stops their servers while the suite and
    // the QApplication still exist. The global map would otherwise be destroyed after both.
    g_fixtures.clear();

    for (const int size : sizes) {
        const std::string suffix = "/" + std::to_string(size);
        const std::string bare = "BM_BareThriftListsLocationsAndPersonalities" + suffix;
        const std::string locations = ", " + std::to_string(size) + " locations / bare Thrift calls";
        // Both modifier variants are compared against the same bare run of their size.
        reporter.printRatio("BM_ModifierListsLocationsAndPersonalities" + suffix, bare,
                            "Modifier lists locations and personalities" + locations);
        reporter.printRatio("BM_ModifierListsFromItsCache" + suffix, bare, "Modifier lists from its cache" + locations);
    }
    return reporter.errors ? 1 : 0;
}
