/*
 * Tests KvEnvironmentAdapter's list of the design project's asset instances and compares it with
 * appProjectAssetInstances from the query layer. Helpers build fake assets and projects. The
 * fixture's fake gets an application and a root mapping for the design path, so applicationInfo
 * can resolve the project. The test turns registerAll on only around its appAssetInstances call
 * and off right after it.
 */
#include "tests/environment/environmenttestsupport.h"

#include "toolkit/core/ikvassetinstance.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvenvironmentadapter.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace envtest;
using namespace velden::config_toolkit;

namespace {

// props defaults to empty, so every property lookup on such an asset finds nothing.
std::shared_ptr<FakeAssetInstance> asset(const QString &dir, QJsonObject props = {})
{
    auto a = std::make_shared<FakeAssetInstance>();
    a->dir = QDir(dir);
    a->props = std::move(props);
    return a;
}

std::shared_ptr<FakeProject> project(const QString &dir, QList<std::shared_ptr<AssetInstance>> assets)
{
    auto p = std::make_shared<FakeProject>();
    p->dir = QDir(dir);
    p->assets = std::move(assets);
    return p;
}

} // namespace

// Each missing link gives an empty list rather than an error: no environment object, a design in
// no application, or an application without projects.
TEST(KvEnvironmentAdapter, AssetInstancesWithoutEnvironmentOrProjectAreEmpty)
{
    // Built before any fixture exists, so the first block runs with no environment object at all.
    const KvEnvironmentAdapter adapter;
    {
        // No environment object at all.
        const KvResultOrError<KvAssetInstanceList> none = adapter.assetInstances();
        ASSERT_TRUE(none.hasValue());
        EXPECT_TRUE(none.value().isEmpty());
        ASSERT_TRUE(appProjectAssetInstances().hasValue());
        EXPECT_TRUE(appProjectAssetInstances().value().isEmpty());
    }
    EnvFixture fixture;
    // An environment object, but no application for the design.
    fixture.env()->designFolder = "/nowhere/d.velden";
    fixture.env()->applicationInfoStale = true;
    const KvResultOrError<KvAssetInstanceList> noApp = adapter.assetInstances();
    ASSERT_TRUE(noApp.hasValue());
    EXPECT_TRUE(noApp.value().isEmpty());

    // An application without projects.
    auto app = std::make_shared<FakeApp>();
    app->dir = QDir("/apps/a");
    fixture.fake()->application = app;
    // Here the root mapping is keyed by the design path itself.
    fixture.fake()->applicationRoots.insert("/apps/a/d.velden", "/apps/a");
    fixture.env()->designFolder = "/apps/a/d.velden";
    fixture.env()->applicationInfoStale = true;
    ASSERT_TRUE(appProjectAssetInstances().hasValue());
    EXPECT_TRUE(appProjectAssetInstances().value().isEmpty());
    EXPECT_TRUE(adapter.assetInstances().value().isEmpty());
}

// The design lies in p2, so only p2's instances are expected and p1's asset must not appear.
TEST(KvEnvironmentAdapter, AssetInstancesOfTheDesignProject)
{
    QTemporaryDir root;
    const QString one = root.filePath("apps/a/p2/libs/one");
    QDir().mkpath(one);
    // Creates the file named by codegen_license_template_file, so its resolved absolute path can
    // be checked and no error is expected.
    QFile licence(one + "/lic.txt");
    ASSERT_TRUE(licence.open(QIODevice::WriteOnly));
    licence.close();

    EnvFixture fixture;
    const QJsonObject props{{"configurator_support", QJsonObject{{"codegen_license_template_file", "lic.txt"}}},
                            {"name", "one"}};
    auto other = project(root.filePath("apps/a/p1"), {asset(root.filePath("apps/a/p1/libs/x"))});
    // The nullptr entry is an empty slot that the adapter must skip.
    auto design = project(root.filePath("apps/a/p2"), {asset(one, props), nullptr, asset(root.filePath("apps/a/p2/two"))});
    auto app = std::make_shared<FakeApp>();
    app->dir = QDir(root.filePath("apps/a"));
    app->projectList = {other, design};
    fixture.fake()->application = app;
    fixture.fake()->applicationRoots.insert(root.filePath("apps/a/p2/d.velden"), root.filePath("apps/a"));
    fixture.env()->designFolder = root.filePath("apps/a/p2/d.velden");
    fixture.env()->applicationInfoStale = true;

    // The query layer's list as it stands, the empty entry included.
    ASSERT_TRUE(appProjectAssetInstances().hasValue());
    // The count of 3 includes the empty entry.
    EXPECT_EQ(appProjectAssetInstances().value().size(), 3);

    // The core library's view: the design project's instances in order, empty entries left out.
    KvEnvironmentAdapter::registerAll(true);
    const KvResultOrError<KvAssetInstanceList> instances = appAssetInstances();
    // Unregisters straight away, so later code sees no adapter.
    KvEnvironmentAdapter::registerAll(false);
    ASSERT_TRUE(instances.hasValue());
    ASSERT_EQ(instances.value().size(), 2);
    const IKvAssetInstance &first = *instances.value()[0];
    EXPECT_EQ(first.directory().absolutePath(), QDir(one).absolutePath());
    EXPECT_EQ(first.property("name").toString(), QString("one"));
    // A property that does not exist reads as undefined, not as null or an empty string.
    EXPECT_TRUE(first.property("absent").isUndefined());
    QList<KvAssetMessage> errors;
    EXPECT_EQ(first.codegenLicenseTemplate(errors), QDir(one).absoluteFilePath("lic.txt"));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(instances.value()[1]->directory().absolutePath(), root.filePath("apps/a/p2/two"));
    // An asset without the licence property gives an empty path and adds no error.
    EXPECT_TRUE(instances.value()[1]->codegenLicenseTemplate(errors).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}
