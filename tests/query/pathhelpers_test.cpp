/*
 * Checks the path utilities against a real temporary folder tree: whether two paths name one file
 * through hard links, symbolic links and dotted paths, and modification and birth times read
 * through links. It also covers splitting paths into segments, deriving a repository name from a
 * URL, resolving manifest text against a base folder, and two string trimmers. Each table-driven
 * test wraps its cases in SCOPED_TRACE, so a failure names its input. The link cases need POSIX
 * hard and symbolic link support.
 */
#include "query/core/pathhelpers.h"

#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

using namespace tessaly::zel::zelqueryapi;

TEST(PathHelpers, SameFileByIdentityOrPath)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    kvtest::writeFile(root.filePath("a"), "same");
    kvtest::writeFile(root.filePath("b"), "same");
    // The hard link comes from POSIX link because it gives the same inode a second name, which the
    // "hard" case needs; QFile::link creates only symbolic links on Unix.
    ASSERT_EQ(::link(QFile::encodeName(root.filePath("a")).constData(),
                     QFile::encodeName(root.filePath("hard")).constData()),
              0);
    ASSERT_TRUE(QFile::link(root.filePath("a"), root.filePath("soft")));
    ASSERT_TRUE(root.mkpath("sub"));
    // A symbolic link to a folder lets the cases check that a link and its target count as one
    // path, and how paths below the link compare once the entry is missing.
    ASSERT_TRUE(QFile::link(root.filePath("sub"), root.filePath("sublink")));
    struct Case
    {
        QString first;
        QString second;
        bool same;
    };
    // Files "a" and "b" hold the same text, so their false result shows the comparison is by
    // identity, not content. Missing paths are compared as cleaned absolute paths:
    // "sub/../missing" matches "missing", but the link in "sublink/missing" is not resolved. Two
    // empty strings count as the same.
    const Case cases[] = {
        {root.filePath("a"), root.filePath("a"), true},
        {root.filePath("a"), root.filePath("hard"), true},
        {root.filePath("a"), root.filePath("soft"), true},
        {root.filePath("a"), root.filePath("sub/../a"), true},
        {root.filePath("a"), root.filePath("b"), false},
        {root.filePath("sub"), root.filePath("sublink"), true},
        {root.filePath("sublink/missing"), root.filePath("sub/missing"), false}, // absolute paths differ
        {root.filePath("sub/../missing"), root.filePath("missing"), true},
        {root.filePath("missing"), root.filePath("a"), false},
        {"", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.first + " | " + c.second).toStdString());
        EXPECT_EQ(isSameFile(c.first, c.second), c.same);
    }
}

TEST(PathHelpers, FileTimesFollowLinksAndMissFiles)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    kvtest::writeFile(root.filePath("a"), "text");
    // A fixed past time lets the check compare exact milliseconds; it is written through an open
    // handle on "a" only.
    const QDateTime past = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    {
        QFile file(root.filePath("a"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::link(root.filePath("a"), root.filePath("soft")));
    // The symbolic link must report its target's times, so both names are checked against the same
    // expected values.
    for (const char *name : {"a", "soft"}) {
        SCOPED_TRACE(name);
        const std::optional<FileTimes> times = fileTimes(root.filePath(name));
        ASSERT_TRUE(times.has_value());
        EXPECT_EQ(times->modified, past.toMSecsSinceEpoch());
        const QDateTime born = QFileInfo(root.filePath("a")).birthTime();
        // Where the file system records no birth time, fileTimes gives -1, so the expectation
        // follows whatever QFileInfo sees for the target.
        EXPECT_EQ(times->born, born.isValid() ? born.toMSecsSinceEpoch() : -1);
    }
    // A missing path and a dangling link both give no value rather than zero times.
    EXPECT_FALSE(fileTimes(root.filePath("missing")).has_value());
    ASSERT_TRUE(QFile::link(root.filePath("missing"), root.filePath("dangling")));
    EXPECT_FALSE(fileTimes(root.filePath("dangling")).has_value());
}

TEST(PathHelpers, PathSegments)
{
    // Empty segments and "." are dropped, and ".." removes the segment before it, so
    // "/a//b/./c/../d/" yields a, b, d with no empty first segment.
    EXPECT_EQ(pathSegments("/a//b/./c/../d/", false), (QStringList{"a", "b", "d"}));
    EXPECT_EQ(pathSegments("x/y", false), (QStringList{"x", "y"}));
    // With true, a relative path is first made absolute against the current folder, then split the
    // same way.
    EXPECT_EQ(pathSegments("x/y", true), QDir::current().absoluteFilePath("x/y").split('/', Qt::SkipEmptyParts));
}

TEST(PathHelpers, RepositoryNameFromUrl)
{
    struct Case
    {
        const char *url;
        QString name;
    };
    // The name is the last non-empty path segment, percent-decoded, with only a lowercase ".git"
    // suffix removed. For "zel:" URLs it comes from the fragment instead: the leading "abcd" is
    // not part of the name and the slashes after it are dropped, so "abcd//name/sub" gives
    // "name/sub".
    const Case cases[] = {
        {"https://host/group/repo.git", "repo"},
        {"https://host/group/repo", "repo"},
        {"https://host/group/repo/", "repo"},
        {"https://host/group/repo.git/", "repo"},
        {"https://host/group/repo///", "repo"},
        {"https://host/group/my%20repo.git", "my repo"},
        {"https://host/group/repo.GIT", "repo.GIT"},
        {"file:///srv/git/lib.git", "lib"},
        {"repo", "repo"},
        {"zel:x#abcdname", "name"},
        {"zel:x#abcd//name/sub", "name/sub"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(repoNameFromUrl(QUrl(QString::fromUtf8(c.url))), c.name);
    }
}

TEST(PathHelpers, ManifestUrlFromText)
{
    const QDir base("/base/dir");
    // Blanks around the text are trimmed and http or https text stays a remote URL. Relative text,
    // including "..", is resolved against the base folder, and absolute paths or file URLs become
    // local-file URLs.
    EXPECT_EQ(manifestUrlFromText("  https://host/m.xml ", base), QUrl("https://host/m.xml"));
    EXPECT_EQ(manifestUrlFromText("http://host/m.xml", base), QUrl("http://host/m.xml"));
    EXPECT_EQ(manifestUrlFromText("sub/m.xml", base), QUrl::fromLocalFile("/base/dir/sub/m.xml"));
    EXPECT_EQ(manifestUrlFromText("../m.xml", base), QUrl::fromLocalFile("/base/m.xml"));
    EXPECT_EQ(manifestUrlFromText("/abs/m.xml", base), QUrl::fromLocalFile("/abs/m.xml"));
    EXPECT_EQ(manifestUrlFromText("file:///abs/m.xml", base), QUrl::fromLocalFile("/abs/m.xml"));
}

TEST(PathHelpers, TextFunctions)
{
    // Only the exact uppercase "TARGET_" prefix is removed. chopTrailing drops every trailing copy
    // of the character, so text made only of slashes becomes empty.
    EXPECT_EQ(stripTargetPrefix("TARGET_BOARD"), "BOARD");
    EXPECT_EQ(stripTargetPrefix("target_BOARD"), "target_BOARD");
    EXPECT_EQ(stripTargetPrefix("BOARD"), "BOARD");
    EXPECT_EQ(chopTrailing("a/b///", '/'), "a/b");
    EXPECT_EQ(chopTrailing("///", '/'), "");
    EXPECT_EQ(chopTrailing("a/b", '/'), "a/b");
    EXPECT_EQ(chopTrailing("", '/'), "");
}
