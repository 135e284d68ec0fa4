// Opening a design's server connection from scratch (launch, lock file,
// connect, initialize) against joining a server that already runs, and
// against a bare Thrift connect and call on the same socket.
#include "platform/kvlocalendpoint.h"
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/design/kvserverconnection.h"
#include "toolkit/design/kvserverlockfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace velden::config_hw::client;
namespace fs = std::filesystem;
namespace rpc = velden::config_hw::rpcapi;

namespace {

// A private folder with a copy of the sample design and library, and the
// environment the stand-in reads.
class BenchSuite
{
public:
    BenchSuite()
    {
        const QString fixtures = QStringLiteral(KV_FIXTURES_DIR);
        m_server = QStringLiteral(KV_BUILD_DIR "/backend/tarnhold-server");
        if (!m_dir.isValid() || !QFileInfo(m_server).isExecutable())
            return;
        const QString run = m_dir.filePath(QStringLiteral("run"));
        QDir().mkpath(run);
        ::chmod(QFile::encodeName(run).constData(), 0700);
        const QString libs = m_dir.filePath(QStringLiteral("libs/sample-library"));
        QDir().mkpath(libs + QStringLiteral("/devicemodels"));
        const QString sample = fixtures + QStringLiteral("/sample-library");
        for (const QString &name : QDir(sample).entryList(QDir::Files))
            QFile::copy(sample + "/" + name, libs + "/" + name);
        for (const QString &name : QDir(sample + "/devicemodels").entryList(QDir::Files))
            QFile::copy(sample + "/devicemodels/" + name, libs + "/devicemodels/" + name);
        QDir().mkpath(m_dir.filePath(QStringLiteral("work")));
        m_library = libs + QStringLiteral("/devicesupport.xml");
        m_design = fixtures + QStringLiteral("/designs/demo.velden");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        qputenv("ZEL_DEVICE_LIBRARY_PATHS", QFile::encodeName(m_library));
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
        qputenv("TARNHOLD_STANDIN_IDLE_MS", "60000");
        m_valid = true;
    }

    bool isValid() const { return m_valid; }
    fs::path server() const { return m_server.toStdString(); }
    std::vector<fs::path> libraries() const { return {m_library.toStdString()}; }

    /// A fresh copy of the sample design, so each launch serves its own.
    fs::path newDesign()
    {
        const QString path = m_dir.filePath(QStringLiteral("work/d%1.velden").arg(m_count++));
        QFile::copy(m_design, path);
        return path.toStdString();
    }

    /// Ends the server of the design and reaps it.
    static void stop(const fs::path &design)
    {
        const auto lock = ServerLockFile::read(ServerLockFile::pathFor(design), 0);
        if (!lock)
            return;
        ::kill(static_cast<pid_t>(lock.value().pid), SIGTERM);
        int status = 0;
        ::waitpid(static_cast<pid_t>(lock.value().pid), &status, 0);
    }

private:
    QTemporaryDir m_dir;
    QString m_server;
    QString m_library;
    QString m_design;
    int m_count = 0;
    bool m_valid = false;
};

BenchSuite &suite()
{
    static BenchSuite s;
    return s;
}

void BM_OpenConnectionWithLaunch(benchmark::State &state)
{
    if (!suite().isValid()) {
        state.SkipWithError("the stand-in back end is not built");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path design = suite().newDesign();
        state.ResumeTiming();
        auto connection = openServerConnection("bench", suite().server(), 4, design, suite().libraries(), false, {},
                                               nullptr);
        state.PauseTiming();
        if (!connection) {
            state.SkipWithError(errorText(connection.error()).c_str());
            break;
        }
        connection.value().reset(); // drop the connection before its server ends
        BenchSuite::stop(design);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenConnectionWithLaunch)->Unit(benchmark::kMillisecond);

// A server that runs for the two join benchmarks.
struct RunningServer
{
    fs::path design;
    ServerLockFile lock;
    ServerConnection keepAlive;
    bool ok = false;
};

RunningServer &runningServer()
{
    static RunningServer running = [] {
        RunningServer r;
        if (!suite().isValid())
            return r;
        r.design = suite().newDesign();
        auto connection = openServerConnection("bench", suite().server(), 4, r.design, suite().libraries(), false,
                                               {}, nullptr);
        auto lock = ServerLockFile::read(ServerLockFile::pathFor(r.design), 0);
        if (!connection || !lock)
            return r;
        r.keepAlive = connection.value();
        r.lock = lock.value();
        r.ok = true;
        return r;
    }();
    return running;
}

void BM_JoinRunningServerAndCall(benchmark::State &state)
{
    RunningServer &running = runningServer();
    if (!running.ok) {
        state.SkipWithError("no running stand-in");
        return;
    }
    for (auto _ : state) {
        auto connection = connectToRunningServer(running.lock, "bench", 4, running.design, suite().libraries(), 60000);
        if (!connection) {
            state.SkipWithError(errorText(connection.error()).c_str());
            break;
        }
        std::vector<rpc::DeviceDesc> devices;
        connection.value()->getDevices(devices);
        benchmark::DoNotOptimize(devices);
    }
}
BENCHMARK(BM_JoinRunningServerAndCall)->Unit(benchmark::kMillisecond);

// The baseline: a plain socket, buffered transport and binary protocol, then
// initialize and one call, with none of the client's checks.
void BM_BareConnectAndCall(benchmark::State &state)
{
    RunningServer &running = runningServer();
    if (!running.ok) {
        state.SkipWithError("no running stand-in");
        return;
    }
    const auto endpoint = velden::platform::endpointPath(running.lock.pipe);
    if (!endpoint) {
        state.SkipWithError(endpoint.errorMessage().c_str());
        return;
    }
    for (auto _ : state) {
        auto socket = std::make_shared<apache::thrift::transport::TSocket>(endpoint.value());
        auto transport = std::make_shared<apache::thrift::transport::TBufferedTransport>(socket, 512, 512);
        auto protocol = std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport);
        rpc::ConfiguratorServerThriftClient client(protocol);
        transport->open();
        rpc::Response response;
        client.initialize(response, 4, "bench", static_cast<int32_t>(::getpid()));
        std::vector<rpc::DeviceDesc> devices;
        client.getDevices(devices);
        benchmark::DoNotOptimize(devices);
        transport->close();
    }
}
BENCHMARK(BM_BareConnectAndCall)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The joined server must not outlive the run.
    if (runningServer().ok) {
        runningServer().keepAlive.reset();
        BenchSuite::stop(runningServer().design);
    }
    return 0;
}
