/*
 * Tests a storage object that creates uniquely named folders in the system temporary directory,
 * removes them only by their exact path, and deletes whatever is left when it is destroyed. It
 * also covers a guard that removes one such folder at scope exit unless released, and
 * findTargetDirectory, which picks the sole package folder. OwnTempFolder points TMPDIR at a
 * private QTemporaryDir, so every folder the storage makes can be listed and checked for
 * leftovers.
 */
#include "shared/temporarystoragebsps.h"

#include "tests/common/qtprinters.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tessaly::zel::shared_toolkit;

namespace {

// A temporary folder of the test's own, made the system's for the life of the object.
struct OwnTempFolder
{
    QTemporaryDir folder;
    // Declared after folder, so folder's path exists when TMPDIR is set, and TMPDIR is restored
    // before the folder is deleted.
    kvtest::ScopedEnv tmpdir{"TMPDIR", QFile::encodeName(folder.path())};

    QStringList entries() const
    {
        // Hidden entries are included, so no leftover escapes the check, and the list is
        // name-sorted to match the sorted expectations.
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace

TEST(TemporaryStorageBSPs, CreatesFindsAndRemovesItsFolders)
{
    OwnTempFolder temp;
    ASSERT_TRUE(temp.folder.isValid());
    QStringList kept;
    {
        TemporaryStorageBSPs storage;
        EXPECT_EQ(storage.programPath(), QString());
        // The stored path is absolute, with "tools/../tools" resolved to "tools".
        storage.setProgram(QFileInfo(temp.folder.path() + "/tools/../tools/Boardsmith"));
        EXPECT_EQ(storage.programPath(), QDir(temp.folder.path()).absoluteFilePath("tools/Boardsmith"));

        const QString first = storage.createTemporaryDirectory();
        const QString second = storage.createTemporaryDirectory();
        ASSERT_FALSE(first.isEmpty());
        ASSERT_NE(first, second);
        // Folders are created directly in TMPDIR, with a "BSPfromMPN-" name prefix and a distinct
        // name on each call.
        EXPECT_EQ(QFileInfo(first).dir().absolutePath(), QDir(temp.folder.path()).absolutePath());
        EXPECT_TRUE(QFileInfo(first).fileName().startsWith("BSPfromMPN-"));
        kvtest::writeFile(first + "/TARGET_X/bsp.mk", "x");
        // The package folder is found from the file written inside it.
        EXPECT_EQ(findTargetDirectory(first), first + "/TARGET_X");

        // Only the exact text names a folder.
        EXPECT_FALSE(storage.removeTemporaryDirectory(first + "/"));
        EXPECT_FALSE(storage.removeTemporaryDirectory(first.toUpper()));
        // The temporary root was not made by this storage, so it is refused.
        EXPECT_FALSE(storage.removeTemporaryDirectory(temp.folder.path()));
        EXPECT_TRUE(QFileInfo::exists(first));
        EXPECT_TRUE(storage.removeTemporaryDirectory(first));
        EXPECT_FALSE(QFileInfo::exists(first));
        // A folder already removed is no longer known, so a second removal fails.
        EXPECT_FALSE(storage.removeTemporaryDirectory(first));

        // A guard removes its folder unless released; a released folder goes with the storage.
        const QString guarded = storage.createTemporaryDirectory();
        const QString released = storage.createTemporaryDirectory();
        {
            TemporaryDirectoryGuard removes(&storage, guarded);
            TemporaryDirectoryGuard keeps(&storage, released);
            keeps.release();
            // A default guard, and a guard without storage that is then reset to an empty path,
            // remove nothing at scope exit.
            TemporaryDirectoryGuard nothing;
            TemporaryDirectoryGuard moved(nullptr, guarded);
            moved.reset(&storage, QString());
        }
        EXPECT_FALSE(QFileInfo::exists(guarded));
        EXPECT_TRUE(QFileInfo::exists(released));
        // Only the second and released folders remain until the storage itself goes.
        kept = {QFileInfo(second).fileName(), QFileInfo(released).fileName()};
        kept.sort();
        EXPECT_EQ(temp.entries(), kept);
    }
    // Destroying the storage deletes every folder it still holds.
    EXPECT_EQ(temp.entries(), QStringList());
}

TEST(TemporaryStorageBSPs, FindsTheOnePackageFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    struct Case
    {
        const char *name;
        QStringList folders;
        QStringList files;
        const char *expected; // empty: none
    };
    // A folder qualifies only when it is the single non-hidden subfolder and its name starts with
    // the uppercase "TARGET_" prefix; plain files and dot-entries are ignored, while any other
    // visible subfolder rules the match out.
    const Case cases[] = {
        {"one TARGET_ folder", {"TARGET_X"}, {}, "TARGET_X"},
        {"one TARGET_ folder beside files", {"TARGET_X"}, {"readme.txt", "TARGET_Y"}, "TARGET_X"},
        {"two folders", {"TARGET_X", "TARGET_Y"}, {}, ""},
        {"a TARGET_ folder and another", {"TARGET_X", "docs"}, {}, ""},
        {"lower case", {"target_x"}, {}, ""},
        {"a plain file only", {}, {"TARGET_X"}, ""},
        {"nothing", {}, {}, ""},
        {"only dot-folders", {".git", ".TARGET_X"}, {".keep"}, ""},
        {"dot-folders beside the package", {"TARGET_X", ".git"}, {}, "TARGET_X"},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QDir dir(root.filePath(QString::number(index++)));
        ASSERT_TRUE(dir.mkpath("."));
        for (const QString &folder : c.folders)
            ASSERT_TRUE(dir.mkpath(folder));
        for (const QString &file : c.files)
            kvtest::writeFile(dir.filePath(file), "x");
        const QString expected = *c.expected ? dir.absoluteFilePath(c.expected) : QString();
        EXPECT_EQ(findTargetDirectory(dir.path()), expected);
    }
    // A link to a package folder is no package folder.
    const QDir linked(root.filePath("linked"));
    ASSERT_TRUE(linked.mkpath("."));
    // A symbolic link to a real package folder does not count as a package folder.
    ASSERT_TRUE(QFile::link(root.filePath("0/TARGET_X"), linked.filePath("TARGET_L")));
    EXPECT_EQ(findTargetDirectory(linked.path()), QString());
    // A directory that does not exist gives an empty result.
    EXPECT_EQ(findTargetDirectory(root.filePath("missing")), QString());
}
