#include "query/core/content/assetmgr.h"

#include "query/core/content/assetjob.h"
#include "query/core/pathhelpers.h"
#include "tests/common/qtprinters.h"
#include "tests/query/assetfixture.h"
#include "tests/query/manifestfakes.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

class AssetMgrTest : public querytest::AssetFixture
{
protected:
    void SetUp() override
    {
        AssetFixture::SetUp();
        manager = std::make_shared<AssetMgr>(logger, errors, db, gitJobs, path("project"), QString(), QString(),
                                             path("offline"), path("global"));
        QObject::connect(manager.get(), &AssetMgr::finishStep, [this](int, const QString &text, bool success) {
            finished.append(text + (success ? ":ok" : ":failed"));
        });
        QObject::connect(manager.get(), &AssetMgr::verboseOutput,
                         [this](int, const QString &text) { verbose.append(text); });
    }
    void TearDown() override
    {
        manager.reset();
        AssetFixture::TearDown();
    }

    /// fetchAssets and the end of it; the allAssetsComplete signals seen.
    QList<bool> fetch()
    {
        QSignalSpy all(manager.get(), &AssetMgr::allAssetsComplete);
        manager->fetchAssets();
        if (all.isEmpty())
            EXPECT_TRUE(all.wait(60000));
        QTest::qWait(20);
        QList<bool> ends;
        for (const QList<QVariant> &signal : std::as_const(all))
            ends.append(signal.at(0).toBool());
        return ends;
    }

    QueryAPIErrorList errors;
    std::shared_ptr<querytest::ManifestFakeDb> db = std::make_shared<querytest::ManifestFakeDb>();
    std::shared_ptr<AssetMgr> manager;
    QStringList finished;
    QStringList verbose;
};

} // namespace

TEST_F(AssetMgrTest, NothingRequestedReportsSuccessOnce)
{
    QSignalSpy started(manager.get(), &AssetMgr::startStep);
    EXPECT_EQ(fetch(), QList<bool>{true});
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].at(1).toString(),
              "Starting to fetch assets for the project directory '" + path("project") + "'.");
    EXPECT_EQ(finished, QStringList{"Fetched all assets for the project directory '" + path("project") + "'.:ok"});
    EXPECT_FALSE(manager->isFetching());
}

TEST_F(AssetMgrTest, EqualRequestsMakeOneJob)
{
    manager->setLevel(4);
    EXPECT_EQ(gitJobs->stepLevel(), 7);
    EXPECT_TRUE(manager->requestAsset(QString(), requestAt("lib", "release-v1.0.0", path("libs/lib")), true, settings));
    EXPECT_FALSE(manager->requestAsset(QString(), requestAt("lib", "release-v1.0.0", path("libs/lib")), true, settings));
    EXPECT_EQ(manager->jobCount(), 1);
    EXPECT_EQ(verbose, QStringList{"Requested asset '" + urlBase() + "lib.git' (not in manifest)."});
    QSignalSpy assets(manager.get(), &AssetMgr::assetComplete);
    EXPECT_EQ(fetch(), QList<bool>{true});
    EXPECT_EQ(assets.size(), 1);
    EXPECT_TRUE(finished.contains("Successfully fetched asset 'lib'.:ok"));
    EXPECT_EQ(errors.errorCount(), 0);
    EXPECT_TRUE(QFile::exists(path("libs/lib/a.txt")));
    EXPECT_EQ(manager->jobCount(), 0);
}

TEST_F(AssetMgrTest, AFailingJobAmongSeveralFailsTheFetchOnce)
{
    ASSERT_TRUE(manager->requestAsset(QString(), requestAt("lib", "release-v1.1.0", path("libs/lib")), true, settings));
    ASSERT_TRUE(manager->requestAsset(QString(), requestAt("sub", "release-v7.0.0", path("libs/sub")), true, settings));
    // Already there as a plain folder: fails inside start, before the other finishes.
    kvtest::writeFile(path("libs/taken/keep.txt"), "x");
    ASSERT_TRUE(manager->requestAsset(QString(), requestAt("subsub", "main", path("libs/taken")), true, settings));
    QSignalSpy assets(manager.get(), &AssetMgr::assetComplete);
    EXPECT_EQ(fetch(), QList<bool>{false});
    EXPECT_EQ(assets.size(), 3);
    EXPECT_EQ(errors.errorCount(), 2);
    EXPECT_TRUE(errors.at(0).message().startsWith("there was an error retrieving the asset '" + urlBase() +
                                                  "subsub.git' commit 'main' - the asset target path"));
    EXPECT_TRUE(errors.at(1).message().startsWith("there was an error retrieving the asset '" + urlBase() +
                                                  "sub.git' commit 'release-v7.0.0' - "));
    EXPECT_TRUE(finished.contains("Failed to fetch asset 'sub'.:failed"));
    EXPECT_TRUE(finished.contains("Successfully fetched asset 'lib'.:ok"));
    EXPECT_TRUE(QFile::exists(path("libs/lib/libs/sub/deps/subsub/a.txt")));

    // The next fetch starts out successful again.
    finished.clear();
    EXPECT_EQ(fetch(), QList<bool>{true});
}

TEST_F(AssetMgrTest, CanceledFetchEndsEveryJob)
{
    auto token = std::make_shared<ZelCancelToken>();
    ASSERT_TRUE(manager->requestAssets(QString(), requestAt("lib", "release-v1.0.0", path("libs/lib")), settings, 0,
                                       token));
    ASSERT_TRUE(manager->requestAssets(QString(), requestAt("sub", "main", path("libs/sub")), settings, 0, token));
    token->cancel();
    EXPECT_EQ(fetch(), QList<bool>{false});
    ASSERT_EQ(errors.errorCount(), 2);
    EXPECT_TRUE(errors.at(0).message().endsWith("Operation canceled"));
    EXPECT_FALSE(QFileInfo::exists(path("libs/lib")));
}

TEST_F(AssetMgrTest, ManifestIdsAndLocalFiles)
{
    // An id the manifests know only in upper case is found by the second look-up.
    db->addGroup("LIB", 0, urlOf("lib"));
    auto byId = std::make_shared<ZelAssetRequest>(QUrl("zel:#zel:lib"), "release-v1.0.0", "lib",
                                                  ZelAssetRequest::Absolute, path("libs/byid"), true);
    ASSERT_EQ(repoNameFromUrl(byId->url()), "lib");
    EXPECT_TRUE(manager->requestAsset(QString(), byId, true, settings));

    auto unknown = std::make_shared<ZelAssetRequest>(QUrl("zel:#zel:nothing"), "release-v1.0.0", "nothing",
                                                     ZelAssetRequest::Absolute, path("libs/none"), true);
    EXPECT_FALSE(manager->requestAsset(QString(), unknown, true, settings));
    ASSERT_EQ(errors.errorCount(), 1);
    EXPECT_EQ(errors.at(0).message(),
              "Could not fetch asset: 'nothing' with ID: 'zel:#zel:nothing', this asset does not exist in the manifest "
              "database. Check if your manifest XML files provide correct entry for the 'nothing' asset");

    // A local file URL is cloned directly whatever the manager's mode.
    manager->setContentMode(AssetJob::OfflineContent);
    auto local = std::make_shared<ZelAssetRequest>(QUrl::fromLocalFile(path("remotes/org/sub.git")), "main", "sub",
                                                   ZelAssetRequest::Absolute, path("libs/local"), true);
    EXPECT_TRUE(manager->requestAsset(QString(), local, true, settings));
    EXPECT_TRUE(verbose.contains("Requested asset 'sub'."));
    manager->setContentMode(AssetJob::OnlineContent);
    EXPECT_EQ(fetch(), QList<bool>{true});
    EXPECT_EQ(revision(path("libs/byid"), "HEAD"), libRelease10);
    EXPECT_TRUE(QFile::exists(path("libs/local/deps/subsub/a.txt")));
}
