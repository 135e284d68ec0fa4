/*
 * Tests for the project-info model: a path set that keeps one entry per path in insertion order, a
 * project object's default and assigned folders, its directory-name filter, BSP makefile detection
 * and BSP instance registration, splitting of device program ids, and where asset requests resolve
 * on disk. Each test builds its own folders with ProjectTree and compares paths relative to that
 * tree. No test shares state with another.
 */
#include "query/core/projects/zelprojectinfo.h"

#include "query/core/appprojectdataset.h"
#include "query/core/projects/zelassetrequest.h"
#include "tests/query/projecttree.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;
using querytest::ProjectTree;

TEST(FileInfoSet, KeepsOneEntryPerPathInInsertionOrder)
{
    ProjectTree tree;
    tree.folder("A");
    tree.folder("a");
    tree.folder("b");
    FileInfoSet set;
    EXPECT_TRUE(set.insert(QFileInfo(tree.path("b"))));
    EXPECT_TRUE(set.insert(QFileInfo(tree.path("A"))));
    // Inserting a path that is already present returns false and adds nothing.
    EXPECT_FALSE(set.insert(QFileInfo(tree.path("A"))));
    // One key, two folders: this file system tells them apart, so both stay.
    EXPECT_TRUE(set.insert(QFileInfo(tree.path("a"))));
    // Entries come back in first-insertion order (b, A, a), not sorted.
    EXPECT_EQ(tree.relative(set.entries()), QStringList({"b", "A", "a"}));
    EXPECT_TRUE(set.contains(QFileInfo(tree.path("a"))));
    EXPECT_FALSE(set.contains(QFileInfo(tree.path("c"))));

    // The test expects the copy to be independent: adding c to it leaves the original at three
    // entries. Re-adding b through insertAll neither duplicates it nor moves it from the front.
    FileInfoSet copy = set;
    copy.insertAll(QList<QFileInfo>{QFileInfo(tree.path("c")), QFileInfo(tree.path("b"))});
    EXPECT_EQ(set.size(), 3);
    EXPECT_EQ(tree.relative(copy.entries()), QStringList({"b", "A", "a", "c"}));
    FileInfoSet other;
    // Swapping moves every entry into other and leaves copy empty.
    other.swap(copy);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_TRUE(other.contains(QFileInfo(tree.path("c"))));
    other.clear();
    EXPECT_FALSE(other.contains(QFileInfo(tree.path("c"))));
}

TEST(ProjectInfo, StartsWithUnsetFoldersAndDefaultSettings)
{
    ProjectTree tree;
    // The third constructor argument comes back unchanged from dataKind().
    ZelProjectInfo info(nullptr, QDir(tree.project), 2, false);
    EXPECT_EQ(info.directory(), QDir(tree.project));
    // Every folder except directory() starts as a default QDir. Only .git is skipped, and the
    // config defaults to Debug.
    EXPECT_EQ(info.libsDir(), QDir());
    EXPECT_EQ(info.buildDir(), QDir());
    EXPECT_FALSE(info.hasBuildDir());
    EXPECT_EQ(info.auxiliaryDir(), QDir());
    EXPECT_EQ(info.config(), "Debug");
    EXPECT_EQ(info.dataKind(), 2);
    EXPECT_FALSE(info.isApplicationRoot());
    EXPECT_FALSE(info.hasBuildVariables());
    EXPECT_EQ(info.skippedDirectoryNames(), QStringList{".git"});
    EXPECT_EQ(info.globalContentDirectory(), QString());
    EXPECT_FALSE(info.makeVariables());
    EXPECT_TRUE(info.toolsDir().isEmpty());

    info.setBuildDir(QDir(tree.path("out")));
    info.setGlobalDir(QDir(tree.path("g")));
    EXPECT_TRUE(info.hasBuildDir());
    EXPECT_EQ(info.buildDir(), QDir(tree.path("out")));
    EXPECT_EQ(info.globalContentDirectory(), tree.path("g"));
    // After the build and global folders are set, targetDirectories() is expected to hold four
    // entries.
    EXPECT_EQ(info.targetDirectories().size(), 4);

    AppProjectDataSet data;
    data.setVariable("ZEL_TARGET", "B");
    // setDataSet keeps the values present at call time: changing data to C afterwards still leaves
    // makeVariables() reporting B.
    info.setDataSet(data);
    data.setVariable("ZEL_TARGET", "C");
    ASSERT_TRUE(info.makeVariables());
    EXPECT_EQ(info.makeVariables()->value("ZEL_TARGET"), "B");
}

// Folder names with a TARGET_, TOOLCHAIN_, COMPONENT_ or CONFIG_ prefix pass only when the suffix
// equals the set value exactly, case included. An empty suffix fails. Lower-case target_x is not
// treated as a prefixed name, so it passes like the plain folder src. CONFIG_Debug passes because
// the config still holds its Debug default.
TEST(ProjectInfo, DirectoryFilterAsATable)
{
    ProjectTree tree;
    ZelProjectInfo info(nullptr, QDir(tree.project), 1, true);
    info.setTarget("B");
    info.setToolchain("GCC");
    info.setComponents({"FOO", "BAR"});
    const struct
    {
        const char *name;
        bool passes;
    } cases[] = {
        {"TARGET_B", true},       {"TARGET_b", false},      {"TARGET_C", false},   {"target_x", true},
        {"TOOLCHAIN_GCC", true},  {"TOOLCHAIN_ARM", false}, {"COMPONENT_FOO", true}, {"COMPONENT_foo", false},
        {"COMPONENT_", false},    {"CONFIG_Debug", true},   {"CONFIG_", false},    {"CONFIG_Release", false},
        {"src", true},            {"TARGET_", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(info.passesDirectoryFilter(QFileInfo(tree.path(c.name))), c.passes);
    }
    // With the config cleared, an empty CONFIG_ suffix matches and the folder passes.
    info.setConfig(QString());
    EXPECT_TRUE(info.passesDirectoryFilter(QFileInfo(tree.path("CONFIG_"))));
}

// A folder counts as having a BSP makefile when it holds a regular file named after the target
// plus .mk, or bsp.mk. A directory called B.mk does not count, and neither does a missing folder.
TEST(ProjectInfo, BspMakefileNeedsARegularFile)
{
    ProjectTree tree;
    tree.file("both/B.mk");
    tree.file("both/bsp.mk");
    tree.file("generic/bsp.mk");
    tree.file("named/B.mk");
    tree.folder("fake/B.mk");
    tree.file("plain/readme");
    EXPECT_TRUE(hasBspMakefile(QFileInfo(tree.path("both")), "B"));
    EXPECT_TRUE(hasBspMakefile(QFileInfo(tree.path("generic")), "B"));
    EXPECT_TRUE(hasBspMakefile(QFileInfo(tree.path("named")), "B"));
    EXPECT_FALSE(hasBspMakefile(QFileInfo(tree.path("named")), "C"));
    EXPECT_FALSE(hasBspMakefile(QFileInfo(tree.path("fake")), "B"));
    EXPECT_FALSE(hasBspMakefile(QFileInfo(tree.path("plain")), "B"));
    EXPECT_FALSE(hasBspMakefile(QFileInfo(tree.path("missing")), "B"));
}

TEST(ProjectInfo, AddsEachBspFolderOnce)
{
    ProjectTree tree;
    tree.bsp("TARGET_B");
    tree.file("TARGET_X/props.json", "{not json");
    auto info = tree.make();
    QueryAPIErrorList errors;
    EXPECT_TRUE(info->addBspInstance(errors, tree.path("TARGET_B")));
    // The same folder given with a trailing slash is recognised as already added, so the instance
    // count stays at one.
    EXPECT_TRUE(info->addBspInstance(errors, tree.path("TARGET_B/")));
    EXPECT_EQ(info->zelBspInstances().size(), 1);
    EXPECT_TRUE(info->hasBspInstanceAt(tree.path("TARGET_B")));
    ASSERT_TRUE(info->bspInstance());
    EXPECT_EQ(info->bspInstance()->name(), "B");
    // The lookup compares names with case: after the target becomes lower-case b, no instance
    // matches.
    info->setTarget("b");
    EXPECT_FALSE(info->bspInstance());
    EXPECT_TRUE(errors.isEmpty());

    // A folder whose props.json cannot be parsed is rejected. It records exactly one error and
    // leaves the registered instances unchanged.
    EXPECT_FALSE(info->addBspInstance(errors, tree.path("TARGET_X")));
    EXPECT_EQ(errors.errorCount(), 1);
    EXPECT_EQ(info->zelBspInstances().size(), 1);
}

TEST(ProjectInfo, DeviceProgramIdsSplitAtSingleBlanks)
{
    ProjectTree tree;
    ZelProjectInfo info(nullptr, QDir(tree.project), 1, true);
    // Outer blanks are dropped and the rest is split at every single blank. The double blank
    // between a and b therefore yields an empty item: a, "", b.
    info.setDeviceProgramIds(" a  b ");
    EXPECT_EQ(info.deviceProgramIds(), QStringList({"a", "", "b"}));
    EXPECT_EQ(info.supportedToolNames(), info.deviceProgramIds());
    // A null string leaves the previous list in place, while a string of only blanks clears it.
    info.setDeviceProgramIds(QString());
    EXPECT_EQ(info.deviceProgramIds(), QStringList({"a", "", "b"}));
    info.setDeviceProgramIds("   ");
    EXPECT_TRUE(info.deviceProgramIds().isEmpty());
}

TEST(ProjectInfo, AssetFoldersFollowTheRequestsLocation)
{
    ProjectTree tree;
    auto info = tree.make();
    const auto local = ZelAssetRequest::create("https://git.example/lib.git", "c1", "$$LOCAL$$/lib", true);
    const auto shared = ZelAssetRequest::create("https://git.example/core.git", "release-v1.0.0",
                                                "$$ASSET_REPO$$/core/release-v1.0.0", false);
    ASSERT_TRUE(local && shared);
    // A $$LOCAL$$ location resolves under the project's libs folder, and its parent is libs
    // itself. An $$ASSET_REPO$$ location resolves under the tree's shared folder.
    EXPECT_EQ(info->assetDirectory(local), tree.path("libs/lib"));
    EXPECT_EQ(info->assetParentDirectory(local), tree.path("libs"));
    EXPECT_EQ(info->assetDirectory(shared), tree.root.filePath("shared/core/release-v1.0.0"));
    // The free function, given the project, libs, shared and global folders explicitly, must agree
    // with the member result for the same request.
    EXPECT_EQ(assetDirectoryOf(shared, tree.project, tree.path("libs"), tree.root.filePath("shared"),
                               tree.root.filePath("global"), nullptr),
              info->assetDirectory(shared));
    EXPECT_EQ(assetDirectoryNameOf(shared, tree.project, tree.path("libs"), tree.root.filePath("shared"),
                                   tree.root.filePath("global"), nullptr),
              "release-v1.0.0");
    EXPECT_EQ(info->assetDirectoryByName("lib"), QString()); // no request read yet

    const QList<std::shared_ptr<ZelAssetRequest>> requests{local, shared};
    // The lookup returns the position in the list, here 1. An unknown or empty name gives -1.
    EXPECT_EQ(indexOfAssetRequest("core", requests), 1);
    EXPECT_EQ(indexOfAssetRequest("other", requests), -1);
    EXPECT_EQ(indexOfAssetRequest(QString(), requests), -1);
}
