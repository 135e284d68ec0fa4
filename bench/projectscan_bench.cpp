// Scanning a generated project of a few thousand files (asset files, an asset, a BSP beside
// the project, nested sources with build-variant folders) and searching it for one file, each
// as a ratio against a bare QDirIterator walk of the same tree, measured in the same run.

#include "bench/kvbenchtiming.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/projects/zelprojectinfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

// Each writeTree call writes 40 × 15 = 600 files.
constexpr int kFolders = 40;
constexpr int kFilesPerFolder = 15;

// Aborts on a failed open or short write, so a broken tree is never timed.
void writeFile(const QString &path, const QByteArray &text = QByteArray())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        std::abort();
}

/// Files of one folder tree: kFolders folders of kFilesPerFolder files, two levels deep.
int writeTree(const QString &base)
{
    int count = 0;
    for (int folder = 0; folder < kFolders; ++folder) {
        // Folders are grouped eight to a parent. For example, folder 13 lands in m1/s13.
        const QString dir = base + QStringLiteral("/m%1/s%2").arg(folder / 8).arg(folder);
        for (int file = 0; file < kFilesPerFolder; ++file, ++count)
            writeFile(dir + QStringLiteral("/file%1.c").arg(file));
    }
    return count;
}

struct Tree
{
    QTemporaryDir root;
    QString app;
    QString project;
    int files = 0;
};

const Tree &tree()
{
    // Built once and never deleted, so the temporary root lasts the whole process. Totals: 6 loose
    // files, plus six project trees and one BSP tree of 600 each, gives 4206 files.
    static const Tree *made = [] {
        auto *t = new Tree;
        t->app = t->root.filePath(QStringLiteral("app"));
        t->project = t->app + QStringLiteral("/proj");
        const QString p = t->project;
        writeFile(p + QStringLiteral("/deps/lib.zel"), "https://git.example/lib.git#c1#$$LOCAL$$/lib\n");
        writeFile(p + QStringLiteral("/libs/lib/props.json"), R"({"opt": {"ignore": ["docs"]}})");
        writeFile(p + QStringLiteral("/.kvignore"), "build\n");
        writeFile(t->app + QStringLiteral("/bsps/TARGET_B/bsp.mk"));
        writeFile(t->app + QStringLiteral("/bsps/TARGET_B/props.json"), "{}");
        writeFile(p + QStringLiteral("/src/target.cfg"));
        int files = 6;
        for (const QString &tree : {QStringLiteral("/src/app"), QStringLiteral("/src/TARGET_C"),
                                    QStringLiteral("/src/COMPONENT_FOO"), QStringLiteral("/build"),
                                    QStringLiteral("/libs/lib/src"), QStringLiteral("/libs/lib/docs")})
            files += writeTree(p + tree);
        files += writeTree(t->app + QStringLiteral("/bsps/TARGET_B/src"));
        t->files = files;
        return t;
    }();
    return *made;
}

std::shared_ptr<ZelProjectInfo> makeProject()
{
    const Tree &t = tree();
    auto info = std::make_shared<ZelProjectInfo>(nullptr, QDir(t.project), 2, false);
    info->setDepsDir(QDir(t.project + QStringLiteral("/deps")));
    info->setLibsDir(QDir(t.project + QStringLiteral("/libs")));
    info->setBspsRoot(QDir(t.app + QStringLiteral("/bsps")));
    info->setTarget(QStringLiteral("B"));
    info->setComponents({QStringLiteral("FOO")});
    return info;
}

// Hidden is included so dot files such as .kvignore are counted. Only files add to the count,
// which must equal the generated total.
void BM_BareWalk(benchmark::State &state)
{
    const Tree &t = tree();
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        int count = 0;
        QDirIterator it(t.app, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            count += it.fileInfo().isFile() ? 1 : 0;
        }
        watch.stop();
        if (count != t.files) {
            state.SkipWithError("the walk missed files");
            return;
        }
    }
    record(state, "walk", std::string(), watch);
}

void BM_ProjectScan(benchmark::State &state)
{
    // One project info is rescanned on every iteration, with a fresh error list each time.
    auto info = makeProject();
    Stopwatch watch;
    for (auto _ : state) {
        QueryAPIErrorList errors;
        watch.start();
        const bool ok = info->rescanAssets(errors);
        watch.stop();
        // The scan must report exactly one BSP instance and one asset instance.
        if (!ok || info->zelBspInstances().size() != 1 || info->zelAssetInstances().size() != 1) {
            state.SkipWithError("the scan failed");
            return;
        }
    }
    record(state, "scan", "walk", watch);
}

void BM_ProjectFileSearch(benchmark::State &state)
{
    auto info = makeProject();
    QueryAPIErrorList errors;
    // The assets are scanned once, untimed, before the searches.
    if (!info->rescanAssets(errors)) {
        state.SkipWithError("the scan failed");
        return;
    }
    // Anchored on both ends, so only a name exactly equal to "target.cfg" matches. The tree holds
    // one such file, under src.
    const QRegularExpression pattern(QStringLiteral("^target\\.cfg$"));
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        const QList<QFileInfo> found = info->searchFiles(pattern, errors);
        watch.stop();
        if (found.size() != 1) {
            state.SkipWithError("the search did not find the one file");
            return;
        }
    }
    record(state, "search", "walk", watch);
}

} // namespace

// The baseline first: the ratios read it.
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectFileSearch)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    // The scan and search ratios are each printed only when positive.
    const double scan = ratio("scan", "walk");
    const double search = ratio("search", "walk");
    if (scan > 0)
        std::printf("Project scan / bare walk, %d files: %.3f\n", tree().files, scan);
    if (search > 0)
        std::printf("Project file search / bare walk, %d files: %.3f\n", tree().files, search);
    return 0;
}
