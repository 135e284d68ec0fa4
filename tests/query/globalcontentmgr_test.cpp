/*
 * Tests ZelGlobalContentMgr over a fake manifest database that holds one group, "lib", with two
 * versions, using the logger, Git jobs and settings of AssetFixture. The tests cover scanning a
 * global folder for local copies, downloading by group and version or by path, refusals, and a
 * second request for a version still in progress. Completion is watched through the
 * downloadComplete signal, whose argument 1 is the group, 2 the version, 3 the destination folder
 * and 4 whether it succeeded.
 */
#include "query/core/projects/zelglobalcontentmgr.h"

#include "query/core/content/assetdownloadtask.h"
#include "query/core/projects/globalassetversions.h"
#include "tests/common/qtprinters.h"
#include "tests/query/assetfixture.h"
#include "tests/query/manifestfakes.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

class GlobalContentMgrTest : public querytest::AssetFixture
{
protected:
    void SetUp() override
    {
        AssetFixture::SetUp();
        // The group is added with the URL the fixture serves for "lib"; both versions below belong
        // to it.
        const auto lib = db->addGroup("lib", 0, urlOf("lib"));
        db->addLibrary(lib, "release-v1.0.0");
        db->addLibrary(lib, "release-v1.1.0");
        manager = std::make_shared<ZelGlobalContentMgr>(logger, db, gitJobs, settings);
        manager->setOperatingMode(1);
    }
    void TearDown() override
    {
        // The manager is dropped before the fixture's own teardown, since it was built from the
        // fixture's logger, jobs and settings.
        manager.reset();
        AssetFixture::TearDown();
    }

    std::shared_ptr<querytest::ManifestFakeDb> db = std::make_shared<querytest::ManifestFakeDb>();
    std::shared_ptr<ZelGlobalContentMgr> manager;
};

} // namespace

TEST_F(GlobalContentMgrTest, ScanKnowsTheVersionsOfTheManifests)
{
    // A known version, a folder name that is no version, a valid version missing from the
    // manifests, and a group missing from the manifests.
    for (const char *folder : {"lib/release-v1.0.0", "lib/release-v1..2", "lib/latest-v1.X", "other/release-v1.0.0"})
        QDir().mkpath(path("global/") + folder);
    ASSERT_TRUE(manager->initialize(QDir(path("global"))));
    EXPECT_TRUE(manager->hasGlobalAsset("lib", "release-v1.0.0"));
    EXPECT_TRUE(manager->hasLocalCopy("lib", "release-v1.0.0"));
    EXPECT_EQ(manager->localCopyDirectory("lib", "release-v1.0.0").absolutePath(), path("global/lib/release-v1.0.0"));
    EXPECT_FALSE(manager->hasGlobalAsset("lib", "latest-v1.X")); // not in the manifests
    EXPECT_FALSE(manager->hasGlobalAsset("other", "release-v1.0.0"));

    // A folder whose name is no version is left out with a warning.
    QueryAPIErrorList errors;
    // Lists the group's version folders on disk regardless of the manifests; the malformed name is
    // left out with one error of severity 3 naming it.
    const QList<VersionKey> versions = globalAssetVersions(QDir(path("global")), "lib", errors);
    QStringList names;
    for (const VersionKey &key : versions)
        names.append(key.name());
    EXPECT_EQ(names, QStringList({"release-v1.0.0", "latest-v1.X"}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).severity(), 3);
    EXPECT_TRUE(errors.at(0).message().contains("release-v1..2"));

    // A folder that cannot be made fails the initialisation.
    kvtest::writeFile(path("file"), "x");
    EXPECT_FALSE(manager->initialize(QDir(path("file/global"))));
}

TEST_F(GlobalContentMgrTest, DownloadThroughATask)
{
    ASSERT_TRUE(manager->initialize(QDir(path("global"))));
    QSignalSpy done(manager.get(), &GlobalContentMgr::downloadComplete);
    QSignalSpy commands(manager.get(), &GlobalContentMgr::startingGitCommand);
    QueryAPIErrorList errors;
    // With true the download has finished, and its signal has come, by the time the call returns.
    manager->requestGlobalAsset(errors, "lib", "release-v1.1.0", true);
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done[0].at(4).toBool()) << querytest::describe(errors);
    EXPECT_EQ(done[0].at(1).toString(), "lib");
    EXPECT_EQ(done[0].at(2).toString(), "release-v1.1.0");
    EXPECT_EQ(done[0].at(3).toString(), path("global/lib/release-v1.1.0"));
    EXPECT_FALSE(commands.isEmpty());
    // A file two submodule levels down is present, so nested submodules were checked out too.
    EXPECT_TRUE(QFile::exists(path("global/lib/release-v1.1.0/libs/sub/deps/subsub/a.txt")));
    EXPECT_TRUE(manager->hasLocalCopy("lib", "release-v1.1.0"));
    EXPECT_EQ(manager->runningTaskCount(), 0);

    // A path that exists is there already, whatever the manifests say.
    done.clear();
    // An existing folder counts as downloaded: success comes at once, and the group is read from
    // the path.
    QDir().mkpath(path("global/unknown/1.0"));
    manager->requestAssetDownload(path("global/unknown/1.0"), errors, false);
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done[0].at(4).toBool());
    EXPECT_EQ(done[0].at(1).toString(), "unknown");

    // The path form downloads to the path.
    done.clear();
    // A path outside the global folder: group and version come from its last two folders, and the
    // copy is made there.
    manager->requestAssetDownload(path("elsewhere/lib/release-v1.0.0"), errors, true);
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done[0].at(4).toBool());
    EXPECT_EQ(done[0].at(3).toString(), path("elsewhere/lib/release-v1.0.0"));
    EXPECT_TRUE(QFile::exists(path("elsewhere/lib/release-v1.0.0/a.txt")));
    // All three requests together added no error.
    EXPECT_EQ(errors.errorCount(), 0);
}

TEST_F(GlobalContentMgrTest, RefusalsEndWithOneFailedSignal)
{
    ASSERT_TRUE(manager->initialize(QDir(path("global"))));
    QSignalSpy done(manager.get(), &GlobalContentMgr::downloadComplete);
    // Each refusal must emit exactly one failed downloadComplete and add exactly one error with
    // the given text.
    const struct
    {
        std::function<void(QueryAPIErrorList &)> request;
        QString message;
    } cases[] = {
        {[&](QueryAPIErrorList &e) { manager->requestAssetDownload(QString(), e, false); },
         "An empty destination path was passed to requestAssetDownload and this is not supported"},
        {[&](QueryAPIErrorList &e) { manager->requestAssetDownload("commit", e, false); },
         "The specified asset path 'commit' is not in the expected format."},
        {[&](QueryAPIErrorList &e) { manager->requestGlobalAsset(e, "nothing", "release-v1.0.0", false); },
         "Cannot find the asset 'nothing' in the manifest database"},
        {[&](QueryAPIErrorList &e) { manager->requestGlobalAsset(e, "lib", "release-v9.0.0", false); },
         "Cannot find the commit 'release-v9.0.0' in the asset 'lib'"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.message.toStdString());
        QueryAPIErrorList errors;
        done.clear();
        entry.request(errors);
        ASSERT_EQ(done.size(), 1);
        EXPECT_FALSE(done[0].at(4).toBool());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.at(0).message(), entry.message);
    }
}

TEST_F(GlobalContentMgrTest, SecondDownloadOfOneVersionIsRefused)
{
    // The group's display name differs from its id: the id is what the check compares.
    db->list.clear();
    auto named = std::make_shared<LibGroup>(nullptr, "lib", "The Library", urlOf("lib"), QString(), QString(),
                                            QString(), QString(), 0, QList<CapabilityDefinition>(), QString(),
                                            QString(), 0, 1, false);
    db->list.append(named);
    db->addLibrary(named, "release-v1.0.0");
    ASSERT_TRUE(manager->initialize(QDir(path("global"))));
    QSignalSpy done(manager.get(), &GlobalContentMgr::downloadComplete);
    QueryAPIErrorList first;
    QueryAPIErrorList second;
    // With false the first request runs on and has not completed yet. The second for the same id
    // and version is refused at once with one failed signal.
    manager->requestGlobalAsset(first, "lib", "release-v1.0.0", false);
    manager->requestGlobalAsset(second, "lib", "release-v1.0.0", false);
    ASSERT_EQ(done.size(), 1);
    EXPECT_FALSE(done[0].at(4).toBool());
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.at(0).message(), "Global asset 'lib' commit 'release-v1.0.0' already requested");
    // The first request's own completion arrives later as the second signal.
    ASSERT_TRUE(done.wait(60000));
    EXPECT_TRUE(done[1].at(4).toBool()) << querytest::describe(first);
    EXPECT_TRUE(manager->hasGlobalAsset("lib", "release-v1.0.0"));
}

TEST_F(GlobalContentMgrTest, TaskWithNothingToDownloadFails)
{
    QueryAPIErrorList errors;
    // A task given an empty path and no group has nothing to fetch; it completes with failure and
    // one error.
    AssetDownloadTask task(logger, &errors, db, true, QString(), gitJobs, nullptr, 1, settings);
    QSignalSpy done(&task, &AssetDownloadTask::complete);
    task.start();
    ASSERT_EQ(done.size(), 1);
    EXPECT_FALSE(done[0].at(1).toBool());
    EXPECT_EQ(errors.errorCount(), 1);
}
