/*
 * Tests how the environment finds the design's project and application. The cases cover
 * findDesignProject over a fake project list, the rules by which appSetDesignFolder marks
 * application info stale or rebuilds the environment, the load, reuse and release cycle of
 * applicationInfo, and how appBspMpnList chooses between a package folder, a board instance and
 * the project's lists. Fakes are wired into FakeOrvaneEnv through application, applicationRoots
 * and loadSucceeds. The fake records rootQueries, loadFolders, loads and releases for the
 * assertions.
 */
#include "tests/environment/environmenttestsupport.h"

#include "toolkit/environment/ikvbspdatamodel.h"
#include "toolkit/environment/kvappaccessors.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace envtest;
using namespace velden::config_toolkit;

namespace {

// A fake project with only its directory set; every other field keeps the fake's default.
std::shared_ptr<FakeProject> project(const QString &dir)
{
    auto p = std::make_shared<FakeProject>();
    p->dir = QDir(dir);
    return p;
}

// A fake application whose projects keep the given order, which matters because findDesignProject
// falls back to the first project.
std::shared_ptr<FakeApp> app(const QString &dir, QList<std::shared_ptr<ProjectInfo>> projects)
{
    auto a = std::make_shared<FakeApp>();
    a->dir = QDir(dir);
    a->projectList = std::move(projects);
    return a;
}

/// Answers the MPN list of the folder it was asked to load.
class FakeBspModel : public IKvBspDataModel
{
public:
    // Records the folder and fails only when its absolute path ends in _BROKEN, so a test can
    // exercise a failed package load.
    bool loadBsp(const QDir &folder, QString &, QString &) override
    {
        m_folder = folder.absolutePath();
        return !m_folder.endsWith(QLatin1String("_BROKEN"));
    }
    // Returns one item naming the last loaded folder, which tells the test which folder the model
    // was given.
    QStringList mpnList() const override { return {QStringLiteral("MPN of ") + QDir(m_folder).dirName()}; }

private:
    QString m_folder;
};

} // namespace

// The cases show the resolution order. A project whose directory equals the application folder
// comes first. Next comes a project whose directory, compared without case, prefixes the design
// path followed by a separator. Otherwise the first project is chosen. An application with no
// projects, or a null application, gives null.
TEST(KvApplicationInfo, FindDesignProjectOrder)
{
    const auto exact = project("/apps/a/proj1");
    const auto prefix = project("/apps/a/Proj2");
    const auto first = project("/apps/a/other");
    // first is listed before prefix, so the fallback rule and the prefix rule give different
    // answers.
    const auto a = app("/apps/a", {first, prefix, exact});
    struct Case
    {
        const char *name;
        QString design;
        QString appFolder;
        std::shared_ptr<ProjectInfo> expected;
    };
    const Case cases[] = {
        {"exact application folder first", "/apps/a/proj2/x.velden", "/apps/a/proj1", exact},
        {"prefix ignores case", "/APPS/A/PROJ2/x.velden", QString(), prefix},
        {"no match without the separator", "/apps/a/Proj2", QString(), first},
        {"unknown folder falls back to the prefix", "/apps/a/Proj2/d/x.velden", "/nowhere", prefix},
        {"nothing matches: first project", "/elsewhere/x.velden", QString(), first},
    };
    for (const Case &c : cases) {
        // Tags any failure with the case name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findDesignProject(a, c.design, c.appFolder), c.expected);
    }
    EXPECT_EQ(findDesignProject(app("/apps/b", {}), "/apps/b/x.velden", QString()), nullptr);
    EXPECT_EQ(findDesignProject(nullptr, "/x", QString()), nullptr);
}

TEST(KvApplicationInfo, SetDesignFolderStaleRules)
{
    EnvFixture fixture;
    KvZelEnv *env = fixture.env();
    FakeOrvaneEnv *fake = fixture.fake();
    // Only /apps/a is known to the fake as an application root.
    fake->applicationRoots.insert("/apps/a", "/apps/a");

    appSetDesignFolder("/apps/a/p/d.velden");
    EXPECT_TRUE(env->applicationInfoStale);
    EXPECT_EQ(fake->rootQueries, QStringList({QString()})); // the old, empty path
    // Still 1 creation: entering an application from an empty path does not rebuild the
    // environment.
    EXPECT_EQ(fixture.factory.creations, 1);

    // Still stale: no question, no re-initialisation.
    appSetDesignFolder("/elsewhere/e.velden");
    EXPECT_EQ(fake->rootQueries.size(), 1);

    // Clearing the flag by hand makes the next calls apply the rules again.
    env->applicationInfoStale = false;
    appSetDesignFolder("/elsewhere/e.velden"); // same path: nothing
    EXPECT_FALSE(env->applicationInfoStale);

    // Places the current design inside /apps/a, so the next call leaves an application.
    env->designFolder = "/apps/a/p/d.velden";
    appSetDesignFolder("/elsewhere/f.velden"); // leaving an application rebuilds the environment
    EXPECT_EQ(fixture.factory.creations, 2);
    EXPECT_EQ(fixture.factory.destructions, 1);
    EXPECT_TRUE(env->applicationInfoStale); // re-initialisation with a stored path
    EXPECT_EQ(env->designFolder, QStringLiteral("/elsewhere/f.velden"));
}

// applicationInfo loads the application from the root the fake reports, synchronously and under
// the wait cursor, and clears the stale flag. It reuses the loaded application while the root is
// unchanged. It releases the application when the design lies in no application or when a load
// fails.
TEST(KvApplicationInfo, RefreshLoadsReusesAndReleases)
{
    EnvFixture fixture;
    KvZelEnv *env = fixture.env();
    FakeOrvaneEnv *fake = fixture.fake();
    const auto proj = project("/apps/a/p");
    // Once the application is loaded, this id becomes the analytics project id.
    proj->id = QStringLiteral("11111111-2222-3333-4444-555555555555");
    fake->application = app("/apps/a", {proj});
    fake->applicationRoots.insert("/apps/a", "/apps/a");

    env->designFolder = "/apps/a/p/d.velden";
    env->applicationInfoStale = true;
    EXPECT_EQ(env->applicationInfo(), fake->application);
    EXPECT_EQ(fake->loadFolders, QStringList({"/apps/a"}));
    EXPECT_EQ(fake->loads.constLast(), LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS);
    EXPECT_TRUE(fake->cursorDuringLoad.constLast());
    EXPECT_FALSE(env->applicationInfoStale);
    EXPECT_EQ(appAnalyticsProjectId(), proj->id);

    // The right application is already loaded: no load.
    env->applicationInfoStale = true;
    EXPECT_EQ(env->applicationInfo(), fake->application);
    EXPECT_EQ(fake->loads.size(), 1);

    // A design in no application (start-up folder in none): released, asked again each time.
    env->designFolder = "/elsewhere/d.velden";
    env->applicationInfoStale = true;
    EXPECT_EQ(env->applicationInfo(), nullptr);
    EXPECT_EQ(fake->releases, 1);
    // A single call with no application asks the fake for roots twice, so the missing application
    // is not remembered between calls.
    const int asked = int(fake->rootQueries.size());
    EXPECT_EQ(env->applicationInfo(), nullptr);
    EXPECT_EQ(fake->rootQueries.size(), asked + 2);
    // With no application, the analytics id falls back to the default.
    EXPECT_EQ(appAnalyticsProjectId(), defaultAnalyticsProjectId());

    // A failed load is released.
    env->designFolder = "/apps/a/p/d.velden";
    // The failed load raises the release count to 2 and returns null.
    fake->loadSucceeds = false;
    EXPECT_EQ(env->applicationInfo(), nullptr);
    EXPECT_EQ(fake->releases, 2);
}

// A folder containing bsp.mk above the design path wins. Otherwise the project's board instance
// whose folder holds the design folder has its package loaded, and a failed load gives an empty
// list. Otherwise the project's mpns are used when set, or else deviceName followed by additional.
TEST(KvApplicationInfo, BspMpnList)
{
    // The maker is global, so the test resets it to empty at the end.
    setBspDataModelMaker([](QueryAPIErrorList &) { return std::make_unique<FakeBspModel>(); });
    EnvFixture fixture;
    KvZelEnv *env = fixture.env();
    FakeOrvaneEnv *fake = fixture.fake();

    // A package folder above the design wins even with an application loaded.
    QTemporaryDir root;
    const QString bsp = root.filePath("TARGET_BOARD");
    QDir().mkpath(bsp + "/sub");
    // An empty bsp.mk is enough to mark TARGET_BOARD as the package folder.
    QFile(bsp + "/bsp.mk").open(QIODevice::WriteOnly);
    EXPECT_EQ(appBspMpnList(bsp + "/sub/d.velden"), QStringList({"MPN of TARGET_BOARD"}));

    // Otherwise the project's instance that holds the design, then its lists.
    const auto proj = project("/apps/a/p");
    proj->bsps = {std::make_shared<FakeBspInstance>(QDir("/apps/a/p/bsps/TARGET_X")),
                  std::make_shared<FakeBspInstance>(QDir("/apps/a/p/bsps/TARGET_BROKEN"))};
    proj->deviceName = "A";
    proj->additional = {"B", "C"};
    fake->application = app("/apps/a", {proj});
    fake->applicationRoots.insert("/apps/a", "/apps/a");
    // The lower-case target_x still matches the TARGET_X instance, and the expected name shows
    // that the model was given the instance's own folder.
    env->designFolder = "/apps/a/p/bsps/target_x/d.velden";
    env->applicationInfoStale = true;
    EXPECT_EQ(appBspMpnList("/unrelated"), QStringList({"MPN of TARGET_X"}));
    env->designFolder = "/apps/a/p/bsps/TARGET_BROKEN/d.velden";
    // TARGET_BROKEN makes FakeBspModel fail, and the result is an empty list rather than the
    // project's lists.
    EXPECT_TRUE(appBspMpnList("/unrelated").isEmpty());
    env->designFolder = "/apps/a/p/d.velden";
    // No instance holds the design, so the device name comes first, followed by the additional
    // names.
    EXPECT_EQ(appBspMpnList("/unrelated"), QStringList({"A", "B", "C"}));
    proj->mpns = {"M1", "M2"};
    // A non-empty mpns list replaces the device lists.
    EXPECT_EQ(appBspMpnList("/unrelated"), QStringList({"M1", "M2"}));
    proj->componentList = {"c1"};
    EXPECT_EQ(appProjectComponents().value(), QStringList({"c1"}));
    EXPECT_EQ(appProjects().size(), 1);
    setBspDataModelMaker({});
}
