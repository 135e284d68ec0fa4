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

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velden::config_toolkit;

namespace {

/// A source tree "src" with a hidden file and nested folders, an "outside" folder beside it with a
/// secret file and a folder, and a destination "dst" not made yet.
class FolderTreeTest : public ::testing::Test
{
protected:
    // Also called again by the refusal test for each case, after `src` and `dst` are removed. Each
    // call writes the same files over again; the `outside` files are rewritten with the same
    // content.
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        kvtest::writeFile(src("a.txt"), "a");
        kvtest::writeFile(src(".hidden"), "hidden");
        kvtest::writeFile(src("sub/deeper/n.txt"), "n");
        kvtest::writeFile(outside("secret.txt"), "secret");
        kvtest::writeFile(outside("folder/x.txt"), "x");
    }

    // Every helper path goes through the temporary folder, so nothing the tests make, move or
    // remove lies outside it.
    QString path(const QString &relative) const { return temp.filePath(relative); }
    // An empty relative name gives the folder itself with no trailing slash, e.g. "<temp>/src".
    // The error messages compared below are built from this form.
    QString src(const QString &relative = QString()) const { return relative.isEmpty() ? path("src") : path("src/" + relative); }
    QString dst(const QString &relative = QString()) const { return relative.isEmpty() ? path("dst") : path("dst/" + relative); }
    QString outside(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? path("outside") : path("outside/" + relative);
    }
    // The parent folders are made first because links are also placed where nothing exists yet,
    // such as `dst("a.txt")` or `path("linked")`. The target text is stored as given, so a
    // relative target is resolved from the link's own folder. The `ASSERT` ends only this helper,
    // not the calling test.
    static void link(const QString &target, const QString &at)
    {
        QDir().mkpath(QFileInfo(at).absolutePath());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    }

    /// Starts a thread that, until stopped, swaps the folder at the path for a link to the
    /// outside folder whenever it finds a real folder there, moving the folder aside.
    void startSwapping(const QString &at)
    {
        // Cleared before the thread starts, so a `true` left by the previous `stopSwapping` does
        // not end the new thread at once.
        m_stop = false;
        // `at` is captured by value because the thread runs on after this call returns. Assigning
        // over a thread that is still joinable calls `std::terminate`, so every start needs a
        // matching `stopSwapping` first.
        m_swapper = std::thread([this, at] {
            const QByteArray name = QFile::encodeName(at);
            const QByteArray target = QFile::encodeName(outside("folder"));
            while (!m_stop) {
                struct stat info {};
                // `lstat` does not follow links, so a link this thread already placed is not seen
                // as a folder and swapped again. A missing path or a non-folder just loops.
                if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
                    continue;
                // Only this thread touches `m_moved` while it runs, and each swap gets a fresh
                // name. A rename therefore never lands on an earlier aside folder; these folders
                // stay in the temporary folder.
                const QByteArray aside = QFile::encodeName(path("aside-%1").arg(m_moved++));
                // A swap counts only when both steps succeed. If the copy recreates the folder
                // between the rename and the symlink, the symlink fails and nothing is counted.
                if (::rename(name.constData(), aside.constData()) == 0 && ::symlink(target.constData(), name.constData()) == 0)
                    ++m_swaps;
            }
        });
    }
    void stopSwapping()
    {
        // The flag is set before the join, so the busy loop sees it and ends; joining first would
        // wait forever.
        m_stop = true;
        m_swapper.join();
    }

    QTemporaryDir temp;
    std::atomic<bool> m_stop{false};
    // Read by the race tests after all attempts, to show the swap really happened at least once.
    std::atomic<int> m_swaps{0};
    int m_moved = 0; // folders moved aside, as "aside-<n>"
    std::thread m_swapper;
};

/// Writes the bytes as the file of that name on disk; the name need not be text.
void writeBytes(const QByteArray &name, const QByteArray &bytes)
{
    // The raw bytes go straight to `open` with no `QString` in between, so a name that is not
    // valid UTF-8 reaches the disk unchanged.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name.toStdString();
    // A short write fails the assertion, so the file always holds exactly the given bytes.
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

/// The names in the folder as their bytes, sorted.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    // A folder that cannot be opened gives an empty list rather than an error.
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *item = ::readdir(dir)) {
            if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
                names.append(QByteArray(item->d_name));
        }
        ::closedir(dir);
    }
    // Sorting makes the result independent of the order `readdir` returns entries. `QByteArray`
    // compares bytes as unsigned, so "x\xfe" sorts before "x\xff".
    std::sort(names.begin(), names.end());
    return names;
}

// The mode is set to 0640, so the permission check below would notice if the copy applied a
// default mode instead.
TEST_F(FolderTreeTest, CopiesFilesFoldersHiddenEntriesAndLinksThatStayInside)
{
    ::chmod(QFile::encodeName(src("a.txt")).constData(), 0640);
    link("sub/deeper/n.txt", src("to-file"));
    // Seen from `sub`, "../a.txt" names `src/a.txt`. The link text stays inside the tree even
    // though it steps up one level.
    link("../a.txt", src("sub/up"));
    link("deeper", src("sub/to-folder"));

    const KvErrorInfo result = copyFolderTree(src(), dst(), KvExistingEntry::Fail);
    ASSERT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_EQ(kvtest::readFile(dst("a.txt")), "a");
    // The mask keeps the owner, user, group and other permission bits of `QFile::Permissions`.
    EXPECT_EQ(QFileInfo(dst("a.txt")).permissions() & 0x7777, QFileInfo(src("a.txt")).permissions() & 0x7777);
    EXPECT_EQ(kvtest::readFile(dst(".hidden")), "hidden");
    EXPECT_EQ(kvtest::readFile(dst("sub/deeper/n.txt")), "n");
    // The links stay links with their text, and lead into the copy.
    for (const auto &[at, text] : {std::pair{"to-file", "sub/deeper/n.txt"}, std::pair{"sub/up", "../a.txt"},
                                   std::pair{"sub/to-folder", "deeper"}}) {
        SCOPED_TRACE(at);
        EXPECT_TRUE(QFileInfo(dst(at)).isSymLink());
        // `symLinkTarget` resolves the text from the link's folder. A match with the copy's folder
        // plus the original text shows the text was kept relative, e.g. `dst/sub/up` with
        // "../a.txt" gives `dst/a.txt`.
        EXPECT_EQ(QFileInfo(dst(at)).symLinkTarget(), QDir::cleanPath(QFileInfo(dst(at)).absolutePath() + "/" + text));
        // `canonicalFilePath` resolves every link on the way. The trailing "/" keeps a sibling
        // such as "dst-other" from passing the prefix check.
        EXPECT_TRUE(QFileInfo(dst(at)).canonicalFilePath().startsWith(QFileInfo(dst()).canonicalFilePath() + "/"));
    }
}

TEST_F(FolderTreeTest, RefusesLinksOutOfTheTreeAndSpecialFilesWithoutOpeningThem)
{
    // Each case builds one hostile entry and names the entry the error must mention and a fragment
    // of its reason. Every kind of link here is refused with the same "only a relative link"
    // reason: absolute, leaving the tree, leaving and coming back ("../src/a.txt"), pointing at a
    // device, or leading nowhere. The message for "link inside through a link out" must name
    // `out`, the link that leaves, not `zz`.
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
        // The tree is rebuilt for each case, so a link or FIFO from an earlier case cannot cause
        // the next failure.
        QDir(src()).removeRecursively();
        QDir(dst()).removeRecursively();
        SetUp();
        c.make();
        // Taken after the case's entries are made, so any change to `outside` during the copy
        // shows in the comparison at the end.
        const QStringList before = kvtest::folderSnapshot(outside());
        KvErrorInfo result;
        // The copy runs through `kvtest::returnsWithinASecond` with the source folder. Opening the
        // FIFO for reading with no writer would block, and reading through the `/dev/zero` link
        // would never end.
        kvtest::returnsWithinASecond(src(), [&] { result = copyFolderTree(src(), dst(), KvExistingEntry::Fail); });
        ASSERT_TRUE(result.isError());
        // `cleanPath` turns "src/" plus the entry into the plain absolute path the message is
        // expected to hold.
        EXPECT_TRUE(result.message().contains(QDir::cleanPath(src(c.entry)))) << result.message().toStdString();
        EXPECT_TRUE(result.message().contains(c.reason)) << result.message().toStdString();
        // Nothing of the outside lands in the copy, and the outside is as it was.
        EXPECT_FALSE(QFileInfo(dst(c.entry)).exists() || QFileInfo(dst(c.entry)).isSymLink());
        // The destination may be partly written or not exist at all; either way no file from
        // `outside` may appear in it.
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
    // An absolute link to the secret stands where a file will be copied. `Replace` must remove the
    // link itself and write a plain file there, rather than write through the link into the
    // secret.
    link(outside("secret.txt"), dst("a.txt"));
    ASSERT_TRUE(copyFolderTree(src(), dst(), KvExistingEntry::Replace).isSuccess());
    EXPECT_FALSE(QFileInfo(dst("a.txt")).isSymLink());
    EXPECT_EQ(kvtest::readFile(dst("a.txt")), "a");
    EXPECT_EQ(kvtest::readFile(outside("secret.txt")), "secret");

    // A link at a folder's place, or at the destination itself, is refused.
    QDir(dst("sub")).removeRecursively();
    // A folder-place link pointing outside: copying `sub/deeper` through it would write into
    // `outside/folder`, so the copy must refuse, with this exact message.
    link(outside("folder"), dst("sub"));
    const KvErrorInfo intoLink = copyFolderTree(src(), dst(), KvExistingEntry::Replace);
    EXPECT_EQ(intoLink.message(), "Cannot copy to " + dst("sub") + ": it is a link.");
    link(outside("folder"), path("linked-dst"));
    EXPECT_EQ(copyFolderTree(src(), path("linked-dst"), KvExistingEntry::Replace).message(),
              "Cannot copy to " + path("linked-dst") + ": it is a link.");
    // `Hidden` is included so that any entry written through either link, hidden ones too, would
    // show up here.
    EXPECT_EQ(QDir(outside("folder")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"x.txt"});

    // A missing source is an error naming it.
    EXPECT_TRUE(copyFolderTree(path("missing"), dst(), KvExistingEntry::Fail).message().startsWith(
        "Cannot copy " + path("missing") + ": "));
    // No destination is an error, not the current folder.
    EXPECT_EQ(copyFolderTree(src(), QString(), KvExistingEntry::Fail).message(),
              "Cannot copy " + src() + ": no folder to copy to.");
}

TEST_F(FolderTreeTest, RemovesTheTreeAndLinksAsLinksNeverWhatTheyName)
{
    // An absolute link to a file outside, a link to a folder outside, a relative link inside, and
    // a FIFO deeper down. The removal must unlink each one without following it or opening it.
    link(outside("secret.txt"), src("to-file"));
    link(outside("folder"), src("sub/to-folder"));
    link("../a.txt", src("sub/inside"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(src("sub/deeper/pipe")).constData(), 0600), 0);
    const QStringList before = kvtest::folderSnapshot(outside());

    KvErrorInfo result;
    // The removal runs through `kvtest::returnsWithinASecond`, like the copy, since opening the
    // FIFO would block.
    kvtest::returnsWithinASecond(src(), [&] { result = removeFolderTree(src()); });
    EXPECT_TRUE(result.isSuccess()) << result.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(src()));
    // The same snapshot as before shows the links were removed as links and not followed.
    EXPECT_EQ(kvtest::folderSnapshot(outside()), before);

    // A link in place of the folder goes, its folder stays; nothing there is a success.
    link(outside("folder"), path("linked"));
    // The path is itself a link to a folder outside; only the link goes.
    EXPECT_TRUE(removeFolderTree(path("linked")).isSuccess());
    EXPECT_FALSE(QFileInfo(path("linked")).isSymLink());
    EXPECT_EQ(kvtest::folderSnapshot(outside()), before);
    // The path no longer exists at all, and removing it still counts as success.
    EXPECT_TRUE(removeFolderTree(path("linked")).isSuccess());
}

TEST_F(FolderTreeTest, CopiesNamesThatAreNotTextAsTheirBytesNeverMergingTwo)
{
    // Two names that differ only in bytes that are not UTF-8, a folder and a link named so too.
    const QByteArray from = QFile::encodeName(path("bytes"));
    ASSERT_EQ(::mkdir(from.constData(), 0755), 0);
    // Both names are invalid UTF-8. Decoded to text, each invalid byte would become the same
    // replacement character and the two files would collide, so the copy has to keep names as
    // bytes.
    writeBytes(from + "/x\xff", "first");
    writeBytes(from + "/x\xfe", "second");
    ASSERT_EQ(::mkdir((from + "/d\xfe").constData(), 0755), 0);
    writeBytes(from + "/d\xfe/in\xfd", "inner");
    // The link text is also invalid UTF-8 and relative, so it stays inside the tree and must be
    // copied byte for byte.
    ASSERT_EQ(::symlink("x\xff", (from + "/z\xff").constData()), 0);

    // Both existing-entry modes are run, so neither one may merge the two names.
    for (const KvExistingEntry existing : {KvExistingEntry::Fail, KvExistingEntry::Replace}) {
        SCOPED_TRACE(existing == KvExistingEntry::Fail ? "fail" : "replace");
        // On the first pass `dst` does not exist yet, which `removeFolderTree` treats as success.
        ASSERT_TRUE(removeFolderTree(dst()).isSuccess());
        const KvErrorInfo result = copyFolderTree(path("bytes"), dst(), existing);
        EXPECT_TRUE(result.isSuccess()) << result.message().toStdString();
        const QByteArray to = QFile::encodeName(dst());
        EXPECT_EQ(namesIn(to), (QList<QByteArray>{"d\xfe", "x\xfe", "x\xff", "z\xff"}));
        for (const auto &[name, bytes] : {std::pair{"/x\xff", "first"}, std::pair{"/x\xfe", "second"},
                                          std::pair{"/d\xfe/in\xfd", "inner"}, std::pair{"/z\xff", "first"}}) {
            SCOPED_TRACE(name);
            // Every expected content is shorter than 16 bytes, so one `read` takes a whole file;
            // the buffer is then cut to the count read.
            QByteArray read(16, '\0');
            const int fd = ::open((to + name).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            read.truncate(::read(fd, read.data(), size_t(read.size())));
            ::close(fd);
            EXPECT_EQ(read, QByteArray(bytes));
        }
        char text[16] = {};
        // `readlink` adds no terminator. Reading at most 15 bytes into the zeroed buffer leaves
        // one, and the count must be 2: 'x' and 0xff.
        ASSERT_EQ(::readlink((to + "/z\xff").constData(), text, sizeof(text) - 1), 2);
        EXPECT_EQ(QByteArray(text), QByteArray("x\xff"));
    }
}

TEST_F(FolderTreeTest, RemovingAPathEndingInSlashOrDotRemovesTheLinkNotItsFolder)
{
    const QStringList before = kvtest::folderSnapshot(outside());
    // Passed to a system call, each suffix makes the path name the folder the link points at
    // rather than the link itself. The test expects the link to go and `outside` to stay the same.
    for (const char *suffix : {"/", "/.", "//", "/./", "/./."}) {
        SCOPED_TRACE(suffix);
        // Made again on every pass because the previous pass removed it.
        link(outside("folder"), path("linked"));
        const KvErrorInfo result = removeFolderTree(path("linked") + suffix);
        EXPECT_TRUE(result.isSuccess()) << result.message().toStdString();
        EXPECT_FALSE(QFileInfo(path("linked")).isSymLink());
        EXPECT_EQ(kvtest::folderSnapshot(outside()), before);
    }
    // A folder named so goes whole, and so does one named by a relative path.
    EXPECT_TRUE(removeFolderTree(src("sub") + "/.").isSuccess());
    EXPECT_FALSE(QFileInfo::exists(src("sub")));
    const QString cwd = QDir::currentPath();
    // The working folder is restored before any `EXPECT`, so a failed check does not leave the
    // process in the temporary folder that is about to be deleted.
    ASSERT_TRUE(QDir::setCurrent(path(".")));
    const KvErrorInfo relative = removeFolderTree("src/.");
    ASSERT_TRUE(QDir::setCurrent(cwd));
    EXPECT_TRUE(relative.isSuccess()) << relative.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(src()));
    EXPECT_EQ(kvtest::folderSnapshot(outside()), before);
}

TEST_F(FolderTreeTest, ADestinationFolderSwappedForALinkDuringTheCopyIsNotWrittenThrough)
{
    // `arg(i, 3, 10, '0')` gives "f000" to "f199". Two hundred files keep the copy in `many` long
    // enough for the swapper to act.
    for (int i = 0; i < 200; ++i)
        kvtest::writeFile(src(QString("many/f%1.txt").arg(i, 3, 10, QChar('0'))), "copied");
    const QStringList before = kvtest::folderSnapshot(outside());
    // Twenty attempts, because whether the swap lands mid-copy depends on timing.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Whenever the copy creates `dst/many` as a folder, the swapper moves it aside and puts a
        // link to `outside/folder` in its place. Files the copy writes after that must not end up
        // in the outside folder.
        startSwapping(dst("many"));
        // The result is not checked: the copy may fail or succeed depending on when the swap
        // happened. Only the state of `outside` matters.
        copyFolderTree(src(), dst(), KvExistingEntry::Replace); // may fail: the folder was a link
        stopSwapping();
        // The swapper is joined before this check, so an `ASSERT` that ends the test leaves no
        // thread running.
        ASSERT_EQ(kvtest::folderSnapshot(outside()), before) << "attempt " << attempt;
        // Clears the copy, and any link left at `many`, so the next attempt starts with no `dst`.
        ASSERT_TRUE(removeFolderTree(dst()).isSuccess());
    }
    // Proves the race actually happened at least once; with no swaps the test would show nothing.
    EXPECT_GT(m_swaps, 0);
}

TEST_F(FolderTreeTest, AFolderSwappedForALinkDuringTheRemovalIsNotEntered)
{
    const QStringList before = kvtest::folderSnapshot(outside());
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The files are written again on every attempt because the previous removal deleted them.
        for (int i = 0; i < 100; ++i)
            kvtest::writeFile(src(QString("many/f%1.txt").arg(i, 3, 10, QChar('0'))), "removed");
        // A removal that followed the link placed at `src/many` would delete
        // `outside/folder/x.txt`.
        startSwapping(src("many"));
        removeFolderTree(src()); // may fail: a link took a folder's place
        stopSwapping();
        ASSERT_EQ(kvtest::folderSnapshot(outside()), before) << "attempt " << attempt;
        // Removes whatever the racing removal left, including the link and any re-created folder.
        ASSERT_TRUE(removeFolderTree(src()).isSuccess());
    }
    EXPECT_GT(m_swaps, 0);
}

TEST_F(FolderTreeTest, ARemovalThatFailsNamesTheEntryAndRemovesTheRest)
{
    // Root can unlink files in a folder with no write permission, so the failure this test needs
    // would not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root removes from a read-only folder";
    kvtest::writeFile(src("locked/kept.txt"), "kept");
    ::chmod(QFile::encodeName(src("locked")).constData(), 0500);
    const KvErrorInfo result = removeFolderTree(src());
    ::chmod(QFile::encodeName(src("locked")).constData(), 0700);
    // The message names the innermost entry that could not go, followed by the system's text for
    // `EACCES`.
    EXPECT_EQ(result.message(), "Cannot remove " + src("locked/kept.txt") + ": Permission denied.");
    // The removal goes on past the failure: the other entries are gone and only the locked one
    // remains.
    EXPECT_FALSE(QFileInfo::exists(src("a.txt")));
    EXPECT_FALSE(QFileInfo::exists(src("sub")));
    EXPECT_TRUE(QFileInfo::exists(src("locked/kept.txt")));
}

// `pathResolvesInside(path, root)` is true only when every link met along the path stays under
// `root`. Parts that do not exist yet are allowed if nothing before them leaves the tree.
TEST_F(FolderTreeTest, APathResolvesInsideOnlyWhenEveryLinkOnItStaysInside)
{
    // `out` leaves the tree, `in` stays inside (it names `sub`), and `dangling` leads nowhere.
    link("../outside", src("out"));
    link("sub", src("in"));
    link("missing", src("dangling"));
    // Worked examples: "in/../../outside" ends at `<temp>/outside` whether "in" is resolved first
    // or not. "not-made/../../outside" leaves through "..". A dangling link counts as outside even
    // though its text "missing" would lie under `src`. "src-other" shares the text prefix "src"
    // but is not under it, so the check goes by path parts, not by string prefix.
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
    // A missing root cannot contain anything, so even an existing path is reported outside it.
    EXPECT_FALSE(pathResolvesInside(src("a.txt"), path("missing")));
}

} // namespace
