// Parsing a large middleware manifest through the manifest parser (groups and items made, every
// element checked against the grammar), against a bare QDomDocument::setContent of the same bytes
// in the same run.
#include "bench/kvbenchtiming.h"
#include "query/core/manifests/manifestparser.h"

#include <QCoreApplication>
#include <QDomDocument>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

using namespace tessaly::zel::zelqueryapi;

namespace {

/// A middleware manifest of the count of libraries, each with four versions.
const QByteArray &manifestOf(int count)
{
    // Built manifests are kept per count for the run, so both benchmarks of a size parse the same
    // bytes and building them is never timed.
    static std::map<int, QByteArray> made;
    QByteArray &bytes = made[count];
    // An empty array means not built yet; every built manifest holds at least the header, so it is
    // never empty.
    if (!bytes.isEmpty())
        return bytes;
    bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<middleware version=\"2.0\">\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "lib-" + QByteArray::number(i);
        // Each library gets a distinct id and provided capability, for example "lib_5" for library
        // 5, while the required capability line is the same for all.
        bytes += "  <middleware type=\"device_support\" default_location=\"shared\">\n    <name>Library " + id +
                 "</name>\n    <id>" + id + "</id>\n    <uri>https://git.example/" + id + ".git</uri>\n"
                 "    <desc>A library of the suite</desc>\n    <category>Sensors</category>\n"
                 "    <req_capabilities>kit_a [uart, spi]</req_capabilities>\n"
                 "    <prov_capabilities>lib_" + QByteArray::number(i) + "</prov_capabilities>\n    <versions>\n";
        // Four versions per library, so the default 200 libraries give 800 version elements.
        for (const char *commit : {"latest-v2.X", "release-v2.0.0", "release-v1.1.0", "release-v1.0.0"}) {
            bytes += "      <version flow_version=\"1.0,2.0\" tools_min_version=\"3.1\" "
                     "req_capabilities_per_version=\"kit_a\">\n        <num>" + QByteArray(commit) +
                     "</num>\n        <commit>" + QByteArray(commit) + "</commit>\n        <desc>Changes</desc>\n"
                     "      </version>\n";
        }
        bytes += "    </versions>\n  </middleware>\n";
    }
    bytes += "</middleware>\n";
    return bytes;
}

void BM_BareDomSetContent(benchmark::State &state)
{
    const QByteArray &bytes = manifestOf(int(state.range(0)));
    for (auto _ : state) {
        // A new document each iteration, so every pass parses into an empty tree.
        QDomDocument document;
        // Namespace processing is off; the result goes to DoNotOptimize so the parse cannot be
        // dropped.
        benchmark::DoNotOptimize(document.setContent(bytes, false));
    }
}

void BM_ManifestParse(benchmark::State &state)
{
    const QByteArray &bytes = manifestOf(int(state.range(0)));
    for (auto _ : state) {
        // A new parser per iteration over the same cached bytes; the URL is fixed and nothing is
        // fetched from it here.
        ManifestParser parser(nullptr, QUrl(QStringLiteral("https://host/middleware.xml")), bytes, 0, {},
                              ManifestOrigin(), 1, nullptr);
        // The manifest has one group per library, so anything but range(0) groups, or a failed
        // parse, flags the run instead of reporting a time.
        if (!parser.parse() || parser.groups().size() != state.range(0))
            state.SkipWithError("the manifest did not parse");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool large = false;
    if (!kvbench::initialize(argc, argv, large))
        return 1;
    // 200 libraries by default; the large run adds 2000.
    std::vector<int> sizes{200};
    if (large)
        sizes.push_back(2000);
    for (int size : sizes) {
        benchmark::RegisterBenchmark("BM_BareDomSetContent", BM_BareDomSetContent)->Arg(size)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ManifestParse", BM_ManifestParse)->Arg(size)->Unit(benchmark::kMillisecond);
    }
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (int size : sizes) {
        const std::string arg = "/" + std::to_string(size);
        reporter.printRatio("BM_ManifestParse" + arg, "BM_BareDomSetContent" + arg,
                            "Parsing a manifest of " + std::to_string(size) + " libraries / QDomDocument::setContent");
    }
    return reporter.errors ? 1 : 0;
}
