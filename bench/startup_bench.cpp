// Start-up of the configurator to its shown window with the sample design open, against a
// bare QMainWindow shown after one connect and initialize call to the stand-in. Both run as
// fresh processes of this program, installed as `pinwright` in a small suite (the program's
// props.json and marker, the stand-in beside it, the sample library); a run ends its clock
// when the child prints READY; a run that showed a box (a failed open) is an error.
//
// KV_STARTUP_BENCH_WRAPPER, when set, is a command line that each child runs under, e.g.
//   KV_STARTUP_BENCH_WRAPPER="valgrind --tool=callgrind --callgrind-out-file=/tmp/start.%p"
// with --benchmark_filter=Startup --benchmark_min_time=0.01 to count one start-up's instructions
// (the times are then the wrapper's).

#include "app/kvapplication.h"
#include "app/kvconfiguratormainwindow.h"
#include "app/kvprogramentry.h"
#include "bench/kvbarethrift.h"
#include "bench/kvbenchsuite.h"
#include "bench/kvbenchtiming.h"
#include "tests/app/kvrunobserver.h"
#include "toolkit/design/kvserverlockfile.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QThread>
#include <QWindow>

#include <cstdio>

namespace {

const char kRoleVariable[] = "KV_STARTUP_BENCH_ROLE";
const char kWrapperVariable[] = "KV_STARTUP_BENCH_WRAPPER";

void printReady()
{
    std::fputs("READY\n", stdout);
    std::fflush(stdout);
}

// The configurator's entry; ready once the command line's design is open and the window settled.
int pinwrightRole(int &argc, char **argv)
{
    velden::config_toolkit::KvStartupHooks hooks;
    kvtest::KvRunObserver *observer = nullptr;
    hooks.applicationCreated = [&observer](velden::config_toolkit::KvApplication &app) {
        observer = new kvtest::KvRunObserver(&app);
        observer->onSettled = [](velden::base_configurator::KvConfiguratorMainWindow &window) {
            printReady();
            window.close();
        };
    };
    hooks.windowShown = [&observer](velden::base_configurator::KvConfiguratorMainWindow &window) {
        observer->watch(window);
    };
    return velden::config_toolkit::runPinwright(argc, argv, hooks);
}

// The bare form: the stand-in started for the design, its lock file awaited, one connect and
// initialize, then a plain main window shown.
int bareRole(int &argc, char **argv)
{
    QApplication app(argc, argv);
    const QString design = QCoreApplication::arguments().value(2);
    QProcess server;
    server.setProgram(QDir(QCoreApplication::applicationDirPath())
                          .filePath(QStringLiteral("../tarnhold-server/tarnhold-server")));
    server.setArguments({QStringLiteral("--config"), design});
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start();
    if (!server.waitForStarted())
        return 2;
    const std::filesystem::path lock = velden::config_hw::client::ServerLockFile::pathFor(design.toStdString());
    std::optional<std::string> pipe;
    while (!(pipe = kvbench::pipeOfLock(lock)) && server.state() == QProcess::Running)
        QThread::msleep(1);
    if (!pipe)
        return 3;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    try {
        kvbench::bareInitializeAndCall(QDir(runtime).filePath(QStringLiteral("tarnhold/")).toStdString() + *pipe,
                                       false, true);
    } catch (const std::exception &) {
        return 4;
    }
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    printReady();
    server.waitForFinished(30000);
    return 0;
}

/// The suite the children run in; the program is a copy of this benchmark.
struct StartupSuite
{
    kvbench::BenchSuite base;
    QString program;
    QString library;
    int designs = 0;
    bool ok = false;

    StartupSuite()
    {
        if (!base.isValid())
            return;
        library = base.copySampleLibrary();
        kvbench::BenchSuite::useLibrary(library);
        const QString folder = base.path(QStringLiteral("tools_5.50/pinwright"));
        QDir().mkpath(folder);
        program = QDir(folder).filePath(QStringLiteral("pinwright"));
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        const QString serverLink = base.path(QStringLiteral("tools_5.50/tarnhold-server/tarnhold-server"));
        QDir().mkpath(QFileInfo(serverLink).absolutePath());
        ok = QFile::copy(self, program)
             && base.writeFile(QStringLiteral("tools_5.50/pinwright/props.json"),
                               R"({"core":{"id":"pinwright","name":"pinwright","version":"5.50.0.1"}})")
             && base.writeFile(QStringLiteral("tools_5.50/pinwright/pinwright.config"), QByteArray())
             && QFile::link(kvbench::BenchSuite::serverPath(), serverLink);
        for (const char *folder : {"home/.config", "home/.local/share"})
            QDir().mkpath(base.path(QString::fromLatin1(folder)));
    }

    /// Runs one child of the role on a fresh copy of the sample design; the time to READY.
    std::optional<double> runOnce(const char *role)
    {
        const std::filesystem::path design =
            base.copyOfDesign(QStringLiteral(KV_FIXTURES_DIR "/designs/demo.velden"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRoleVariable), QString::fromLatin1(role));
        env.insert(QStringLiteral("HOME"), base.path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), base.path(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), base.path(QStringLiteral("home/.local/share")));
        env.insert(QStringLiteral("TARNHOLD_STANDIN_IDLE_MS"), QStringLiteral("200"));
        if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setStandardErrorFile(QProcess::nullDevice());
        const QString path = QString::fromStdString(design.string());
        QElapsedTimer clock;
        clock.start();
        QStringList arguments{QStringLiteral("--design"), path, QStringLiteral("--library"), library};
        QString command = program;
        const QStringList wrapper =
            QProcess::splitCommand(QString::fromLocal8Bit(qgetenv(kWrapperVariable)));
        if (!wrapper.isEmpty()) {
            arguments = wrapper.mid(1) + QStringList{program} + arguments;
            command = wrapper.front();
        }
        // A child under a wrapper such as valgrind runs many times slower.
        const int wait = wrapper.isEmpty() ? 60000 : 900000;
        child.start(command, arguments);
        std::optional<double> elapsed;
        QByteArray out;
        while (!elapsed && child.waitForReadyRead(wait)) {
            out += child.readAllStandardOutput();
            if (out.contains("READY\n"))
                elapsed = double(clock.nsecsElapsed());
        }
        child.waitForFinished(wait);
        kvbench::BenchSuite::stopServer(design);
        // A box answered on the way (an open that failed) settles too: that run measured no open.
        if (out.startsWith("BOX|") || out.contains("\nBOX|"))
            return std::nullopt;
        return elapsed;
    }
};

StartupSuite &suite()
{
    static StartupSuite s;
    return s;
}

void runRole(benchmark::State &state, const char *role)
{
    if (!suite().ok) {
        state.SkipWithError("the suite cannot be made (is the stand-in built?)");
        return;
    }
    for (auto _ : state) {
        const std::optional<double> nanos = suite().runOnce(role);
        if (!nanos) {
            state.SkipWithError("the child did not get ready with the design open");
            break;
        }
        state.SetIterationTime(*nanos / 1e9);
    }
}

void BM_BareWindowAfterInitialize(benchmark::State &state)
{
    runRole(state, "bare");
}
BENCHMARK(BM_BareWindowAfterInitialize)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_StartupWithSampleDesign(benchmark::State &state)
{
    runRole(state, "pinwright");
}
BENCHMARK(BM_StartupWithSampleDesign)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    const QByteArray role = qgetenv(kRoleVariable);
    if (role == "pinwright")
        return pinwrightRole(argc, argv);
    if (role == "bare")
        return bareRole(argc, argv);

    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("BM_StartupWithSampleDesign/manual_time", "BM_BareWindowAfterInitialize/manual_time",
                        "Start-up to the window with the sample design / bare window after initialize");
    return reporter.errors ? 1 : 0;
}
