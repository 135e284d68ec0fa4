// Committing a project's pending changes: fetches from local bare repositories, asset files,
// locks, make files, BSP steps, exported content and the project reloaded through real make.
#include "query/core/projects/zelprojectchangemgr.h"

#include "query/core/content/assetmgr.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/projects/appenvironment.h"
#include "query/core/projects/zelappinfo.h"
#include "query/core/projects/zelprojectinfo.h"
#include "query/core/tooldb.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/query/appfixture.h"
#include "tests/query/assetfixture.h"
#include "tests/query/manifestmodel.h"
#include "tests/query/querytestutils.h"
#include "tests/query/stuborvaneenv.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using namespace tessaly::zel::zelqueryapi;
using querytest::AppTree;
using querytest::describe;
using querytest::entries;

namespace {

/// An environment with a manifest database that knows the fixture's "lib", the git settings
/// and, unless taken away, an empty tools database.
class CommitEnv : public querytest::StubOrvaneEnv
{
public:
    // Hands out the one maker that SetUp fills with the "lib" group, so every project loaded later
    // in a test sees the same manifest data.
    Ptr<ManifestDb> manifestDb() override { return db; }
    Ptr<IToolDb> toolDb() override
    {
        // Throwing rather than returning null lets the failure case check that the commit reports
        // the exception's text: its expected error ends with "no tools database".
        if (!tools)
            throw std::runtime_error("no tools database");
        return tools;
    }
    // Null until SetUp copies the fixture's settings in.
    Ptr<ISettings> settings() override { return gitSettings; }

    std::shared_ptr<ManifestDbMaker> db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    // Starts non-null; the failure cases reset it for one case and put a fresh ToolDb back after
    // each case.
    std::shared_ptr<IToolDb> tools = std::make_shared<ToolDb>();
    std::shared_ptr<ISettings> gitSettings;
};

/// An untyped application at app.app answered by real make (each make run adds a line to
/// "runs.log"), its project loaded and its change manager over the fixture's remotes.
class CommitTest : public querytest::AssetFixture
{
protected:
    // The order matters: the fixture's remotes and settings exist first, and the manifest group
    // and the makefile are in place before the first load reads them. The makefile's $(shell) line
    // appends "run" to runs.log each time make evaluates it, which is what makeRuns counts.
    void SetUp() override
    {
        AssetFixture::SetUp();
        env.gitSettings = settings;
        querytest::GroupSpec spec;
        spec.id = "lib";
        spec.name = "Lib";
        spec.uri = urlOf("lib");
        auto group = querytest::libGroup(spec);
        // Four lib versions are known to the manifest database; the tests request release-v1.0.0,
        // release-v1.2.0 and release-v1.3.0 from this list.
        for (const char *commit : {"release-v1.0.0", "release-v1.1.0", "release-v1.2.0", "release-v1.3.0"}) {
            querytest::ItemSpec item;
            item.commit = commit;
            group->addItem(querytest::libItem(group, item));
        }
        env.db->mergeGroup(group, 1);
        // TARGET=B is the project's active target; the BSP test expects the commit to rewrite this
        // first line when B is renamed.
        app.makefile({}, AppTree::projectLines({}), "TARGET=B\nRUNS := $(shell echo run >> runs.log)\n");
        loadProject();
    }

    // Rebuilds the application info, project and manager from disk, so a test that changes the
    // tree or needs other load flags calls it again and gets a fresh manager with nothing pending.
    // The ASSERTs return only from this helper, not from the calling test.
    void loadProject(LoadFlags flags = LoadFlags::NONE)
    {
        appInfo = std::make_shared<ZelAppInfo>(&env);
        AppEnvironment loader(&logger, &errors, false, nullptr, QDir(app.tools), settings);
        querytest::LoadRun run(loader);
        ASSERT_TRUE(loader.load(QDir(app.app), {})) << describe(errors);
        ASSERT_TRUE(run.wait()) << describe(errors);
        // The project takes the loader's application kind; fillProjectInfo must succeed before the
        // project is added and handed to the manager.
        project = std::make_shared<ZelProjectInfo>(appInfo, QDir(app.app), loader.appKind(), true, settings);
        ASSERT_TRUE(loader.fillProjectInfo(*project)) << describe(errors);
        appInfo->addProject(project);
        // The manager keeps a raw pointer to the project, which the shared_ptr member keeps alive
        // until the next reload or teardown.
        mgr = std::make_unique<ZelProjectChangeMgr>(&logger, &errors, project.get(), gitJobs, 0, flags,
                                                    QDir(app.tools));
    }

    /// A direct request of lib at the commit into libs/lib.
    static std::shared_ptr<ZelAssetRequest> lib(const QString &commit, const QString &repo = "lib")
    {
        // Kind Local with the repository name as path puts the checkout at libs/<repo>; direct is
        // true, so the commit writes the .zel file to deps, as deps/lib.zel shows in the first
        // test.
        return std::make_shared<ZelAssetRequest>(urlOf(repo), commit, repo, ZelAssetRequest::Local, repo, true);
    }

    /// Commits, waiting; the number of commitDone signals and the last outcome.
    std::pair<int, bool> commitAndWait()
    {
        // The spy exists before commit is called, so a commitDone emitted inside the call is
        // counted too.
        QSignalSpy done(mgr.get(), &ProjectChangeMgr::commitDone);
        // With true the call returns only after the commit has ended, so its result can be
        // compared with the signal; the false form in the first test returns while the commit is
        // still running.
        const bool result = mgr->commit(true, nullptr);
        // A second commitDone would come from the event loop.
        QCoreApplication::processEvents();
        // The returned flag and the last signal's flag must agree; with no signal both count as
        // failure.
        EXPECT_EQ(result, !done.isEmpty() && done.last().at(0).toBool());
        // Returning the signal count lets every test demand exactly one commitDone, for failures
        // as well as successes.
        return {int(done.size()), !done.isEmpty() && done.last().at(0).toBool()};
    }

    void TearDown() override
    {
        // The manager goes first, before the fixture's teardown, since it holds raw pointers to
        // the logger, the error list and the project.
        mgr.reset();
        AssetFixture::TearDown();
    }

    // Each make evaluation appends one newline-ended line, so the line count is the number of make
    // runs since the application was created.
    int makeRuns() const { return kvtest::readFile(app.path("runs.log")).count('\n'); }

    /// Adds a tag to lib's remote whose tree holds "export/a.h" with the text.
    void tagWithExport(const QString &tag, const QByteArray &text)
    {
        // A fresh clone per tag keeps repeated calls from sharing a work tree; pushing the tag
        // makes it visible to the manager's fetch from the bare remote.
        const QString work = path("work-" + tag);
        git(dir.path(), {"clone", "-q", path("remotes/org/lib.git"), work});
        commitFile(work, "export/a.h", text);
        git(work, {"tag", tag});
        git(work, {"push", "-q", "origin", tag});
    }

    AppTree app;
    CommitEnv env;
    QueryAPIErrorList errors;
    std::shared_ptr<ZelAppInfo> appInfo;
    std::shared_ptr<ZelProjectInfo> project;
    std::unique_ptr<ZelProjectChangeMgr> mgr;
    // Each ScopedEnv given nullptr holds its variable unset for the fixture's lifetime, so values
    // from the calling shell cannot reach the loads and make runs.
    kvtest::ScopedEnv invalid{"ZEL__GAI_CACHE_INVALID", nullptr};
    kvtest::ScopedEnv target{"TARGET", nullptr};
    kvtest::ScopedEnv toolchain{"TOOLCHAIN", nullptr};
};

// Spies are made after the reload, because loadProject replaced the manager they would otherwise
// watch.
TEST_F(CommitTest, AssetsAddedAndUpdatedAreFetchedWrittenLockedAndTheProjectReloaded)
{
    // The environment was asked for asset references: the commit reads them again.
    loadProject(LoadFlags::ASSET_REFS);
    QSignalSpy assets(mgr.get(), &ProjectChangeMgr::assetComplete);
    QSignalSpy gitCommands(mgr.get(), &ProjectChangeMgr::startingGitCommand);
    QSignalSpy gitDone(mgr.get(), &ProjectChangeMgr::finishedGitCommand);
    QSignalSpy starts(mgr.get(), &ProjectChangeMgr::startStep);
    tagWithExport("release-v1.2.0", "one\n");
    // Baseline before the commit: every later make run adds one to this count.
    ASSERT_EQ(makeRuns(), 1);
    ASSERT_TRUE(mgr->addAsset(lib("release-v1.2.0"), 1)) << describe(errors);
    EXPECT_EQ(mgr->changeReport(), QStringList{"lib version release-v1.2.0 added"});

    EXPECT_EQ(commitAndWait(), std::make_pair(1, true)) << describe(errors);
    EXPECT_EQ(mgr->commitState(), ZelProjectChangeMgr::CommitSucceeded);
    // The commit left the checkout under libs/lib, the direct request's .zel file, the lock file
    // and both make files; zel.mk points SEARCH_lib at the checkout.
    EXPECT_TRUE(QFileInfo(app.path("libs/lib/libs/sub/a.txt")).isFile());
    EXPECT_TRUE(QFileInfo(app.path("deps/lib.zel")).isFile());
    EXPECT_TRUE(QFileInfo(app.path("deps/assetlocks.json")).isFile());
    EXPECT_TRUE(kvtest::readFile(app.path("libs/zel.mk")).contains("SEARCH_lib=./libs/lib"));
    EXPECT_TRUE(QFileInfo(app.path("libs/app.mk")).isFile());
    // The reload at the end of the commit ran make once more: 1 before, 2 now.
    EXPECT_EQ(makeRuns(), 2);
    EXPECT_TRUE(QFileInfo(app.path(".zelqueryapi")).isFile());
    // Exported content with its checksum.
    EXPECT_EQ(kvtest::readFile(app.path("imports/lib/a.h")), "one\n");
    EXPECT_EQ(kvtest::readFile(app.path("imports/lib.cksum")).trimmed().size(), 32);
    // The project was rescanned; nothing is pending.
    ASSERT_EQ(project->zelAssetRequests().size(), 1);
    EXPECT_EQ(mgr->currentRequest("lib")->commit(), "release-v1.2.0");
    EXPECT_TRUE(mgr->pendingAdditions().isEmpty());
    EXPECT_TRUE(mgr->changeReport().isEmpty());
    // References are read again because this manager was made with LoadFlags::ASSET_REFS.
    EXPECT_FALSE(project->assetReferences().value("lib").isEmpty());
    // The fetcher's signals came through the manager.
    EXPECT_EQ(assets.size(), 1);
    EXPECT_EQ(assets.first().at(0).toString(), "lib");
    EXPECT_FALSE(gitCommands.isEmpty());
    // Every git command that started also finished.
    EXPECT_EQ(gitDone.size(), gitCommands.size());
    // The step text is the signal's second argument.
    EXPECT_TRUE(std::any_of(starts.cbegin(), starts.cend(), [](const QList<QVariant> &s) {
        return s.at(1).toString().startsWith("Starting to fetch assets for the project directory");
    }));
    EXPECT_TRUE(std::any_of(starts.cbegin(), starts.cend(), [](const QList<QVariant> &s) {
        return s.at(1).toString() == "Starting to commit changes to the filesystem and project 'blinky'.";
    }));

    // An update with changed export and an edited copy: the copy is kept in a backup.
    tagWithExport("release-v1.3.0", "two\n");
    // Editing the imported copy makes it differ from its stored checksum, so the commit must save
    // it before writing the new export.
    kvtest::writeFile(app.path("imports/lib/a.h"), "edited\n");
    ASSERT_TRUE(mgr->updateAsset(lib("release-v1.3.0"), 1)) << describe(errors);
    EXPECT_EQ(mgr->changeReport(),
              QStringList{"lib updated: changed commit from release-v1.2.0 to release-v1.3.0"});
    EXPECT_EQ(commitAndWait(), std::make_pair(1, true)) << describe(errors);
    // The checkout in libs/lib now sits at the revision that the remote's release-v1.3.0 tag
    // names.
    EXPECT_EQ(revision(app.path("libs/lib"), "HEAD"), revision(path("remotes/org/lib.git"), "release-v1.3.0"));
    EXPECT_EQ(kvtest::readFile(app.path("imports/lib/a.h")), "two\n");
    EXPECT_TRUE(QFileInfo(app.path("imports/lib.zip")).isFile());
    // The edited folder was zipped to imports/lib.zip and the manager reported it in an entry with
    // prefix 2.
    EXPECT_TRUE(entries(errors).contains("2:The previous exported content was modified. The modified directory has "
                                         "been saved as "
                                         + app.path("imports/lib.zip")));
    // Make ran again for the second commit's reload: the count goes from 2 to 3.
    EXPECT_EQ(makeRuns(), 3);

    // A commit while one runs is refused.
    ASSERT_TRUE(mgr->commit(false, nullptr));
    // With false the first call returns true while the commit is still running; this second call,
    // made during that run, returns false.
    EXPECT_FALSE(mgr->commit(false, nullptr));
    // The spy can be made after the start because commitDone arrives later, through the event
    // loop; the wait allows up to 60 seconds.
    QSignalSpy done(mgr.get(), &ProjectChangeMgr::commitDone);
    ASSERT_TRUE(done.wait(60000));
    // Running pending events once more shows that the refused call added no second commitDone.
    QCoreApplication::processEvents();
    EXPECT_EQ(done.size(), 1);
}

TEST_F(CommitTest, AnExportedLinkToAFileOutsideLandsNowhereAndFailsTheCommit)
{
    // A file outside the repository and outside the application, which the exported link points
    // at; its contents are checked at the end.
    kvtest::writeFile(path("ssh/id_rsa"), "secret");
    const QString work = path("work-leak");
    git(dir.path(), {"clone", "-q", path("remotes/org/lib.git"), work});
    kvtest::writeFile(work + "/export/a.h", "one\n");
    // The link is committed as a symbolic link, so the checkout carries it too.
    ASSERT_TRUE(QFile::link(path("ssh/id_rsa"), work + "/export/leak.h"));
    git(work, {"add", "-A"});
    git(work, {"commit", "-q", "-m", "leak"});
    git(work, {"tag", "release-v1.2.0"});
    git(work, {"push", "-q", "origin", "release-v1.2.0"});
    ASSERT_TRUE(mgr->addAsset(lib("release-v1.2.0"), 1)) << describe(errors);

    EXPECT_EQ(commitAndWait(), std::make_pair(1, false)) << describe(errors);
    // The checkout keeps the link itself.
    EXPECT_TRUE(QFileInfo(app.path("libs/lib/export/leak.h")).isSymLink());
    // Both checks are needed: exists follows the link and is false for a dangling one, while
    // isSymLink catches a link left in imports.
    EXPECT_FALSE(QFileInfo::exists(app.path("imports/lib/leak.h")) || QFileInfo(app.path("imports/lib/leak.h")).isSymLink());
    // An entry with prefix 4 names both the export source and the imports destination of the
    // failed copy.
    EXPECT_TRUE(entries(errors).contains("4:Unable to copy exported content from middleware into the project.Trying to "
                                         "copy from " + app.path("libs/lib/export") + " to " + app.path("imports/lib") + "."))
        << describe(errors);
    EXPECT_EQ(kvtest::readFile(path("ssh/id_rsa")), "secret");
}

TEST_F(CommitTest, BspsRemovedRenamedAndImported)
{
    // Two in-app BSP folders, each with a make file and a properties file.
    for (const char *name : {"TARGET_B", "TARGET_C"}) {
        kvtest::writeFile(app.path(QString(name) + "/bsp.mk"), "");
        kvtest::writeFile(app.path(QString(name) + "/props.json"), "{}");
    }
    // An existing backup of the removed BSP stays as it is; the new one takes a free name.
    kvtest::writeFile(app.path("TARGET_C.zip"), "older backup");
    // A custom BSP outside the application, to be imported under its folder's name.
    kvtest::writeFile(path("custom/TARGET_X/bsp.mk"), "");
    // Reloaded so that the manager sees the new folders B and C.
    loadProject();
    ASSERT_EQ(mgr->bspInstances().size(), 2) << describe(errors);
    mgr->removeBsp(QDir(app.path("TARGET_C")));
    // B is the active target from the makefile, so renaming it also changes the target.
    ASSERT_TRUE(mgr->renameBsp(mgr->findBspByName("B"), "Kit"));
    ASSERT_TRUE(mgr->importCustomBsp(QDir(path("custom/TARGET_X")), QString()));
    // The report lists imports, then renames, then removals, not the order of the calls.
    EXPECT_EQ(mgr->changeReport(),
              QStringList({"Importing custom BSP folder " + path("custom/TARGET_X") + " into TARGET_X",
                           "Renaming BSP " + app.path("TARGET_B") + " to TARGET_Kit",
                           "Removing existing BSP folder " + app.path("TARGET_C") + "."}));

    EXPECT_EQ(commitAndWait(), std::make_pair(1, true)) << describe(errors);
    EXPECT_FALSE(QFileInfo::exists(app.path("TARGET_C")));
    // The older backup is untouched, and the new one takes the first free suffix, -1.
    EXPECT_EQ(kvtest::readFile(app.path("TARGET_C.zip")), "older backup");
    EXPECT_TRUE(QFileInfo(app.path("TARGET_C-1.zip")).isFile());
    EXPECT_TRUE(QFileInfo(app.path("TARGET_Kit/bsp.mk")).isFile());
    EXPECT_TRUE(QFileInfo(app.path("TARGET_X/bsp.mk")).isFile());
    // The makefile follows the renamed active BSP, and make reported it.
    EXPECT_TRUE(kvtest::readFile(app.path("Makefile")).startsWith("TARGET=Kit\n"));
    // The project's target comes from the reload, which read the rewritten makefile.
    EXPECT_EQ(project->target(), "Kit");
    EXPECT_TRUE(mgr->pendingBspImports().isEmpty());
    EXPECT_TRUE(mgr->pendingBspRemovals().isEmpty());
}

TEST_F(CommitTest, FailuresEndWithOneFailedCommitDone)
{
    // Each case sets up one failure before the commit and checks its own aftermath.
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        std::function<void()> check;
    };
    const QList<Case> cases{
        {"the tools database missing",
         [this] { env.tools.reset(); },
         [this] {
             // The expected text ends with the message that CommitEnv::toolDb throws, so the
             // make-file step turned that exception into an error entry.
             EXPECT_TRUE(entries(errors).contains(
                 "4:The make files of the project 'blinky' cannot be written: no tools database"))
                 << describe(errors);
         }},
        {"a fetch that fails",
         [this] { ASSERT_TRUE(mgr->addAsset(lib("release-v1.0.0", "nothere"), 0)); },
         [this] {
             EXPECT_EQ(mgr->pendingAdditions().size(), 1); // left for a retry
             // runs.log is never reset between cases, so the count is cumulative over the reloads
             // and commits of earlier cases.
             EXPECT_EQ(makeRuns(), 2);
             // Removed so that the next case's reload does not read a request for the repository
             // that does not exist.
             QFile::remove(app.path("deps/nothere.zel"));
         }},
        {"make failing after the fetch",
         [this] {
             // This fetch succeeds; the failure comes later from the replaced makefile, whose
             // get_app_info recipe runs false.
             ASSERT_TRUE(mgr->addAsset(lib("release-v1.0.0"), 0));
             app.makefile({}, {}, "get_app_info:\n\tfalse\nother:\n");
         },
         [this] {
             // The fetched files stay in libs/lib although the commit failed, and the addition is
             // still pending.
             EXPECT_TRUE(QFileInfo(app.path("libs/lib/a.txt")).isFile());
             EXPECT_EQ(mgr->pendingAdditions().size(), 1);
         }},
    };
    // Every case starts from cleared errors and a fresh project and manager, so one case's pending
    // changes cannot reach the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        loadProject();
        c.arrange();
        // Made after arrange and before the commit, so it holds only this commit's steps.
        QSignalSpy finished(mgr.get(), &ProjectChangeMgr::finishStep);
        EXPECT_EQ(commitAndWait(), std::make_pair(1, false));
        EXPECT_EQ(mgr->commitState(), ZelProjectChangeMgr::CommitFailed);
        ASSERT_FALSE(finished.isEmpty());
        // The last finished step names the failure, whichever step failed.
        EXPECT_EQ(finished.last().at(1).toString(), "Failed to commit changes to the project 'blinky'.");
        c.check();
        // Put back for the next case, since the first case reset it.
        env.tools = std::make_shared<ToolDb>();
    }
}

TEST_F(CommitTest, AnAssetWhoseBackupCannotBeWrittenStays)
{
    // A direct Local asset whose folder libs/old exists, so removing it needs a backup zip of that
    // folder.
    kvtest::writeFile(app.path("deps/old.zel"), "https://git.example/old.git#c1#$$LOCAL$$/old\n");
    kvtest::writeFile(app.path("libs/old/file.c"), "int x;");
    loadProject();
    ASSERT_TRUE(mgr->removeAsset(mgr->currentRequest("old"), 0));
    QFile::setPermissions(app.root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                               | QFile::ExeOther);
    std::pair<int, bool> outcome;
    {
        // With libs read-only, the backup libs/old.zip cannot be created.
        querytest::ReadOnlyFolder readOnly(app.path("libs"));
        // Skipped where the user can write to a read-only folder anyway.
        if (!readOnly.isActive())
            GTEST_SKIP() << "a read-only folder does not stop this user";
        // The commit runs inside the block; the checks come after the read-only folder object has
        // gone.
        outcome = commitAndWait();
    }
    EXPECT_EQ(outcome, std::make_pair(1, false));
    // Without its backup the asset folder is kept, and no zip is left.
    EXPECT_TRUE(QFileInfo(app.path("libs/old/file.c")).isFile());
    EXPECT_FALSE(QFileInfo::exists(app.path("libs/old.zip")));
    EXPECT_EQ(makeRuns(), 1); // nothing was fetched, make did not run again
}

} // namespace
