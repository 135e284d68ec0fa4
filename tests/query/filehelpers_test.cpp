#include "query/core/filehelpers.h"

#include "query/api/queryapierror.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/common/testutils.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

QDateTime modified(const QString &path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

void setOld(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
}

} // namespace

TEST(FileHelpers, FileContainsLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    kvtest::writeFile(path, "first\r\nsecond \nthird");
    EXPECT_TRUE(fileContainsLine(path, "first"));
    EXPECT_TRUE(fileContainsLine(path, "second "));
    EXPECT_TRUE(fileContainsLine(path, "third"));
    EXPECT_FALSE(fileContainsLine(path, "second"));
    EXPECT_FALSE(fileContainsLine(dir.filePath("missing"), "first"));
}

TEST(FileHelpers, CopiesATreeWithoutOverwriting)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    kvtest::writeFile(root.filePath("src/a.txt"), "a");
    kvtest::writeFile(root.filePath("src/.hidden"), "h");
    kvtest::writeFile(root.filePath("src/sub/b.txt"), "b");
    ASSERT_TRUE(root.mkpath("src/empty"));
    setOld(root.filePath("src/a.txt"));

    EXPECT_TRUE(copyDirectoryRecursively(root.filePath("missing"), root.filePath("nowhere"), false));
    EXPECT_FALSE(root.exists("nowhere"));

    EXPECT_TRUE(copyDirectoryRecursively(root.filePath("src"), root.filePath("copy/deep"), false));
    EXPECT_EQ(kvtest::readFile(root.filePath("copy/deep/a.txt")), "a");
    EXPECT_EQ(kvtest::readFile(root.filePath("copy/deep/.hidden")), "h");
    EXPECT_EQ(kvtest::readFile(root.filePath("copy/deep/sub/b.txt")), "b");
    EXPECT_TRUE(root.exists("copy/deep/empty"));
    EXPECT_GT(modified(root.filePath("copy/deep/a.txt")), QDateTime::currentDateTimeUtc().addSecs(-60));

    // Without overwrite an existing file fails the copy after the folders were copied.
    kvtest::writeFile(root.filePath("dest/a.txt"), "old");
    EXPECT_FALSE(copyDirectoryRecursively(root.filePath("src"), root.filePath("dest"), false));
    EXPECT_EQ(kvtest::readFile(root.filePath("dest/a.txt")), "old");
    EXPECT_EQ(kvtest::readFile(root.filePath("dest/sub/b.txt")), "b");
    EXPECT_TRUE(copyDirectoryRecursively(root.filePath("src"), root.filePath("dest"), true));
    EXPECT_EQ(kvtest::readFile(root.filePath("dest/a.txt")), "a");
}

TEST(FileHelpers, ACopiedTemplateTakesNothingFromOutsideAndNeverWaitsOnAFifo)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    const auto link = [](const QString &target, const QString &at) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    };
    const struct
    {
        const char *name;
        std::function<void(const QString &)> make; // into the template folder
        const char *entry;
    } cases[] = {
        {"link to a file outside", [&](const QString &t) { link(root.filePath("outside/id_rsa"), t + "/key.c"); },
         "key.c"},
        {"relative link to a file outside", [&](const QString &t) { link("../../outside/id_rsa", t + "/src/key.c"); },
         "src/key.c"},
        {"link to a folder outside", [&](const QString &t) { link("../outside", t + "/pulled"); }, "pulled"},
        {"FIFO", [](const QString &t) { ASSERT_EQ(::mkfifo(QFile::encodeName(t + "/src/pipe").constData(), 0600), 0); },
         "src/pipe"},
    };
    kvtest::writeFile(root.filePath("outside/id_rsa"), "secret");
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = root.filePath("template" + QString::number(++number));
        const QString copy = source + "-copy";
        kvtest::writeFile(source + "/main.c", "int main;");
        kvtest::writeFile(source + "/src/a.c", "a");
        c.make(source);
        bool copied = true;
        kvtest::returnsWithinASecond(source, [&] { copied = copyDirectoryRecursively(source, copy, false); });
        EXPECT_FALSE(copied);
        EXPECT_FALSE(QFileInfo::exists(copy + "/" + c.entry) || QFileInfo(copy + "/" + c.entry).isSymLink());
        for (const QString &entry : kvtest::folderSnapshot(copy))
            EXPECT_FALSE(entry.contains("id_rsa") || entry.contains("secret")) << entry.toStdString();
    }
    EXPECT_EQ(kvtest::readFile(root.filePath("outside/id_rsa")), "secret");

    // A relative link that stays inside is copied as the same link.
    kvtest::writeFile(root.filePath("inside/src/a.c"), "a");
    link("src/a.c", root.filePath("inside/a-link.c"));
    ASSERT_TRUE(copyDirectoryRecursively(root.filePath("inside"), root.filePath("inside-copy"), false));
    EXPECT_EQ(QFileInfo(root.filePath("inside-copy/a-link.c")).symLinkTarget(), root.filePath("inside-copy/src/a.c"));
}

TEST(FileHelpers, TouchesOnlyExistingFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    EXPECT_FALSE(touchFile(path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(touchFile(dir.path()));
    kvtest::writeFile(path, "x");
    setOld(path);
    EXPECT_TRUE(touchFile(path));
    EXPECT_GT(modified(path), QDateTime::currentDateTimeUtc().addSecs(-60));
    EXPECT_EQ(kvtest::readFile(path), "x");
}

TEST(FileHelpers, MovesAndReportsEveryFailedAttempt)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    kvtest::writeFile(root.filePath("from/f"), "content");
    QList<QueryAPIError> reported;
    const MoveErrorCallback collect = [&](const QueryAPIError &error) { reported.append(error); };

    EXPECT_TRUE(moveWithRetry(root.filePath("from"), root.filePath("to"), 1, collect));
    EXPECT_EQ(kvtest::readFile(root.filePath("to/f")), "content");
    EXPECT_TRUE(reported.isEmpty());

    EXPECT_FALSE(moveWithRetry(root.filePath("to"), root.filePath("x"), 0, collect));
    ASSERT_EQ(reported.size(), 1); // no attempt, only the final report
    reported.clear();

    // Into a "folder" that is a plain file: refused for every user.
    kvtest::writeFile(root.filePath("plain"), "file");
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(moveWithRetry(root.filePath("to"), root.filePath("plain/to"), 2, collect));
    EXPECT_GE(timer.elapsed(), 900); // a pause after each failed attempt
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported.at(0).severity(), 3);
    EXPECT_TRUE(reported.at(0).message().startsWith("Retry moving " + root.filePath("to") + " to "));
    EXPECT_EQ(reported.at(1).severity(), 4);
    EXPECT_EQ(reported.at(1).message(),
              "Failed to move " + root.filePath("to") + " to " + root.filePath("plain/to") + ": Not a directory");
    EXPECT_TRUE(QFileInfo(root.filePath("to/f")).isFile());

    // An existing destination is never replaced.
    kvtest::writeFile(root.filePath("keep/g"), "kept");
    EXPECT_FALSE(moveWithRetry(root.filePath("to"), root.filePath("keep"), 1, nullptr));
    EXPECT_EQ(kvtest::readFile(root.filePath("keep/g")), "kept");
}

TEST(FileHelpers, MoveIntoAReadOnlyFolderFails)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    kvtest::writeFile(root.filePath("from/f"), "content");
    ASSERT_TRUE(root.mkpath("readonly"));
    if (!querytest::readOnlyFolderRefusesWrites(root.filePath("readonly")))
        GTEST_SKIP() << "a read-only folder does not stop this user";
    QList<QueryAPIError> reported;
    EXPECT_FALSE(moveWithRetry(root.filePath("from"), root.filePath("readonly/to"), 1,
                               [&](const QueryAPIError &error) { reported.append(error); }));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.at(0).message().endsWith(": Permission denied"));
    EXPECT_EQ(kvtest::readFile(root.filePath("from/f")), "content");
}

TEST(FileHelpers, ChecksumsOfContentsInNameOrder)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("empty"));
    EXPECT_EQ(directoryChecksum(root.filePath("empty")),
              QString::fromLatin1(QCryptographicHash::hash("", QCryptographicHash::Md5).toHex()));

    kvtest::writeFile(root.filePath("one/A.txt"), "first");
    kvtest::writeFile(root.filePath("one/b/inner"), "second");
    kvtest::writeFile(root.filePath("one/c"), "third");
    kvtest::writeFile(root.filePath("two/a1"), "first");
    kvtest::writeFile(root.filePath("two/B1/other-name"), "second");
    kvtest::writeFile(root.filePath("two/c1"), "third");
    ASSERT_TRUE(root.mkpath("two/d-empty"));
    kvtest::writeFile(root.filePath("two/.cksum"), "hidden entries do not count");
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash("firstsecondthird", QCryptographicHash::Md5).toHex());
    EXPECT_EQ(directoryChecksum(root.filePath("one")), expected);
    EXPECT_EQ(directoryChecksum(root.filePath("two")), expected);
    EXPECT_EQ(directoryChecksum(root.filePath("one/c")),
              QString::fromLatin1(QCryptographicHash::hash("third", QCryptographicHash::Md5).toHex()));
    kvtest::writeFile(root.filePath("two/c1"), "changed");
    EXPECT_NE(directoryChecksum(root.filePath("two")), expected);
}

TEST(FileHelpers, HelpPageTitleAndRedirect)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    kvtest::writeFile(root.filePath("index.html"), "<html>\n<meta location='docs/page.html'>\n<title>Start</title>\n");
    kvtest::writeFile(root.filePath("docs/page.html"), "<head><title>The Page</title></head>\n");
    const HelpPageInfo direct = helpPageInfo(root.filePath("index.html"), false);
    EXPECT_EQ(direct.title, "Start");
    const HelpPageInfo followed = helpPageInfo(root.filePath("index.html"), true);
    EXPECT_EQ(followed.path, root.filePath("docs/page.html"));
    EXPECT_EQ(followed.title, "The Page");
    EXPECT_TRUE(directoryNameInParent(root.filePath("DOCS")));
    EXPECT_FALSE(directoryNameInParent(root.filePath("nothing")));
}
