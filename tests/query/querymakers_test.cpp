/*
 * Checks that environments made by createOrvaneEnv or the suite helper get their manifest database
 * from the query layer's makers, and that library selection works over such a real database.
 * FillingLoaders wraps an environment's own loaders: it passes database creation through to them
 * and hands out a FillingManifestLoader, which merges the test's groups and dependencies into the
 * new database and then reports completion through the event loop. MadeEnvironment installs a fake
 * BSP factory, swaps its loaders into each made environment and loads manifest data synchronously,
 * so each test sets the loader lists before calling makeLoaded.
 */
#include "query/core/querymakers.h"

#include "query/api/bspinstancefactory.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "tests/query/manifestfakes.h"
#include "tests/query/orvaneenvloadfakes.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

/// Fills the database it is given with the groups and dependencies, then reports success
/// from the event loop, as a manifest load does.
class FillingManifestLoader : public ManifestLoader
{
public:
    using ManifestLoader::ManifestLoader;
    bool loadSuperManifests(std::shared_ptr<ZelCancelToken>) override
    {
        // The groups can only be merged through ManifestDbMaker; any other database, or a null
        // target, makes the load report failure at once, and no completion is posted.
        const auto db = std::dynamic_pointer_cast<ManifestDbMaker>(target);
        if (!db)
            return false;
        // Every group is merged with the same second argument 1 whatever its content, and the
        // dependencies are added only after all groups, as depender and dependee key pairs.
        for (const auto &group : groups)
            db->mergeGroup(group, 1);
        for (const auto &[depender, dependee] : dependencies)
            db->addDependency(depender, dependee);
        // Queued, so the completion arrives after this call has returned true and the event loop
        // runs, not inside the caller's own call.
        QMetaObject::invokeMethod(this, [this] { emit manifestLoadComplete(true); }, Qt::QueuedConnection);
        return true;
    }

    std::shared_ptr<ManifestDb> target;
    QList<std::shared_ptr<ManifestGroup>> groups;
    QList<std::pair<ItemKey, ItemKey>> dependencies;
};

/// The test's loaders: the database comes from the makers the environment was given, the
/// manifest load from the test.
class FillingLoaders : public StepLoaders
{
public:
    std::shared_ptr<ManifestDb> createManifestDb(const Version &toolsVersion) override
    {
        // given must be set before the environment asks for a database, as makeLoaded does; the
        // database is then of whatever type the original loaders make.
        return given->createManifestDb(toolsVersion);
    }
    std::unique_ptr<ManifestLoader> createManifestLoader(const ManifestLoaderSetup &setup) override
    {
        // The lists are copied when the loader is made, so later changes to FillingLoaders reach
        // only loaders made afterwards.
        auto loader = std::make_unique<FillingManifestLoader>(setup);
        loader->target = setup.manifestDb;
        loader->groups = groups;
        loader->dependencies = dependencies;
        return loader;
    }

    std::shared_ptr<OrvaneEnvLoaders> given;
    QList<std::shared_ptr<ManifestGroup>> groups;
    QList<std::pair<ItemKey, ItemKey>> dependencies;
};

/// A library group of the id in the repository of the same name, with its versions.
std::shared_ptr<LibGroup> library(const QString &id, int type, const QStringList &commits, int flow = 1)
{
    // The repository URL is built from the id; each commit becomes one item whose flow list holds
    // only the given flow.
    auto group = makeLibGroup(id, type, QUrl("https://git.example/" + id + ".git"));
    for (const QString &commit : commits)
        group->addItem(makeLibItem(group, commit, {flow}));
    return group;
}

class MadeEnvironment : public OrvaneEnvLoadTest
{
protected:
    void SetUp() override
    {
        OrvaneEnvLoadTest::SetUp();
        // The expected library folders of the form $/global/<id>/<commit> lie under this global
        // path.
        writeSettings("\"global_path\": \"" + path("global").toUtf8() + "\"");
        // Every folder passed to the factory is reported as a BSP of kind 1, with the full paths
        // of its .zelx files sorted by name; a folder without such files still yields an instance.
        setBspInstanceFactory([](QueryAPIErrorList &, const QDir &directory) -> std::shared_ptr<BspInstance> {
            auto instance = std::make_shared<FakeBspInstance>();
            instance->path = directory.absolutePath();
            instance->bspKind = 1;
            for (const QString &name : directory.entryList({"*.zelx"}, QDir::Files, QDir::Name))
                instance->files.append(directory.filePath(name));
            return instance;
        });
    }
    void TearDown() override
    {
        // Reset before the base teardown so no later test keeps this fixture's fake factory.
        setBspInstanceFactory(nullptr);
        OrvaneEnvLoadTest::TearDown();
    }

    /// An environment of createOrvaneEnv whose manifest load fills the database.
    OrvaneEnvPtr makeLoaded()
    {
        OrvaneEnvPtr env = makeSuiteEnvironment(folder("tools_6.1"));
        // loaders() and setLoaders() are used on OrvaneEnv, so any other environment type gives an
        // empty pointer.
        auto *made = dynamic_cast<OrvaneEnv *>(env.get());
        if (!made)
            return {};
        // The original loaders are saved before they are replaced, so database creation still goes
        // through them.
        loaders->given = made->loaders();
        made->setLoaders(loaders);
        // Synchronous, so the queued completion has been handled when this returns; a failed load
        // gives an empty pointer, which the tests assert against.
        if (!env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS))
            return {};
        return env;
    }

    std::shared_ptr<FillingLoaders> loaders = std::make_shared<FillingLoaders>();
    ScopedAssetServices services;
};

} // namespace

TEST_F(MadeEnvironment, EveryEnvironmentGetsTheQueryLayersMakers)
{
    char program[] = "prog";
    char *argv[] = {program};
    QueryAPIErrorList errors;
    OrvaneEnvPtr env(createOrvaneEnv(0, 1, argv, errors));
    auto *made = dynamic_cast<OrvaneEnv *>(env.get());
    ASSERT_TRUE(made);
    const auto makers = std::dynamic_pointer_cast<QueryMakers>(made->loaders());
    ASSERT_TRUE(makers);
    // A fresh database from the makers keeps the requested tools version and starts with no
    // groups.
    const auto db = std::dynamic_pointer_cast<ManifestDbMaker>(makers->createManifestDb(Version(3, 2)));
    ASSERT_TRUE(db);
    EXPECT_EQ(db->toolsVersion(), Version(3, 2));
    EXPECT_TRUE(db->allGroups().isEmpty());
}

TEST_F(MadeEnvironment, HandsOutTheRealDatabaseAfterAManifestLoad)
{
    loaders->groups = {library("devdb", DeviceDbLibrary, {"release-v1.0.0"})};
    const OrvaneEnvPtr env = makeLoaded();
    ASSERT_TRUE(env);
    const auto db = std::dynamic_pointer_cast<ManifestDbMaker>(env->manifestDb());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->groupById("devdb"));
    EXPECT_EQ(commitsOf(db->groupById("devdb")->items()), QStringList{"release-v1.0.0"});
    // The SDK asks for devdb at release-v9.0.0, which the database lacks, so while the filter is
    // on no group passes; turning it off brings the one devdb group back.
    env->setSdkFilter(sdkItem("sdk", Version(1, 0), {{"devdb", "release-v9.0.0"}}));
    EXPECT_TRUE(db->hasSdk());
    EXPECT_TRUE(db->allGroups().isEmpty());
    env->useSdkFilter(false);
    EXPECT_EQ(db->allGroups().size(), 1);
}

TEST_F(MadeEnvironment, LibrarySelectionOverTheRealDatabase)
{
    const QString bsp = path("app/TARGET_B1");
    kvtest::writeFile(bsp + "/bsp.mk", "");
    struct Case
    {
        const char *name;
        QList<std::shared_ptr<ManifestGroup>> groups;
        QList<std::pair<ItemKey, ItemKey>> dependencies;
        QByteArray zelx;
        QString directory;
        QString deviceDb;
        QStringList libraries;
        QStringList errors;
    };
    // Case 1 expects newdb, whose items carry flow 2, over olddb with flow 1, and its
    // release-v1.0.0 item rather than latest-v1.X. Case 3 expects release-v2.1.0: the dependency
    // of dsl,release-v1.0.0 asks devdb for latest-v2.X, and of release-v2.0.0, release-v2.1.0 and
    // release-v3.0.0 the highest 2.x release is picked.
    const Case cases[] = {
        {"no BSP: the higher flow version first",
         {library("olddb", DeviceDbLibrary, {"release-v5.0.0"}, 1),
          library("newdb", DeviceDbLibrary, {"latest-v1.X", "release-v1.0.0"}, 2), library("dsl", 2, {"v1"})},
         {},
         {},
         "app/src",
         "$/global/newdb/release-v1.0.0",
         {},
         {"2:Using DeviceDb 'newdb release-v1.0.0' from the Manifest Database."}},
        {"no BSP and no database",
         {library("dsl", 2, {"v1"})},
         {},
         {},
         "app/src",
         "",
         {},
         {"4:No DeviceDb assets were found in the Manifest Database."}},
        {"BSP: the database a library depends on, latest-locked",
         {library("dsl", 2, {"release-v1.0.0"}),
          library("devdb", DeviceDbLibrary, {"latest-v2.X", "release-v2.0.0", "release-v2.1.0", "release-v3.0.0"})},
         {},
         "dsl release-v1.0.0",
         "app/TARGET_B1",
         "$/global/devdb/release-v2.1.0",
         {"$/global/dsl/release-v1.0.0"},
         {"2:Found device support library (dsl,release-v1.0.0) in $/app/TARGET_B1/a.zelx",
          "2:Found DeviceDb (devdb,release-v2.1.0) as a dependency of dsl,release-v1.0.0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first so an a.zelx left by an earlier case cannot be read by one that writes
        // none.
        QFile::remove(bsp + "/a.zelx");
        if (!c.zelx.isEmpty())
            kvtest::writeFile(bsp + "/a.zelx", c.zelx);
        // The same dependency is set in every case; only the third has dsl release-v1.0.0 in a BSP
        // file to use it.
        services.services->dependencies["dsl,release-v1.0.0"] = {std::make_shared<FakeRequest>("devdb", "latest-v2.X")};
        loaders->groups = c.groups;
        loaders->dependencies = c.dependencies;
        const OrvaneEnvPtr env = makeLoaded();
        ASSERT_TRUE(env);
        // Messages from making and loading the environment are dropped, so only those of
        // libraryPaths are compared.
        env->clearErrors();
        const AssetPathList paths = env->libraryPaths(path(c.directory));
        EXPECT_EQ(paths.directory(), fill(c.deviceDb));
        QStringList expected;
        for (const QString &library : c.libraries)
            expected.append(fill(library));
        EXPECT_EQ(paths.paths(), expected);
        QStringList expectedErrors;
        for (const QString &error : c.errors)
            expectedErrors.append(fill(error));
        // Entries compare as severity:message, with the $ placeholders of the expected texts
        // expanded by fill.
        EXPECT_EQ(entries(env->errors()), expectedErrors);
    }
}
