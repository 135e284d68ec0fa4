// A full manifest load (super-manifest and every manifest it lists downloaded from a local HTTP
// server, parsed and merged into a manifest database) against bare GETs of the same files
// through QNetworkAccessManager in the same run.
#include "bench/kvbenchtiming.h"
#include "query/api/version.h"
#include "query/core/logger.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifests/downloadmanager.h"
#include "query/core/manifests/manifestloader.h"
#include "tests/common/kvhttpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tessaly::zel::zelqueryapi;

namespace {

// Each middleware manifest lists this many libraries, so loading count manifests must give count ×
// 10 groups; 50 manifests give 500.
constexpr int kLibrariesPerManifest = 10;

/// The server of the run: a super-manifest listing the count of middleware manifests.
kvtest::HttpServer &serverFor(int count)
{
    // One server per count, started on first use and kept for the whole run, so both benchmarks of
    // a size fetch the same scripted bodies.
    static std::map<int, std::unique_ptr<kvtest::HttpServer>> servers;
    auto &server = servers[count];
    if (server)
        return *server;
    server = std::make_unique<kvtest::HttpServer>();
    server->start();
    QByteArray list;
    for (int m = 0; m < count; ++m) {
        const QByteArray name = "mw-" + QByteArray::number(m) + ".xml";
        // The list names each manifest by its bare file name, the same path that BM_BareGets
        // fetches with a leading slash.
        list += "<middleware-manifest><uri>" + name + "</uri></middleware-manifest>";
        QByteArray body = "<middleware version=\"2.0\">";
        for (int l = 0; l < kLibrariesPerManifest; ++l) {
            // Ids combine the manifest and library numbers, so "lib-3-7" is library 7 of manifest
            // 3 and no two libraries across manifests share an id.
            const QByteArray id = "lib-" + QByteArray::number(m) + "-" + QByteArray::number(l);
            body += "<middleware><name>Library " + id + "</name><id>" + id + "</id><uri>https://git.example/" + id +
                    ".git</uri><versions>";
            for (const char *commit : {"release-v2.0.0", "release-v1.0.0"})
                body += "<version flow_version=\"2.0\"><num>" + QByteArray(commit) + "</num><commit>" +
                        QByteArray(commit) + "</commit></version>";
            body += "</versions></middleware>";
        }
        // Each manifest path answers 200 with the whole manifest body closed by its root end tag.
        server->script("/" + QString::fromLatin1(name), {{200, body + "</middleware>"}});
    }
    // The app and board lists are empty, so only the middleware manifests are downloaded and
    // merged.
    server->script("/sm.xml", {{200, "<super-manifest version=\"2.0\"><app-manifest-list/><board-manifest-list/>"
                                     "<middleware-manifest-list>" + list +
                                         "</middleware-manifest-list></super-manifest>"}});
    return *server;
}

void BM_BareGets(benchmark::State &state)
{
    const int count = int(state.range(0));
    kvtest::HttpServer &server = serverFor(count);
    QNetworkAccessManager network;
    for (auto _ : state) {
        // The super-manifest first, then its manifests all at once, as the load does.
        int open = 1;
        int bytes = 0;
        // fetch takes its continuation by forwarding reference and copies it into the slot, since
        // fetch returns long before the reply finishes.
        auto fetch = [&](const QString &path, auto &&then) {
            QNetworkReply *reply = network.get(QNetworkRequest(server.url(path)));
            // The reply and continuation are captured by value; the rest by reference, to locals
            // that live until the wait loop below ends.
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, then] {
                bytes += int(reply->readAll().size());
                // deleteLater, because the reply is still inside its finished signal when this
                // runs.
                reply->deleteLater();
                // Decremented before then() runs, so for the super-manifest open drops to 0 and
                // its continuation raises it again once per manifest before the wait loop checks
                // it.
                --open;
                then();
            });
        };
        fetch(QStringLiteral("/sm.xml"), [&] {
            for (int m = 0; m < count; ++m) {
                ++open;
                // Manifest replies need nothing further, so their continuation is empty.
                fetch(QStringLiteral("/mw-%1.xml").arg(m), [] {});
            }
        });
        // Runs the event loop until every reply has finished; WaitForMoreEvents blocks between
        // events instead of spinning.
        while (open > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_ManifestLoad(benchmark::State &state)
{
    const int count = int(state.range(0));
    kvtest::HttpServer &server = serverFor(count);
    // Set before the loop, so every loader made below is created with the local super-manifest's
    // URL in the environment.
    qputenv("KvRemoteManifestOverride", server.url(QStringLiteral("/sm.xml")).toEncoded());
    Logger logger;
    // The logger and download manager are shared by all iterations; only the errors, database and
    // loader are new each pass.
    DownloadManager downloads(logger);
    for (auto _ : state) {
        QueryAPIErrorList errors;
        // A new database per iteration, so groups do not pile up across passes and the count check
        // below stays exact.
        auto db = std::make_shared<ManifestDbMaker>(Version(3, 0));
        ManifestLoader loader(&logger, &downloads, &errors, nullptr, db, 1, nullptr, QString(), false);
        bool done = false;
        // Completion arrives through this signal, whatever its success flag, and ends the wait
        // loop below.
        QObject::connect(&loader, &ManifestLoader::manifestLoadComplete, [&done](bool) { done = true; });
        // On a false return no completion is awaited; breaking out keeps the wait loop from
        // running forever.
        if (!loader.loadSuperManifests(nullptr)) {
            state.SkipWithError("the load did not start");
            break;
        }
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (db->allGroups().size() != count * kLibrariesPerManifest) {
            state.SkipWithError("the load missed groups");
            break;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // No proxy for the whole application, so requests to the local server go straight to it in
    // both benchmarks.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    bool large = false;
    if (!kvbench::initialize(argc, argv, large))
        return 1;
    std::vector<int> sizes{50};
    if (large)
        sizes.push_back(400);
    for (int size : sizes) {
        // UseRealTime, since most of each pass is spent waiting in the event loop, which the main
        // thread's CPU time would not count.
        benchmark::RegisterBenchmark("BM_BareGets", BM_BareGets)->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BM_ManifestLoad", BM_ManifestLoad)->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (int size : sizes) {
        const std::string arg = "/" + std::to_string(size);
        reporter.printRatio("BM_ManifestLoad" + arg, "BM_BareGets" + arg,
                            "Loading a super-manifest of " + std::to_string(size) + " manifests / bare GETs");
    }
    return reporter.errors ? 1 : 0;
}
