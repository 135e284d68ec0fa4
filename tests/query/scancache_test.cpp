// The scan's cache of folder listings, path status and file reads: what it answers matches the
// plain reads, and it answers from what it read until it is cleared.
#include "query/core/projects/scancache.h"

#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

QStringList names(const QFileInfoList &entries)
{
    QStringList result;
    for (const QFileInfo &entry : entries)
        result.append(entry.fileName());
    return result;
}

TEST(ScanCache, ListingsAndStatusAreTakenOnceUntilCleared)
{
    QTemporaryDir root;
    const QString dir = root.path();
    kvtest::writeFile(dir + "/b.txt", "b");
    kvtest::writeFile(dir + "/A.zel", "a");
    kvtest::writeFile(dir + "/.hidden", "h");
    QDir().mkpath(dir + "/c");

    ScanCache cache;
    const QFileInfoList listed = cache.entries(dir);
    EXPECT_EQ(names(listed), QStringList({".hidden", "A.zel", "b.txt", "c"}));
    EXPECT_EQ(names(listed), names(QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                                           QDir::Name | QDir::IgnoreCase)));
    EXPECT_TRUE(cache.info(dir + "/A.zel").isFile());
    EXPECT_TRUE(cache.info(dir + "/c").isDir());
    EXPECT_FALSE(cache.info(dir + "/new.zel").exists());

    kvtest::writeFile(dir + "/new.zel", "n");
    EXPECT_EQ(cache.entries(dir).size(), 4);
    cache.clear();
    EXPECT_EQ(cache.entries(dir).size(), 5);
    EXPECT_TRUE(cache.info(dir + "/new.zel").isFile());
}

TEST(ScanCache, ListsAFolderAsQDirDoes)
{
    QTemporaryDir root;
    const QString dir = root.path();
    for (const char *name : {"Makefile", "makefile", "_b", "a_", "Zeta", "\xc3\xa9t\xc3\xa9", ".kvignore", "B.zel"})
        kvtest::writeFile(dir + "/" + QString::fromUtf8(name), "x");
    QDir().mkpath(dir + "/libs");
    QDir().mkpath(dir + "/.git");
    ASSERT_TRUE(QFile::link(dir + "/libs", dir + "/linked"));
    ASSERT_TRUE(QFile::link(dir + "/B.zel", dir + "/alias.zel"));
    ASSERT_TRUE(QFile::link(dir + "/nowhere", dir + "/dangling"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);

    const auto paths = [](const QFileInfoList &entries) {
        QStringList result;
        for (const QFileInfo &entry : entries)
            result.append(entry.filePath());
        return result;
    };
    for (const QString &given : {dir, dir + "/"}) {
        SCOPED_TRACE(given.toStdString());
        const QFileInfoList listed = ScanCache::listFolder(given);
        EXPECT_EQ(paths(listed), paths(QDir(given).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden
                                                                     | QDir::NoDotAndDotDot,
                                                                 QDir::Name | QDir::IgnoreCase)));
        EXPECT_FALSE(names(listed).contains("pipe"));
        EXPECT_FALSE(names(listed).contains("dangling"));
    }
    EXPECT_TRUE(ScanCache::listFolder(dir + "/absent").isEmpty());
}

TEST(ScanCache, AnswersStatusQuestionsAsQFileInfoDoes)
{
    QTemporaryDir root;
    const QString dir = root.path();
    kvtest::writeFile(dir + "/file", "x");
    QDir().mkpath(dir + "/folder");
    ASSERT_TRUE(QFile::link(dir + "/file", dir + "/link"));
    ASSERT_TRUE(QFile::link(dir + "/nowhere", dir + "/dangling"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);
    const QStringList paths{dir + "/file", dir + "/folder", dir + "/link", dir + "/dangling", dir + "/pipe",
                            dir + "/absent", dir + "/.", dir + "/..", dir + "/folder/absent", dir + "/file/x",
                            dir + "/folder/", dir};
    // Asked twice, once with the folder listed first and once with it listed in between.
    for (const bool listedFirst : {true, false}) {
        ScanCache cache;
        for (int round = 0; round < 2; ++round) {
            if (round == (listedFirst ? 0 : 1))
                cache.entries(dir);
            for (const QString &path : paths) {
                SCOPED_TRACE(path.toStdString() + (listedFirst ? " listed first, round " : " round ")
                             + std::to_string(round));
                const QFileInfo plain(path);
                EXPECT_EQ(cache.exists(path), plain.exists());
                EXPECT_EQ(cache.isFile(path), plain.isFile());
                EXPECT_EQ(cache.isDir(path), plain.isDir());
            }
        }
    }
    // A name not in the listing is not there until the cache is cleared.
    ScanCache cache;
    cache.entries(dir);
    kvtest::writeFile(dir + "/late", "x");
    EXPECT_FALSE(cache.exists(dir + "/late"));
    cache.clear();
    EXPECT_TRUE(cache.isFile(dir + "/late"));
}

TEST(ScanCache, ReadsAndParsesEachFileOnce)
{
    QTemporaryDir root;
    struct Case
    {
        const char *name;
        QByteArray bytes; // empty: no file
        bool opened;
        bool parsed;
    };
    for (const Case &c : {Case{"good.json", R"({"a": 1})", true, true}, Case{"broken.json", "{ a", true, false},
                          Case{"missing.json", QByteArray(), false, false}}) {
        SCOPED_TRACE(c.name);
        const QString path = root.filePath(c.name);
        if (!c.bytes.isEmpty())
            kvtest::writeFile(path, c.bytes);
        ScanCache cache;
        const ScanCache::FileRead read = cache.read(path);
        EXPECT_EQ(read.opened, c.opened);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(read.errorString.isEmpty(), c.opened);
        const ScanCache::JsonRead json = cache.json(path);
        EXPECT_EQ(json.error.error == QJsonParseError::NoError, c.parsed);
        EXPECT_EQ(json.document.object().value("a").toInt(), c.parsed ? 1 : 0);

        // Later changes are not seen until the cache is cleared.
        kvtest::writeFile(path, R"({"a": 2})");
        EXPECT_EQ(cache.read(path).bytes, c.bytes);
        EXPECT_EQ(cache.json(path).document.object().value("a").toInt(), c.parsed ? 1 : 0);
        cache.clear();
        EXPECT_EQ(cache.json(path).document.object().value("a").toInt(), 2);
    }
}

} // namespace
