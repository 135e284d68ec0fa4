/*
 * Tests AppProjectDataSet, the variable set of an application or project: which names setVariable
 * keeps or renames, the defaults fillDefaults adds, the type and integer questions, and building
 * sets from an AppInfo or a map. It also tests the cache file the set writes and reads back. The
 * write tests check the exact line format, and that a failed write leaves the old file as it was,
 * whether the folder is a file, a size limit cuts the write short or the folder is read-only. A
 * read returns false when the stored path is absent or names another file, yet still loads the
 * variables. appInfoCacheIsStale is checked against environment variables set for each case
 * through ScopedEnv.
 */
#include "query/core/appprojectdataset.h"

#include "query/api/appinfo.h"
#include "query/core/contentpaths.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>


using namespace tessaly::zel::zelqueryapi;
using kvtest::ScopedEnv;

namespace {

// An AppInfo whose only varying answer is the list of project folders, so fromAppInfo can be run
// on real folders. The tools folder and build support strings come back as ZEL_TOOLS_DIR and
// ZEL_BUILD_SUPPORT in the expected map.
class FakeApp : public AppInfo
{
public:
    QDir directory() const override { return {}; }
    QList<std::shared_ptr<ProjectInfo>> projects() const override { return {}; }
    int dataKind() const override { return 1; }
    QList<QDir> projectDirectories() const override { return dirs; }
    QString toolsDirectory() const override { return "/tools"; }
    QString buildSupport() const override { return "make"; }
    // Filled by the test before fromAppInfo is called and returned as is by projectDirectories.
    QList<QDir> dirs;
};

// Goes through setVariable one pair at a time, so unknown and legacy names are dropped or renamed
// as they would be in real use. QMap iterates in key order, so pairs are set alphabetically.
AppProjectDataSet setOf(const QMap<QString, QString> &variables)
{
    AppProjectDataSet set;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        set.setVariable(it.key(), it.value());
    return set;
}

} // namespace

TEST(AppProjectDataSet, KeepsKnownNamesUnderTheirCurrentNames)
{
    AppProjectDataSet::initTables();
    AppProjectDataSet::initTables(); // a second call changes nothing
    // These counts pin the sizes of the three tables, so adding or removing a known, optional or
    // legacy name must change them here too.
    EXPECT_EQ(AppProjectDataSet::projectVariables().size(), 20);
    EXPECT_EQ(AppProjectDataSet::optionalVariables().size(), 11);
    EXPECT_EQ(AppProjectDataSet::legacyNames().size(), 19);

    AppProjectDataSet set;
    // Legacy names are stored under their ZEL_ names, as the expected map shows: TARGET_DEVICE
    // becomes ZEL_DEVICE, TOOLCHAIN becomes ZEL_TOOLCHAIN and KV_TOOLS_PATH becomes ZEL_TOOLS_DIR.
    set.setVariable("TARGET_DEVICE", "dev1");
    set.setVariable("TOOLCHAIN", "gcc");
    set.setVariable("KV_TOOLS_PATH", "/t");
    set.setVariable("ZEL_TYPE", "PROJECT");
    // An unknown name, a lower-case spelling and ZEL_CACHE_FULLPATH are all dropped; the path name
    // appears only in the cache file itself.
    set.setVariable("UNKNOWN_NAME", "dropped");
    set.setVariable("zel_device", "case matters");
    set.setVariable("ZEL_CACHE_FULLPATH", "/never/stored");
    set.setVariable("ZEL_DEVICE", "dev2"); // replaces
    EXPECT_EQ(set.variables(), (QMap<QString, QString>{
                                   {"ZEL_DEVICE", "dev2"},
                                   {"ZEL_TOOLCHAIN", "gcc"},
                                   {"ZEL_TOOLS_DIR", "/t"},
                                   {"ZEL_TYPE", "PROJECT"},
                               }));

    // Copies share until one changes.
    AppProjectDataSet copy = set;
    // If setVariable did not detach the copy before writing, the original would read "other"
    // below.
    copy.setVariable("ZEL_DEVICE", "other");
    EXPECT_EQ(set.value("ZEL_DEVICE"), "dev2");
}

TEST(AppProjectDataSet, FillsDefaults)
{
    struct Case
    {
        const char *config;
        QString expectedConfig;
    };
    // A null entry leaves CONFIG unset and gives Debug, while a CONFIG that is set but empty stays
    // empty, so fillDefaults tells unset from empty.
    const Case cases[] = {{nullptr, "Debug"}, {"Release", "Release"}, {"", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config ? c.config : "(unset)");
        ScopedEnv config("CONFIG", c.config);
        // ZEL_CORE_NAME is preset to show that fillDefaults keeps values already present instead
        // of overwriting them.
        AppProjectDataSet set = setOf({{"ZEL_TYPE", "PROJECT"}, {"ZEL_CORE_NAME", "kept"}, {"ZEL_APP_PATH", ""}});
        // With a null argument the build support falls back to UNKNOWN.
        set.fillDefaults(nullptr);
        EXPECT_EQ(set.value("ZEL_TOOLS_MAKE"), "FALSE");
        EXPECT_EQ(set.value("ZEL_IGNORE_EARLY_ACCESS_PACKS"), "FALSE");
        EXPECT_EQ(set.value("ZEL_FLOW_VERSION"), "1");
        EXPECT_EQ(set.value("ZEL_BUILD_SUPPORT"), "UNKNOWN");
        EXPECT_EQ(set.value("ZEL_CORE_NAME"), "kept");
        // Only the presence of the program id list is checked, not its value.
        EXPECT_TRUE(set.contains("ZEL_DEVICE_PROGRAM_IDS"));
        EXPECT_EQ(set.value("ZEL_GLOBAL_DIR"), defaultGlobalContentPath());
        EXPECT_EQ(set.value("ZEL_CONFIG"), c.expectedConfig);
        // The default ZEL_TOOLS_MAKE of FALSE makes toolsMakeIsFalse true.
        EXPECT_TRUE(set.toolsMakeIsFalse());
    }
}

TEST(AppProjectDataSet, TypeQuestions)
{
    struct Case
    {
        QMap<QString, QString> variables;
        bool hasType;
        bool application;
        bool known;
        bool toolsMakeFalse;
    };
    // An empty set has no type yet counts as known. Only the exact upper-case APPLICATION, PROJECT
    // and COMBINED are known, so Application and an empty type are not. For ZEL_TOOLS_MAKE,
    // "false" and "Fast" count as false while "TRUE" and an empty value do not. A set with
    // ZEL_COMPONENTS but no ZEL_TOOLS_MAKE also counts as false.
    const Case cases[] = {
        {{}, false, false, true, false},
        {{{"ZEL_COMPONENTS", "a b"}}, false, false, true, true},
        {{{"ZEL_TYPE", "APPLICATION"}}, true, true, true, false},
        {{{"ZEL_TYPE", "Application"}}, true, false, false, false},
        {{{"ZEL_TYPE", "PROJECT"}, {"ZEL_TOOLS_MAKE", "false"}}, true, false, true, true},
        {{{"ZEL_TYPE", "COMBINED"}, {"ZEL_TOOLS_MAKE", "Fast"}}, true, false, true, true},
        {{{"ZEL_TYPE", "PROJECT"}, {"ZEL_TOOLS_MAKE", "TRUE"}}, true, false, true, false},
        {{{"ZEL_TYPE", "PROJECT"}, {"ZEL_TOOLS_MAKE", ""}}, true, false, true, false},
        {{{"ZEL_TYPE", ""}}, true, false, false, false},
    };
    for (const Case &c : cases) {
        const AppProjectDataSet set = setOf(c.variables);
        // The trace names the type and the tools-make value, so a failing row can be identified.
        SCOPED_TRACE(set.value("ZEL_TYPE").toStdString() + "/" + set.value("ZEL_TOOLS_MAKE").toStdString());
        EXPECT_EQ(set.hasType(), c.hasType);
        EXPECT_EQ(set.isApplication(), c.application);
        EXPECT_EQ(set.typeIsKnown(), c.known);
        EXPECT_EQ(set.toolsMakeIsFalse(), c.toolsMakeFalse);
    }
    AppProjectDataSet typed;
    // setType sets the type directly, without going through the variable map as setOf does.
    typed.setType("COMBINED");
    EXPECT_TRUE(typed.isProjectOrCombined());
}

TEST(AppProjectDataSet, IntegerValues)
{
    // "2.0" and "x" are not integers; after a failed parse the value is reset to 0, and the same
    // holds for an absent variable.
    const AppProjectDataSet set = setOf({{"ZEL_QUERY", "1"}, {"ZEL_FLOW_VERSION", "2.0"}, {"ZEL_TARGET", "x"}});
    int value = -1;
    EXPECT_TRUE(set.intValue("ZEL_QUERY", value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(set.intValue("ZEL_FLOW_VERSION", value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(set.intValue("ZEL_TARGET", value));
    EXPECT_FALSE(set.intValue("ZEL_DEVICE", value));
    EXPECT_EQ(value, 0);
}

TEST(AppProjectDataSet, ApplicationSetsAndMissingVariables)
{
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("real/proj1"));
    ASSERT_TRUE(root.mkpath("proj2"));
    // link1 is a symbolic link to real/proj1, and the expected ZEL_PROJECTS holds proj1. So
    // fromAppInfo names each project by its resolved folder rather than by the link, and it joins
    // the names with spaces in list order.
    ASSERT_TRUE(QFile::link(root.filePath("real/proj1"), root.filePath("link1")));
    FakeApp app;
    app.dirs = {QDir(root.filePath("link1")), QDir(root.filePath("proj2"))};
    const AppProjectDataSet fromApp = AppProjectDataSet::fromAppInfo(app);
    EXPECT_EQ(fromApp.variables(), (QMap<QString, QString>{{"ZEL_TYPE", "APPLICATION"},
                                                           {"ZEL_PROJECTS", "proj1 proj2"},
                                                           {"ZEL_QUERY", "1"},
                                                           {"ZEL_TOOLS_DIR", "/tools"},
                                                           {"ZEL_BUILD_SUPPORT", "make"}}));
    // A set made from an AppInfo holds the V3 variables but not the base ones.
    EXPECT_TRUE(fromApp.hasVariablesV3());
    EXPECT_FALSE(fromApp.hasVariablesBase());

    // fromVariables keeps ZEL_PROJECTS but drops ZEL_DEVICE, and a name that is not present reads
    // as an empty string.
    const AppProjectDataSet fromMap = AppProjectDataSet::fromVariables({{"ZEL_PROJECTS", "a"}, {"ZEL_DEVICE", "d"}});
    EXPECT_EQ(fromMap.value("ZEL_PROJECTS"), "a");
    EXPECT_EQ(fromMap.value("ZEL_TOOLS_DIR"), "");
    EXPECT_FALSE(fromMap.contains("ZEL_DEVICE"));

    AppProjectDataSet partial = setOf({{"ZEL_TYPE", "PROJECT"}, {"ZEL_QUERY", "1"}, {"ZEL_DEVICE", "d"}});
    // Three of the V3 names are absent here, listed in this order; the base list lacks 19 names,
    // beginning with ZEL_TOOLS_MAKE.
    EXPECT_EQ(partial.missingVariablesV3(), (QStringList{"ZEL_PROJECTS", "ZEL_TOOLS_DIR", "ZEL_BUILD_SUPPORT"}));
    EXPECT_EQ(partial.missingVariablesBase().size(), 19);
    EXPECT_EQ(partial.missingVariablesBase().first(), "ZEL_TOOLS_MAKE");
}

TEST(AppProjectDataSet, CacheFileRoundTripAndMovedCacheRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cache/app.cache");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("cache")));
    // An '=' inside a value, spaces at both ends and an empty value check that each line splits at
    // its first '=' only and that values are never trimmed.
    const AppProjectDataSet set =
        setOf({{"ZEL_DEVICE", "dev"}, {"ZEL_CONFIG", "A=B=C"}, {"ZEL_TARGET", " spaced "}, {"ZEL_APP_PATH", ""}});
    ASSERT_TRUE(set.writeCacheFile(path));
    // The file begins with ZEL_CACHE_FULLPATH set to the path written, then holds one variable per
    // line in key order.
    EXPECT_EQ(kvtest::readFile(path), "ZEL_CACHE_FULLPATH=" + path.toUtf8()
                                          + "\nZEL_APP_PATH=\nZEL_CONFIG=A=B=C\nZEL_DEVICE=dev\nZEL_TARGET= spaced \n");

    AppProjectDataSet read;
    EXPECT_TRUE(read.readCacheFile(path));
    EXPECT_EQ(read.variables(), set.variables());

    // The copy still carries the first path, so reading it at its new place returns false even
    // though the variables load.
    const QString moved = dir.filePath("moved.cache");
    ASSERT_TRUE(QFile::copy(path, moved));
    AppProjectDataSet fromMoved;
    EXPECT_FALSE(fromMoved.readCacheFile(moved));
    EXPECT_EQ(fromMoved.variables(), set.variables()); // stored all the same

    // The line without '=' is skipped and does not stop the read. With no path line the result is
    // false, but ZEL_DEVICE is loaded all the same. A file that does not exist also gives false.
    kvtest::writeFile(dir.filePath("nopath.cache"), "no equals sign\nZEL_DEVICE=x\n");
    AppProjectDataSet withoutPath;
    EXPECT_FALSE(withoutPath.readCacheFile(dir.filePath("nopath.cache")));
    EXPECT_EQ(withoutPath.value("ZEL_DEVICE"), "x");
    EXPECT_FALSE(withoutPath.readCacheFile(dir.filePath("missing.cache")));

    // The last path line wins, wherever it stands.
    kvtest::writeFile(dir.filePath("order.cache"),
                      "ZEL_DEVICE=y\nZEL_CACHE_FULLPATH=/elsewhere\nZEL_CACHE_FULLPATH=" + dir.filePath("order.cache").toUtf8()
                          + "\n");
    // The first path line names another file, and the read still succeeds because the later line
    // matches.
    AppProjectDataSet ordered;
    EXPECT_TRUE(ordered.readCacheFile(dir.filePath("order.cache")));

    // writeTo writes the same bytes to any open device and closes it afterwards, as the isOpen
    // check shows.
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    EXPECT_TRUE(set.writeTo(path, buffer));
    EXPECT_FALSE(buffer.isOpen());
    EXPECT_EQ(buffer.data(), kvtest::readFile(path));
}

TEST(AppProjectDataSet, FailedCacheWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app.cache");
    // A 4096-character value makes the file larger than the 1024-byte limit below, so the write
    // fails only after it has started.
    const AppProjectDataSet set = setOf({{"ZEL_DEVICE", QString(4096, 'd')}});
    kvtest::writeFile(path, "old content\n");
    // app.cache is a regular file, so no path beneath it can be made and the write returns false.
    EXPECT_FALSE(set.writeCacheFile(dir.filePath("app.cache/inner.cache"))); // its folder is a file

    // A write that fails half-way (file size limit) leaves the old file as it was.
    bool written = true;
    {
        // The limit holds only inside this block, so the reads after it are not affected.
        querytest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.isActive());
        written = set.writeCacheFile(path);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(kvtest::readFile(path), "old content\n") << kvtest::readFile(path).size();
}

TEST(AppProjectDataSet, CacheWriteIntoAReadOnlyFolderFails)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("ro");
    const QString path = folder + "/app.cache";
    kvtest::writeFile(path, "old content\n");
    // Skipped where the user can write into a read-only folder anyway, since the test would then
    // prove nothing.
    if (!querytest::readOnlyFolderRefusesWrites(folder))
        GTEST_SKIP() << "a read-only folder does not stop this user";
    // A write refused by the folder's permissions must leave the old file whole.
    EXPECT_FALSE(setOf({{"ZEL_DEVICE", "d"}}).writeCacheFile(path));
    EXPECT_EQ(kvtest::readFile(path), "old content\n");
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

TEST(AppProjectDataSet, CacheStaleness)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app.cache");
    // The cache holds ZEL_TOOLCHAIN gcc, which the cases compare against the TOOLCHAIN environment
    // variable.
    ASSERT_TRUE(setOf({{"ZEL_TOOLCHAIN", "gcc"}, {"ZEL_DEVICE", "dev"}}).writeCacheFile(path));
    // The invalidation flag and TARGET_DEVICE are cleared for the whole test, so only the
    // variables set for each case decide staleness.
    ScopedEnv invalid("ZEL__GAI_CACHE_INVALID", nullptr);
    ScopedEnv device("TARGET_DEVICE", nullptr);
    struct Case
    {
        const char *invalid;
        const char *toolchain;
        QString cache;
        bool stale;
    };
    // A non-empty ZEL__GAI_CACHE_INVALID makes the cache stale even when the file is missing; an
    // empty one does not. A TOOLCHAIN that differs makes it stale only when the file exists. An
    // unset or empty TOOLCHAIN is not compared.
    const Case cases[] = {
        {nullptr, nullptr, path, false},
        {"", "", path, false},
        {"1", nullptr, path, true},
        {"yes", nullptr, dir.filePath("missing.cache"), true},
        {nullptr, "gcc", path, false},
        {nullptr, "clang", path, true},
        {nullptr, "clang", dir.filePath("missing.cache"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.invalid ? c.invalid : "-") + " " + (c.toolchain ? c.toolchain : "-"));
        ScopedEnv invalidCase("ZEL__GAI_CACHE_INVALID", c.invalid);
        ScopedEnv toolchain("TOOLCHAIN", c.toolchain);
        EXPECT_EQ(appInfoCacheIsStale(c.cache), c.stale);
    }
    // A variable the cache lacks counts as empty.
    ScopedEnv components("COMPONENTS", "a");
    EXPECT_TRUE(appInfoCacheIsStale(path));
}
