// Template and BSP sources of new applications: folder copies, clones from local bare
// repositories, and their descriptions.
#include "query/core/projects/appsources.h"

#include "query/core/content/assetmgr.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "tests/query/assetfixture.h"
#include "tests/query/manifestmodel.h"
#include "tests/query/querytestutils.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;
using querytest::describe;
using querytest::entries;

namespace {

// Adds an error list and a manifest database to the asset fixture, so that sources can be built
// over the bare remotes the fixture copies in for each test.
class AppSourceTest : public querytest::AssetFixture
{
protected:
    /// An application item of the repository at the commit.
    static std::shared_ptr<ManifestItem> appItemOf(const QString &repository, const QString &commit)
    {
        // The group's URI comes from urlOf, which the fixture's insteadOf setting maps onto the
        // local bare remotes, so no clone goes over the network.
        querytest::GroupSpec group;
        group.id = repository;
        group.name = repository;
        group.uri = urlOf(repository);
        querytest::ItemSpec item;
        item.commit = commit;
        return querytest::appItem(querytest::appGroup(group), item);
    }

    std::shared_ptr<AppSourceGit> gitSource(const std::shared_ptr<ManifestItem> &item)
    {
        // Each source gets its own AssetMgr over the fixture's shared job manager. Its offline and
        // global folders lie under the test folder, and the three other locations are passed
        // empty.
        auto fetcher = std::make_shared<AssetMgr>(logger, errors, db, gitJobs, QString(), QString(), QString(),
                                                  path("offline"), path("global"));
        return std::make_shared<AppSourceGit>(&errors, item, fetcher, 0, settings);
    }

    QueryAPIErrorList errors;
    std::shared_ptr<ManifestDbMaker> db = std::make_shared<ManifestDbMaker>(Version(3, 2));
};

TEST_F(AppSourceTest, AGitTemplateIsClonedWithoutItsGitFolder)
{
    // release-v1.1.0 is the tag at which lib holds the libs/sub submodule, so the clone has to
    // bring that submodule in as well.
    const std::shared_ptr<AppSourceGit> source = gitSource(appItemOf("lib", "release-v1.1.0"));
    EXPECT_EQ(source->description(), urlOf("lib").toString());
    QSignalSpy acquired(source.get(), &AppSource::appAcquired);
    ASSERT_TRUE(source->acquire(QDir(path("new/app")), nullptr));
    EXPECT_TRUE(acquired.isEmpty()); // the clone runs later
    // Waits up to a minute for the clone to finish and report its result.
    ASSERT_TRUE(acquired.wait(60000));
    EXPECT_TRUE(acquired.first().at(0).toBool()) << describe(errors);
    EXPECT_EQ(kvtest::readFile(path("new/app/a.txt")), "one\n");
    EXPECT_TRUE(QFileInfo(path("new/app/libs/sub/a.txt")).isFile());
    // The .git folder must be gone, so the new app is not left as a clone of the template
    // repository.
    EXPECT_FALSE(QFileInfo::exists(path("new/app/.git")));
    EXPECT_TRUE(source->errorText().isEmpty());
    EXPECT_EQ(errors.errorCount(), 0) << describe(errors);
}

TEST_F(AppSourceTest, AFailedCloneIsReportedWithItsMessage)
{
    // No remote named nothere exists, so the clone fails only after acquire has already returned
    // true.
    const std::shared_ptr<AppSourceGit> source = gitSource(appItemOf("nothere", "release-v1.0.0"));
    QSignalSpy acquired(source.get(), &AppSource::appAcquired);
    ASSERT_TRUE(source->acquire(QDir(path("new/app")), nullptr));
    ASSERT_TRUE(acquired.wait(60000));
    ASSERT_EQ(acquired.size(), 1);
    EXPECT_FALSE(acquired.first().at(0).toBool());
    EXPECT_FALSE(source->errorText().isEmpty());
    // The entry joins the URL and the source's own error text, so the two reports must agree.
    EXPECT_TRUE(entries(errors).contains("4:error cloning git asset '" + urlOf("nothere").toString() + "'-"
                                         + source->errorText()))
        << describe(errors);
}

TEST_F(AppSourceTest, AFolderTemplateIsCopiedWithoutOverwriting)
{
    kvtest::writeFile(path("template/main.c"), "new");
    AppSourceFolder source(&errors, QDir(path("template")));
    QSignalSpy output(&source, &AppSource::streamStdout);
    QSignalSpy acquired(&source, &AppSource::appAcquired);
    // Without launch configurations.
    EXPECT_TRUE(source.acquire(QDir(path("first")), nullptr));
    ASSERT_EQ(acquired.size(), 1);
    EXPECT_TRUE(acquired.first().at(0).toBool());
    EXPECT_EQ(output.last().at(0).toString(), "Copied " + path("template") + " to " + path("first") + ".");

    // A target holding one of the files fails.
    kvtest::writeFile(path("second/main.c"), "old");
    // One file already in the target makes the whole copy fail and is itself left unchanged; the
    // same message goes to the error list and to stdout.
    EXPECT_FALSE(source.acquire(QDir(path("second")), nullptr));
    EXPECT_FALSE(acquired.last().at(0).toBool());
    EXPECT_EQ(kvtest::readFile(path("second/main.c")), "old");
    const QString text = "Error copying " + path("template") + " to " + path("second") + ". Cannot copy to "
                         + path("second/main.c") + ": it already exists.";
    EXPECT_EQ(entries(errors), QStringList{"4:" + text});
    EXPECT_EQ(output.last().at(0).toString(), text);
}

TEST_F(AppSourceTest, AFailedTemplateCopyNamesTheEntryAndTheReason)
{
    kvtest::writeFile(path("outside/secret.c"), "x");
    kvtest::writeFile(path("linked/main.c"), "x");
    // The link in linked points by absolute path to a file outside the template, so the copy
    // refuses it.
    ASSERT_TRUE(QFile::link(path("outside/secret.c"), path("linked/secret.c")));
    const struct
    {
        const char *name;
        QString source;
        QString target;
        QString reason;
    } cases[] = {
        {"a missing template", path("nothere"), path("made1"),
         "Cannot copy " + path("nothere") + ": No such file or directory."},
        {"a link out of the template", path("linked"), path("made2"),
         "Cannot copy the link " + path("linked/secret.c") + ": only a relative link to a file or folder inside "
             + path("linked") + " is copied."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The list is cleared for each case, so each case expects exactly its own entry.
        errors.clear();
        AppSourceFolder source(&errors, QDir(c.source));
        EXPECT_FALSE(source.acquire(QDir(c.target), nullptr));
        EXPECT_EQ(entries(errors), QStringList{"4:Error copying " + c.source + " to " + c.target + ". " + c.reason});
    }
}

TEST_F(AppSourceTest, BspSourcesDescribeThemselvesWithTheirName)
{
    querytest::GroupSpec group;
    group.uri = urlOf("TARGET_ABC");
    const std::shared_ptr<ManifestItem> item = querytest::bspItem(querytest::bspGroup(group));
    // A BSP git source adds its name in brackets after the URL, and an empty name adds nothing; a
    // folder source describes itself by its path.
    EXPECT_EQ(BspSourceGit(&errors, item, "Kit").description(), urlOf("TARGET_ABC").toString() + " (Kit)");
    EXPECT_EQ(BspSourceGit(&errors, item, QString()).description(), urlOf("TARGET_ABC").toString());
    EXPECT_EQ(BspSourceFolder(&errors, QDir(path("TARGET_ABC")), QString()).description(), path("TARGET_ABC"));
}

} // namespace
