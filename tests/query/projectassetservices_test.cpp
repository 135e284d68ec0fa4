/*
 * Checks the real project asset services. One test builds a full environment from a settings file
 * and reads a fixture BSP and its dependency files through the installed asset request and BSP
 * factories. It then loads an in-memory manifest database and checks library selection. The other
 * prepares a freshly downloaded BSP: its .git folder and old makefile go, a makefile named after
 * the folder is written, and a file for the recorded dependency is written into the props.json
 * deps_dir, which must stay inside the BSP. The service setters are global, so each test clears
 * them.
 */
#include "query/core/projects/projectassetservices.h"

#include "query/api/bspinstancefactory.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"
#include "tests/common/testutils.h"
#include "tests/query/contentfakes.h"
#include "tests/query/manifestmodel.h"
#include "tests/query/orvaneenvfixture.h"
#include "tests/query/stuborvaneenv.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

std::shared_ptr<LibGroup> library(const QString &repo, const QString &commit, int libraryType)
{
    // Builds a group with one item at the given commit; the id and URI come from the repo name, so
    // "dsl" gets the id "dsl-id".
    GroupSpec spec;
    spec.id = repo + "-id";
    spec.name = repo;
    spec.uri = QUrl("https://git.example/" + repo + ".git");
    spec.libraryType = libraryType;
    auto group = libGroup(spec);
    ItemSpec item;
    item.commit = commit;
    group->addItem(libItem(group, item));
    return group;
}

/// The fixture's device-support library "dsl" needs the device database "devdb"; "tools" is
/// an ordinary library.
std::shared_ptr<ManifestDbMaker> fixtureManifests()
{
    // The database records that dsl at release-v1.0.0 depends on devdb at release-v2.0.0; no
    // dependency is added for tools.
    auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    db->mergeGroup(library("dsl", "release-v1.0.0", DeviceSupportLibrary), 1);
    db->mergeGroup(library("devdb", "release-v2.0.0", DeviceDbLibrary), 1);
    db->mergeGroup(library("tools", "release-v3.0.0", 0), 1);
    db->addDependency(ItemKey("dsl-id", "release-v1.0.0"), ItemKey("devdb-id", "release-v2.0.0"));
    return db;
}

class ManifestEnv : public StubOrvaneEnv
{
public:
    // Only the manifest database and the SDK filter switch are replaced; each switch is recorded
    // so the test can check the order of calls.
    Ptr<ManifestDb> manifestDb() override { return db; }
    void useSdkFilter(bool use) override { filterSwitches.append(use); }

    Ptr<ManifestDb> db;
    QList<bool> filterSwitches;
};

} // namespace

using ProjectServices = OrvaneEnvTest;

TEST_F(ProjectServices, TheEnvironmentReadsAFixtureBspThroughTheRealServices)
{
    // Left-overs of tests with fakes must not hide the real services.
    setAssetServices(nullptr);
    setBspInstanceFactory(nullptr);
    writeSettings("\"global_path\": \"" + QFile::encodeName(path("global")) + "\"");
    QueryAPIErrorList createErrors;
    // argv needs writable char arrays, so the program name is copied into a local array.
    char program[] = "prog";
    char *argv[] = {program};
    IOrvaneEnv *made = createOrvaneEnv(0, 1, argv, createErrors);
    ASSERT_TRUE(made) << createErrors.size();
    // EnvPtr takes ownership of the created environment, which is released with env.reset() before
    // the services are cleared.
    EnvPtr env(static_cast<OrvaneEnv *>(made));
    ASSERT_TRUE(hasAssetServices());
    ASSERT_TRUE(hasBspInstanceFactory());

    const QString kit = kvtest::fixturesDir() + "/projects/app/TARGET_KIT";
    const auto request = AssetRequest::fromZelFile(kit + "/deps/dsl.zelx", true, env->errors());
    ASSERT_TRUE(std::dynamic_pointer_cast<ZelAssetRequest>(request));
    EXPECT_EQ(std::static_pointer_cast<ZelAssetRequest>(request)->sourceFile(), kit + "/deps/dsl.zelx");
    const auto bsp = createBspInstance(env->errors(), QDir(kit));
    ASSERT_TRUE(std::dynamic_pointer_cast<ZelBspInstance>(bsp));
    EXPECT_EQ(bsp->name(), "KIT");
    EXPECT_EQ(bsp->kind(), 1);
    EXPECT_EQ(bsp->version().toString(true), "1.4.0");
    EXPECT_EQ(bsp->zelxFiles().size(), 2);

    // Library selection: the BSP's ".zelx" files name the support library, whose recorded
    // dependency is the device database.
    OrvaneEnvTestAccess::loadManifests(*env, fixtureManifests());
    const AssetPathList paths = env->libraryPaths(kit + "/src");
    // The device database, reached only as a recorded dependency, becomes the directory, while the
    // support library named by the zelx files is the only path.
    EXPECT_EQ(paths.directory(), path("global") + "/devdb/release-v2.0.0");
    EXPECT_EQ(paths.paths(), QStringList{path("global") + "/dsl/release-v1.0.0"});
    QStringList errors;
    for (const QueryAPIError &error : env->errors()) {
        // Only errors of severity 4 or above fail the test.
        if (error.severity() >= 4)
            errors.append(error.message());
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    env.reset();
    setAssetServices(nullptr);
    setBspInstanceFactory(nullptr);
}

TEST(ProjectServicesPrepare, ADownloadedBspGetsItsDependencyFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bsp = dir.filePath("TARGET_NEW");
    kvtest::writeFile(bsp + "/props.json", R"({"opt": {"props": {"deps_dir": "deps"}}})");
    kvtest::writeFile(bsp + "/KIT.mk", "");
    // The BSP has a .git folder and a makefile under another name, both of which preparation must
    // remove.
    kvtest::writeFile(bsp + "/.git/objects/.pack", "x");
    kvtest::writeFile(bsp + "/.git/HEAD", "x");
    QueryAPIErrorList errors;
    const auto instance = ZelBspInstance::create(errors, QDir(bsp));
    ASSERT_TRUE(instance);

    const std::shared_ptr<ProjectAssetServices> services = std::make_shared<ProjectAssetServices>();
    setAssetServices(services);
    ManifestEnv env;
    env.db = fixtureManifests();
    const auto request = ZelAssetRequest::create("zel:dsl-id", "release-v1.0.0",
                                                 "$$LOCAL$$/TARGET_KIT", true);
    ASSERT_TRUE(request);
    // Without an environment preparation fails; with one it reads the dependency from the manifest
    // database.
    EXPECT_FALSE(instance->prepareDownloadedBsp(request, nullptr, nullptr, 1, QString()));
    EXPECT_TRUE(instance->prepareDownloadedBsp(request, &env, nullptr, 1, QString()));
    setAssetServices(nullptr);

    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(bsp + "/.git"));
    EXPECT_FALSE(QFileInfo::exists(bsp + "/KIT.mk"));
    EXPECT_TRUE(QFileInfo::exists(bsp + "/NEW.mk")) << "the makefile takes the folder's name";
    // The dependency file holds the dependency's URL, its commit and its install folder under
    // $$GLOBAL$$, joined by "#".
    EXPECT_EQ(kvtest::readFile(bsp + "/deps/devdb.zelx"),
              "https://git.example/devdb.git#release-v2.0.0#$$GLOBAL$$/devdb/release-v2.0.0\n");
    // The SDK filter is switched off while preparing and on again afterwards.
    EXPECT_EQ(env.filterSwitches, (QList<bool>{false, true}));

    // A dependency folder outside the BSP is refused.
    kvtest::writeFile(bsp + "/props.json", R"({"opt": {"props": {"deps_dir": "../elsewhere"}}})");
    const auto escaping = ZelBspInstance::create(errors, QDir(bsp));
    ASSERT_TRUE(escaping);
    errors.clear();
    // With deps_dir pointing outside the BSP, preparation fails with one error and creates nothing
    // there.
    EXPECT_FALSE(escaping->prepareDownloadedBsp(request, &env, nullptr, 1, "NEW"));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("elsewhere")));
}
