/*
 * Exercises LibrarySelector, which, given a starting folder, returns one DeviceDb directory and a
 * list of device support library directories. Inside a BSP, made by the factory the fixture
 * installs, it reads the names in the BSP's .zelx files or the dependencies of the BSP's own
 * manifest item; outside one, it ranks the DeviceDb items of the manifest database. A
 * DevicePathsOverrider with paths set replaces the search. Results, errors and log lines go
 * through FakeManifestEnv, and each case runs against the test database and again against a
 * ManifestDbMaker filled from it.
 */
#include "query/core/libraryselector.h"

#include "query/api/bspinstancefactory.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "tests/common/testutils.h"
#include "tests/query/manifestfakes.h"
#include "tests/query/orvaneenvfixture.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

// A design tree in a temporary folder: "global" is the global content folder, "app/TARGET_B1"
// a board package (kind 1 with "props.json", else kind 0) whose ".zelx" files the cases write,
// "projglobal" the global folder of the application's first project.
class LibrarySelection : public ::testing::Test
{
protected:
    // Any folder holding bsp.mk becomes a FakeBspInstance whose .zelx files are listed by name, so
    // a.zelx comes before b.zelx and decides every case where the first one wins.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        bsp = root.filePath("app/TARGET_B1");
        kvtest::writeFile(bsp + "/bsp.mk", "");
        QDir().mkpath(root.filePath("app/src"));
        // Every expected asset path is therefore "$/global/<name>/<version>".
        env.store->values.insert(SettingGlobalPath, root.filePath("global"));
        setBspInstanceFactory([this](QueryAPIErrorList &, const QDir &directory) -> std::shared_ptr<BspInstance> {
            if (!directory.exists("bsp.mk"))
                return nullptr;
            auto instance = std::make_shared<FakeBspInstance>();
            instance->path = directory.absolutePath();
            instance->bspKind = directory.exists("props.json") ? 1 : 0;
            instance->bspVersion = bspVersion;
            for (const QString &name : directory.entryList({"*.zelx"}, QDir::Files, QDir::Name))
                instance->files.append(directory.filePath(name));
            return instance;
        });
    }
    // The installed factory captures this, so it must be removed before the fixture goes away.
    void TearDown() override { setBspInstanceFactory(nullptr); }

public:

    // Every '$' becomes the root path: "$/global/db/v3" turns into the temporary root followed by
    // "/global/db/v3".
    QString fill(QString text) const { return text.replace('$', root.path()); }
    QStringList fill(const QStringList &texts) const
    {
        QStringList out;
        for (const QString &text : texts)
            out.append(fill(text));
        return out;
    }

    void writeZelx(const QString &name, const QByteArray &text) { kvtest::writeFile(bsp + "/" + name, text); }
    void makeKindOne() { kvtest::writeFile(bsp + "/props.json", "{}"); }
    /// An application whose first project resolves global requests below "projglobal".
    void withProject()
    {
        env.app = std::make_shared<FakeAssetApp>();
        auto project = std::make_shared<FakeAssetProject>();
        project->path = root.filePath("app");
        const QDir global(root.filePath("projglobal"));
        // The three later slots all point at projglobal, where the cases write their props.json
        // and devicesupport.xml.
        project->directories = {QDir(root.filePath("app")), global, global, global};
        env.app->list.append(project);
    }
    std::shared_ptr<ManifestFakeDb> manifests()
    {
        // Created on first use, so a case that never calls this runs with no manifest database.
        if (!env.db)
            env.db = std::make_shared<ManifestFakeDb>();
        return env.db;
    }

    QTemporaryDir root;
    QString bsp;
    Version bspVersion{4, 2, 1};
    ScopedAssetServices services;
    FakeManifestEnv env;
};

/// A manifest database holding the test database's groups and dependencies.
std::shared_ptr<ManifestDbMaker> realDatabaseOf(const ManifestFakeDb &fake)
{
    auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    for (const auto &group : fake.list)
        EXPECT_TRUE(db->mergeGroup(group, 1).isEmpty()) << group->id().toStdString();
    for (auto entry = fake.dependencies.cbegin(); entry != fake.dependencies.cend(); ++entry) {
        // Keys are "name,version"; value() gives an empty string for a missing part instead of
        // failing.
        const QStringList depender = entry.key().split(',');
        for (const ItemKey &dependee : entry.value())
            db->addDependency(ItemKey{depender.value(0), depender.value(1)}, dependee);
    }
    return db;
}

} // namespace

TEST_F(LibrarySelection, ChoosesDeviceDbAndLibraries)
{
    struct Case
    {
        const char *name;
        std::function<void(LibrarySelection &)> setup;
        const char *directory; // where the search starts, below the tree
        QString deviceDb;
        QStringList libraries;
        QStringList errors;
        QStringList logs;
    };
    // Each case gives the expected DeviceDb, libraries, error entries and log lines, with '$'
    // standing for the root. A choice often appears as a level-2 entry but as a level-4 log line.
    const Case cases[] = {
        {"no BSP and no manifests", [](LibrarySelection &) {}, "app/src", "", {}, {}, {}},
        {"no BSP, manifests without a DeviceDb",
         [](LibrarySelection &t) { t.manifests()->addLibrary(t.manifests()->addGroup("dsl", 2), "v1"); }, "app/src",
         "", {},
         {"4:No DeviceDb assets were found in the Manifest Database."},
         {"4:No DeviceDb assets were found in the Manifest Database."}},
        {"no BSP: early access chosen over a newer ordinary item",
         [](LibrarySelection &t) {
             // The early access item wins although the other has the higher last argument and the
             // version v9.
             t.manifests()->addLibrary(t.manifests()->addGroup("newdb", 1), "v9", 0, 2);
             t.manifests()->addLibrary(t.manifests()->addGroup("eapdb", 1), "v1", EarlyAccessContent);
         },
         "app/src", "$/global/eapdb/v1", {},
         {"2:Using DeviceDb 'eapdb v1' from an early access pack."},
         {"4:Using DeviceDb 'eapdb v1' from an early access pack."}},
        {"no BSP: the higher flow version before the greater version",
         [](LibrarySelection &t) {
             // The last addLibrary argument ranks before the version: olddb v5 with 1 loses to
             // both items with 2, and between those v2 beats v1.
             t.manifests()->addLibrary(t.manifests()->addGroup("olddb", 1), "v5", 0, 1);
             t.manifests()->addLibrary(t.manifests()->addGroup("newdb", 1), "v2", 0, 2);
             t.manifests()->addLibrary(t.manifests()->addGroup("middb", 1), "v1", 0, 2);
         },
         "app/src", "$/global/newdb/v2", {},
         {"2:Using DeviceDb 'newdb v2' from the Manifest Database."},
         {"4:Using DeviceDb 'newdb v2' from the Manifest Database."}},
        {"two .zelx naming different databases",
         [](LibrarySelection &t) {
             // Both files name a DeviceDb; the first by file name, dbA v1, is used with a level-4
             // warning, and no library is found.
             t.makeKindOne();
             t.manifests()->addLibrary(t.manifests()->addGroup("dbA", 1), "v1");
             t.manifests()->addLibrary(t.manifests()->addGroup("dbB", 1), "v2");
             t.writeZelx("a.zelx", "dbA v1");
             t.writeZelx("b.zelx", "dbB v2");
         },
         "app/TARGET_B1/src", "$/global/dbA/v1", {},
         {"2:Found DeviceDb (dbA,v1) in $/app/TARGET_B1/a.zelx", "2:Found DeviceDb (dbB,v2) in $/app/TARGET_B1/b.zelx",
          "4:Multiple ZEL/ZELX files refered to a DeviceDb. Using 'dbA version v1'."},
         {"4:No DSL assets found when searching the ZEL/ZELX files ($/app/TARGET_B1/a.zelx,$/app/TARGET_B1/b.zelx)."}},
        {"two libraries depending on one database",
         [](LibrarySelection &t) {
             t.makeKindOne();
             t.manifests()->addLibrary(t.manifests()->addGroup("dslA", 2), "v1");
             t.manifests()->addLibrary(t.manifests()->addGroup("dslB", 2), "v1");
             t.manifests()->addLibrary(t.manifests()->addGroup("db", 1), "v3");
             t.manifests()->addLibrary(t.manifests()->addGroup("other", 2), "v1");
             t.writeZelx("a.zelx", "dslA v1");
             t.writeZelx("b.zelx", "dslB v1");
             // Dependencies come from the asset services here: "other" is no DeviceDb and is
             // ignored, and db v3 found through both libraries gives only a level-3 note.
             t.services.services->dependencies["dslA,v1"] = {std::make_shared<FakeRequest>("db", "v3"),
                                                             std::make_shared<FakeRequest>("other", "v1")};
             t.services.services->dependencies["dslB,v1"] = {std::make_shared<FakeRequest>("db", "v3")};
         },
         "app/TARGET_B1", "$/global/db/v3", {"$/global/dslA/v1", "$/global/dslB/v1"},
         {"2:Found device support library (dslA,v1) in $/app/TARGET_B1/a.zelx",
          "2:Found device support library (dslB,v1) in $/app/TARGET_B1/b.zelx",
          "2:Found DeviceDb (db,v3) as a dependency of dslA,v1", "2:Found DeviceDb (db,v3) as a dependency of dslB,v1",
          "3:Multiple assets have dependencies on DeviceDb. They all refer to the same DeviceDb."},
         {"4:No DeviceDb found when searching the ZEL/ZELX files ($/app/TARGET_B1/a.zelx,$/app/TARGET_B1/b.zelx)."}},
        {"libraries depending on different databases",
         [](LibrarySelection &t) {
             t.makeKindOne();
             t.manifests()->addLibrary(t.manifests()->addGroup("dslA", 2), "v1");
             t.manifests()->addLibrary(t.manifests()->addGroup("db", 1), "v3");
             t.manifests()->addLibrary(t.manifests()->addGroup("db2", 1), "v1");
             t.writeZelx("a.zelx", "dslA v1");
             // db2 comes first among dslA's dependencies and is chosen over db.
             t.services.services->dependencies["dslA,v1"] = {std::make_shared<FakeRequest>("db2", "v1"),
                                                             std::make_shared<FakeRequest>("db", "v3")};
         },
         "app/TARGET_B1", "$/global/db2/v1", {"$/global/dslA/v1"},
         {"2:Found device support library (dslA,v1) in $/app/TARGET_B1/a.zelx",
          "2:Found DeviceDb (db2,v1) as a dependency of dslA,v1", "2:Found DeviceDb (db,v3) as a dependency of dslA,v1",
          "4:Multiple assets refer to different DeviceDb assets. Using 'db2 version v1'."},
         {"4:No DeviceDb found when searching the ZEL/ZELX files ($/app/TARGET_B1/a.zelx)."}},
        {"BSP without any DeviceDb falls back to the newest of the manifests",
         [](LibrarySelection &t) {
             t.makeKindOne();
             t.manifests()->addLibrary(t.manifests()->addGroup("db", 1), "v3");
             // The .zelx names an asset the database lacks, so the selection falls back to the
             // newest DeviceDb of the manifests.
             t.writeZelx("a.zelx", "unknown v1");
         },
         "app/TARGET_B1", "$/global/db/v3", {},
         {"2:Using DeviceDb 'db v3' from the Manifest Database."},
         {"4:No DSL assets found when searching the ZEL/ZELX files ($/app/TARGET_B1/a.zelx).",
          "4:No DeviceDb found when searching the ZEL/ZELX files ($/app/TARGET_B1/a.zelx).",
          "4:Using DeviceDb 'db v3' from the Manifest Database."}},
        {"2.x BSP looked up as release-v4.2 first",
         [](LibrarySelection &t) {
             // Without props.json this BSP is treated as a 2.x one, and its version 4.2.1 is
             // looked up first as release-v4.2. dsl v7 therefore wins over the dsl2 of
             // release-v4.2.1 and also serves as the DeviceDb.
             auto group = t.manifests()->addGroup("B1", 0);
             t.manifests()->addLibrary(group, "release-v4.2");
             t.manifests()->addLibrary(group, "release-v4.2.1");
             t.manifests()->addLibrary(t.manifests()->addGroup("dsl", 2), "v7");
             t.manifests()->addLibrary(t.manifests()->addGroup("dsl2", 2), "v1");
             t.manifests()->dependencies["B1,release-v4.2"] = {{"dsl", "v7"}};
             t.manifests()->dependencies["B1,release-v4.2.1"] = {{"dsl2", "v1"}};
         },
         "app/TARGET_B1", "$/global/dsl/v7", {"$/global/dsl/v7"},
         {"2:Found device support library (dsl,v7) as a dependency of B1,release-v4.2",
          "2:This appears to be a 2.x BSP. Using the device support library (dsl,v7) as the DeviceDb."},
         {}},
        {"2.x BSP at 4.2.1 then looked up as release-v4.2.1",
         [](LibrarySelection &t) {
             // Only release-v4.2.1 exists, so it is used; of its dependencies only dsl counts, and
             // the DeviceDb and the unknown item are ignored.
             t.manifests()->addLibrary(t.manifests()->addGroup("B1", 0), "release-v4.2.1");
             t.manifests()->addLibrary(t.manifests()->addGroup("dsl", 2), "v7");
             t.manifests()->addLibrary(t.manifests()->addGroup("db", 1), "v1");
             t.manifests()->dependencies["B1,release-v4.2.1"] = {{"db", "v1"}, {"dsl", "v7"}, {"missing", "v1"}};
         },
         "app/TARGET_B1", "$/global/dsl/v7", {"$/global/dsl/v7"},
         {"2:Found device support library (dsl,v7) as a dependency of B1,release-v4.2.1",
          "2:This appears to be a 2.x BSP. Using the device support library (dsl,v7) as the DeviceDb."},
         {}},
        {"2.x BSP with several libraries",
         [](LibrarySelection &t) {
             // Two libraries among the BSP's dependencies select neither, leaving only a level-4
             // log line naming both.
             t.manifests()->addLibrary(t.manifests()->addGroup("B1", 0), "release-v4.2");
             t.manifests()->addLibrary(t.manifests()->addGroup("dsl", 2), "v7");
             t.manifests()->addLibrary(t.manifests()->addGroup("dsl2", 2), "v1");
             t.manifests()->dependencies["B1,release-v4.2"] = {{"dsl", "v7"}, {"dsl2", "v1"}};
         },
         "app/TARGET_B1", "", {},
         {"2:Found device support library (dsl,v7) as a dependency of B1,release-v4.2",
          "2:Found device support library (dsl2,v1) as a dependency of B1,release-v4.2"},
         {"4:Too many device support libraries found when searching the dependencies of the BSP 'B1'. Found the "
          "following: 'dsl,dsl2'"}},
        {"2.x BSP without a library",
         [](LibrarySelection &t) { t.manifests()->addLibrary(t.manifests()->addGroup("B1", 0), "release-v4.2"); },
         "app/TARGET_B1", "", {}, {},
         {"1:No device support library found when searching the dependencies of the BSP 'B1'."}},
        {"2.x BSP without manifests", [](LibrarySelection &) {}, "app/TARGET_B1", "", {}, {},
         {"1:No device support library found when searching the dependencies of the BSP 'B1'."}},
        {"devicesupport.xml without props.json counts for both roles",
         [](LibrarySelection &t) {
             // devicesupport.xml alone makes the asset both a library and the DeviceDb; the file
             // is looked up below projglobal while the returned paths stay below the global
             // folder.
             t.makeKindOne();
             t.withProject();
             kvtest::writeFile(t.root.filePath("projglobal/legacy/v1/devicesupport.xml"), "<x/>");
             t.writeZelx("a.zelx", "legacy v1");
         },
         "app/TARGET_B1", "$/global/legacy/v1", {"$/global/legacy/v1"},
         {"2:Found device support library (legacy,v1) in $/app/TARGET_B1/a.zelx",
          "2:Found DeviceDb (legacy,v1) in $/app/TARGET_B1/a.zelx"},
         {}},
        {"{\"enabled\": false} against {\"enabled\": true} and plain true",
         [](LibrarySelection &t) {
             t.makeKindOne();
             t.withProject();
             const auto props = [&t](const QString &asset, const QByteArray &json) {
                 kvtest::writeFile(t.root.filePath("projglobal/" + asset + "/v1/props.json"), json);
             };
             // Only a true boolean counts, plain or as "enabled"; "yes" and the capitalised
             // "Devicedb" do not. So db alone is the DeviceDb, on and plain are the libraries,
             // nothing gives neither, and absent, with no folder, adds the single error.
             props("off", R"({"configurator_support": {"enabled": false}, "devicedb": {"enabled": "yes"}})");
             props("on", R"({"configurator_support": {"enabled": true}})");
             props("plain", R"({"configurator_support": true, "Devicedb": true})");
             props("db", R"({"devicedb": true, "configurator_support": false})");
             props("nothing", R"({})");
             t.writeZelx("a.zelx", "off v1");
             t.writeZelx("b.zelx", "on v1");
             t.writeZelx("c.zelx", "plain v1");
             t.writeZelx("d.zelx", "db v1");
             t.writeZelx("e.zelx", "nothing v1");
             t.writeZelx("f.zelx", "absent v1");
         },
         "app/TARGET_B1", "$/global/db/v1", {"$/global/on/v1", "$/global/plain/v1"},
         {"4:no asset folder v1"}, {}},
        {"unreadable asset files are skipped",
         [](LibrarySelection &t) {
             t.makeKindOne();
             t.manifests()->addLibrary(t.manifests()->addGroup("db", 1), "v3");
             // A one-word .zelx cannot be read and is reported and skipped, and b.zelx still
             // supplies the DeviceDb.
             t.writeZelx("a.zelx", "broken");
             t.writeZelx("b.zelx", "db v3");
         },
         "app/TARGET_B1", "$/global/db/v3", {},
         {"4:unreadable asset file a.zelx", "2:Found DeviceDb (db,v3) in $/app/TARGET_B1/b.zelx"},
         {"4:No DSL assets found when searching the ZEL/ZELX files ($/app/TARGET_B1/a.zelx,$/app/TARGET_B1/b.zelx)."}},
    };
    // Each case over the test's database and over the query layer's own, filled with the same
    // groups and dependencies.
    for (const bool real : {false, true}) {
        SCOPED_TRACE(real ? "manifest database" : "test database");
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // The BSP folder and projglobal are rebuilt and every shared fake is reset, so no case
            // sees the files or entries of the one before.
            QDir(bsp).removeRecursively();
            QDir(root.filePath("projglobal")).removeRecursively();
            kvtest::writeFile(bsp + "/bsp.mk", "");
            QDir().mkpath(bsp + "/src");
            env.db.reset();
            env.realDb.reset();
            env.app.reset();
            env.errors().clear();
            env.logs.clear();
            services.services->dependencies.clear();
            c.setup(*this);
            // The real database is built only when the case created a test one.
            if (real && env.db)
                env.realDb = realDatabaseOf(*env.db);

            const AssetPathList paths =
                LibrarySelector(env, DevicePathsOverrider()).libraryPaths(root.filePath(c.directory));

            EXPECT_EQ(paths.directory(), fill(c.deviceDb));
            EXPECT_EQ(paths.paths(), fill(c.libraries));
            EXPECT_EQ(entries(env.errors()), fill(c.errors));
            EXPECT_EQ(env.logs, fill(c.logs));
        }
    }
}

TEST_F(LibrarySelection, OverridesReplaceTheSearchInsideABsp)
{
    // Given nullptr so that a value exported in the environment cannot reach this test.
    kvtest::ScopedEnv exported("ZEL_DEVICE_LIBRARY_PATHS", nullptr);
    makeKindOne();
    manifests()->addLibrary(manifests()->addGroup("db", 1), "v3");
    writeZelx("a.zelx", "db v3");
    kvtest::writeFile(root.filePath("libs/db/props.json"), R"({"devicedb": true})");
    kvtest::writeFile(root.filePath("libs/dsl/props.json"), R"({"configurator_support": true})");
    DevicePathsOverrider overrides;
    QueryAPIErrorList overrideErrors;
    // The dsl file is passed twice, yet the result lists its folder once; each result is the
    // folder holding the props.json.
    ASSERT_TRUE(overrides.applyLibraryPaths({root.filePath("libs/db/props.json"), root.filePath("libs/dsl/props.json"),
                                             root.filePath("libs/dsl/props.json")},
                                            overrideErrors));

    // With overrides on, db v3 from a.zelx plays no part: the DeviceDb is libs/db, and nothing is
    // entered or logged.
    env.overridden = true;
    const AssetPathList paths = LibrarySelector(env, overrides).libraryPaths(bsp);
    EXPECT_EQ(paths.directory(), root.filePath("libs/db"));
    EXPECT_EQ(paths.paths(), QStringList{root.filePath("libs/dsl")});
    EXPECT_TRUE(env.errors().isEmpty());
    EXPECT_TRUE(env.logs.isEmpty());
}

TEST_F(LibrarySelection, ABspThatCannotBeReadGivesNothing)
{
    // A factory that fails with its own error yields empty paths and just that error.
    setBspInstanceFactory([](QueryAPIErrorList &errors, const QDir &) -> std::shared_ptr<BspInstance> {
        errors.add(QueryAPIError(4, "bad bsp"));
        return nullptr;
    });
    const AssetPathList paths = LibrarySelector(env, DevicePathsOverrider()).libraryPaths(bsp);
    EXPECT_TRUE(paths.directory().isEmpty());
    EXPECT_TRUE(paths.paths().isEmpty());
    EXPECT_EQ(entries(env.errors()), QStringList{"4:bad bsp"});

    // Without a factory the failure is an error entry, not an exception.
    setBspInstanceFactory(nullptr);
    env.errors().clear();
    EXPECT_NO_THROW(LibrarySelector(env, DevicePathsOverrider()).libraryPaths(bsp));
    EXPECT_EQ(env.errors().size(), 1);
}

TEST(AllRequestsMatchFirst, ComparesEveryRequestWithTheFirst)
{
    const auto a = std::make_shared<FakeRequest>("a", "v1");
    // An empty list and a single request match; a null request does not, nor does one differing in
    // version or in the third FakeRequest argument.
    EXPECT_TRUE(allRequestsMatchFirst({}));
    EXPECT_TRUE(allRequestsMatchFirst({a}));
    EXPECT_TRUE(allRequestsMatchFirst({a, std::make_shared<FakeRequest>("a", "v1")}));
    EXPECT_FALSE(allRequestsMatchFirst({a, std::make_shared<FakeRequest>("a", "v2")}));
    EXPECT_FALSE(allRequestsMatchFirst({a, std::make_shared<FakeRequest>("a", "v1", 0)}));
    EXPECT_FALSE(allRequestsMatchFirst({a, nullptr}));
}

using OrvaneEnvLibraries = OrvaneEnvTest;

TEST_F(OrvaneEnvLibraries, LibraryOptionsAnswerForAnyFolder)
{
    kvtest::writeFile(path("libs/db/props.json"), R"({"devicedb": true})");
    kvtest::writeFile(path("libs/dsl/devicesupport.xml"), "<x/>");
    kvtest::writeFile(path("libs/dsl/props.json"), R"({"configurator_support": {"enabled": true}})");
    // The --library list is comma-separated, and with it a folder that holds no BSP still gets the
    // overridden paths.
    const EnvPtr env = make({"prog", "--library", path("libs/db/props.json") + "," + path("libs/dsl/props.json")});
    ASSERT_TRUE(env->hasDevicePathOverrides());
    const AssetPathList paths = env->libraryPaths(path("elsewhere"));
    EXPECT_EQ(paths.directory(), path("libs/db"));
    EXPECT_EQ(paths.paths(), QStringList{path("libs/dsl")});
}

TEST_F(OrvaneEnvLibraries, WithoutManifestsNothingIsSelected)
{
    const EnvPtr env = make({"prog"});
    // With no manifest database no DeviceDb can be selected, and that adds no error.
    EXPECT_FALSE(env->selectDeviceDb());
    const AssetPathList paths = env->libraryPaths(path("elsewhere"));
    EXPECT_TRUE(paths.directory().isEmpty());
    EXPECT_TRUE(paths.paths().isEmpty());
    EXPECT_TRUE(env->errors().isEmpty());
}
