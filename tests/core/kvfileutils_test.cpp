/*
 * Tests the file helpers: lock files, writes that touch a file only when its bytes differ and that
 * replace the file rather than writing into it, I/O error text, extension checks, and the search
 * for the newest versioned folder or file in a directory. The cross-process lock test starts this
 * same test binary in the child role registered below. The child holds the lock until a line
 * arrives on its stdin, so the parent can first see a refusal and then take the lock once the
 * child has exited. Version searches are table driven, and each case gets a fresh temporary
 * directory.
 */
#include "tests/core/kvcoretestsupport.h"
#include "toolkit/core/kvfileutils.h"

#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>


#include <cstring>
#include <iostream>
#include <string>

#include <unistd.h>

using namespace velden::config_toolkit;

namespace {

// Shorthand for building QStrings from the UTF-8 literals used in the tables.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Child role: holds the lock named by the argument after the role until a line arrives on stdin.
const bool holdLockRegistered = kvtest::registerChildRole("core-hold-lock", [](int argc, char **argv) {
    // The lock path is the argument right after the role flag. The loop stops one short of argc,
    // so argv[i + 1] always exists. The prefix compare matches the flag whatever role name follows
    // it.
    QString path;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strncmp(argv[i], "--kv-child-role=", 16) == 0)
            path = QString::fromLocal8Bit(argv[i + 1]);
    }
    auto lock = acquireLockFile(path);
    if (!lock.hasValue()) {
        // The parent reads the first output line, so the failure text goes there and shows up in
        // the parent's assertion message.
        std::cout << "failed: " << lock.error().message().toStdString() << std::endl;
        return 1;
    }
    // std::endl flushes the line, which the parent must see before it tries the lock itself.
    std::cout << "locked" << std::endl;
    std::string line;
    // Blocks until the parent writes a line or closes stdin. The process then returns, and the
    // parent checks that the lock file is gone afterwards.
    std::getline(std::cin, line);
    return 0;
});

} // namespace

TEST(KvFileUtils, LockFilePathAppendsSuffix)
{
    // Only ".lock" is appended; the existing extension is kept.
    EXPECT_EQ(lockFilePath(q("/p/a.design")), q("/p/a.design.lock"));
    EXPECT_EQ(lockFilePath(q("rel/b")), q("rel/b.lock"));
}

TEST(KvFileUtils, LockHeldByAnotherProcessIsRefusedUntilReleased)
{
    ASSERT_TRUE(holdLockRegistered);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockPath = dir.filePath(q("design.xml.lock"));

    QProcess child;
    // The child is this same test binary, sent to the lambda registered above by the role flag.
    child.start(kvtest::testBinaryPath(), {q("--kv-child-role=core-hold-lock"), lockPath});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    // Reads until a whole line has arrived. Each wait is bounded at 30 seconds, so a hung child
    // fails the test instead of stalling it.
    while (!output.contains('\n') && child.waitForReadyRead(30000))
        output += child.readAllStandardOutput();
    // The child must hold the lock before the parent tries it, otherwise the refusal check below
    // would race with the child.
    ASSERT_EQ(output.trimmed(), QByteArray("locked")) << output.constData();

    // Taken while the child still holds the lock, so this must be refused with code -1 and a
    // message that ends with the lock path.
    const auto refused = acquireLockFile(lockPath);
    EXPECT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().code(), -1);
    EXPECT_EQ(refused.error().message(),
              q("A lock file exists on disk for this file indicating that the file is locked by another application. "
                "The file can only be loaded into one application at a time.\nLock file: ")
                  + lockPath);

    // Any line ends the child's getline. Closing the channel gives end of input, which also ends
    // that wait.
    child.write("release\n");
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0);
    // The lock file vanished with the child's exit, so the next take finds nothing in its way.
    EXPECT_FALSE(QFile::exists(lockPath));

    {
        // Placed in an inner scope so the effect of destroying the returned lock can be seen: the
        // file exists while the lock lives and is gone afterwards.
        auto taken = acquireLockFile(lockPath);
        ASSERT_TRUE(taken.hasValue()) << taken.error().message().toStdString();
        EXPECT_TRUE(taken.value()->isLocked());
        EXPECT_TRUE(QFile::exists(lockPath));
    }
    EXPECT_FALSE(QFile::exists(lockPath));
}

TEST(KvFileUtils, LockPathsThatTakeNoLock)
{
    QTemporaryDir dir;
    // A lock inside a folder that does not exist is refused, and the helper must not create the
    // missing folders.
    const QString missing = dir.filePath(q("no/such/folder/x.lock"));
    const auto refused = acquireLockFile(missing);
    EXPECT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().message(), q("Failed to create lock file; path does not exist: ") + missing);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(q("no"))));

    // A Qt resource path (":" prefix) succeeds, but the object it returns holds no lock.
    const auto resource = acquireLockFile(q(":/x.lock"));
    ASSERT_TRUE(resource.hasValue());
    EXPECT_FALSE(resource.value()->isLocked());
}

TEST(KvFileUtils, WriteFileIfChangedWritesOnlyDifferences)
{
    QTemporaryDir dir;
    // The "out/gen" folders do not exist yet; the first write has to create them.
    const QString path = dir.filePath(q("out/gen/file.c"));

    // A missing folder is created.
    auto written = writeFileIfChanged(path, "int a;\n");
    ASSERT_TRUE(written.hasValue()) << written.error().message().toStdString();
    EXPECT_TRUE(written.value());
    EXPECT_EQ(kvtest::readFile(path), QByteArray("int a;\n"));

    // Unchanged content leaves the file, and so its time, alone.
    const QDateTime old = QDateTime::fromString(q("2001-02-03T04:05:06Z"), Qt::ISODate);
    {
        QFile file(path);
        // Opening ReadWrite does not truncate, so only the file time changes.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    struct Case
    {
        QByteArray content;
        bool written;
    };
    // The rows run in order against the same file. Each false row repeats the content just
    // written, including an empty file. The "int b" row has the same size as "int a", so a size
    // check alone would not catch the change.
    const Case cases[] = {
        {"int a;\n", false},
        {"int b;\n", true}, // same size, other bytes
        {"int b;\n", false},
        {"", true},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content.constData());
        const auto result = writeFileIfChanged(path, c.content);
        ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
        EXPECT_EQ(result.value(), c.written);
        EXPECT_EQ(kvtest::readFile(path), c.content);
        // Only the first row still finds the file exactly as set above, so only there must the old
        // time remain.
        if (!c.written && c.content == "int a;\n") {
            EXPECT_EQ(QFileInfo(path).lastModified(), old);
        }
    }
}

TEST(KvFileUtils, WriteReplacesTheFileInsteadOfWritingInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(q("design.xml"));
    const QString alias = dir.filePath(q("alias.xml"));
    kvtest::writeFile(path, "old");
    // A hard link gives the old file a second name. A write into the existing file would show the
    // new bytes under both names.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(alias).constData()), 0);

    const auto result = writeFileIfChanged(path, "new content");
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(kvtest::readFile(path), QByteArray("new content"));
    // The old file (still reachable through its second name) was never touched.
    EXPECT_EQ(kvtest::readFile(alias), QByteArray("old"));
}

TEST(KvFileUtils, FailedWriteReportsTheFileAndKeepsWhatWasThere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(q("design.xml"));
    kvtest::writeFile(path, "the old design, whole");

    // Declared outside the limit's scope, so the result can be checked after the limit is gone.
    KvResultOrError<bool> result{false};
    {
        // The write below must fail while this limit is in scope. The assertion makes sure the
        // limit actually took effect.
        const kvtest::FileSizeLimit limit(4);
        ASSERT_TRUE(limit.isActive());
        result = writeFileIfChanged(path, "a new design that does not fit");
    }
    EXPECT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().code(), -1);
    EXPECT_TRUE(result.error().message().contains(path)) << result.error().message().toStdString();
    // A write in place would have cut the old file down to what fitted.
    EXPECT_EQ(kvtest::readFile(path), QByteArray("the old design, whole"));
    // After the failure, nothing but the original file remains in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{q("design.xml")});
}

TEST(KvFileUtils, WriteTextFileEncodesUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(q("t.txt"));
    // The non-ASCII characters check that the text is stored as UTF-8.
    const QString text = q("gr\u00fc\u00dfe\nline\n");
    auto result = writeTextFileIfChanged(path, text);
    ASSERT_TRUE(result.hasValue());
    EXPECT_TRUE(result.value());
    // Carriage returns are removed before comparing, so either line-ending style passes.
    EXPECT_EQ(QString::fromUtf8(kvtest::readFile(path)).remove(QLatin1Char('\r')), text);
    // Writing the same text again reports no change.
    EXPECT_FALSE(writeTextFileIfChanged(path, text).value());
}

TEST(KvFileUtils, ErrorTextAndExtensions)
{
    QFile missing(q("/nonexistent-folder/x.txt"));
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    const QString text = ioDeviceErrorText(missing);
    // The file name appears exactly once, as the prefix before the error text.
    EXPECT_TRUE(text.startsWith(q("/nonexistent-folder/x.txt: "))) << text.toStdString();
    EXPECT_EQ(text.count(q("/nonexistent-folder/x.txt")), 1);

    struct Case
    {
        const char *name;
        const char *extension;
        Qt::CaseSensitivity cs;
        bool expected;
    };
    // A leading dot in the extension is accepted. "axml" fails because the dot before the
    // extension is required. For "a.tar.gz", the last extension is enough to match.
    const Case cases[] = {
        {"a.xml", "xml", Qt::CaseSensitive, true},
        {"a.xml", ".xml", Qt::CaseSensitive, true},
        {"a.XML", "xml", Qt::CaseSensitive, false},
        {"a.XML", "xml", Qt::CaseInsensitive, true},
        {"axml", "xml", Qt::CaseSensitive, false},
        {"a.tar.gz", "gz", Qt::CaseSensitive, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.extension);
        EXPECT_EQ(hasFileExtension(q(c.name), q(c.extension), c.cs), c.expected);
    }
}

TEST(KvFileUtils, VersionedNamePatternMatchesLiterally)
{
    struct Case
    {
        const char *name;
        char separator;
        const char *suffix;
        const char *candidate;
        bool matches;
    };
    // The version after the separator has two to four dotted numbers, and extra parts fail the
    // match. The name, separator and suffix are matched literally and with case. So '.', '+' and
    // '[' in them act as plain characters: "aXb" does not match the name "a.b", and "ccc" does not
    // match "c++".
    const Case cases[] = {
        {"lib", '_', "", "lib_1.2", true},
        {"lib", '_', "", "lib_1.2.3", true},
        {"lib", '_', "", "lib_1.2.3.4", true},
        {"lib", '_', "", "lib_3", false},
        {"lib", '_', "", "lib_1.2.3.4.5", false},
        {"lib", '_', "", "Lib_1.2", false},
        {"lib", '_', "", "lib-1.2", false},
        {"version", '-', ".xml", "version-1.2.xml", true},
        {"version", '-', ".xml", "version-1.2Xxml", false},
        {"a.b", '-', ".xml", "aXb-1.0.xml", false},
        {"c++", '.', "", "c++.1.0", true},
        {"c++", '.', "", "ccc.1.0", false},
        {"p[1]", '_', "", "p[1]_2.0", true},
        {"p[1]", '_', "", "p1_2.0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.candidate);
        const QRegularExpression pattern = versionedNameRegex(q(c.name), QLatin1Char(c.separator), q(c.suffix));
        EXPECT_EQ(pattern.match(q(c.candidate)).hasMatch(), c.matches);
    }
}

TEST(KvFileUtils, FindsNewestSupportedVersionFolder)
{
    struct Case
    {
        QStringList folders;
        KvVersion limit;
        bool fallBack;
        const char *chosen; // empty: not found
        // Defaults to "lib"; only the last row sets another name, one that contains a dot.
        const char *name = "lib";
    };
    // Entries that fit neither the name nor the version pattern are ignored. "lib_3" has a single
    // part, while "libx_9.0" and "lib_x" do not match at all.
    const QStringList mixed = {q("lib"), q("lib_1.0"), q("lib_2.1.3"), q("lib_3"), q("libx_9.0"), q("lib_x")};
    // An empty KvVersion sets no limit, so the highest version wins. KvVersion(2, 0) drops 2.1.3
    // and leaves lib_1.0. KvVersion(0) drops every versioned folder and leaves the plain "lib".
    // lib_1.0.0 ranks above lib_1.0 in either order and still passes KvVersion(1). When no version
    // is within the limit, fallBack picks the newest one beyond it, 7.2 over 5.0.
    const Case cases[] = {
        {mixed, KvVersion(), false, "lib_2.1.3"},
        {mixed, KvVersion(2, 0), false, "lib_1.0"},
        {mixed, KvVersion(0), false, "lib"},
        {{q("lib_1.0"), q("lib_1.0.0")}, KvVersion(), false, "lib_1.0.0"},
        {{q("lib_1.0.0"), q("lib_1.0")}, KvVersion(1), false, "lib_1.0.0"},
        {{q("lib_5.0"), q("lib_7.2")}, KvVersion(4), false, ""},
        {{q("lib_5.0"), q("lib_7.2")}, KvVersion(4), true, "lib_7.2"},
        {{q("libx_1.0"), q("lib_3"), q("other")}, KvVersion(), true, ""},
        {{}, KvVersion(), true, ""},
        // A version too large for an int makes the folder unusable, nothing more.
        {{q("lib_1.0"), q("lib_99999999999.0")}, KvVersion(), true, "lib_1.0"},
        {{q("lib_99999999999.0")}, KvVersion(), true, ""},
        {{q("lib.x_1.0"), q("libYx_3.0"), q("lib.x_2.0")}, KvVersion(), false, "lib.x_2.0", "lib.x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.folders.join(q(",")) + q(" -> ") + q(c.chosen)).toStdString());
        QTemporaryDir dir;
        for (const QString &folder : c.folders)
            ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        const QString name = q(c.name);
        // The cache argument is left out, so each call lists the directory afresh.
        const auto result = findSupportedVersionFolder(QDir(dir.path()), name, QLatin1Char('_'), c.limit, c.fallBack);
        // An empty chosen name means the search must fail with the "did not find" message, which
        // names the directory by absolute path.
        if (*c.chosen) {
            ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
            EXPECT_EQ(result.value().absolutePath(), QDir(dir.path()).absoluteFilePath(q(c.chosen)));
        } else {
            EXPECT_FALSE(result.hasValue());
            EXPECT_EQ(result.error().message(),
                      q("Did not find a supported version of '%1' under '%2'.").arg(name, QDir(dir.path()).absolutePath()));
        }
    }
}

TEST(KvFileUtils, OversizedVersionIsSkippedWithDebugMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(q("lib_99999999999.0")));
    // Captures the developer log, so the message about the skipped oversized version can be
    // checked.
    kvcoretest::DevLogCapture log;
    const auto result = findSupportedVersionFolder(QDir(dir.path()), q("lib"), QLatin1Char('_'), KvVersion(), true);
    EXPECT_FALSE(result.hasValue());
    EXPECT_TRUE(log.text().contains(q("Invalid version number: 99999999999.0"))) << log.text().toStdString();
}

TEST(KvFileUtils, ListingCacheServesLaterSearches)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(q("lib_1.0")));
    KvFolderListingCache cache;
    // Given a cache, the search fills it with the directory's listing, keyed by absolute path.
    auto first = findSupportedVersionFolder(root, q("lib"), QLatin1Char('_'), KvVersion(), false, &cache);
    ASSERT_TRUE(first.hasValue());
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->value(root.absolutePath()), QStringList{q("lib_1.0")});

    // The folder is added after the listing was cached. The cached search still sees only lib_1.0,
    // while the search without the cache finds lib_2.0.
    ASSERT_TRUE(root.mkpath(q("lib_2.0")));
    EXPECT_EQ(findSupportedVersionFolder(root, q("lib"), QLatin1Char('_'), KvVersion(), false, &cache)
                  .value()
                  .dirName(),
              q("lib_1.0"));
    EXPECT_EQ(findSupportedVersionFolder(root, q("lib"), QLatin1Char('_'), KvVersion(), false).value().dirName(),
              q("lib_2.0"));
}

TEST(KvFileUtils, ScansVersionedFiles)
{
    struct Case
    {
        QStringList files;
        KvVersion limit;
        const char *chosen; // empty: not found
    };
    // The versioned names here are files: "-" and the version go before the ".xml" suffix of
    // "version.xml". KvVersion(1) keeps 1.5 over 2.1. With KvVersion(2) and only newer files, this
    // scan still returns the newest one, 5.0. The fifth row fails throughout: a one-part version,
    // the wrong suffix, a separator other than "-", and a capitalised name.
    const Case cases[] = {
        {{q("version.xml")}, KvVersion(), "version.xml"},
        {{q("version.xml"), q("version-2.1.xml")}, KvVersion(), "version-2.1.xml"},
        {{q("version.xml"), q("version-2.1.xml"), q("version-1.5.xml")}, KvVersion(1), "version-1.5.xml"},
        {{q("version-3.0.xml"), q("version-5.0.xml")}, KvVersion(2), "version-5.0.xml"},
        {{q("version-3.xml"), q("version.txt"), q("versionX2.0.xml"), q("Version.xml")}, KvVersion(), ""},
        {{q("version-99999999999.0.xml"), q("version.xml")}, KvVersion(), "version.xml"},
        {{}, KvVersion(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.files.join(q(",")) + q(" -> ") + q(c.chosen)).toStdString());
        QTemporaryDir dir;
        for (const QString &file : c.files)
            kvtest::writeFile(dir.filePath(file), "x");
        const auto result = scanVersionedFolders(QDir(dir.path()), q("version.xml"), QLatin1Char('-'), c.limit);
        if (*c.chosen) {
            ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
            EXPECT_EQ(result.value().absoluteFilePath(), QDir(dir.path()).absoluteFilePath(q(c.chosen)));
        } else {
            EXPECT_FALSE(result.hasValue());
            EXPECT_EQ(result.error().message(), q("Did not find a supported version of 'version.xml' under '%1'.")
                                                    .arg(QDir(dir.path()).absolutePath()));
        }
    }
}
