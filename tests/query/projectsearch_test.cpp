/*
 * Tests how ZelProjectInfo searches a scanned project's files: the ordered search roots, and what
 * the filter leaves out (ignored entries except the BSP's addme paths, ".git", and BSP folders
 * other than the target). It also covers root kinds, a restricting folder, the directory depth
 * limit, links back to ancestors, and isStrictlyInside. The fixture builds one project whose asset
 * lives inside libs; standalone tests build their own trees for the depth and link cases.
 */
#include "query/core/projects/zelprojectinfo.h"

#include "tests/query/projecttree.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

using namespace tessaly::zel::zelqueryapi;
using querytest::ProjectTree;

namespace {

// A scanned project:
//   deps/lib.zel -> libs/lib (an asset root inside the project, holding lib.c)
//   src/main.c, src/main.h, ign.c (ignored), .git/g.c, .GIT/x.c
//   ignored/{keep.c, skip.c, sub/deep.c} (ignored; keep.c and sub are addme paths of the BSP)
//   TARGET_B/{bsp.mk, props.json, b.c}, TARGET_C/{bsp.mk, c.c}
class ProjectSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.assetFile("deps/lib.zel", "lib", "$$LOCAL$$/lib");
        for (const char *file : {"libs/lib/lib.c", "src/main.c", "src/main.h", "ign.c", ".git/g.c", ".GIT/x.c",
                                 "ignored/keep.c", "ignored/skip.c", "ignored/sub/deep.c", "TARGET_B/b.c",
                                 "TARGET_C/c.c", "TARGET_C/bsp.mk"})
            tree.file(file);
        // The addme paths are relative to the BSP folder, so "../ignored" reaches the ignored
        // folder at the project root.
        tree.bsp("TARGET_B", R"({"opt": {"addme": ["../ignored/keep.c", "../ignored/sub"]}})");
        info = tree.make();
        QueryAPIErrorList errors;
        // The third argument names the ignored entries; the scan must leave no error entries at
        // all.
        ASSERT_TRUE(info->scanAssets(errors, {}, {"ignored", "ign.c"}));
        ASSERT_EQ(querytest::entries(errors), QStringList());
    }

    // rootKind as the tests use it: 0 all roots, 1 the project root, 2 the asset roots; 7 matches
    // no root. The empty QString sets no restricting folder.
    QStringList search(const char *pattern, bool useFilter = true, int rootKind = 0)
    {
        QueryAPIErrorList errors;
        const QStringList found = tree.relative(
            info->searchFiles(useFilter, rootKind, QRegularExpression(pattern), true, QString(), errors));
        // EXPECT rather than ASSERT because this helper returns a value.
        EXPECT_TRUE(errors.isEmpty());
        return found;
    }

    ProjectTree tree;
    std::shared_ptr<ZelProjectInfo> info;
};

} // namespace

TEST_F(ProjectSearchTest, SearchesRootsInOrderWithinTheRules)
{
    EXPECT_EQ(tree.relative(info->searchRoots().entries()), QStringList{"."});
    EXPECT_EQ(tree.relative(info->assetRoots().entries()), QStringList{"libs/lib"});
    // Matches of the project root first, then of the asset root; ".git" is never entered,
    // ".GIT" is; ignored entries only through their addme paths; "TARGET_C" is filtered out.
    EXPECT_EQ(search("\\.c$"), QStringList({".GIT/x.c", "ignored/keep.c", "ignored/sub/deep.c", "src/main.c",
                                            "TARGET_B/b.c", "libs/lib/lib.c"}));
    // Unfiltered, TARGET_C/c.c appears, while ign.c and ignored/skip.c still do not.
    EXPECT_EQ(search("\\.c$", false, 1), QStringList({".GIT/x.c", "ignored/keep.c", "ignored/sub/deep.c",
                                                      "src/main.c", "TARGET_B/b.c", "TARGET_C/c.c"}));
    EXPECT_EQ(search("\\.c$", true, 2), QStringList{"libs/lib/lib.c"});
    EXPECT_EQ(search("\\.c$", true, 7), QStringList());
    EXPECT_EQ(search("main"), QStringList({"src/main.c", "src/main.h"}));
    // The pattern is matched against the file name, not the path: "^main$" finds nothing, but
    // "^main\\.h$" finds src/main.h.
    EXPECT_EQ(search("^main$"), QStringList());
    EXPECT_EQ(search("^main\\.h$"), QStringList{"src/main.h"});

    QueryAPIErrorList errors;
    // The two-argument overload gives the same result as the filtered search over all roots.
    EXPECT_EQ(tree.relative(info->searchFiles(QRegularExpression("\\.c$"), errors)),
              search("\\.c$"));
    // A restricting folder keeps only matches below it, here the asset's file under libs.
    EXPECT_EQ(tree.relative(info->searchFiles(true, 0, QRegularExpression("\\.c$"), true, tree.path("libs"), errors)),
              QStringList{"libs/lib/lib.c"});
    EXPECT_EQ(tree.relative(info->searchProjectDirectories(QRegularExpression("^TARGET_"), errors)),
              QStringList({"TARGET_B", "TARGET_C"}));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ProjectSearchTest, ProjectAndBspScopes)
{
    QueryAPIErrorList errors;
    // Only the target BSP folder TARGET_B is searched; its props.json does not match the pattern.
    EXPECT_EQ(tree.relative(info->bspSearchRoots(QRegularExpression("\\.(c|mk)$"), errors)),
              QStringList({"TARGET_B/b.c", "TARGET_B/bsp.mk"}));
    // The project scope leaves out the BSP and the asset root.
    EXPECT_EQ(tree.relative(info->projectSearchRoots(QRegularExpression("\\.c$"), errors)),
              QStringList({".GIT/x.c", "ignored/keep.c", "ignored/sub/deep.c", "src/main.c"}));
    // collectFiles takes every file of the chosen roots, with no pattern.
    EXPECT_EQ(tree.relative(info->collectFiles(true, 2, errors)), QStringList{"libs/lib/lib.c"});
    EXPECT_TRUE(errors.isEmpty());

    info->setTarget("other");
    // With a target that has no TARGET_ folder, the BSP scope is empty and this is no error.
    EXPECT_TRUE(info->bspSearchRoots(QRegularExpression("."), errors).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST(ProjectSearch, DepthLimitStopsOneBranch)
{
    ProjectTree tree;
    QString deep;
    for (int level = 1; level <= 21; ++level)
        deep += QStringLiteral("l%1/").arg(level);
    tree.file(deep + "too-deep.c");
    tree.file(deep.section('/', 0, 19) + "/found.c");
    tree.file("z/z.c");
    auto info = tree.make();
    // The single ERROR (severity 4) names the folder at level 21, the first one past the limit.
    const QStringList expected{"4:" + tree.path(deep.section('/', 0, 20)) + ": Directory depth limit exceeded"};
    // The scan's own search for BSP folders meets the limit too, and ends the scan.
    QueryAPIErrorList errors;
    EXPECT_FALSE(info->scanAssets(errors, {}, {}));
    EXPECT_EQ(querytest::entries(errors), expected);
    errors.clear();
    const QStringList found =
        tree.relative(info->searchFiles(true, 0, QRegularExpression("\\.c$"), true, QString(), errors));
    // The limit stops only its own branch: found.c and the later z/z.c are still found.
    EXPECT_EQ(found, QStringList({deep.section('/', 0, 19) + "/found.c", "z/z.c"}));
    EXPECT_EQ(querytest::entries(errors), expected);
}

TEST(ProjectSearch, LinksBackToAnAncestorAreNotEntered)
{
    ProjectTree tree;
    tree.file("a/a.c");
    tree.file("a/b/b.c");
    // Written outside the project, under app/elsewhere, to be reached only through the a/out link.
    tree.file("../elsewhere/e.c");
    ASSERT_TRUE(QFile::link(tree.path("a"), tree.path("a/b/up")));
    ASSERT_TRUE(QFile::link(tree.project, tree.path("a/self")));
    ASSERT_TRUE(QFile::link(tree.path("../elsewhere"), tree.path("a/out")));
    ASSERT_TRUE(QFile::link(tree.path("a/b"), tree.path("side")));
    auto info = tree.make();
    QueryAPIErrorList errors;
    ASSERT_TRUE(info->scanAssets(errors, {}, {}));
    errors.clear();
    const QStringList found =
        tree.relative(info->searchFiles(true, 0, QRegularExpression("\\.c$"), true, QString(), errors));
    // up and self point at ancestors and are not entered. out and side are, so e.c appears through
    // a/out and b.c through side, but nothing appears through side/up.
    EXPECT_EQ(found, QStringList({"a/a.c", "a/b/b.c", "a/out/e.c", "side/b.c"}));
    EXPECT_TRUE(errors.isEmpty()) << querytest::entries(errors).join('\n').toStdString();
}

TEST(ProjectSearch, StrictlyInsideComparesWholeFolders)
{
    EXPECT_TRUE(isStrictlyInside(QFileInfo("/a/b/c"), QFileInfo("/a/b")));
    // Letter case and a trailing slash on the parent do not matter here.
    EXPECT_TRUE(isStrictlyInside(QFileInfo("/A/b/c"), QFileInfo("/a/B/")));
    EXPECT_FALSE(isStrictlyInside(QFileInfo("/a/b"), QFileInfo("/a/b")));
    // Whole folder names are compared, so /a/bc is not inside /a/b; a path equal to the parent is
    // not strictly inside it either.
    EXPECT_FALSE(isStrictlyInside(QFileInfo("/a/bc"), QFileInfo("/a/b")));
    // Relative paths give false.
    EXPECT_FALSE(isStrictlyInside(QFileInfo("a/b/c"), QFileInfo("a/b")));
}
