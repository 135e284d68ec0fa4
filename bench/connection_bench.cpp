// Opening a design's server connection from scratch (launch, lock file, connect,
// initialize) against the bare form of the same work: spawning the stand-in,
// waiting for its lock file, connecting and calling initialize with a plain Thrift
// client. And joining a running server against a bare connect and call on its socket.
#include "bench/kvbarethrift.h"
#include "bench/kvbenchsuite.h"
#include "bench/kvbenchtiming.h"
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/design/kvserverconnection.h"
#include "toolkit/design/kvserverlockfile.h"

#include <benchmark/benchmark.h>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;

using namespace velden::config_hw::client;
namespace fs = std::filesystem;
namespace rpc = velden::config_hw::rpcapi;
using apache::thrift::transport::TTransportException;

namespace {

kvbench::BenchSuite &suite()
{
    // One suite for the whole run, so every design and library copy lives under the same folder.
    static kvbench::BenchSuite s;
    return s;
}

const QString &library()
{
    // Copied once, and made the suite's library before any design is copied against it.
    static const QString path = [] {
        const QString copied = suite().copySampleLibrary();
        kvbench::BenchSuite::useLibrary(copied);
        return copied;
    }();
    return path;
}

std::vector<fs::path> libraries()
{
    return {library().toStdString()};
}

fs::path newDesign()
{
    // Called only for its side effect, so the sample library is in place before the design that
    // uses it is copied.
    library();
    return suite().copyOfDesign(QStringLiteral(KV_FIXTURES_DIR "/designs/demo.velden"));
}

using kvbench::bareInitializeAndCall;
using kvbench::pipeOfLock;

// The baseline of an open: spawn the stand-in, poll its lock file every millisecond,
// connect and initialize, with nothing of the client stack.
void BM_BareLaunchAndInitialize(benchmark::State &state)
{
    if (!suite().isValid()) {
        state.SkipWithError("the stand-in back end is not built");
        return;
    }
    const std::string server = kvbench::BenchSuite::serverPath().toStdString();
    const std::string runFolder = suite().path(QStringLiteral("run/tarnhold")).toStdString();
    posix_spawn_file_actions_t nullStdio;
    ::posix_spawn_file_actions_init(&nullStdio);
    for (int fd = 0; fd < 3; ++fd)
        ::posix_spawn_file_actions_addopen(&nullStdio, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    for (auto _ : state) {
        // Copying a new design and building the argument list are not timed. Each iteration needs
        // a fresh design because every launch writes its own lock file.
        state.PauseTiming();
        const fs::path design = newDesign();
        const fs::path lock = ServerLockFile::pathFor(design);
        std::vector<std::string> args{server, "--config", design.string()};
        // The pointers refer into args, which stays alive until the end of the iteration, after
        // the spawn.
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        state.ResumeTiming();

        pid_t pid = 0;
        if (::posix_spawn(&pid, server.c_str(), &nullStdio, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the stand-in");
            break;
        }
        std::optional<std::string> pipe;
        int status = 0;
        // Polls every millisecond until the lock file gives the pipe name. waitpid with WNOHANG
        // returns nonzero once the child has ended, which also stops the loop.
        while (!(pipe = pipeOfLock(lock)) && ::waitpid(pid, &status, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // No pipe means the loop stopped because the process ended before writing its lock file.
        if (!pipe) {
            state.SkipWithError("the stand-in ended without a lock file");
            break;
        }
        try {
            // The socket lives in the run folder under the pipe name read from the lock file.
            bareInitializeAndCall(runFolder + "/" + *pipe, false, true);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
        }

        // Stopping the server is not timed, so it does not count against either benchmark.
        state.PauseTiming();
        kvbench::BenchSuite::stopServer(design);
        state.ResumeTiming();
    }
    ::posix_spawn_file_actions_destroy(&nullStdio);
}
BENCHMARK(BM_BareLaunchAndInitialize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenConnectionWithLaunch(benchmark::State &state)
{
    if (!suite().isValid()) {
        state.SkipWithError("the stand-in back end is not built");
        return;
    }
    const fs::path server = kvbench::BenchSuite::serverPath().toStdString();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path design = newDesign();
        state.ResumeTiming();
        // Only openServerConnection is timed: launch, lock file, connect and initialize together.
        auto connection = openServerConnection("bench", server, 4, design, libraries(), false, {}, nullptr);
        state.PauseTiming();
        if (!connection) {
            state.SkipWithError(errorText(connection.error()).c_str());
            break;
        }
        connection.value().reset(); // drop the connection before its server ends
        kvbench::BenchSuite::stopServer(design);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenConnectionWithLaunch)->Unit(benchmark::kMillisecond)->UseRealTime();

// A server that runs for the two join benchmarks.
struct RunningServer
{
    // keepAlive holds a connection so the server stays up across both join benchmarks. ok is set
    // only when the connection and the lock file were both obtained.
    fs::path design;
    ServerLockFile lock;
    ServerConnection keepAlive;
    bool ok = false;
};

RunningServer &runningServer()
{
    // Built on first use. On any failure ok stays false and both join benchmarks skip.
    static RunningServer running = [] {
        RunningServer r;
        if (!suite().isValid())
            return r;
        r.design = newDesign();
        auto connection = openServerConnection("bench", kvbench::BenchSuite::serverPath().toStdString(), 4, r.design,
                                               libraries(), false, {}, nullptr);
        // The lock file, read after the open, gives the pipe name for the bare baseline and the
        // lock for connectToRunningServer.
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

// The baseline of a join: a plain connect, initialize and one call on the server's socket.
void BM_BareConnectAndCall(benchmark::State &state)
{
    RunningServer &running = runningServer();
    if (!running.ok) {
        state.SkipWithError("no running stand-in");
        return;
    }
    // The same socket path the launch baseline builds: the run folder joined with the lock's pipe
    // name.
    const std::string socketPath = suite().path(QStringLiteral("run/tarnhold/")).toStdString() + running.lock.pipe;
    for (auto _ : state) {
        try {
            bareInitializeAndCall(socketPath, true, false);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}
BENCHMARK(BM_BareConnectAndCall)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JoinRunningServerAndCall(benchmark::State &state)
{
    RunningServer &running = runningServer();
    if (!running.ok) {
        state.SkipWithError("no running stand-in");
        return;
    }
    for (auto _ : state) {
        // Each iteration joins anew, so the join cost is measured in every iteration rather than
        // once.
        auto connection = connectToRunningServer(running.lock, "bench", 4, running.design, libraries(), 60000);
        if (!connection) {
            state.SkipWithError(errorText(connection.error()).c_str());
            break;
        }
        std::vector<rpc::DeviceDesc> devices;
        connection.value()->getDevices(devices);
        // Keeps the call's result, so the call is not optimized away.
        benchmark::DoNotOptimize(devices);
    }
}
BENCHMARK(BM_JoinRunningServerAndCall)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Initialize takes out the benchmark's own flags; anything left over is an error and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The joined server must not outlive the run.
    if (runningServer().ok) {
        // The connection is dropped before its server is stopped, in the same order as in the
        // launch benchmark.
        runningServer().keepAlive.reset();
        kvbench::BenchSuite::stopServer(runningServer().design);
    }
    reporter.printRatio("BM_OpenConnectionWithLaunch", "BM_BareLaunchAndInitialize",
                        "Open with launch / bare spawn, lock file, connect and initialize");
    reporter.printRatio("BM_JoinRunningServerAndCall", "BM_BareConnectAndCall",
                        "Join a running server and call / bare connect, initialize and call");
    // The exit status is nonzero when the reporter counted any error.
    return reporter.errors ? 1 : 0;
}
