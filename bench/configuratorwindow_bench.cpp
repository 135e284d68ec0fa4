// The configurator window over the stand-in back end. The location-change check on a
// device of 2,000 locations (every device's signature from a temporary model, compared
// with the stored one) against the same signature set built from the location list
// alone; and a Parameters refresh of a location of 500 parameters (caches emptied, as
// after a change) against the bare getInstantiatedPersonality call that fetches them,
// on the same connection.
#include "app/kvconfiguratormainwindow.h"
#include "bench/kvbenchmanager.h"
#include "bench/kvbenchsuite.h"
#include "bench/kvbenchtiming.h"
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "tests/common/kvtestcatalog.h"
#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/paramview/kvparamviewwidget.h"

#include <QApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;

namespace {

constexpr int kLocations = 2000;
constexpr int kParameters = 500;
const QString kDevice = QStringLiteral("dev0");
const QString kMpn = QStringLiteral("VWIN2000-BGA256");
const QString kWideLocation = QStringLiteral("block[0]");

// 2,000 locations: one block whose template has 500 parameters and 1,999 pins, in two categories.
QByteArray deviceModel()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceModel mpn=\"" + kMpn.toLatin1()
                     + "\" category=\"mcu\" displayName=\"Benchmark device\">\n  <Core id=\"cm4\"/>\n"
                       "  <Template id=\"gpio-1.0\" displayName=\"GPIO\" file=\"templates/gpio.xml\">\n"
                       "    <Param id=\"label\" displayName=\"Net label\" type=\"STRING\" default=\"\"/>\n"
                       "  </Template>\n"
                       "  <Template id=\"wide-1.0\" displayName=\"Wide\" file=\"templates/wide.xml\">\n";
    for (int i = 0; i < kParameters; ++i)
        xml += "    <Param id=\"p" + QByteArray::number(i) + "\" displayName=\"Parameter " + QByteArray::number(i)
               + "\" type=\"RANGE\" default=\"1\" min=\"0\" max=\"1000\" increment=\"1\" group=\"Group "
               + QByteArray::number(i / 50) + "\"/>\n";
    xml += "  </Template>\n  <Location id=\"" + kWideLocation.toLatin1()
           + "\" displayName=\"Block 0\" category=\"Blocks\" type=\"block\" idx=\"0\" maxIdx=\"0\" "
             "templates=\"wide-1.0\"/>\n";
    for (int i = 0; i < kLocations - 1; ++i)
        xml += "  <Location id=\"pin[" + QByteArray::number(i) + "]\" displayName=\"P" + QByteArray::number(i)
               + "\" category=\"Pins\" type=\"pin\" idx=\"" + QByteArray::number(i) + "\" maxIdx=\""
               + QByteArray::number(kLocations - 2) + "\" templates=\"gpio-1.0\"/>\n";
    return xml + "</DeviceModel>\n";
}

QByteArray design()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Design format=\"1\">\n  <Device id=\"dev0\" mpn=\""
           + kMpn.toLatin1() + "\">\n    <Block location=\"" + kWideLocation.toLatin1()
           + "\" template=\"wide-1.0\" instance=\"wide_0\"/>\n  </Device>\n</Design>\n";
}

class BenchWindow : public KvConfiguratorMainWindow
{
public:
    using KvConfiguratorMainWindow::KvConfiguratorMainWindow;
    using KvConfiguratorMainWindow::updateFromLocationsChanged;
    using KvConfiguratorMainWindow::updateParameters;
};

class Fixture
{
public:
    explicit Fixture(const kvbench::BenchSuite &suite)
    {
        if (!suite.isValid()) {
            m_error = "the stand-in back end is not built";
            return;
        }
        const QString library = suite.path(QStringLiteral("libs/window/devicesupport.xml"));
        m_design = suite.path(QStringLiteral("work/window.velden"));
        if (!suite.writeFile(QStringLiteral("libs/window/devicesupport.xml"),
                             "<?xml version=\"1.0\"?>\n<DeviceSupportLibrary displayName=\"Benchmark library\"/>\n")
            || !suite.writeFile(QStringLiteral("libs/window/devicemodels/%1.xml").arg(kMpn), deviceModel())
            || !suite.writeFile(QStringLiteral("work/window.velden"), design())) {
            m_error = "cannot write the benchmark suite";
            return;
        }
        kvbench::BenchSuite::useLibrary(library);
        m_catalog = std::make_unique<kvtest::ScopedTestCatalog>(suite.path(QStringLiteral("libs/window/devicemodels")));
        m_manager = std::make_unique<kvbench::BenchManager>(kvbench::BenchSuite::serverPath(), library);
        m_window = std::make_unique<BenchWindow>(m_manager.get());
        if (!m_manager->openFile(m_design)) {
            m_error = "the benchmark design did not open";
            return;
        }
        m_window->currentFileChanged(m_manager->fileName());
        const auto &signatures = m_window->locationSignatures();
        if (signatures.size() != 1 || signatures.begin()->second.size() != std::size_t(kLocations)) {
            m_error = "the device tab does not hold the generated locations";
            return;
        }
        if (!m_window->devices()->gotoLocation(kDevice, kWideLocation)
            || m_window->parameterPanel()->widget()->currentLocationId() != kWideLocation)
            m_error = "the wide location cannot be selected";
    }

    ~Fixture()
    {
        m_window.reset();
        if (m_manager)
            m_manager->closeWithPrompt(true, true);
        m_manager.reset();
        kvbench::BenchSuite::stopServer(m_design.toStdString());
    }

    const char *error() const { return m_error; }
    BenchWindow &window() const { return *m_window; }
    kvbench::BenchManager &manager() const { return *m_manager; }
    rpc::ConfiguratorServerThriftIf &server() const { return *m_manager->serverConnection(); }

private:
    QString m_design;
    std::unique_ptr<kvtest::ScopedTestCatalog> m_catalog;
    std::unique_ptr<kvbench::BenchManager> m_manager;
    std::unique_ptr<BenchWindow> m_window;
    const char *m_error = nullptr;
};

std::unique_ptr<Fixture> g_fixture;

Fixture *ready(benchmark::State &state)
{
    if (!g_fixture || g_fixture->error()) {
        state.SkipWithError(g_fixture ? g_fixture->error() : "no fixture");
        return nullptr;
    }
    return g_fixture.get();
}

// The window's check after a location-change message that changed no signature.
void BM_LocationChangeCheck(benchmark::State &state)
{
    Fixture *fixture = ready(state);
    if (!fixture)
        return;
    for (auto _ : state)
        fixture->window().updateFromLocationsChanged(kDevice, {QStringLiteral("pin[0]")});
}

// The baseline: the same signature set from the location list alone.
void BM_SignaturesFromLocationList(benchmark::State &state)
{
    Fixture *fixture = ready(state);
    if (!fixture)
        return;
    std::size_t size = 0;
    for (auto _ : state) {
        std::set<QString> signature;
        for (const KvLocationInfo &location : fixture->manager().getAvailableLocations(kDevice))
            signature.insert(location.categoryName() + QLatin1Char(':') + location.id());
        size = signature.size();
    }
    state.counters["locations"] = double(size);
}

// The window's Parameters refresh of the selected location, fetched anew.
void BM_ParametersRefresh(benchmark::State &state)
{
    Fixture *fixture = ready(state);
    if (!fixture)
        return;
    auto *modifier = dynamic_cast<KvDesignFileDeviceModifier *>(fixture->manager().deviceModifier(kDevice));
    for (auto _ : state) {
        modifier->clearCaches();
        fixture->window().updateParameters();
    }
}

// The baseline: the bare call that fetches the location's personality with its parameters.
void BM_BareGetParameters(benchmark::State &state)
{
    Fixture *fixture = ready(state);
    if (!fixture)
        return;
    rpc::LocationInfo request;
    request.__set_deviceId(kDevice.toStdString());
    request.__set_id(kWideLocation.toStdString());
    std::size_t parameters = 0;
    for (auto _ : state) {
        rpc::PersonalityResponse answer;
        fixture->server().getInstantiatedPersonality(answer, request, true);
        parameters = answer.personality.parameters.size();
    }
    state.counters["parameters"] = double(parameters);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    bool large = false;
    if (!kvbench::initialize(argc, argv, large))
        return 1;

    benchmark::RegisterBenchmark("BM_SignaturesFromLocationList", BM_SignaturesFromLocationList)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LocationChangeCheck", BM_LocationChangeCheck)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BareGetParameters", BM_BareGetParameters)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ParametersRefresh", BM_ParametersRefresh)->Unit(benchmark::kMillisecond);

    kvbench::BenchSuite suite;
    g_fixture = std::make_unique<Fixture>(suite);
    if (g_fixture->error())
        std::cerr << "configuratorwindow_bench: " << g_fixture->error() << '\n';

    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_fixture.reset();

    reporter.printRatio("BM_LocationChangeCheck", "BM_SignaturesFromLocationList",
                        "Location-change check, 2000 locations / signatures from the location list");
    reporter.printRatio("BM_ParametersRefresh", "BM_BareGetParameters",
                        "Parameters refresh, 500 parameters / bare getInstantiatedPersonality");
    return reporter.errors ? 1 : 0;
}
