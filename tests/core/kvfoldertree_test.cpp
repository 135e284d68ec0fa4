// Copying and removing folder trees from outside: links are never followed out of the tree,
// FIFOs and devices never opened, a link is removed as a link.
#include "tests/common/kvhostilefiles.h"
#include "tests/common/testutils.h"

#include "toolkit/core/kvfoldertree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace velden::config_toolkit;

namespace {

/// A source tree "src" with a hidden file and nested folders, an "outside" folder beside it with a
/// secret file and a folder, and a destination "dst" not made yet.
class FolderTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        kvtest::writeFile(src("a.txt"), "a");
        kvtest::writeFile(src(".hidden"), "hidden");
        kvtest::writeFile(src("sub/deeper/n.txt"), "n");
        kvtest::writeFile(outside("secret.txt"), "secret");
        kvtest::writeFile(outside("folder/x.txt"), "x");
    }

    QString path(const QString &relative) const { return temp.filePath(relative); }
    QString src(const QString &relative = QString()) const { return relative.isEmpty() ? path("src") : path("src/" + relative); }
    QString dst(const QString &relative = QString()) const { return relative.isEmpty() ? path("dst") : path("dst/" + relative); }
    QString outside(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? path("outside") : path("outside/" + relative);
    }
    static void link(const QString &target, const QString &at)
    {
        QDir().mkpath(QFileInfo(at).absolutePath());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    }

    QTemporaryDir temp;
};

TEST_F(FolderTreeTest, CopiesFilesFoldersHiddenEntriesAndLinksThatStayInside)
{
    ::chmod(QFile::encodeName(src("a.txt")).constData(), 0640);
    link("sub/deeper/n.txt", src("to-file"));
    link("../a.txt", src("sub/up"));
    link("deeper", src("sub/to-folder"));

    const KvErrorInfo result = copyFolderTree(src(), dst(), KvExistingEntry::Fail);
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_EQ(kvtest::readFile(dst("a.txt")), "a");
    EXPECT_EQ(QFileInfo(dst("a.txt")).permissions() & 0x7777, QFileInfo(src("a.txt")).permissions() & 0x7777);
    EXPECT_EQ(kvtest::readFile(dst(".hidden")), "hidden");
    EXPECT_EQ(kvtest::readFile(dst("sub/deeper/n.txt")), "n");
    // The links stay links with their text, and lead into the copy.
    for (const auto &[at, text] : {std::pair{"to-file", "sub/deeper/n.txt"}, std::pair{"sub/up", "../a.txt"},
                                   std::pair{"sub/to-folder", "deeper"}}) {
        SCOPED_TRACE(at);
        EXPECT_TRUE(QFileInfo(dst(at)).isSymLink());
        EXPECT_EQ(QFileInfo(dst(at)).symLinkTarget(), QDir::cleanPath(QFileInfo(dst(at)).absolutePath() + "/" + text));
        EXPECT_TRUE(QFileInfo(dst(at)).canonicalFilePath().startsWith(QFileInfo(dst()).canonicalFilePath() + "/"));
    }
}

TEST_F(FolderTreeTest, RefusesLinksOutOfTheTreeAndSpecialFilesWithoutOpeningThem)
{
    const struct
    {
        const char *name;
        std::function<void()> make;
        QString entry;   // the entry the message names
        QString reason;  // a part of the message
    } cases[] = {
        {"absolute link to a file outside", [this] { link(outside("secret.txt"), src("sub/leak.h")); },
         "sub/leak.h", "only a relative link"},
        {"relative link to a file outside",
         [this] { link("../../../outside/secret.txt", src("sub/deeper/leak.h")); },
         "sub/deeper/leak.h", "only a relative link"},
        {"link to a folder outside", [this] { link("../outside/folder", src("pulled")); }, "pulled",
         "only a relative link"},
        {"link out and back in", [this] { link("../src/a.txt", src("round")); }, "round",
         "only a relative link"},
        {"link inside through a link out",
         [this] {
             link("../outside", src("out"));
             link("out/secret.txt", src("zz"));
         },
         "out", "only a relative link"},
        {"link to a device", [this] { link("/dev/zero", src("zero")); }, "zero",
         "only a relative link"},
        {"link that leads nowhere", [this] { link("missing", src("dangling")); }, "dangling",
         "only a relative link"},
        {"FIFO", [this] { ASSERT_EQ(::mkfifo(QFile::encodeName(src("sub/pipe")).constData(), 0600), 0); },
         "sub/pipe", "it is a FIFO"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(src()).removeRecursively();
        QDir(dst()).removeRecursively();
        SetUp();
        c.make();
        const QStringList before = kvtest::folderSnapshot(outside());
        KvErrorInfo result;
        kvtest::returnsWithinASecond(src(), [&] { result = copyFolderTree(src(), dst(), KvExistingEntry::Fail); });
        ASSERT_TRUE(result.isError());
        EXPECT_TRUE(result.message().contains(QDir::cleanPath(src(c.entry)))) << result.message().toStdString();
        EXPECT_TRUE(result.message().contains(c.reason)) << result.message().toStdString();
        // Nothing of the outside lands in the copy, and the outside is as it was.
        EXPECT_FALSE(QFileInfo(dst(c.entry)).exists() || QFileInfo(dst(c.entry)).isSymLink());
        for (const QString &found : kvtest::folderSnapshot(dst()))
            EXPECT_FALSE(found.contains("secret") || found.contains("x.txt")) << found.toStdString();
        EXPECT_EQ(kvtest::folderSnapshot(outside()), before);
    }
}

TEST_F(FolderTreeTest, ExistingEntriesAtTheDestinationFollowTheRuleAndLinksThereAreNotWrittenThrough)
{
    // Without replacing, an existing file fails the copy.
    kvtest::writeFile(dst("a.txt"), "old");
    EXPECT_TRUE(copyFolderTree(src(), dst(), KvExistingEntry::Fail).message().contains("already exists"));
    EXPECT_EQ(kvtest::readFile(dst("a.txt")), "old");

    // Replacing, a link at a file's place goes itself; what it names stays.
    QFile::remove(dst("a.txt"));
    link(outside("secret.txt"), dst("a.txt"));
    ASSERT_TRUE(copyFolderTree(src(), dst(), KvExistingEntry::Replace).isSuccess());
    EXPECT_FALSE(QFileInfo(dst("a.txt")).isSymLink());
    EXPECT_EQ(kvtest::readFile(dst("a.txt")), "a");
    EXPECT_EQ(kvtest::readFile(outside("secret.txt")), "secret");

    // A link at a folder's place, or at the destination itself, is refused.
    QDir(dst("sub")).removeRecursively();
    link(outside("folder"), dst("sub"));
    const KvErrorInfo intoLink = copyFolderTree(src(), dst(), KvExistingEntry::Replace);
    EXPECT_EQ(intoLink.message(), "Cannot copy to " + dst("sub") + ": it is a link.");
    link(outside("folder"), path("linked-dst"));
    EXPECT_EQ(copyFolderTree(src(), path("linked-dst"), KvExistingEntry::Replace).message(),
              "Cannot copy to " + path("linked-dst") + ": it is a link.");
    EXPECT_EQ(QDir(outside("folder")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"x.txt"});

    // A missing source is an error naming it.
    EXPECT_TRUE(copyFolderTree(path("missing"), dst(), KvExistingEntry::Fail).message().startsWith(
        "Cannot copy " + path("missing") + ": "));
}

TEST_F(FolderTreeTest, RemovesTheTreeAndLinksAsLinksNeverWhatTheyName)
{
    link(outside("secret.txt"), src("to-file"));
    link(outside("folder"), src("sub/to-folder"));
    link("../a.txt", src("sub/inside"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(src("sub/deeper/pipe")).constData(), 0600), 0);
    const QStringList before = kvtest::folderSnapshot(outside());

    KvErrorInfo result;
    kvtest::returnsWithinASecond(src(), [&] { result = removeFolderTree(src()); });
    EXPECT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(src()));
    EXPECT_EQ(kvtest::folderSnapshot(outside()), before);

    // A link in place of the folder goes, its folder stays; nothing there is a success.
    link(outside("folder"), path("linked"));
    EXPECT_TRUE(removeFolderTree(path("linked")).isSuccess());
    EXPECT_FALSE(QFileInfo(path("linked")).isSymLink());
    EXPECT_EQ(kvtest::folderSnapshot(outside()), before);
    EXPECT_TRUE(removeFolderTree(path("linked")).isSuccess());
}

TEST_F(FolderTreeTest, ARemovalThatFailsNamesTheEntryAndRemovesTheRest)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root removes from a read-only folder";
    kvtest::writeFile(src("locked/kept.txt"), "kept");
    ::chmod(QFile::encodeName(src("locked")).constData(), 0500);
    const KvErrorInfo result = removeFolderTree(src());
    ::chmod(QFile::encodeName(src("locked")).constData(), 0700);
    EXPECT_EQ(result.message(), "Cannot remove " + src("locked/kept.txt") + ": Permission denied.");
    EXPECT_FALSE(QFileInfo::exists(src("a.txt")));
    EXPECT_FALSE(QFileInfo::exists(src("sub")));
    EXPECT_TRUE(QFileInfo::exists(src("locked/kept.txt")));
}

TEST_F(FolderTreeTest, APathResolvesInsideOnlyWhenEveryLinkOnItStaysInside)
{
    link("../outside", src("out"));
    link("sub", src("in"));
    link("missing", src("dangling"));
    const struct
    {
        QString path;
        bool inside;
    } cases[] = {
        {src(), true},
        {src("sub/deeper"), true},
        {src("in/deeper/n.txt"), true},
        {src("not/made/yet"), true},
        {src("in/not-made"), true},
        {src("sub/../a.txt"), true},
        {src("out"), false},
        {src("out/folder/new"), false},
        {src("in/../../outside"), false},
        {src("not-made/../../outside"), false},
        {src("dangling"), false},
        {outside(), false},
        {path("src-other"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(pathResolvesInside(c.path, src()), c.inside);
    }
    EXPECT_FALSE(pathResolvesInside(src("a.txt"), path("missing")));
}

} // namespace
