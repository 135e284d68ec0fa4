// The configurator window over the stand-in back end, shown, with the events processed in
// every timed loop. The location-change check on a device of 2,000 locations after a message
// that changed no signature, against a bare form of the same work (each location's
// eligibility and category from the cached listing, the display order, the signature
// compared, the named row updated in a plain tree). And a Parameters refresh of a location
// of 50, 500 (and with --large 5,000) parameters after the back end reported it changed,
// against the bare getInstantiatedPersonality call that fetches them, on the same connection.
#include "app/kvconfiguratormainwindow.h"
#include "bench/kvbenchmanager.h"
#include "bench/kvbenchsuite.h"
#include "bench/kvbenchtiming.h"
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "tests/common/kvtestcatalog.h"
#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"
#include "toolkit/paramview/kvparamviewwidget.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <memory>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;

namespace {

constexpr int kLocations = 2000;
const QString kDevice = QStringLiteral("dev0");
const QString kMpn = QStringLiteral("VWIN2000-BGA256");
const QString kChangedPin = QStringLiteral("pin[0]");
// The blocks and the number of parameters of each one's template.
const std::vector<std::pair<QString, int>> kBlocks = {
    {QStringLiteral("block[0]"), 50}, {QStringLiteral("block[1]"), 500}, {QStringLiteral("block[2]"), 5000}};

QString blockOf(int parameters)
{
    for (const auto &[id, count] : kBlocks)
        if (count == parameters)
            return id;
    return QString();
}

// 2,000 locations: three blocks whose templates have 50, 500 and 5,000 parameters, and pins,
// in two categories.
QByteArray deviceModel()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceModel mpn=\"" + kMpn.toLatin1()
                     + "\" category=\"mcu\" displayName=\"Benchmark device\">\n  <Core id=\"cm4\"/>\n"
                       "  <Template id=\"gpio-1.0\" displayName=\"GPIO\" file=\"templates/gpio.xml\">\n"
                       "    <Param id=\"label\" displayName=\"Net label\" type=\"STRING\" default=\"\"/>\n"
                       "  </Template>\n";
    for (const auto &[id, count] : kBlocks) {
        xml += "  <Template id=\"wide" + QByteArray::number(count) + "-1.0\" displayName=\"Wide\" file=\"templates/wide.xml\">\n";
        for (int i = 0; i < count; ++i)
            xml += "    <Param id=\"p" + QByteArray::number(i) + "\" displayName=\"Parameter " + QByteArray::number(i)
                   + "\" type=\"RANGE\" default=\"1\" min=\"0\" max=\"1000\" increment=\"1\" group=\"Group "
                   + QByteArray::number(i / 50) + "\"/>\n";
        xml += "  </Template>\n";
    }
    for (std::size_t b = 0; b < kBlocks.size(); ++b)
        xml += "  <Location id=\"" + kBlocks[b].first.toLatin1() + "\" displayName=\"Block " + QByteArray::number(int(b))
               + "\" category=\"Blocks\" type=\"block\" idx=\"" + QByteArray::number(int(b)) + "\" maxIdx=\""
               + QByteArray::number(int(kBlocks.size()) - 1) + "\" templates=\"wide"
               + QByteArray::number(kBlocks[b].second) + "-1.0\"/>\n";
    const int pins = kLocations - int(kBlocks.size());
    for (int i = 0; i < pins; ++i)
        xml += "  <Location id=\"pin[" + QByteArray::number(i) + "]\" displayName=\"P" + QByteArray::number(i)
               + "\" category=\"Pins\" type=\"pin\" idx=\"" + QByteArray::number(i) + "\" maxIdx=\""
               + QByteArray::number(pins - 1) + "\" templates=\"gpio-1.0\"/>\n";
    return xml + "</DeviceModel>\n";
}

QByteArray design()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Design format=\"1\">\n  <Device id=\"dev0\" mpn=\""
                     + kMpn.toLatin1() + "\">\n";
    for (const auto &[id, count] : kBlocks)
        xml += "    <Block location=\"" + id.toLatin1() + "\" template=\"wide" + QByteArray::number(count)
               + "-1.0\" instance=\"wide_" + QByteArray::number(count) + "\"/>\n";
    return xml + "  </Device>\n</Design>\n";
}

class BenchWindow : public KvConfiguratorMainWindow
{
public:
    using KvConfiguratorMainWindow::KvConfiguratorMainWindow;
    using KvConfiguratorMainWindow::updateFromLocationsChanged;
    using KvConfiguratorMainWindow::updateParameters;
};

/// Runs the event loop until nothing is left to do, the deferred deletes included.
void settle()
{
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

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
        m_window->resize(1400, 900);
        m_window->show();
        if (!m_manager->openFile(m_design)) {
            m_error = "the benchmark design did not open";
            return;
        }
        m_window->currentFileChanged(m_manager->fileName());
        settle();
        const auto &signatures = m_window->locationSignatures();
        if (signatures.size() != 1 || signatures.begin()->second.size() != std::size_t(kLocations))
            m_error = "the device tab does not hold the generated locations";
    }

    ~Fixture()
    {
        m_window.reset();
        if (m_manager)
            m_manager->closeWithPrompt(true, true);
        m_manager.reset();
        kvbench::BenchSuite::stopServer(m_design.toStdString());
    }

    /// Selects the location in the window; false when the Parameters dock does not show it.
    bool select(const QString &location)
    {
        if (!m_window->devices()->gotoLocation(kDevice, location))
            return false;
        settle();
        return m_window->parameterPanel()->widget()->currentLocationId() == location;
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

// The window's check after a location-change message that changed no signature, up to the
// updated row.
void BM_LocationChangeCheck(benchmark::State &state)
{
    Fixture *fixture = ready(state);
    if (!fixture)
        return;
    for (auto _ : state) {
        fixture->window().updateFromLocationsChanged(kDevice, {kChangedPin});
        settle();
    }
}

// The baseline: the same work bare. From the cached listing, each location's eligibility
// (it offers templates) and category; the eligible ones in display order; their signature
// compared with the stored one; the changed location's row updated in a plain tree.
void BM_BareLocationCheck(benchmark::State &state)
{
    Fixture *fixture = ready(state);
    if (!fixture)
        return;
    KvDesignFileManager &manager = fixture->manager();
    const auto *record = manager.deviceCatalog()->findDevice(kMpn);
    const std::vector<KvLocationInfo> listing = manager.getAvailableLocations(kDevice);
    const std::set<QString> stored = fixture->window().locationSignatures().at(kDevice);
    QTreeWidget tree;
    tree.setColumnCount(3);
    tree.resize(600, 400);
    auto *row = new QTreeWidgetItem(&tree, {kChangedPin});
    tree.show();
    settle();
    std::size_t size = 0;
    int n = 0;
    for (auto _ : state) {
        std::vector<const KvLocationInfo *> eligible;
        std::set<QString> signature;
        for (const KvLocationInfo &location : listing) {
            if (!manager.hasPersonalityTemplates(kDevice, location.id()))
                continue;
            const auto category = devicedb::getHwResourceCategory(*record, location.id());
            if (!category.isSuccess())
                continue;
            eligible.push_back(&location);
            signature.insert(category.value().displayName + QLatin1Char(':') + location.id());
        }
        std::sort(eligible.begin(), eligible.end(), [](const KvLocationInfo *a, const KvLocationInfo *b) {
            return naturalCompare(a->displayPath(), b->displayPath()) < 0;
        });
        if (signature != stored)
            state.SkipWithError("the signature changed");
        row->setText(1, QString::number(n++));
        settle();
        size = signature.size();
    }
    state.counters["locations"] = double(size);
}

// The window's Parameters refresh of the selected location after the back end reported it
// changed (its cached data dropped), up to the settled window.
void BM_ParametersRefresh(benchmark::State &state)
{
    Fixture *fixture = ready(state);
    const QString location = blockOf(int(state.range(0)));
    if (!fixture || !fixture->select(location)) {
        state.SkipWithError("the location cannot be selected");
        return;
    }
    auto *modifier = dynamic_cast<KvDesignFileDeviceModifier *>(fixture->manager().deviceModifier(kDevice));
    for (auto _ : state) {
        {
            // The change drops the location's cache; the refresh alone is timed, not the check.
            const QSignalBlocker quiet(modifier);
            modifier->handleChangedLocations({location});
        }
        fixture->window().updateParameters();
        settle();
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
    request.__set_id(blockOf(int(state.range(0))).toStdString());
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
    QStandardPaths::setTestModeEnabled(true); // the window's settings stay out of the user's
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\ndefault.debug=false"));
    bool large = false;
    if (!kvbench::initialize(argc, argv, large))
        return 1;

    std::vector<int> sizes = {50, 500};
    if (large)
        sizes.push_back(5000);
    benchmark::RegisterBenchmark("BM_BareLocationCheck", BM_BareLocationCheck)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LocationChangeCheck", BM_LocationChangeCheck)->Unit(benchmark::kMillisecond);
    for (const int size : sizes) {
        benchmark::RegisterBenchmark("BM_BareGetParameters", BM_BareGetParameters)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_ParametersRefresh", BM_ParametersRefresh)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }

    kvbench::BenchSuite suite;
    g_fixture = std::make_unique<Fixture>(suite);
    if (g_fixture->error())
        std::cerr << "configuratorwindow_bench: " << g_fixture->error() << '\n';

    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_fixture.reset();

    reporter.printRatio("BM_LocationChangeCheck", "BM_BareLocationCheck",
                        "Location-change check, 2000 locations / bare eligibility, category, order and row update");
    for (const int size : sizes) {
        const std::string arg = "/" + std::to_string(size);
        reporter.printRatio("BM_ParametersRefresh" + arg, "BM_BareGetParameters" + arg,
                            "Parameters refresh, " + std::to_string(size) + " parameters / bare getInstantiatedPersonality");
    }
    const auto perParameter = [&reporter](int size) {
        const auto it = reporter.times.find("BM_ParametersRefresh/" + std::to_string(size));
        return it == reporter.times.end() ? 0.0 : it->second / size;
    };
    if (perParameter(50) > 0 && perParameter(sizes.back()) > 0)
        std::printf("Parameters refresh per parameter, %d / 50 parameters: %.3f\n", sizes.back(),
                    perParameter(sizes.back()) / perParameter(50));
    return reporter.errors ? 1 : 0;
}
