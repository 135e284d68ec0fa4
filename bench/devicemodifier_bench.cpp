// Listing every location and personality of a device with 2,000 locations through the
// device modifier, against the bare Thrift calls for the same data on the same connection.
// The stand-in back end serves a device model generated into a temporary suite.
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/design/kvserverconnection.h"
#include "toolkit/design/kvserverlauncher.h"
#include "toolkit/design/kvserverlockfile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace velden::config_toolkit;
namespace client = velden::config_hw::client;
namespace rpc = velden::config_hw::rpcapi;

namespace {

constexpr int kLocations = 2000;
const char kMpn[] = "VBENCH2K-BGA256";

bool writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A device model of kLocations pins under 40 ports, every pin offering two templates.
QByteArray deviceModel()
{
    QByteArray xml = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceModel mpn=\"")
                     + kMpn + QByteArrayLiteral("\" category=\"mcu\" displayName=\"Benchmark device\">\n"
                                                "  <Core id=\"cm4\"/>\n");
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
    constexpr int ports = 40;
    constexpr int pinsPerPort = kLocations / ports - 1;
    for (int p = 0; p < ports; ++p) {
        const QByteArray port = "port[" + QByteArray::number(p) + "]";
        xml += "  <Location id=\"" + port + "\" displayName=\"Port " + QByteArray::number(p)
               + "\" category=\"Pins\" type=\"port\" idx=\"" + QByteArray::number(p) + "\" maxIdx=\""
               + QByteArray::number(ports - 1) + "\"/>\n";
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
QByteArray design()
{
    QByteArray xml = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<Design format=\"1\" device_library_hint_path=\"../libs/bench/devicesupport.xml\">\n"
                                       "  <Device id=\"dev0\" mpn=\"")
                     + kMpn + "\">\n";
    constexpr int ports = 40;
    constexpr int pinsPerPort = kLocations / ports - 1;
    for (int p = 0; p < ports; ++p) {
        for (int i = 0; i < pinsPerPort; i += 2) {
            const QByteArray id = QByteArray::number(p) + "_" + QByteArray::number(i);
            xml += "    <Block location=\"port[" + QByteArray::number(p) + "].pin[" + QByteArray::number(i)
                   + "]\" template=\"gpio-1.1\" instance=\"pin_" + id + "\">\n      <Param id=\"label\" value=\"net_"
                   + id + "\"/>\n    </Block>\n";
        }
    }
    return xml + "  </Device>\n</Design>\n";
}

// Prompts that write to standard error instead of showing a box.
class QuietPrompts : public KvDesignFileUserPrompts
{
public:
    using KvDesignFileUserPrompts::showError;
    void showError(const QString &text, const QString &info, const QString &) override
    {
        std::cerr << "error: " << text.toStdString() << ' ' << info.toStdString() << '\n';
    }
    void showWarning(const QString &text, const QString &info, const QString &) override
    {
        std::cerr << "warning: " << text.toStdString() << ' ' << info.toStdString() << '\n';
    }
    void showInformation(const QString &, const QString &, const QString &) override {}
    bool askWarningQuestion(const QString &, const QString &, const QString &) override { return false; }
    QMessageBox::StandardButton askSaveModified(bool) override { return QMessageBox::No; }
    bool confirmDeleteLock(const std::string &, const std::string &) override { return false; }
    void beginBusy() override {}
    void endBusy() override {}
};

// The manager reaching the built stand-in directly, with the generated library.
class BenchManager : public KvDesignFileManager
{
public:
    BenchManager(QString server, QString library)
        : KvDesignFileManager(std::nullopt, new QuietPrompts, new QUndoStack, nullptr, false)
        , m_server(std::move(server))
        , m_library(std::move(library))
    {
    }

    client::ClientResult<ServerConnection> connectToServer(const QString &path, const QStringList &libraries, bool,
                                                           const QStringList &) override
    {
        std::vector<std::filesystem::path> libs;
        for (const QString &library : libraries)
            libs.push_back(library.toStdString());
        return client::openServerConnection("bench", m_server.toStdString(), 4, path.toStdString(), libs, false, {},
                                            nullptr);
    }
    KvResultOrError<QStringList> loadLibraryInfo(const QString &) override { return QStringList{m_library}; }

private:
    QString m_server;
    QString m_library;
};

class Fixture
{
public:
    Fixture()
    {
        const QString server = QStringLiteral(KV_BUILD_DIR "/backend/tarnhold-server");
        if (!m_dir.isValid() || !QFileInfo(server).isExecutable()) {
            m_error = "the stand-in back end is not built";
            return;
        }
        const QString run = m_dir.filePath(QStringLiteral("run"));
        QDir().mkpath(run);
        ::chmod(QFile::encodeName(run).constData(), 0700);
        const QString library = m_dir.filePath(QStringLiteral("libs/bench/devicesupport.xml"));
        m_design = m_dir.filePath(QStringLiteral("work/bench.velden"));
        if (!writeText(library, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<DeviceSupportLibrary displayName=\"Benchmark library\"/>\n")
            || !writeText(m_dir.filePath(QStringLiteral("libs/bench/devicemodels/%1.xml").arg(QLatin1String(kMpn))),
                          deviceModel())
            || !writeText(m_design, design())) {
            m_error = "cannot write the benchmark suite";
            return;
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        qputenv("ZEL_DEVICE_LIBRARY_PATHS", QFile::encodeName(library));
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
        qputenv("TARNHOLD_STANDIN_IDLE_MS", "60000");

        m_manager = std::make_unique<BenchManager>(server, library);
        if (!m_manager->openFile(m_design)) {
            m_error = "the benchmark design did not open";
            return;
        }
        m_modifier = dynamic_cast<KvDesignFileDeviceModifier *>(m_manager->deviceModifier(QStringLiteral("dev0")));
        if (!m_modifier || m_modifier->getAvailableLocations().size() != std::size_t(kLocations))
            m_error = "the back end does not list the generated locations";
    }

    ~Fixture() { stop(); }

    // Closes the design and ends its server; safe to call twice.
    void stop()
    {
        if (!m_manager)
            return;
        const auto lock = client::ServerLockFile::read(client::ServerLockFile::pathFor(m_design.toStdString()), 0);
        m_manager->closeWithPrompt(true, true);
        m_manager.reset();
        if (lock) {
            ::kill(static_cast<pid_t>(lock.value().pid), SIGTERM);
            int status = 0;
            ::waitpid(static_cast<pid_t>(lock.value().pid), &status, 0);
        }
    }

    const char *error() const { return m_error; }
    KvDesignFileDeviceModifier *modifier() const { return m_modifier; }
    rpc::ConfiguratorServerThriftIf &server() const { return *m_manager->serverConnection(); }

private:
    QTemporaryDir m_dir;
    QString m_design;
    std::unique_ptr<BenchManager> m_manager;
    KvDesignFileDeviceModifier *m_modifier = nullptr;
    const char *m_error = nullptr;
};

Fixture *g_fixture = nullptr;

bool ready(benchmark::State &state)
{
    if (!g_fixture || g_fixture->error()) {
        state.SkipWithError(g_fixture ? g_fixture->error() : "no fixture");
        return false;
    }
    return true;
}

// Every location and its personality (with parameters) through the modifier, caches emptied first.
void BM_ModifierListsLocationsAndPersonalities(benchmark::State &state)
{
    if (!ready(state))
        return;
    KvDesignFileDeviceModifier &modifier = *g_fixture->modifier();
    std::size_t personalities = 0;
    for (auto _ : state) {
        modifier.clearCaches();
        personalities = 0;
        for (const KvLocationInfo &location : modifier.getAvailableLocations())
            personalities += modifier.getInstantiatedPersonality(location.id()) ? 1 : 0;
    }
    state.counters["personalities"] = double(personalities);
}
BENCHMARK(BM_ModifierListsLocationsAndPersonalities)->Unit(benchmark::kMillisecond);

// The same again, answered from the modifier's caches.
void BM_ModifierListsFromItsCache(benchmark::State &state)
{
    if (!ready(state))
        return;
    KvDesignFileDeviceModifier &modifier = *g_fixture->modifier();
    for (const KvLocationInfo &location : modifier.getAvailableLocations())
        modifier.getInstantiatedPersonality(location.id());
    for (auto _ : state) {
        for (const KvLocationInfo &location : modifier.getAvailableLocations())
            benchmark::DoNotOptimize(modifier.getInstantiatedPersonality(location.id()));
    }
}
BENCHMARK(BM_ModifierListsFromItsCache)->Unit(benchmark::kMillisecond);

// The baseline: the same calls straight on the Thrift client, nothing converted or kept.
void BM_BareThriftListsLocationsAndPersonalities(benchmark::State &state)
{
    if (!ready(state))
        return;
    rpc::ConfiguratorServerThriftIf &server = g_fixture->server();
    std::size_t personalities = 0;
    for (auto _ : state) {
        std::vector<rpc::LocationInfo> locations;
        server.getLocations(locations, "dev0", false, {});
        personalities = 0;
        for (const rpc::LocationInfo &location : locations) {
            rpc::LocationInfo request;
            request.__set_deviceId("dev0");
            request.__set_id(location.id);
            rpc::PersonalityResponse answer;
            server.getInstantiatedPersonality(answer, request, true);
            personalities += answer.response.type == rpc::ResponseType::OK ? 1 : 0;
        }
    }
    state.counters["personalities"] = double(personalities);
}
BENCHMARK(BM_BareThriftListsLocationsAndPersonalities)->Unit(benchmark::kMillisecond);

// Prints the runs as usual and keeps each one's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (!run.error_occurred && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    Fixture fixture;
    g_fixture = &fixture;
    if (fixture.error())
        std::cerr << "devicemodifier_bench: " << fixture.error() << '\n';
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_fixture = nullptr;
    fixture.stop();

    const auto bare = reporter.times.find("BM_BareThriftListsLocationsAndPersonalities");
    if (bare != reporter.times.end() && bare->second > 0) {
        for (const char *name : {"BM_ModifierListsLocationsAndPersonalities", "BM_ModifierListsFromItsCache"}) {
            if (const auto it = reporter.times.find(name); it != reporter.times.end())
                std::printf("%s / bare Thrift calls: %.3f\n", name, it->second / bare->second);
        }
    }
    return 0;
}
