// A synchronous ZEL_PACKS|TOOLS load through the query environment over a generated suite (300
// base tools, 12 packs of 5 tools each), as a ratio against the bare scans that load runs: the
// pack scanner over both registry folders and the tools scanner over the base and pack tools.

#include "bench/kvbenchtiming.h"
#include "query/api/orvanepack.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/logger.h"
#include "query/core/orvaneenv.h"
#include "query/core/orvanepackdb.h"
#include "query/core/packscanner.h"
#include "query/core/platformpaths.h"
#include "query/core/tooldb.h"
#include "query/core/toolsscanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace tessaly::zel::zelqueryapi;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

// The generated suite holds 300 + 12 × 5 = 360 tools, and both benchmarks check their tool count
// against that total.
constexpr int kBaseTools = 300;
constexpr int kPacks = 12;
constexpr int kToolsPerPack = 5;
constexpr int kAllTools = kBaseTools + kPacks * kToolsPerPack;

// Makes the parent folders first. It aborts on a failed open or a short write, so a half-built
// suite is never timed.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

// Every %1 in the template takes the id. For "base7" this gives core id and name "base7" and a
// program id "base7-prog".
QByteArray toolProps(const QString &id)
{
    return QStringLiteral(R"({
  "core": {"id": "%1", "name": "%1", "version": "1.2.0"},
  "opt": {
    "tool": {"make-vars": {"HOME": "$$TOOLDIR:absolute$$"}},
    "programs": [{"id": "%1-prog", "short-name": "%1-prog", "display-name": "Program", "type": "all",
                  "exe": "bin/prog", "extensions": ["txt"]}]
  }
})")
        .arg(id)
        .toUtf8();
}

// Each tool folder gets its props.json and a bin/prog shell script.
void writeTool(const QString &folder, const QString &id)
{
    write(folder + QStringLiteral("/props.json"), toolProps(id));
    write(folder + QStringLiteral("/bin/prog"), "#!/bin/sh\n");
}

/// The generated suite: tools_7.1 with the shell programs, and the registry folders.
struct Suite
{
    // Base tools go in tools_7.1/toolN. Each pack folder holds its own tools/tN folders and is
    // referenced by a registry JSON whose "path" names that folder.
    Suite()
    {
        for (int i = 0; i < kBaseTools; ++i)
            writeTool(tools() + QStringLiteral("/tool%1").arg(i), QStringLiteral("base%1").arg(i));
        // The shell bin folder gets symbolic links to make, git and bash under /usr/bin.
        QDir().mkpath(tools() + QStringLiteral("/velden-shell/bin"));
        for (const char *program : {"make", "git", "bash"})
            QFile::link(QStringLiteral("/usr/bin/") + program, tools() + QStringLiteral("/velden-shell/bin/") + program);
        for (int p = 0; p < kPacks; ++p) {
            const QString pack = dir.filePath(QStringLiteral("packs/pack%1").arg(p));
            for (int t = 0; t < kToolsPerPack; ++t)
                writeTool(pack + QStringLiteral("/tools/t%1").arg(t), QStringLiteral("pack%1-%2").arg(p).arg(t));
            const QJsonObject registry{{"type", "content-pack"}, {"featureId", QStringLiteral("f%1").arg(p)},
                                       {"guid", QStringLiteral("g%1").arg(p)}, {"path", pack},
                                       {"title", QStringLiteral("Pack %1").arg(p)}, {"version", "1.0.0"},
                                       {"versionNumeric", 100}, {"tags", "t"}, {"description", "d"},
                                       {"exePath", "bin/x"}, {"toolImage", "i.png"}, {"uninstallPath", "u"},
                                       {"help", "h.html"}, {"licenses", "L"}, {"release", "GA"}};
            // Odd packs are registered in the all-users folder and even packs in the user folder,
            // so each folder gets 6 of the 12.
            write((p % 2 ? allUsers() : user()) + QStringLiteral("/pack%1.json").arg(p), QJsonDocument(registry).toJson());
        }
        // The data directory overrides and environment variables are set once, when the suite is
        // first built inside a benchmark, before any timed work.
        setUserDataDirectoryOverride(user());
        setSystemDataDirectoryOverride(allUsers());
        qputenv("TEST_SETTINGS_FILE", QFile::encodeName(dir.filePath(QStringLiteral("settings.json"))));
        qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
        qunsetenv("ZEL_QUERY_API_LOG_FILE");
        qunsetenv("KV_TOOLS_PATHS");
    }

    QString tools() const { return dir.filePath(QStringLiteral("tools_7.1")); }
    QString user() const { return dir.filePath(QStringLiteral("local")); }
    QString allUsers() const { return dir.filePath(QStringLiteral("allusers")); }

    QTemporaryDir dir;
};

const Suite &suite()
{
    // Built on first use and never deleted, so the QTemporaryDir and its files last for the whole
    // process.
    static const Suite *made = new Suite;
    return *made;
}

void BM_BareScans(benchmark::State &state)
{
    const Suite &s = suite();
    // The logger outlives the loop. The error list, the pack database and the tool database are
    // made fresh in every iteration, so counts never accumulate across iterations.
    Logger logger;
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        QueryAPIErrorList errors;
        QStringList external;
        auto packs = std::make_shared<OrvanePackDb>();
        PackScanner packScanner(logger, errors, packs, external);
        // Packs are scanned before the tools because the pack-tool scans below iterate the packs
        // found here.
        packScanner.scan(QDir(s.user()), nullptr);
        packScanner.scan(QDir(s.allUsers()), nullptr);
        auto tools = std::make_shared<ToolDb>();
        ToolsScanner scanner(logger, errors, tools);
        scanner.scan(QDir(s.tools()), ToolSource(), true, ToolsScanner::BaseToolsMode);
        // Each pack's tools folder comes from the path the pack database holds for it, which here
        // is the "path" written in its registry file.
        for (const auto &pack : packs->packs())
            scanner.scan(QDir(pack->path().filePath(QStringLiteral("tools"))), ToolSource(), true,
                         ToolsScanner::PackToolsMode);
        watch.stop();
        // The count is checked after the watch stops, so the check is never timed. A miss ends the
        // benchmark with an error and records nothing.
        if (tools->toolCount() != kAllTools) {
            state.SkipWithError("the bare scans missed tools");
            return;
        }
    }
    record(state, "scans", std::string(), watch);
}

void BM_EnvironmentLoad(benchmark::State &state)
{
    const Suite &s = suite();
    // The second argument hands the generated tools folder to the environment.
    const QStringList arguments{QStringLiteral("bench"), QStringLiteral("@TEST_TOOLS_DIR=") + s.tools()};
    Stopwatch watch;
    for (auto _ : state) {
        // The environment is built outside the timed span. Only loadEnvironmentData is measured.
        OrvaneEnv env(arguments);
        watch.start();
        const bool ok = env.loadEnvironmentData(LoadFlags::ZEL_PACKS | LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS);
        watch.stop();
        if (!ok || env.toolDb()->toolCount() != kAllTools) {
            state.SkipWithError("the environment load failed");
            return;
        }
        // Shutdown runs untimed, before the next iteration builds a fresh environment.
        env.shutdown();
    }
    // Recorded as "load" against the "scans" baseline that the bare-scan benchmark records.
    record(state, "load", "scans", watch);
}

} // namespace

// The baseline first: the ratio reads it.
BENCHMARK(BM_BareScans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvironmentLoad)->Unit(benchmark::kMillisecond);

// The application object lives for the whole run, around every benchmark.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    // The ratio is printed only when it is positive.
    const double load = ratio("load", "scans");
    if (load > 0)
        std::printf("Environment load / bare scans, %d tools in %d packs and the base: %.3f\n", kAllTools, kPacks, load);
    return 0;
}
