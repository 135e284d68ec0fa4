/*
 * Tests the location helpers against real files in a temporary folder. It covers comparing
 * locations, restoring the on-disk letter case of a path, turning file URLs into canonical form
 * through links and dot segments, and the location-kind checks. Letter case is ignored only for
 * file URLs and in file-system lookups. Plain paths and other URLs are compared exactly as given.
 */
#include "shared/locationutils.h"

#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using namespace tessaly::zel::shared_toolkit;

TEST(LocationUtils, ComparesFileUrlsIgnoringCaseAndOtherTextsExactly)
{
    struct Case
    {
        const char *a;
        const char *b;
        bool same;
    };
    // Only two file URLs compare case-insensitively. Plain paths, a file URL against a plain path,
    // and https URLs need exact text. Two empty texts count as the same.
    const Case cases[] = {
        {"file:///C:/Work/App", "file:///c:/work/app", true},
        {"/home/u/App", "/home/u/app", false},
        {"/home/u/app", "/home/u/app", true},
        {"file:///x/App", "/x/app", false},
        {"https://host/A", "https://host/a", false},
        {"", "", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sameLocation(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(LocationUtils, RestoresTheStoredLetterCaseOfEveryComponent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The root is resolved to its canonical form first, so the expected paths contain no link or
    // dot parts that the helper would resolve differently.
    const QString root = QDir(dir.path()).canonicalPath();
    kvtest::writeFile(root + "/Projects/My App/Design.cfg", "x");
    // Wildcard and bracket characters in names check that each component is matched literally, not
    // as a pattern.
    kvtest::writeFile(root + "/Projects/w*ld/[a].txt", "x");

    struct Case
    {
        QString path;
        QString expected;
    };
    // Dot segments are resolved and each component gets its stored letter case back. A missing
    // component gives an empty string, not a partial path. The root "/" maps to itself.
    const Case cases[] = {
        {root + "/projects/my app/design.CFG", root + "/Projects/My App/Design.cfg"},
        {root + "/PROJECTS/./My App/../My App", root + "/Projects/My App"},
        {root + "/projects/my app/missing.cfg", QString()},
        {root + "/projects/w*ld/[A].TXT", root + "/Projects/w*ld/[a].txt"},
        // Wildcards are literal: they do not select other entries.
        {root + "/projects/*/design.cfg", QString()},
        {root + "/projects/my ap?", QString()},
        {"/", "/"},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pathWithFileSystemCase(c.path), c.expected) << c.path.toStdString();

    // fileSystemEntryName looks only at the last component and returns its stored name. "Proj*" is
    // taken literally and matches nothing.
    EXPECT_EQ(fileSystemEntryName(root + "/projects"), QStringLiteral("Projects"));
    EXPECT_EQ(fileSystemEntryName(root + "/Proj*"), QString());
}

TEST(LocationUtils, PrefersTheExactEntryWhenNamesDifferOnlyInCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // When two names differ only in case, an exact match wins. A third spelling may resolve to
    // either.
    kvtest::writeFile(dir.filePath("readme"), "a");
    kvtest::writeFile(dir.filePath("README"), "b");
    EXPECT_EQ(fileSystemEntryName(dir.filePath("README")), QStringLiteral("README"));
    EXPECT_EQ(fileSystemEntryName(dir.filePath("readme")), QStringLiteral("readme"));
    const QString other = fileSystemEntryName(dir.filePath("ReadMe"));
    EXPECT_TRUE(other == "readme" || other == "README") << other.toStdString();
}

TEST(LocationUtils, CanonicalisesFileUrls)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    kvtest::writeFile(root + "/Lib/File.txt", "x");
    kvtest::writeFile(root + "/Lib/sub/x", "x");
    ASSERT_TRUE(QFile::link(root + "/Lib", root + "/link"));

    struct Case
    {
        QString text;
        QString expected;
    };
    // The canonical form is a file URL with the link, dot segments and wrong case all resolved to
    // the stored path. A missing file gives an empty string. Texts that are not file URLs, a plain
    // path included, pass through unchanged.
    const QString canonical = QUrl::fromLocalFile(root + "/Lib/File.txt").toString();
    const Case cases[] = {
        {QUrl::fromLocalFile(root + "/lib/file.TXT").toString(), canonical},
        {QUrl::fromLocalFile(root + "/link/./File.txt").toString(), canonical},
        {QUrl::fromLocalFile(root + "/Lib/sub/../File.txt").toString(), canonical},
        {QUrl::fromLocalFile(root + "/Lib/none.txt").toString(), QString()},
        {"https://example.com/A", "https://example.com/A"},
        {root + "/lib/file.txt", root + "/lib/file.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canonicalLocationUrl(c.text), c.expected) << c.text.toStdString();
}

TEST(LocationUtils, AllowsKindsByFlag)
{
    // Kind 0 is allowed only by the first flag and kind 1 only by the second. Kinds 2 and -1 are
    // refused even with both flags set.
    EXPECT_TRUE(kindAllowed(0, true, false));
    EXPECT_FALSE(kindAllowed(0, false, true));
    EXPECT_TRUE(kindAllowed(1, false, true));
    EXPECT_FALSE(kindAllowed(1, true, false));
    EXPECT_FALSE(kindAllowed(2, true, true));
    EXPECT_FALSE(kindAllowed(-1, true, true));
    EXPECT_TRUE(kindIsOne(1));
    EXPECT_FALSE(kindIsOne(0));
    EXPECT_FALSE(kindIsOne(2));
}
