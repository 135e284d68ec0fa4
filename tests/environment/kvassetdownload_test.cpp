// The suite environment's library downloads against the query layer's own global content
// manager, over local repositories.
#include "tests/environment/environmenttestsupport.h"
#include "tests/query/assetfixture.h"
#include "tests/query/manifestfakes.h"

#include "query/core/projects/zelglobalcontentmgr.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvlibraryinfo.h"

#include <gtest/gtest.h>

namespace {

class KvAssetDownload : public querytest::AssetFixture
{
};

} // namespace

TEST_F(KvAssetDownload, LibraryFoldersComeThroughTheGlobalContentManager)
{
    auto db = std::make_shared<querytest::ManifestFakeDb>();
    const auto lib = db->addGroup("lib", 0, urlOf("lib"));
    db->addLibrary(lib, "release-v1.0.0");
    db->addLibrary(lib, "release-v1.1.0");
    auto manager = std::make_shared<tessaly::zel::zelqueryapi::ZelGlobalContentMgr>(logger, db, gitJobs, settings);
    ASSERT_TRUE(manager->initialize(QDir(path("global"))));
    manager->setOperatingMode(1);

    envtest::EnvFixture fixture;
    envtest::FakeOrvaneEnv *query = fixture.fake();
    auto envSettings = std::make_shared<envtest::FakeSettings>();
    envSettings->answer = path("global");
    query->settingsStore = envSettings;
    query->loaded = tessaly::zel::zelqueryapi::LoadFlags::MANIFEST_DATA;
    query->contentMgr = manager;
    QSignalSpy done(fixture.env(), &velden::config_toolkit::KvZelEnv::downloadComplete);

    // A library folder of the global content folder: fetched before the call returns.
    fixture.env()->requestAssetDownload(path("global/lib/release-v1.0.0"));
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done[0].at(4).toBool()) << querytest::describe(fixture.env()->errors);
    EXPECT_EQ(revision(path("global/lib/release-v1.0.0"), "HEAD"), libRelease10);

    // A version asked for by name lands in the global folder and is known from then on.
    done.clear();
    EXPECT_FALSE(manager->hasLocalCopy("lib", "release-v1.1.0"));
    velden::config_toolkit::appObtainAsset("lib", "release-v1.1.0", true, false);
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done[0].at(4).toBool()) << querytest::describe(fixture.env()->errors);
    EXPECT_EQ(done[0].at(3).toString(), path("global/lib/release-v1.1.0"));
    EXPECT_TRUE(QFile::exists(path("global/lib/release-v1.1.0/libs/sub/deps/subsub/a.txt")));
    EXPECT_TRUE(manager->hasLocalCopy("lib", "release-v1.1.0"));

    // Known now: reported at once, without git.
    done.clear();
    QSignalSpy commands(manager.get(), &tessaly::zel::zelqueryapi::GlobalContentMgr::startingGitCommand);
    velden::config_toolkit::appObtainAsset("lib", "release-v1.1.0", true, false);
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done[0].at(4).toBool());
    EXPECT_TRUE(commands.isEmpty());
}
