// Opening an application of three typed projects whose ".zelqueryapi" caches are current: the
// application loader (cache freshness, the data set checks, one project made and scanned per
// data set), as a ratio against the same work done plainly in the same run: the same four cache
// files read and the same project folders walked with their asset files read. The
// caches are made once by a real "make get_app_info" run through bash before the measurements.

#include "bench/kvbenchtiming.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/appprojectdataset.h"
#include "query/core/projects/zelappinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

const QStringList kProjects{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")};

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        std::abort();
}

QByteArray makefile(const QStringList &lines)
{
    QByteArray text = "get_app_info:\n";
    for (const QString &line : lines)
        text += "\t$(info " + line.toUtf8() + ")\n";
    return text;
}

struct App
{
    QTemporaryDir root;
    QString tools;
    QString app;
    QStringList caches;
};

/// Loads the application once and ends when the load ends; false when it failed.
bool loadOnce(const App &a)
{
    QueryAPIErrorList errors;
    const QMap<QString, QString> overrides;
    ZelAppLoader loader(nullptr, &errors, &overrides, nullptr, QDir(a.tools));
    bool done = false;
    bool ok = false;
    QEventLoop loop;
    QObject::connect(&loader, &AppLoader::appLoadComplete, &loop, [&](bool success) {
        done = true;
        ok = success;
        loop.quit();
    });
    if (!loader.start(QDir(a.app), false, nullptr, nullptr))
        return false;
    if (!done) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return ok;
}

const App &app()
{
    static const App *made = [] {
        auto *a = new App;
        a->tools = a->root.filePath(QStringLiteral("tools_5.50"));
        const QString bin = a->tools + QStringLiteral("/velden-shell/bin");
        QDir().mkpath(bin);
        QFile::link(QStringLiteral("/usr/bin/bash"), bin + QStringLiteral("/bash"));
        QFile::link(QStringLiteral("/usr/bin/make"), bin + QStringLiteral("/make"));
        a->app = a->root.filePath(QStringLiteral("app"));
        writeFile(a->app + QStringLiteral("/Makefile"),
                  makefile({QStringLiteral("ZEL_TYPE=APPLICATION"), QStringLiteral("ZEL_PROJECTS=p1 p2 p3"),
                            QStringLiteral("ZEL_QUERY=1"), QStringLiteral("ZEL_TOOLS_DIR=$(KV_TOOLS_PATHS)"),
                            QStringLiteral("ZEL_BUILD_SUPPORT=bench")}));
        a->caches.append(a->app + QStringLiteral("/.zelqueryapi"));
        for (const QString &project : kProjects) {
            const QString dir = a->app + QLatin1Char('/') + project;
            writeFile(dir + QStringLiteral("/Makefile"),
                      makefile({QStringLiteral("ZEL_TYPE=PROJECT"), QStringLiteral("ZEL_QUERY=1"),
                                QStringLiteral("ZEL_TOOLS_DIR=$(KV_TOOLS_PATHS)"), QStringLiteral("ZEL_DEVICE=DEV1"),
                                QStringLiteral("ZEL_SEARCH="), QStringLiteral("ZEL_TARGET=B"),
                                QStringLiteral("ZEL_APP_NAME=") + project, QStringLiteral("ZEL_LIBS=libs"),
                                QStringLiteral("ZEL_DEPS=deps"), QStringLiteral("ZEL_WKS_SHARED_NAME=shared"),
                                QStringLiteral("ZEL_WKS_SHARED_DIR=..")}));
            writeFile(dir + QStringLiteral("/deps/lib.zel"), "https://git.example/lib.git#c1#$$LOCAL$$/lib\n");
            writeFile(dir + QStringLiteral("/libs/lib/devicesupport.xml"), "<devicesupport/>\n");
            a->caches.append(dir + QStringLiteral("/.zelqueryapi"));
        }
        writeFile(a->app + QStringLiteral("/bsps/TARGET_B/bsp.mk"), "");
        writeFile(a->app + QStringLiteral("/bsps/TARGET_B/props.json"), "{}");
        if (!loadOnce(*a))
            std::abort();
        for (const QString &cache : a->caches) {
            if (!QFile::exists(cache))
                std::abort();
        }
        return a;
    }();
    return *made;
}

/// Walks the tree and reads its asset files (".zel" files and "props.json"); the bytes read.
qint64 walkAndReadAssets(const QString &root)
{
    qint64 bytes = 0;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!name.endsWith(QLatin1String(".zel")) && name != QLatin1String("props.json"))
            continue;
        QFile file(it.filePath());
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll().size();
    }
    return bytes;
}

// The same work done plainly: each cache file read once with its makefile's time looked up,
// and each project's folder and the application's "bsps" folder walked, their asset files read.
void BM_BareCacheReadsAndWalks(benchmark::State &state)
{
    const App &a = app();
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        qint64 work = 0;
        for (const QString &cache : a.caches) {
            AppProjectDataSet data;
            if (!data.readCacheFile(cache)) {
                state.SkipWithError("a cache file did not read");
                return;
            }
            work += data.variables().size();
            work += QFileInfo(QFileInfo(cache).absolutePath() + QStringLiteral("/Makefile")).lastModified().isValid();
        }
        for (const QString &project : kProjects) {
            work += walkAndReadAssets(a.app + QLatin1Char('/') + project);
            work += walkAndReadAssets(a.app + QStringLiteral("/bsps"));
        }
        watch.stop();
        benchmark::DoNotOptimize(work);
    }
    record(state, "bare", std::string(), watch);
}

void BM_AppLoadFromCache(benchmark::State &state)
{
    const App &a = app();
    Stopwatch watch;
    const QMap<QString, QString> overrides;
    for (auto _ : state) {
        QueryAPIErrorList errors;
        watch.start();
        ZelAppLoader loader(nullptr, &errors, &overrides, nullptr, QDir(a.tools));
        bool ok = false;
        QObject::connect(&loader, &AppLoader::appLoadComplete, [&ok](bool success) { ok = success; });
        // Every folder comes from its cache, so the load ends before start returns.
        const bool started = loader.start(QDir(a.app), false, nullptr, nullptr);
        watch.stop();
        if (!started || !ok || loader.zelAppInfo()->projects().size() != kProjects.size()
            || loader.makeMilliseconds() != 0) {
            state.SkipWithError("the load did not come from the caches");
            return;
        }
    }
    record(state, "load", "bare", watch);
}

} // namespace

// The baseline first: the ratio reads it.
BENCHMARK(BM_BareCacheReadsAndWalks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppLoadFromCache)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    const double load = ratio("load", "bare");
    if (load > 0)
        std::printf("Application load from the caches / bare cache reads and folder walks, %d projects: %.3f\n",
                    int(kProjects.size()), load);
    return 0;
}
