// A waited Runner run of a trivial script (child process, queued notifications, local event
// loop, output collected and split into lines) as a ratio against a bare QProcess start and
// waitForFinished of the same script, measured in the same run.

#include "bench/kvbenchtiming.h"
#include "query/api/runner.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

// Writes a two-line shell script once and returns its path, so both benchmarks start the same
// file. The lambda runs only on the first call. A failed open, or a write of no bytes, aborts the
// program, since every timed run would fail anyway.
const QString &trivialScript()
{
    static const QString path = [] {
        // The directory is static so it outlives the lambda; a local QTemporaryDir would delete
        // the script as soon as the lambda returned.
        static QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("hello.sh"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\necho hello\n") <= 0)
            std::abort();
        file.close();
        // The script is started directly by its path and relies on its shebang line, so the owner
        // execute bit is required.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }();
    return path;
}

void BM_BareQProcess(benchmark::State &state)
{
    const QString script = trivialScript();
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        QProcess process;
        // Standard input comes from the null device, so the child cannot block waiting for input.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(script, {});
        // Any of three outcomes counts as a failed run: a timeout after 30 seconds, a nonzero exit
        // code, or output other than exactly the bytes "hello\n", trailing newline included.
        const bool ok = process.waitForFinished(30000) && process.exitCode() == 0
                        && process.readAllStandardOutput() == "hello\n";
        // The watch stops after the check, so reading the output falls inside the timed span, as
        // the Runner check does.
        watch.stop();
        if (!ok) {
            state.SkipWithError("the bare run failed");
            return;
        }
    }
    // Records this run under "qprocess" with no baseline; main's ratio reads it as the divisor.
    record(state, "qprocess", std::string(), watch);
}

void BM_WaitedRunner(benchmark::State &state)
{
    const QString script = trivialScript();
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        Runner runner;
        runner.run(script, {}, true);
        // The collected lines carry no newline. value(0) yields an empty string when there is no
        // line, so empty output fails the check.
        const bool ok = runner.success && runner.standardOutputLines.value(0) == QLatin1String("hello");
        watch.stop();
        if (!ok) {
            state.SkipWithError("the Runner run failed");
            return;
        }
    }
    record(state, "runner", "qprocess", watch);
}

} // namespace

// The baseline first: the ratio reads it.
BENCHMARK(BM_BareQProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitedRunner)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The application object is created before any benchmark runs, since the Qt process and Runner
    // code used by the benchmarks runs inside it.
    QCoreApplication app(argc, argv);
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;

    const double waited = ratio("runner", "qprocess");
    // Only a positive ratio is printed.
    if (waited > 0)
        std::printf("Waited Runner run / bare QProcess start and wait: %.3f\n", waited);
    return 0;
}
