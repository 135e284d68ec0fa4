#include "query/core/content/zelassetrefloader.h"

#include "tests/common/qtprinters.h"
#include "tests/query/assetfixture.h"
#include "tests/query/macrofakes.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

class AssetRefLoaderTest : public querytest::AssetFixture
{
protected:
    /// A clone of the remote at the folder.
    void cloneAt(const QString &repository, const QString &folder)
    {
        git(dir.path(), {"clone", "-q", path("remotes/org/" + repository + ".git"), folder});
    }

    QStringList names(const QList<GitReferenceInfo> &references)
    {
        QStringList texts;
        for (const GitReferenceInfo &reference : references)
            texts.append(reference.name);
        texts.sort();
        return texts;
    }

    std::shared_ptr<querytest::FakeProject> project = std::make_shared<querytest::FakeProject>();
};

} // namespace

TEST_F(AssetRefLoaderTest, ReadsTheAssetsOnDiskAndFinishesFromTheEventLoop)
{
    cloneAt("lib", path("project/libs/lib"));
    cloneAt("sub", path("shared/sub"));
    project->targets = {QDir(path("project")), QDir(path("project/libs")), QDir(path("shared")), QDir(path("global"))};
    project->requests = {
        std::make_shared<ZelAssetRequest>(urlOf("lib"), "main", "lib", ZelAssetRequest::Local, "lib", true),
        std::make_shared<ZelAssetRequest>(urlOf("missing"), "main", "missing", ZelAssetRequest::Local, "missing", true),
        std::make_shared<ZelAssetRequest>(urlOf("subsub"), "main", "subsub", ZelAssetRequest::Absolute, path("plain"),
                                          true),
        std::make_shared<ZelAssetRequest>(urlOf("sub"), "main", "sub", ZelAssetRequest::Shared, "sub", true),
    };
    QDir().mkpath(path("plain"));
    QueryAPIErrorList errors;
    ZelAssetRefLoader loader(gitJobs, project.get(), &errors);
    QSignalSpy finished(&loader, &AssetRefLoader::loadReferencesFinished);
    loader.load();
    EXPECT_TRUE(finished.isEmpty());
    // The table is complete before the signal.
    EXPECT_EQ(loader.references().keys().size(), 2);
    EXPECT_EQ(names(loader.references().value("lib")),
              QStringList({"refs/heads/main", "refs/remotes/origin/HEAD", "refs/remotes/origin/latest-v1.X",
                           "refs/remotes/origin/main", "refs/tags/release-v1.0.0", "refs/tags/release-v1.1.0"}));
    for (const GitReferenceInfo &reference : loader.references().value("lib")) {
        if (reference.name == "refs/tags/release-v1.1.0")
            EXPECT_EQ(reference.commitId, libRelease11);
    }
    EXPECT_TRUE(loader.references().contains("sub"));
    EXPECT_GE(errors.size(), 1); // the folder that is no repository
    ASSERT_TRUE(finished.wait(30000));
    QTest::qWait(10);
    EXPECT_EQ(finished.size(), 1);
    loader.storeReferences();
    EXPECT_EQ(project->assetReferences(), loader.references());

    // A second load replaces the table and signals again; the later of two equal names wins.
    project->requests.append(
        std::make_shared<ZelAssetRequest>(urlOf("lib"), "main", "lib", ZelAssetRequest::Absolute, path("shared/sub"),
                                          true));
    loader.load();
    EXPECT_EQ(loader.references().value("lib"), loader.references().value("sub"));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.size(), 2);
}

TEST_F(AssetRefLoaderTest, ProjectWithoutAssetsStillFinishesOnce)
{
    QueryAPIErrorList errors;
    ZelAssetRefLoader loader(gitJobs, project, &errors);
    QSignalSpy finished(&loader, &AssetRefLoader::loadReferencesFinished);
    loader.load();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(loader.references().isEmpty());
    ASSERT_TRUE(finished.wait(30000));
    QTest::qWait(10);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(errors.isEmpty());
}
