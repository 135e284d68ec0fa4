/*
 * Tests how ZelProjectInfo scans a project, built in a temporary tree by ProjectTree, for .zel
 * asset files and BSP folders. scanAssets creates the deps folder and reads asset files in deps
 * before libs. It turns each file into an asset request marked direct or indirect and settles
 * assets that several files name. rescanAssets scans again without new arguments. The tests also
 * check the search roots and asset roots, which follow the project kind, the app path and where
 * each asset lives, and the errors given when deps cannot be made, a file cannot be read or the
 * folders go too deep.
 */
#include "query/core/projects/zelprojectinfo.h"

#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"
#include "tests/common/scopedenv.h"
#include "tests/query/projecttree.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tessaly::zel::zelqueryapi;
using querytest::ProjectTree;

namespace {

// Each name ends in "+" when its request is direct and "-" when it is not, in list order, so a
// single string list checks name, kind and order at once.
QStringList requestNames(const ZelProjectInfo &info)
{
    QStringList names;
    for (const auto &request : info.zelAssetRequests())
        names.append(request->assetName() + (request->isDirect() ? "+" : "-"));
    return names;
}

// The exact message given for an asset named by more than one file; both %1 markers take the name.
QString conflict(const char *name)
{
    return QStringLiteral("4:Found conflicting asset '%1' in several .zel files. All '%1' assets will be discarded.")
        .arg(QLatin1String(name));
}

} // namespace

TEST(AssetDiscovery, EmptyProjectScansWithItsOwnFolderAsRoot)
{
    ProjectTree tree;
    // deps is removed first to show that scanAssets creates it again.
    QDir(tree.path("deps")).removeRecursively();
    auto info = tree.make();
    QueryAPIErrorList errors;
    // With no asset files, the project folder is the only search root, and the search paths are
    // kept as given, including the missing and empty ones.
    EXPECT_TRUE(info->scanAssets(errors, {"src", "missing", ""}, {}));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(QFileInfo(tree.path("deps")).isDir());
    EXPECT_TRUE(info->zelAssetRequests().isEmpty());
    EXPECT_TRUE(info->assetRoots().isEmpty());
    EXPECT_EQ(tree.relative(info->searchRoots().entries()), QStringList{"."});
    EXPECT_EQ(info->searchPaths(), QStringList({"src", "missing", ""}));
}

TEST(AssetDiscovery, DepsFolderThatCannotBeMadeEndsTheScan)
{
    ProjectTree tree;
    tree.file("blocker");
    auto info = tree.make();
    // blocker is a file, so no deps folder can be made under it; the scan returns false with a
    // single error.
    info->setDepsDir(QDir(tree.path("blocker/deps")));
    QueryAPIErrorList errors;
    EXPECT_FALSE(info->scanAssets(errors, {}, {}));
    EXPECT_EQ(querytest::entries(errors), QStringList{"4:unable to create 'deps' folder"});
}

TEST(AssetDiscovery, ReadsAssetFilesOfDepsThenLibs)
{
    ProjectTree tree;
    // Only names ending in lower-case .zel that sit directly in deps or libs are read. upper.ZEL,
    // the hidden file, the file in a subfolder and the .zelx file never become requests, and
    // bad.zel cannot be read.
    tree.assetFile("deps/b.zel", "b", "$$LOCAL$$/b");
    tree.assetFile("deps/A.zel", "a", "$$LOCAL$$/a");
    tree.assetFile("deps/upper.ZEL", "upper", "$$LOCAL$$/upper");
    tree.assetFile("deps/.hidden.zel", "hidden", "$$LOCAL$$/hidden");
    tree.assetFile("deps/sub/deep.zel", "deep", "$$LOCAL$$/deep");
    tree.assetFile("libs/c.zel", "c", "$$ASSET_REPO$$/c/release-v1.0.0", "release-v1.0.0");
    tree.assetFile("libs/x.zelx", "x", "$$LOCAL$$/x");
    tree.file("libs/bad.zel", "no hashes here\n");
    auto info = tree.make();
    QueryAPIErrorList errors;
    // The unreadable file makes the scan return false with one error, yet the good files still
    // give requests: those in deps, in name order, are direct and the one in libs is indirect.
    EXPECT_FALSE(info->scanAssets(errors, {}, {}));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(requestNames(*info), QStringList({"a+", "b+", "c-"}));
    QFile::remove(tree.path("libs/bad.zel"));
    errors.clear();
    EXPECT_TRUE(info->rescanAssets(errors));
    EXPECT_EQ(requestNames(*info), QStringList({"a+", "b+", "c-"}));
    // None of the three asset folders exists in the tree, so all three assets are missing.
    EXPECT_EQ(info->missingAssets().size(), 3);
}

TEST(AssetDiscovery, BackwardCompatibleSearchFindsAssetFilesAnywhere)
{
    ProjectTree tree;
    tree.assetFile("src/.a.zel", "a", "$$LOCAL$$/a");
    tree.assetFile("deps/b.zel", "b", "$$LOCAL$$/b");
    tree.assetFile(".git/g.zel", "g", "$$LOCAL$$/g");
    tree.assetFile("src/not.zelx", "n", "$$LOCAL$$/n");
    // With the backward-compatible search on, asset files are found elsewhere in the project too,
    // including hidden ones, but not under .git and not with another extension; deps is still read
    // first.
    kvtest::ScopedEnv compat("ZEL_SEARCH_BACKWARD_COMPAT", "1");
    auto info = tree.make();
    QueryAPIErrorList errors;
    EXPECT_TRUE(info->scanAssets(errors, {}, {}));
    EXPECT_EQ(requestNames(*info), QStringList({"b+", "a+"}));

    QString deep;
    // Twenty-one nested levels pass the depth limit. The error names the deepest folder, and the
    // failed scan leaves no requests at all.
    for (int level = 1; level <= 21; ++level)
        deep += QStringLiteral("l%1/").arg(level);
    tree.folder(deep);
    errors.clear();
    EXPECT_FALSE(info->rescanAssets(errors));
    EXPECT_EQ(querytest::entries(errors),
              QStringList{"4:" + tree.path(deep.chopped(1)) + ": Directory depth limit exceeded"});
    EXPECT_TRUE(info->zelAssetRequests().isEmpty());
}

TEST(AssetDiscovery, SettlesAssetsNamedBySeveralFiles)
{
    ProjectTree tree;
    // Two direct files: the asset is dropped for good.
    tree.assetFile("deps/d1.zel", "dd", "$$LOCAL$$/dd");
    // The last argument gives this file another commit, so the two files naming dd differ.
    tree.assetFile("deps/d2.zel", "dd", "$$LOCAL$$/dd", "c2");
    // Direct, then indirect: the direct one stays (deps are read before libs).
    tree.assetFile("libs/id.zel", "id", "$$LOCAL$$/id");
    tree.assetFile("deps/id.zel", "id", "$$LOCAL$$/id", "c2");
    tree.assetFile("deps/di.zel", "di", "$$LOCAL$$/di");
    tree.assetFile("libs/di.zel", "di", "$$LOCAL$$/di", "c2");
    // Two indirect files: dropped, both files superseded.
    tree.assetFile("libs/i1.zel", "ii", "$$LOCAL$$/ii");
    tree.assetFile("libs/i2.zel", "ii", "$$LOCAL$$/ii", "c2");
    auto info = tree.make();
    QueryAPIErrorList errors;
    EXPECT_TRUE(info->scanAssets(errors, {}, {}));
    EXPECT_EQ(requestNames(*info), QStringList({"di+", "id+"}));
    // Each conflicting name is kept in conflictingAssets and reported once. The libs files of the
    // settled assets and of the dropped indirect asset are all listed as obsolete.
    EXPECT_EQ(info->conflictingAssets(), QSet<QString>({"dd", "ii"}));
    QStringList messages = querytest::entries(errors);
    messages.sort();
    EXPECT_EQ(messages, QStringList({conflict("dd"), conflict("ii")}));
    EXPECT_EQ(tree.relative(info->obsoleteAssetFiles()),
              QStringList({"libs/di.zel", "libs/i1.zel", "libs/i2.zel", "libs/id.zel"}));

    // The conflict outlives the files that caused it.
    QFile::remove(tree.path("deps/d2.zel"));
    errors.clear();
    // After one of the two dd files is removed, a rescan still leaves dd out and reports the
    // conflict again.
    EXPECT_TRUE(info->rescanAssets(errors));
    EXPECT_EQ(requestNames(*info), QStringList({"di+", "id+"}));
    EXPECT_TRUE(querytest::entries(errors).contains(conflict("dd")));
}

TEST(AssetDiscovery, DirectFileReadLaterReplacesAnIndirectOne)
{
    ProjectTree tree;
    tree.assetFile("libs/id.zel", "id", "$$LOCAL$$/id");
    tree.assetFile("libs/k.zel", "k", "$$LOCAL$$/k");
    tree.assetFile("src/id.zel", "id", "$$LOCAL$$/id", "c2");
    // Here src is read after libs, so the direct file there replaces the indirect one from libs.
    // The request moves to the end of the list with commit c2, and the libs file becomes obsolete.
    kvtest::ScopedEnv compat("ZEL_SEARCH_BACKWARD_COMPAT", "yes");
    auto info = tree.make();
    QueryAPIErrorList errors;
    EXPECT_TRUE(info->scanAssets(errors, {}, {}));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(requestNames(*info), QStringList({"k-", "id+"}));
    EXPECT_EQ(info->zelAssetRequests().constLast()->commit(), "c2");
    EXPECT_EQ(tree.relative(info->obsoleteAssetFiles()), QStringList{"libs/id.zel"});
}

TEST(AssetDiscovery, FindsBspInstancesOnce)
{
    ProjectTree tree;
    tree.assetFile("deps/TARGET_B.zel", "TARGET_B", "$$LOCAL$$/TARGET_B");
    tree.bsp("libs/TARGET_B");
    tree.bsp("TARGET_B");
    // TARGET_C holds an .mk file and props.json and is found; TARGET_D, holding only a readme, is
    // not.
    tree.file("TARGET_C/C.mk");
    tree.file("TARGET_C/props.json", "{}");
    tree.file("TARGET_D/readme");
    auto info = tree.make();
    QueryAPIErrorList errors;
    EXPECT_TRUE(info->scanAssets(errors, {}, {}));
    EXPECT_TRUE(errors.isEmpty()) << querytest::entries(errors).join('\n').toStdString();
    QStringList bsps;
    for (const auto &bsp : info->zelBspInstances())
        bsps.append(QDir(tree.project).relativeFilePath(bsp->directory().absolutePath()));
    // The asset root first, then the project's own "TARGET_" folders in name order; the one
    // found as a root and by the search is held once.
    EXPECT_EQ(bsps, QStringList({"libs/TARGET_B", "TARGET_B", "TARGET_C"}));
    // bspInstance answers with the instance from the asset root, the first one in the list.
    EXPECT_EQ(QDir(tree.project).relativeFilePath(info->bspInstance()->directory().absolutePath()), "libs/TARGET_B");
    EXPECT_EQ(info->zelAssetInstances().size(), 1);
}

TEST(AssetDiscovery, ConflictingBspGetsNoInstance)
{
    ProjectTree tree;
    tree.assetFile("deps/b1.zel", "TARGET_B", "$$LOCAL$$/TARGET_B");
    // Two files naming TARGET_B conflict, so neither TARGET_B folder yields an instance, and the
    // conflict is the only error.
    tree.assetFile("deps/b2.zel", "TARGET_B", "$$LOCAL$$/TARGET_B", "c2");
    tree.bsp("libs/TARGET_B");
    tree.bsp("bsps/TARGET_B");
    auto info = tree.make();
    QueryAPIErrorList errors;
    EXPECT_TRUE(info->scanAssets(errors, {}, {}));
    EXPECT_EQ(querytest::entries(errors), QStringList{conflict("TARGET_B")});
    EXPECT_TRUE(info->zelBspInstances().isEmpty());
}

TEST(AssetDiscovery, SearchRootsFollowKindAndAppPath)
{
    ProjectTree tree;
    tree.folder("app");
    {
        // With these make arguments, ../bsps is added as a search root ahead of the project
        // folder.
        auto info = tree.make(2, false);
        QueryAPIErrorList errors;
        EXPECT_TRUE(info->scanAssets(errors, {}, {}));
        EXPECT_EQ(tree.relative(info->searchRoots().entries()), QStringList({"../bsps", "."}));
    }
    {
        auto info = tree.make();
        // An app path that does not exist still leaves the given search path app as the only root;
        // once the path is set to app, a rescan gives the same root.
        info->setAppPath(tree.path("missing"));
        QueryAPIErrorList errors;
        EXPECT_TRUE(info->scanAssets(errors, {"app"}, {}));
        EXPECT_EQ(tree.relative(info->searchRoots().entries()), QStringList{"app"});
        info->setAppPath(tree.path("app"));
        EXPECT_TRUE(info->rescanAssets(errors));
        EXPECT_EQ(tree.relative(info->searchRoots().entries()), QStringList{"app"});
    }
}

TEST(AssetDiscovery, AssetRootsListLocalAssetsFirstAndOnlyThisTargetsBsp)
{
    ProjectTree tree;
    // core comes from the asset repository, and its folder exists under shared; lib and TARGET_C
    // are local folders; gone has no folder at all.
    tree.assetFile("deps/a.zel", "core", "$$ASSET_REPO$$/core/release-v1.0.0", "release-v1.0.0");
    tree.assetFile("deps/b.zel", "lib", "$$LOCAL$$/lib");
    tree.assetFile("deps/c.zel", "TARGET_C", "$$LOCAL$$/TARGET_C");
    tree.assetFile("deps/d.zel", "gone", "$$LOCAL$$/gone");
    for (const char *folder : {"libs/lib", "libs/TARGET_C"})
        tree.folder(folder);
    QDir().mkpath(tree.root.filePath("shared/core/release-v1.0.0"));
    auto info = tree.make();
    QueryAPIErrorList errors;
    EXPECT_TRUE(info->scanAssets(errors, {}, {}));
    // Local assets come before the shared one, and TARGET_C does not appear among the roots; gone,
    // having no folder, is the one missing asset.
    EXPECT_EQ(tree.relative(info->assetRoots().entries()),
              QStringList({"libs/lib", "../../shared/core/release-v1.0.0"}));
    EXPECT_EQ(info->assetDirectoryByName("core"), tree.root.filePath("shared/core/release-v1.0.0"));
    EXPECT_EQ(info->assetParentDirectoryByName("lib"), tree.path("libs"));
    ASSERT_TRUE(info->assetRequestForDirectory(QDir(tree.path("libs/lib"))));
    EXPECT_EQ(info->assetRequestForDirectory(QDir(tree.path("libs/lib")))->assetName(), "lib");
    // Only the asset's own folder maps to a request; its parent, libs, does not.
    EXPECT_FALSE(info->assetRequestForDirectory(QDir(tree.path("libs"))));
    EXPECT_EQ(info->missingAssets().size(), 1);
    EXPECT_EQ(info->zelAssetInstances().size(), 3);
}
