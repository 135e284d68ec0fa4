// Reading a suite setting from an unchanged settings file, as a ratio against a bare stat of
// that file measured in the same run: a read must cost little more than looking at the time.

#include "bench/kvbenchtiming.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <sys/stat.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;
using kvbench::timings;

// One fixture shared by both benchmarks. Member order matters: the directory is created first, the
// file path is derived from it, and the encoded path is derived from that, so that the environment
// variable and stat() see the same bytes.
struct Store
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("settings.json"));
    QByteArray encodedPath = QFile::encodeName(path);
    QueryAPIErrorList errors;
    std::unique_ptr<Settings> settings;
};

Store &store()
{
    // Built on the first call to store() and never freed here, so the temporary directory's
    // destructor does not run at exit and the file stays for every later call.
    static Store *s = [] {
        auto *store = new Store;
        QFile file(store->path);
        // If the file cannot be opened nothing is written, and BM_SettingsValue then skips with an
        // error instead of timing a failed read.
        if (file.open(QIODevice::WriteOnly))
            file.write(R"({"zel": {"lcs_path": "/content/lcs", "proxy_mode": "direct"}, "other": {"a": 1}})");
        file.close();
        // The variable is set before the Settings object is constructed and before any value is
        // read.
        qputenv("TEST_SETTINGS_FILE", store->encodedPath);
        store->settings = std::make_unique<Settings>(&store->errors, nullptr);
        // Only SettingLcsPath is read by the benchmark; both keys are registered.
        store->settings->addSetting(SettingEntry(SettingLcsPath, 0, QStringLiteral("Local content"),
                                                 QStringLiteral("lcs_path"), false, {}, {}, {}, QString(), {}));
        store->settings->addSetting(SettingEntry(SettingProxyMode, 0, QStringLiteral("Proxy mode"),
                                                 QStringLiteral("proxy_mode"), false, {}, {}, {}, QString(), {}));
        return store;
    }();
    return *s;
}

void BM_BareStat(benchmark::State &state)
{
    // Calling store() here also writes the file, so the baseline stats the same file even when it
    // runs alone.
    const QByteArray &path = store().encodedPath;
    // One stopwatch spans the whole loop rather than each iteration; it is recorded as "stat" with
    // no baseline of its own.
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        struct stat info;
        benchmark::DoNotOptimize(::stat(path.constData(), &info));
        // Keeps the modification time's read from being optimised away along with the call.
        benchmark::DoNotOptimize(info.st_mtim);
    }
    watch.stop();
    record(state, "stat", std::string(), watch);
}

void BM_SettingsValue(benchmark::State &state)
{
    Settings &settings = *store().settings;
    // Checked once before timing, so a setting that does not come back is reported, not timed.
    if (settings.value(SettingLcsPath).toString() != QLatin1String("/content/lcs")) {
        state.SkipWithError("the settings file did not read");
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.value(SettingLcsPath));
    watch.stop();
    // Recorded as "value" against "stat"; main divides these two.
    record(state, "value", "stat", watch);
}

} // namespace

// The baseline first: the ratio reads it.
BENCHMARK(BM_BareStat);
BENCHMARK(BM_SettingsValue);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    const double r = ratio("value", "stat");
    // The line is printed only for a positive ratio.
    if (r > 0)
        std::printf("ISettings::value on an unchanged file / bare stat of it: %.3f (goal: within 2)\n", r);
    return 0;
}
