// The checked writer: a temporary file renamed over the target, every byte checked first; no
// link at the target, no target outside the owner folder, the old file kept on any failure.
#include "tests/common/kvhostilefiles.h"
#include "tests/common/kvsmalldisk.h"
#include "tests/common/testutils.h"

#include "toolkit/core/kvcheckedwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace velden::config_toolkit;
using namespace kvtest;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Hidden and system entries are listed too, sorted by name, so a leftover temporary dot-file would
// make comparisons fail.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t modeOf(const QString &path)
{
    // lstat, not stat, so a link reports its own mode and not its target's; 0 means the path could
    // not be examined, and only permission, set-ID and sticky bits are kept.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

/// An owner folder "owner" with an old "owner/sub/file.txt", and beside it "outside" with a
/// precious file, in a fresh temporary folder.
struct Tree
{
    // Members are initialised in declaration order, dir first, so the paths already point into the
    // fresh folder when these writes create owner/sub and outside.
    Tree()
    {
        writeFile(target, "old content");
        writeFile(outside + QStringLiteral("/victim.txt"), "precious");
    }

    QTemporaryDir dir;
    QString owner = dir.filePath(QStringLiteral("owner"));
    QString outside = dir.filePath(QStringLiteral("outside"));
    QString target = owner + QStringLiteral("/sub/file.txt");
};

class KvCheckedWriterTest : public ::testing::Test, protected Tree
{
protected:
    // The Tree folder under the fixture's own name; owner, outside and target are reached directly
    // through the protected base.
    QTemporaryDir &m_dir = dir;
};

TEST(KvCheckedWriter, RefusesEveryUnsafeTargetNamingItAndKeepsEverythingAsItWas)
{
    // Each row plants a hazard in a fresh tree, names the path to write relative to the temporary
    // folder, and gives the expected reason with %OWNER% and %TMP% placeholders.
    struct Case
    {
        const char *name;
        std::function<void(Tree &)> plant;
        const char *path; // relative to the temporary folder
        const char *reason;
    };
    const Case cases[] = {
        {"a link at the target", [](Tree &t) {
             QFile::remove(t.target);
             ASSERT_TRUE(QFile::link(t.outside + q("/victim.txt"), t.target));
         },
         "owner/sub/file.txt", "it is a link"},
        {"a dangling link at the target", [](Tree &t) {
             QFile::remove(t.target);
             ASSERT_TRUE(QFile::link(t.outside + q("/new.txt"), t.target));
         },
         "owner/sub/file.txt", "it is a link"},
        {"a folder of the path links outside", [](Tree &t) {
             ASSERT_TRUE(QFile::link(t.outside, t.owner + q("/linked")));
         },
         "owner/linked/victim.txt", "it lies outside %OWNER%"},
        {"a link inside a link's target", [](Tree &t) {
             ASSERT_TRUE(QFile::link(t.outside, t.owner + q("/sub/linked")));
         },
         "owner/sub/linked/new.txt", "it lies outside %OWNER%"},
        {"a ../ path out of the owner", [](Tree &) {}, "owner/sub/../../outside/victim.txt",
         "it lies outside %OWNER%"},
        {"a ../ file name", [](Tree &) {}, "owner/sub/..", "the name is no plain file name"},
        {"a FIFO at the target", [](Tree &t) {
             QFile::remove(t.target);
             makeHostileFile(HostileKind::Fifo, t.target, 0);
         },
         "owner/sub/file.txt", "it is no regular file"},
        {"a folder at the target", [](Tree &t) {
             QFile::remove(t.target);
             ASSERT_TRUE(QDir().mkpath(t.target));
         },
         "owner/sub/file.txt", "it is no regular file"},
        {"a missing folder", [](Tree &) {}, "owner/missing/file.txt",
         "the folder %TMP%/owner/missing does not exist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        c.plant(t);
        // Taken before the call and compared after it, to show that nothing in either folder
        // changed.
        const QStringList ownerBefore = folderSnapshot(t.owner);
        const QStringList outsideBefore = folderSnapshot(t.outside);
        const QString path = t.dir.filePath(q(c.path));

        bool returned = false;
        KvErrorInfo result;
        // returned is checked separately, so the assertion proves that the lambda ran to its end.
        ASSERT_TRUE(returnsWithinASecond(t.dir.path(), [&] {
            result = writeCheckedFile(t.owner, path, "new content");
            returned = true;
        }));
        ASSERT_TRUE(returned);
        ASSERT_TRUE(result.isError());
        // E.g. for the ../ row the message is "Cannot write
        // <tmp>/owner/sub/../../outside/victim.txt: it lies outside <tmp>/owner.", with the path
        // as given and not cleaned.
        const QString reason = q(c.reason).replace(q("%OWNER%"), t.owner).replace(q("%TMP%"), t.dir.path());
        EXPECT_EQ(result.message(), q("Cannot write %1: %2.").arg(path, reason));
        EXPECT_EQ(folderSnapshot(t.owner), ownerBefore);
        EXPECT_EQ(folderSnapshot(t.outside), outsideBefore);
        EXPECT_EQ(readFile(t.outside + q("/victim.txt")), QByteArray("precious"));
    }
}

TEST_F(KvCheckedWriterTest, WritesAndReplacesKeepingTheModeAndLeavingNoTemporaryFile)
{
    // The old file is set to 0640 so the test can show that its mode carries over to the
    // replacement.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const KvErrorInfo replaced = writeCheckedFile(owner, target, "new content");
    ASSERT_TRUE(replaced.isSuccess()) << replaced.message().toStdString();
    EXPECT_EQ(readFile(target), QByteArray("new content"));
    EXPECT_EQ(modeOf(target), 0640u);
    // Only file.txt remains, so the temporary file was renamed over the target and not left beside
    // it.
    EXPECT_EQ(entries(owner + q("/sub")), QStringList{q("file.txt")});

    // Bits asked for replace those of the old file and are those of a new one.
    KvCheckedWriteOptions privateFile;
    privateFile.permissions = 0600;
    ASSERT_TRUE(writeCheckedFile(owner, target, "secret", privateFile).isSuccess());
    EXPECT_EQ(modeOf(target), 0600u);
    ASSERT_TRUE(writeCheckedFile(owner, owner + q("/sub/private.txt"), "secret", privateFile).isSuccess());
    EXPECT_EQ(modeOf(owner + q("/sub/private.txt")), 0600u);
    ASSERT_TRUE(QFile::remove(owner + q("/sub/private.txt")));
    // Puts back content written with default options before the next steps.
    ASSERT_TRUE(writeCheckedFile(owner, target, "new content").isSuccess());

    // A new file, an empty one, and a relative owner and path.
    ASSERT_TRUE(writeCheckedFile(owner, owner + q("/sub/new.txt"), QByteArray()).isSuccess());
    EXPECT_EQ(readFile(owner + q("/sub/new.txt")), QByteArray());
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(owner));
    // The owner is "." with the working folder moved into owner; the old folder is restored before
    // asserting, so a failure does not leave the process elsewhere.
    const KvErrorInfo relative = writeCheckedFile(q("."), q("sub/rel.txt"), "relative");
    QDir::setCurrent(cwd);
    ASSERT_TRUE(relative.isSuccess()) << relative.message().toStdString();
    EXPECT_EQ(readFile(owner + q("/sub/rel.txt")), QByteArray("relative"));

    // A link to a folder inside the owner stays inside; the owner may itself be a link.
    ASSERT_TRUE(QFile::link(owner + q("/sub"), owner + q("/alias")));
    // The alias resolves to owner/sub, still inside the owner, so the write lands in the original
    // target.
    ASSERT_TRUE(writeCheckedFile(owner, owner + q("/alias/file.txt"), "through alias").isSuccess());
    EXPECT_EQ(readFile(target), QByteArray("through alias"));
    const QString ownerLink = m_dir.filePath(q("owner-link"));
    ASSERT_TRUE(QFile::link(owner, ownerLink));
    // With the owner given as a link, a path through that same link counts as inside.
    ASSERT_TRUE(writeCheckedFile(ownerLink, ownerLink + q("/sub/file.txt"), "via owner link").isSuccess());
    EXPECT_EQ(readFile(target), QByteArray("via owner link"));
    // Writing through the links created nothing new in sub: only the three files written earlier
    // are there.
    EXPECT_EQ(entries(owner + q("/sub")), (QStringList{q("file.txt"), q("new.txt"), q("rel.txt")}));
}

TEST_F(KvCheckedWriterTest, CreatesMissingFoldersOnlyWhenAskedAndOnlyInsideTheOwner)
{
    KvCheckedWriteOptions options;
    options.createParents = true;
    const QString deep = owner + q("/a/b/c.txt");
    ASSERT_TRUE(writeCheckedFile(owner, deep, "deep", options).isSuccess());
    EXPECT_EQ(readFile(deep), QByteArray("deep"));

    ASSERT_TRUE(QFile::link(outside, owner + q("/out")));
    const QStringList outsideBefore = folderSnapshot(outside);
    // Three escapes, even with createParents set: through a link to outside, by ../ before the
    // owner, and by ../ past a folder that does not exist yet.
    for (const char *path : {"owner/out/x/y.txt", "owner/../outside/x/y.txt", "owner/x/../../outside/y.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(writeCheckedFile(owner, m_dir.filePath(q(path)), "escape", options).isError());
    }
    EXPECT_EQ(folderSnapshot(outside), outsideBefore);
}

TEST_F(KvCheckedWriterTest, AShortWriteFailsNamingTheFileAndKeepsTheOldFile)
{
    KvErrorInfo replaced;
    KvErrorInfo created;
    {
        // While this object lives, writes fail with the "No space left on device" error checked
        // below; the last write in the test shows the effect ends with its scope.
        const KvCheckedWriterShortWriteForTests shortWrite(4);
        replaced = writeCheckedFile(owner, target, "a new content that does not fit");
        created = writeCheckedFile(owner, owner + q("/sub/new.txt"), "a new file that does not fit");
    }
    EXPECT_EQ(replaced.message(), q("Cannot write %1: No space left on device.").arg(target));
    EXPECT_TRUE(created.isError());
    EXPECT_EQ(readFile(target), QByteArray("old content"));
    // Neither failure left a temporary file or a partial new.txt behind.
    EXPECT_EQ(entries(owner + q("/sub")), QStringList{q("file.txt")});

    // The limit ends with its object.
    EXPECT_TRUE(writeCheckedFile(owner, target, "a new content that fits").isSuccess());
}

TEST_F(KvCheckedWriterTest, AFullDiskFailsAndKeepsTheOldFile)
{
    const QString mountPoint = m_dir.filePath(q("small"));
    const kvtest::KvSmallDisk disk(mountPoint);
    if (!disk.isMounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here";

    const QString file = mountPoint + q("/bsp.mk");
    writeFile(file, "the old makefile");
    // Fill the disk to its last block, then ask for more than is left.
    ASSERT_TRUE(disk.fillToLastBlock());
    // 64 KiB is asked for after the disk is filled to its last block, so writing the replacement
    // cannot complete.
    const KvErrorInfo result = writeCheckedFile(mountPoint, file, QByteArray(64 * 1024, 'y'));
    EXPECT_EQ(result.message(), q("Cannot write %1: No space left on device.").arg(file));
    EXPECT_EQ(readFile(file), QByteArray("the old makefile"));
    // Only the old file and the filler remain, so the failed temporary file was removed.
    EXPECT_EQ(entries(mountPoint), (QStringList{q("bsp.mk"), q("filler")}));
}

TEST_F(KvCheckedWriterTest, ARewrittenFileKeepsItsPermissionBitsButNeverSetUserOrGroupId)
{
    // 06755 sets set-user-ID and set-group-ID on top of 0755.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 06755), 0);
    // Some file systems or mounts clear set-ID bits themselves, which leaves nothing to test.
    if (modeOf(target) != 06755u)
        GTEST_SKIP() << "the file system drops set-user-ID or set-group-ID";
    const KvErrorInfo rewritten = writeCheckedFile(owner, target, "new content");
    ASSERT_TRUE(rewritten.isSuccess()) << rewritten.message().toStdString();
    EXPECT_EQ(readFile(target), QByteArray("new content"));
    // 06755 becomes 0755: the permission bits are kept and both set-ID bits are dropped.
    EXPECT_EQ(modeOf(target), 0755u);

    // Bits asked for are permission bits too.
    KvCheckedWriteOptions options;
    options.permissions = 06700;
    ASSERT_TRUE(writeCheckedFile(owner, target, "asked", options).isSuccess());
    // Asking for 06700 gives 0700, so set-ID bits are dropped from requested modes as well.
    EXPECT_EQ(modeOf(target), 0700u);
}

TEST_F(KvCheckedWriterTest, WritesEveryLegalNameLengthAndLeavesNoTemporaryFileOnFailure)
{
    const QString folder = owner + q("/sub");
    // Lengths up to the common 255-byte name limit (each 'n' is one byte); writing must succeed
    // even at 255, so any temporary name the writer uses has to fit as well.
    for (const int length : {243, 244, 250, 255}) {
        SCOPED_TRACE(length);
        const QString file = folder + q("/") + QString(length, QChar(u'n'));
        const KvErrorInfo created = writeCheckedFile(owner, file, "first");
        ASSERT_TRUE(created.isSuccess()) << created.message().toStdString();
        ASSERT_TRUE(writeCheckedFile(owner, file, "second").isSuccess());
        EXPECT_EQ(readFile(file), QByteArray("second"));
        {
            const KvCheckedWriterShortWriteForTests shortWrite(2);
            EXPECT_EQ(writeCheckedFile(owner, file, "does not fit").message(),
                      q("Cannot write %1: No space left on device.").arg(file));
        }
        EXPECT_EQ(readFile(file), QByteArray("second"));
        // Just file.txt and the written file remain, so no temporary file outlived the short
        // write.
        EXPECT_EQ(entries(folder), (QStringList{q("file.txt"), QString(length, QChar(u'n'))}));
        ASSERT_TRUE(QFile::remove(file));
    }
    // A name over the system's limit is refused as such, with nothing left behind.
    const QString tooLong = folder + q("/") + QString(256, QChar(u'n'));
    EXPECT_EQ(writeCheckedFile(owner, tooLong, "x").message(), q("Cannot write %1: File name too long.").arg(tooLong));
    EXPECT_EQ(entries(folder), QStringList{q("file.txt")});
}

TEST(KvCheckedWriter, RefusesAMissingOwnerOrAnEmptyPath)
{
    QTemporaryDir dir;
    // A missing owner, an empty owner, an empty path and a path naming the folder itself all fail,
    // and the folder stays empty.
    EXPECT_TRUE(writeCheckedFile(dir.filePath(q("missing")), dir.filePath(q("missing/x.txt")), "x").isError());
    EXPECT_TRUE(writeCheckedFile(QString(), dir.filePath(q("x.txt")), "x").isError());
    EXPECT_TRUE(writeCheckedFile(dir.path(), QString(), "x").isError());
    EXPECT_TRUE(writeCheckedFile(dir.path(), dir.path() + q("/"), "x").isError());
    EXPECT_EQ(entries(dir.path()), QStringList());
}

} // namespace
