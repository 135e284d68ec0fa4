// The project change manager's pending changes, flush protocol, SDK identity and BSP operations.
#include "query/core/projects/zelprojectchangemgr.h"

#include "query/core/logger.h"
#include "query/core/orvaneenvfactory.h"
#include "query/core/manifestdb/latestlockmgr.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/projects/zelappinfo.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"
#include "query/core/projects/zelprojectinfo.h"
#include "tests/common/kvhttpserver.h"
#include "tests/common/scopedenv.h"
#include "tests/query/appfixture.h"
#include "tests/query/manifestmodel.h"
#include "tests/query/projecttree.h"
#include "tests/query/querytestutils.h"
#include "tests/query/stuborvaneenv.h"

#include <QFile>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

#include <quazip/JlCompress.h>

using namespace tessaly::zel::zelqueryapi;
using querytest::entries;
using querytest::ProjectTree;

namespace {

/// An environment with an empty manifest database.
class ChangeMgrEnv : public querytest::StubOrvaneEnv
{
public:
    // Returns the member on each call, so a test that assigns a new maker to db changes what the
    // manager reads from then on.
    Ptr<ManifestDb> manifestDb() override { return db; }
    // Empty by default; tests that resolve dependencies replace it with a filled maker.
    std::shared_ptr<ManifestDbMaker> db = std::make_shared<ManifestDbMaker>(Version());
};

/// A project of a loaded application over a project tree, and its change manager.
class ChangeMgrTest : public ::testing::Test
{
protected:
    /// Scans the project of the kind; in a typed application the project is not the root.
    ZelProjectChangeMgr &manager(int appKind = 1)
    {
        // In application kind 1 the project is the root (second argument true); kind 2 is typed,
        // the project sits below the root and in-app BSPs go under app/bsps.
        project = tree.make(appKind, appKind == 1, app);
        app->addProject(project);
        // The project is scanned before the manager is built, so the manager starts from the
        // assets and BSPs found on disk.
        EXPECT_TRUE(project->rescanAssets(errors)) << entries(errors).join('\n').toStdString();
        // No git jobs and an empty tools folder: these tests do not fetch.
        mgr = std::make_unique<ZelProjectChangeMgr>(&logger, &errors, project.get(), nullptr, 0, LoadFlags::NONE,
                                                    QDir());
        return *mgr;
    }

    static std::shared_ptr<ZelAssetRequest> request(const QString &repo, const QString &commit, int kind,
                                                    bool direct = true)
    {
        // Local requests use the repository name as path and other kinds <repo>/<commit>; the URL
        // is built from the name.
        const QString path = kind == ZelAssetRequest::Local ? repo : repo + "/" + commit;
        return std::make_shared<ZelAssetRequest>(QUrl("https://git.example/" + repo + ".git"), commit, repo, kind,
                                                 path, direct);
    }

    // Formats each request as name@commit/kind; in the expectations, local shows 0 and shared
    // shows 1.
    static QStringList names(const QList<ProjectChangeMgr::RequestPtr> &requests)
    {
        QStringList out;
        for (const auto &r : requests)
            out.append(r->assetName() + "@" + r->commit() + "/" + QString::number(r->locationKind()));
        return out;
    }

    ProjectTree tree;
    ChangeMgrEnv env;
    std::shared_ptr<ZelAppInfo> app = std::make_shared<ZelAppInfo>(&env);
    std::shared_ptr<ZelProjectInfo> project;
    QueryAPIErrorList errors;
    Logger logger;
    std::unique_ptr<ZelProjectChangeMgr> mgr;
};

TEST_F(ChangeMgrTest, QueueingRules)
{
    // Three current assets: loc, a direct local one in deps; shr, a direct shared one; ind, an
    // indirect local one in libs.
    tree.assetFile("deps/loc.zel", "loc", "$$LOCAL$$/loc");
    tree.assetFile("deps/shr.zel", "shr", "$$ASSET_REPO$$/shr/c1");
    tree.assetFile("libs/ind.zel", "ind", "$$LOCAL$$/ind");
    const int local = ZelAssetRequest::Local;
    const int shared = ZelAssetRequest::Shared;
    const int global = ZelAssetRequest::Global;

    using Request = std::shared_ptr<ZelAssetRequest>;
    // Each case lists the requests passed to addAsset and the pending additions, updates and
    // removals expected after them.
    struct Case
    {
        const char *name;
        QList<Request> requests;
        QStringList additions;
        QStringList updates;
        QStringList removals;
    };
    // Worked examples: shr is shared at c1, and a local c1 request gives one update and no
    // removal; loc is local at c1, and a shared c1 request gives the update loc@c1/1 plus the
    // removal loc@c1/0 of the old copy.
    const Case cases[] = {
        {"a new asset is an addition", {request("new", "c1", local)}, {"new@c1/0"}, {}, {}},
        {"an equal request queues nothing", {request("loc", "c1", local)}, {}, {}, {}},
        {"another commit is an update", {request("loc", "c2", local)}, {}, {"loc@c2/0"}, {}},
        {"global instead of local alone is no change", {request("loc", "c1", global)}, {}, {}, {}},
        {"local to shared also removes the old", {request("loc", "c1", shared)}, {}, {"loc@c1/1"}, {"loc@c1/0"}},
        {"shared to local is an update only", {request("shr", "c1", local)}, {}, {"shr@c1/0"}, {}},
        {"another direct flag also removes the old", {request("ind", "c1", local, true)}, {}, {"ind@c1/0"},
         {"ind@c1/0"}},
        {"a request twice keeps the second", {request("new", "c1", local), request("new", "c2", shared)},
         {"new@c2/1"}, {}, {}},
        {"a conflicting request replaces the first",
         {request("loc", "c1", shared), request("loc", "c1", local)}, {}, {}, {}},
        {"an update then another commit", {request("loc", "c2", local), request("loc", "c3", local)}, {},
         {"loc@c3/0"}, {}},
    };
    ZelProjectChangeMgr &m = manager();
    // The baseline follows the scan order of the three files.
    ASSERT_EQ(names(m.effectiveRequests(ZelProjectChangeMgr::AllRequests)),
              QStringList({"loc@c1/0", "shr@c1/1", "ind@c1/0"}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // cancel drops everything pending, so each case starts from the scanned state.
        m.cancel();
        for (const Request &r : c.requests)
            EXPECT_TRUE(m.addAsset(r, 0));
        EXPECT_EQ(names(m.pendingAdditions()), c.additions);
        EXPECT_EQ(names(m.pendingUpdates()), c.updates);
        EXPECT_EQ(names(m.pendingRemovals()), c.removals);
    }
    EXPECT_TRUE(errors.isEmpty()) << entries(errors).join('\n').toStdString();

    // The views: current requests without pending ones, then additions, then updates.
    m.cancel();
    // loc gets an update to c2, and new is added as an indirect request.
    m.addAsset(request("loc", "c2", local), 0);
    m.addAsset(request("new", "c1", local, false), 0);
    // Current requests that are not being updated come first (shr, ind), then the addition new,
    // then the update loc@c2.
    EXPECT_EQ(names(m.effectiveRequests(ZelProjectChangeMgr::AllRequests)),
              QStringList({"shr@c1/1", "ind@c1/0", "new@c1/0", "loc@c2/0"}));
    // directRequests leaves out ind and new, the two requests whose direct flag is false.
    EXPECT_EQ(names(m.directRequests()), QStringList({"shr@c1/1", "loc@c2/0"}));
    // With argument 1, only those two non-direct requests are listed.
    EXPECT_EQ(names(m.assetRequests(1)), QStringList({"ind@c1/0", "new@c1/0"}));
}

TEST_F(ChangeMgrTest, TargetAndBspNames)
{
    // A typed application, whose active target from the tree is B.
    ZelProjectChangeMgr &m = manager(2);
    QSignalSpy verbose(&m, &ProjectChangeMgr::verboseOutput);
    EXPECT_EQ(m.activeTargetName(), "B");
    // The change is pending, yet requestedTarget and activeTarget both answer C at once.
    EXPECT_TRUE(m.changeActiveTarget("C", 0));
    EXPECT_EQ(m.requestedTarget(), "C");
    EXPECT_EQ(m.activeTarget(), "C");
    EXPECT_TRUE(m.changeActiveTarget("C", 1)); // unchanged: no refresh
    // Two verbose lines in all for the two calls; the second carries the request text.
    EXPECT_EQ(verbose.size(), 2);
    EXPECT_EQ(verbose.at(1).at(1).toString(), "Requested to change the active target to 'C'.");

    // addAsset keeps a folder name, addBspAsset replaces it; typed applications prefix "APP_".
    const auto bsp = request("TARGET_K", "c1", ZelAssetRequest::Local);
    m.addAsset(bsp, 0);
    EXPECT_EQ(m.bspTargetNames().value("TARGET_K"), "APP_K");
    // Adding the same request again keeps the name.
    m.addAsset(bsp, 0);
    EXPECT_EQ(m.bspTargetNames().value("TARGET_K"), "APP_K");
    // addBspAsset sets the name it is given, replacing APP_K.
    m.addBspAsset(bsp, "MyKit", 0);
    EXPECT_EQ(m.bspTargetNames().value("TARGET_K"), "MyKit");
    // cancel clears the requested target, the BSP names and the additions together.
    m.cancel();
    EXPECT_TRUE(m.requestedTarget().isEmpty());
    EXPECT_TRUE(m.bspTargetNames().isEmpty());
    EXPECT_TRUE(m.pendingAdditions().isEmpty());
}

TEST_F(ChangeMgrTest, SdkIdentityAndFlushProtocol)
{
    ZelProjectChangeMgr &m = manager();
    QString id;
    Version version;
    // With no identity yet, sdkIdentity returns false and validation passes without an error.
    EXPECT_FALSE(m.sdkIdentity(id, version));
    EXPECT_TRUE(m.validateSdkIdentity(env.db));
    EXPECT_TRUE(errors.isEmpty());

    m.setSdkIdentity(SdkIdentity("sdk-a", Version(1, 2, 0)));
    ASSERT_TRUE(m.sdkIdentity(id, version));
    EXPECT_EQ(id, "sdk-a");
    EXPECT_EQ(version.compare(Version(1, 2, 0)), 0);
    // The empty database has no such SDK, so validation fails with an entry of prefix 3.
    EXPECT_FALSE(m.validateSdkIdentity(env.db));
    EXPECT_EQ(entries(errors), QStringList{"3:SDK ID \"sdk-a\" and version \"1.2.0\", associated with the project, has "
                                           "no match in the manifest database"});
    // The answer is kept until the identity changes.
    errors.clear();
    // Passing nullptr still returns the kept false answer and adds no entry, so the database is
    // not consulted again.
    EXPECT_FALSE(m.validateSdkIdentity(nullptr));
    EXPECT_TRUE(errors.isEmpty());
    // Clearing the identity resets the answer: having no identity is valid again.
    m.setSdkIdentity(std::nullopt);
    EXPECT_FALSE(m.sdkIdentity(id, version));
    EXPECT_TRUE(m.validateSdkIdentity(env.db));

    // A receiver refuses by setting the flag false; without one the flush is fine.
    EXPECT_TRUE(m.okToFlush());
    // checkOkToFlush passes a bool by reference; a receiver that sets it false refuses the flush.
    const auto refusal = QObject::connect(&m, &ProjectChangeMgr::checkOkToFlush, [](bool &ok) { ok = false; });
    EXPECT_FALSE(m.okToFlush());
    QObject::disconnect(refusal);
    // After the disconnect no receiver refuses, and the flush is allowed again.
    EXPECT_TRUE(m.okToFlush());
}

TEST_F(ChangeMgrTest, ProjectMakesItsManagerOnceAndOnlyForTheQueryEnvironment)
{
    project = tree.make(1, true, app);
    // With the stub environment projectChangeMgr returns null, and the project keeps no manager.
    EXPECT_FALSE(project->projectChangeMgr(&logger, &errors, &env, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(project->changeMgr());
}

TEST_F(ChangeMgrTest, BspRenameRemoveAndImportArePending)
{
    // Paths are relative to the project: ../bsps lands in app/bsps, which makes B and C in-app,
    // while TARGET_P sits in the project folder.
    tree.bsp("../bsps/TARGET_B");
    tree.bsp("../bsps/TARGET_C");
    tree.bsp("TARGET_P");
    ZelProjectChangeMgr &m = manager(2);
    const QString bsps = tree.root.filePath("app/bsps");
    ASSERT_EQ(m.bspInstances().size(), 3);
    const auto b = m.findBspByName("B");
    const auto c = m.findBspByName("C");
    const auto p = m.findBspByName("P");
    ASSERT_TRUE(b && c && p);
    EXPECT_TRUE(m.isInAppBsp(b));
    EXPECT_FALSE(m.isInAppBsp(p));
    // P is not in-app, so it cannot be renamed.
    EXPECT_FALSE(m.renameBsp(p, "Q"));
    EXPECT_EQ(entries(errors), QStringList{"4:" + tree.path("TARGET_P") + ": Only in-app BSPs can be renamed"});
    errors.clear();

    // Renaming to the current name succeeds; C is held by the other BSP.
    EXPECT_TRUE(m.renameBsp(b, "B"));     // its own name
    EXPECT_FALSE(m.renameBsp(b, "C"));    // in use
    EXPECT_TRUE(m.renameBsp(b, "Kit"));
    EXPECT_EQ(m.findBspByName("Kit")->directory(), b->directory());
    // A pending rename reserves Kit, so C cannot take it.
    EXPECT_FALSE(m.renameBsp(c, "Kit"));  // taken by the rename
    EXPECT_TRUE(m.renameBsp(m.findBspByName("Kit"), "B")); // back to its folder's name
    // A name with a slash is refused with the same in-use message, as the third expected entry
    // shows.
    EXPECT_FALSE(m.renameBsp(c, "bad/name"));
    // Display names drop the TARGET_ prefix.
    EXPECT_EQ(m.targetDisplayName("TARGET_C"), "C");
    EXPECT_EQ(entries(errors),
              QStringList({"4:" + bsps + "/TARGET_B: Cannot rename BSP because the name 'C' is already in use",
                           "4:" + bsps + "/TARGET_C: Cannot rename BSP because the name 'Kit' is already in use",
                           "4:" + bsps + "/TARGET_C: Cannot rename BSP because the name 'bad/name' is already in use"}));
    errors.clear();

    m.removeBsp(QDir(bsps + "/TARGET_C"));
    // Two paths to the same folder queue one removal, so the paths are compared after '..' is
    // resolved.
    m.removeBsp(QDir(bsps + "/TARGET_C/../TARGET_C"));
    EXPECT_EQ(m.pendingBspRemovals().size(), 1);
    // A removed BSP leaves the instance list at once, though its folder stays on disk.
    EXPECT_EQ(m.bspInstances().size(), 2);
    // A BSP that is pending removal cannot be renamed.
    EXPECT_FALSE(m.renameBsp(c, "D"));
    // A folder that does not exist cannot be removed.
    m.removeBsp(QDir(bsps + "/TARGET_X"));
    EXPECT_EQ(entries(errors), QStringList({"4:" + bsps + "/TARGET_C: Cannot rename removed BSP",
                                            "4:" + bsps + "/TARGET_X: Cannot remove BSP: directory does not exist"}));
    errors.clear();

    // Imports: the folder must be named "TARGET_"; an empty name takes the folder's.
    tree.folder("custom/TARGET_X");
    tree.folder("custom/plain");
    // With an empty name the folder's name without TARGET_ is used, giving X; an explicit TARGET_Y
    // is stored as Y.
    EXPECT_TRUE(m.importCustomBsp(QDir(tree.path("custom/TARGET_X")), QString()));
    EXPECT_TRUE(m.importCustomBsp(QDir(tree.path("custom/TARGET_X")), "TARGET_Y"));
    // plain lacks the TARGET_ prefix and none does not exist, so both are refused.
    EXPECT_FALSE(m.importCustomBsp(QDir(tree.path("custom/plain")), "Z"));
    EXPECT_FALSE(m.importCustomBsp(QDir(tree.path("custom/none")), "Z"));
    ASSERT_EQ(m.pendingBspImports().size(), 2);
    EXPECT_EQ(m.pendingBspImports().at(0).name, "X");
    // customBspImports holds the Y import as its second entry as well.
    EXPECT_EQ(m.customBspImports().at(1).name, "Y");
    EXPECT_EQ(entries(errors),
              QStringList({"4:The source folder for the custom BSP (" + tree.path("custom/plain")
                               + ") is named incorrectly. It must start with TARGET_. ",
                           "4:The source folder for the custom BSP doesn't exist. Looking for : "
                               + tree.path("custom/none")}));
    // Removing by source folder drops both imports of TARGET_X, leaving none.
    m.removeBspImport(QDir(tree.path("custom/TARGET_X")));
    EXPECT_TRUE(m.pendingBspImports().isEmpty());

    // Nothing on disk changed; cancel brings the BSPs back.
    EXPECT_TRUE(QFileInfo(bsps + "/TARGET_C").isDir());
    // cancel brings C back into the instance list and clears its removal.
    m.cancel();
    EXPECT_EQ(m.bspInstances().size(), 3);
    EXPECT_TRUE(m.pendingBspRemovals().isEmpty());
}

TEST_F(ChangeMgrTest, RemovalsWithCheckedBackupsAndRenamesApplied)
{
    tree.bsp("../bsps/TARGET_B");
    tree.bsp("../bsps/TARGET_C");
    // A hidden file and a nested file, which the backup must also take.
    tree.file("../bsps/TARGET_C/.hidden/config", "x");
    tree.file("../bsps/TARGET_C/src/main.c", "int main;");
    ZelProjectChangeMgr &m = manager(2);
    const QString bsps = tree.root.filePath("app/bsps");
    // Both changes are queued, then applied together.
    m.removeBsp(QDir(bsps + "/TARGET_C"));
    ASSERT_TRUE(m.renameBsp(m.findBspByName("B"), "Kit"));

    EXPECT_TRUE(m.applyBspRemovalsAndRenames()) << entries(errors).join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(bsps + "/TARGET_C"));
    const QString zip = bsps + "/TARGET_C.zip";
    // The regular expression drops directory entries, which end in '/'; the four files are bsp.mk
    // and props.json from tree.bsp plus .hidden/config and src/main.c.
    EXPECT_EQ(JlCompress::getFileList(zip).filter(QRegularExpression("[^/]$")).size(), 4);
    EXPECT_TRUE(QFileInfo(bsps + "/TARGET_Kit/bsp.mk").isFile());
    // The rename moved the folder, so TARGET_B is gone.
    EXPECT_FALSE(QFileInfo::exists(bsps + "/TARGET_B"));
    EXPECT_EQ(m.requestedTarget(), "Kit"); // the active target follows its folder
    EXPECT_TRUE(m.pendingBspRemovals().isEmpty());
    // A single entry with prefix 2 reports where the backup was written.
    EXPECT_EQ(entries(errors), QStringList{"2:A backup of a removed BSP has been created at " + zip});
}

TEST_F(ChangeMgrTest, BspStaysWhenItsBackupCannotBeWritten)
{
    tree.bsp("../bsps/TARGET_B");
    tree.bsp("../bsps/TARGET_C");
    tree.bsp("../bsps/TARGET_D");
    const QString bsps = tree.root.filePath("app/bsps");
    // Entries in the backup's place are kept: the backup takes the first free name.
    tree.file("../bsps/TARGET_D.zip/keep");
    tree.file("../bsps/TARGET_D-1.zip", "older");
    ZelProjectChangeMgr &m = manager(2);
    m.removeBsp(QDir(bsps + "/TARGET_D"));
    EXPECT_TRUE(m.applyBspRemovalsAndRenames());
    EXPECT_FALSE(QFileInfo::exists(bsps + "/TARGET_D"));
    EXPECT_TRUE(QFileInfo(bsps + "/TARGET_D.zip/keep").isFile());
    EXPECT_EQ(kvtest::readFile(bsps + "/TARGET_D-1.zip"), "older");
    // The backup holds the two files that tree.bsp wrote.
    EXPECT_EQ(JlCompress::getFileList(bsps + "/TARGET_D-2.zip").filter(QRegularExpression("[^/]$")).size(), 2);
    EXPECT_EQ(entries(errors), QStringList{"2:A backup of a removed BSP has been created at " + bsps + "/TARGET_D-2.zip"});
    // bsps holds only two files, TARGET_D-1.zip and TARGET_D-2.zip; TARGET_D.zip is a folder and
    // does not count.
    EXPECT_EQ(QDir(bsps).entryList(QDir::Files | QDir::Hidden).size(), 2); // no partial zip left

    // A read-only parent: no backup, and the BSP keeps every file.
    errors.clear();
    // Queued before the folder is made read-only.
    m.removeBsp(QDir(bsps + "/TARGET_C"));
    QFile::setPermissions(tree.root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                | QFile::ExeOther);
    {
        querytest::ReadOnlyFolder readOnly(bsps);
        if (!readOnly.isActive())
            GTEST_SKIP() << "a read-only folder does not stop this user";
        // With the parent read-only the backup cannot be created, so applying fails.
        EXPECT_FALSE(m.applyBspRemovalsAndRenames());
    }
    EXPECT_TRUE(QFileInfo(bsps + "/TARGET_C/bsp.mk").isFile());
    EXPECT_TRUE(QFileInfo(bsps + "/TARGET_C/props.json").isFile());
    EXPECT_FALSE(QFileInfo::exists(bsps + "/TARGET_C.zip"));
    // The removal stays pending, and an entry with prefix 4 gives the reason.
    EXPECT_EQ(m.pendingBspRemovals().size(), 1);
    EXPECT_EQ(entries(errors),
              QStringList{"4:" + bsps + "/TARGET_C: Cannot remove BSP: its backup could not be written"});
}

TEST_F(ChangeMgrTest, PlacingFetchedBsps)
{
    // Two fetched BSPs under libs, each with a deps folder; K also has K.mk, named after its
    // folder.
    tree.bsp("libs/TARGET_K");
    tree.folder("libs/TARGET_K/deps");
    tree.file("libs/TARGET_K/K.mk");
    tree.bsp("libs/TARGET_L");
    tree.folder("libs/TARGET_L/deps");
    // A template folder exists for TARGET_K only.
    tree.file("../templates/TARGET_K/design.cfg", "cfg");
    ZelProjectChangeMgr &m = manager(2);
    const QString bsps = tree.root.filePath("app/bsps");
    const auto kit = request("TARGET_K", "c1", ZelAssetRequest::Local);
    const auto other = request("TARGET_L", "c1", ZelAssetRequest::Local);
    // A .zel file for K in deps, which placing the fetched BSP removes.
    tree.assetFile("deps/TARGET_K.zel", "TARGET_K", "$$LOCAL$$/TARGET_K");
    // K keeps its folder name, so in this typed application it becomes APP_K; L is named Board.
    m.addAsset(kit, 0);
    m.addBspAsset(other, "Board", 0);
    // The requested target K, which must follow the BSP to its new name.
    ASSERT_TRUE(m.changeActiveTarget("K", 0));
    // Both requests are marked as fetched, so placeFetchedBsps moves both.
    m.addFetchedBsp(kit);
    m.addFetchedBsp(other);

    EXPECT_TRUE(m.placeFetchedBsps()) << entries(errors).join('\n').toStdString();
    // K.mk was renamed to APP_K.mk along with the folder, and the template design.cfg was copied
    // in.
    EXPECT_TRUE(QFileInfo(bsps + "/TARGET_APP_K/APP_K.mk").isFile());
    EXPECT_TRUE(QFileInfo(bsps + "/TARGET_APP_K/design.cfg").isFile());
    EXPECT_TRUE(QFileInfo(bsps + "/TARGET_Board/bsp.mk").isFile());
    EXPECT_FALSE(QFileInfo::exists(tree.path("libs/TARGET_K")));
    EXPECT_FALSE(QFileInfo::exists(tree.path("libs/TARGET_L")));
    EXPECT_FALSE(QFileInfo::exists(tree.path("deps/TARGET_K.zel")));
    // The requested target followed K to APP_K.
    EXPECT_EQ(m.requestedTarget(), "APP_K");
    // L has no template, which gives a warning with prefix 3, not a failure.
    EXPECT_TRUE(entries(errors).contains("3:'" + tree.root.filePath("app")
                                         + "' contains template configuration files for some BSPs but not for "
                                           "'TARGET_L'. Therefore, manual configuration of the chosen BSP is likely "
                                           "required for the application to function as intended."));
}

TEST_F(ChangeMgrTest, AssetFilesAndFoldersAreRemovedOnlyInsideTheProject)
{
    // dir is a direct Local asset with its folder in libs/dir; ind is an indirect shared one with
    // only its .zel file in libs.
    tree.assetFile("deps/dir.zel", "dir", "$$LOCAL$$/dir");
    tree.assetFile("libs/ind.zel", "ind", "$$ASSET_REPO$$/ind/c1");
    tree.file("libs/dir/file.c", "x");
    ZelProjectChangeMgr &m = manager();

    // A direct request's file is in deps, an indirect one's in libs; a Local folder goes with a backup.
    EXPECT_TRUE(m.removeAssetFiles(m.currentRequest("dir")));
    EXPECT_FALSE(QFileInfo::exists(tree.path("deps/dir.zel")));
    EXPECT_FALSE(QFileInfo::exists(tree.path("libs/dir")));
    EXPECT_TRUE(QFileInfo(tree.path("libs/dir.zip")).isFile());
    EXPECT_TRUE(m.removeAssetFiles(m.currentRequest("ind")));
    EXPECT_FALSE(QFileInfo::exists(tree.path("libs/ind.zel")));

    // A libs folder outside the project: its asset folder stays.
    const QString outside = tree.root.filePath("outside");
    kvtest::writeFile(outside + "/lib/file.c", "x");
    // libs now points outside the project tree.
    project->setLibsDir(QDir(outside));
    // That folder lies outside the project, so removal returns false, keeps the files and reports
    // an error.
    EXPECT_FALSE(m.removeAssetFiles(request("lib", "c1", ZelAssetRequest::Local)));
    EXPECT_TRUE(QFileInfo(outside + "/lib/file.c").isFile());
    EXPECT_TRUE(entries(errors).contains("4:cannot recursively remove directory '" + outside + "/lib'"));
}

TEST_F(ChangeMgrTest, WritesZelFilesAndChecksums)
{
    ZelProjectChangeMgr &m = manager();
    // Direct requests get their .zel file in deps, indirect ones in libs.
    m.writeZelFile(request("dlib", "c1", ZelAssetRequest::Local, true));
    m.writeZelFile(request("ilib", "c1", ZelAssetRequest::Shared, false));
    EXPECT_TRUE(QFileInfo(tree.path("deps/dlib.zel")).isFile());
    EXPECT_TRUE(QFileInfo(tree.path("libs/ilib.zel")).isFile());

    tree.file("export/a.h", "a");
    const QDir exported(tree.path("export"));
    // The checksum file is a sibling of the folder, named <folder>.cksum.
    EXPECT_EQ(ZelProjectChangeMgr::checksumFilePath(exported), tree.path("export.cksum"));
    ASSERT_TRUE(m.writeChecksumFile(exported));
    const QString stored = ZelProjectChangeMgr::readChecksumFile(tree.path("export.cksum"));
    EXPECT_EQ(stored.size(), 32);
    ZelProjectChangeMgr::removeChecksumFile(exported);
    // After removal, reading returns an empty string.
    EXPECT_TRUE(ZelProjectChangeMgr::readChecksumFile(tree.path("export.cksum")).isEmpty());

    // A checksum file that cannot be written is an error.
    tree.folder("blocked.cksum/inside");
    tree.folder("blocked");
    EXPECT_FALSE(m.writeChecksumFile(QDir(tree.path("blocked"))));
    // Exactly one error is recorded.
    EXPECT_EQ(errors.errorCount(), 1);
}

/// A library of the manifest database with the versions, at the shared location.
void addLibrary(ManifestDbMaker &db, const QString &repo, const QStringList &commits)
{
    // Builds a group for repo with one item per commit and merges it into the database.
    querytest::GroupSpec spec;
    spec.id = repo;
    spec.name = repo;
    spec.uri = QUrl("https://git.example/" + repo + ".git");
    auto group = querytest::libGroup(spec);
    for (const QString &commit : commits) {
        querytest::ItemSpec item;
        item.commit = commit;
        group->addItem(querytest::libItem(group, item));
    }
    db.mergeGroup(group, 1);
}

TEST_F(ChangeMgrTest, EveryRequestKindRefreshesTheIndirectDependencies)
{
    // A filled database replaces the empty one; the manager reads env.db on each call.
    env.db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    const QString r10 = "release-v1.0.0";
    const QString r11 = "release-v1.1.0";
    addLibrary(*env.db, "a", {r10, r11});
    addLibrary(*env.db, "b", {r10});
    addLibrary(*env.db, "c", {r10});
    addLibrary(*env.db, "d", {r10});
    // a at 1.0.0 needs b, while a at 1.1.0 needs c.
    env.db->addDependency(ItemKey("a", r10), ItemKey("b", r10));
    env.db->addDependency(ItemKey("a", r11), ItemKey("c", r10));
    // The BSP of target C brings d with it.
    tree.bsp("TARGET_C");
    // The BSP's deps file names d at 1.0.0 in the shared asset repository.
    tree.file("TARGET_C/deps/d.zelx", "https://git.example/d.git#release-v1.0.0#$$ASSET_REPO$$/d/release-v1.0.0\n");
    ZelProjectChangeMgr &m = manager();
    // Counts finishStep signals, one per refresh.
    QSignalSpy finished(&m, &ProjectChangeMgr::finishStep);
    const int shared = ZelAssetRequest::Shared;

    struct Step
    {
        const char *name;
        std::function<bool()> request;
        QStringList indirect;
    };
    // Worked sequence: adding a at 1.0.0 gives b; updating to 1.1.0 swaps b for c; choosing C adds
    // d ahead of c; removing a leaves d; a BSP asset request for TARGET_C leaves no indirect
    // request.
    const Step steps[] = {
        {"an addition", [&] { return m.addAsset(request("a", r10, shared), 1); }, {"b@" + r10 + "/1"}},
        {"an update", [&] { return m.updateAsset(request("a", r11, shared), 1); }, {"c@" + r10 + "/1"}},
        {"a target whose BSP has dependencies", [&] { return m.changeActiveTarget("C", 1); },
         {"d@" + r10 + "/1", "c@" + r10 + "/1"}},
        {"a removal", [&] { return m.removeAsset(request("a", r11, shared), 1); }, {"d@" + r10 + "/1"}},
        {"a BSP asset of the target: its own files are not read",
         [&] { return m.addBspAsset(request("TARGET_C", r10, ZelAssetRequest::Local), "C", 1); }, {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype before = finished.size();
        EXPECT_TRUE(step.request()) << entries(errors).join('\n').toStdString();
        EXPECT_EQ(names(m.indirectRequests()), step.indirect);
        // Each request triggers exactly one refresh, seen as one more finishStep.
        ASSERT_EQ(finished.size(), before + 1);
        // The project name in the message is empty for this tree.
        EXPECT_EQ(finished.last().at(1).toString(), "Refreshed all dependencies for project ''.");
    }
    EXPECT_TRUE(errors.isEmpty()) << entries(errors).join('\n').toStdString();
    // Names are joined with a comma and a space.
    EXPECT_EQ(ZelProjectChangeMgr::joinRequestNames({request("a", r10, shared), request("b", r10, shared),
                                                     request("c", r10, shared)}),
              "a, b, c");
}

TEST_F(ChangeMgrTest, RefreshFailures)
{
    // Both lock histories: the lock manager's own message, then the refresh stops.
    tree.file("deps/assetlocks.json", "not json");
    ZelProjectChangeMgr &m = manager();
    EXPECT_FALSE(m.refreshDependencies(0));
    EXPECT_TRUE(entries(errors).contains("4:cannot read latest locking file '" + tree.path("deps/assetlocks.json") + "'"))
        << entries(errors).join('\n').toStdString();

    // An SDK identity the database does not know: the set is applied, the refresh fails.
    QFile::remove(tree.path("deps/assetlocks.json"));
    errors.clear();
    env.db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    addLibrary(*env.db, "a", {"release-v1.0.0"});
    addLibrary(*env.db, "b", {"release-v1.0.0"});
    env.db->addDependency(ItemKey("a", "release-v1.0.0"), ItemKey("b", "release-v1.0.0"));
    m.setSdkIdentity(SdkIdentity("sdk-a", Version(1, 0, 0)));
    // addAsset returns false, yet the indirect b is already set.
    EXPECT_FALSE(m.addAsset(request("a", "release-v1.0.0", ZelAssetRequest::Shared), 1));
    EXPECT_EQ(names(m.indirectRequests()), QStringList{"b@release-v1.0.0/1"});
    EXPECT_TRUE(entries(errors).contains("4:The SDK associated with the project was not found in the manifest "
                                         "database."));

    // A manager whose application is gone refreshes nothing and succeeds.
    errors.clear();
    // A project made without an application.
    const std::shared_ptr<ZelProjectInfo> orphanProject = tree.make();
    ZelProjectChangeMgr orphan(&logger, &errors, orphanProject.get(), nullptr, 0, LoadFlags::NONE, QDir());
    // Such a manager's refresh does nothing and succeeds, and addAsset yields no indirect
    // requests.
    EXPECT_TRUE(orphan.refreshDependencies(1));
    EXPECT_TRUE(orphan.addAsset(request("a", "release-v1.0.0", ZelAssetRequest::Shared), 1));
    EXPECT_TRUE(orphan.indirectRequests().isEmpty());
}

TEST_F(ChangeMgrTest, LatestLocksAreSavedAndReadAgain)
{
    env.db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    addLibrary(*env.db, "a", {"release-v1.0.0"});
    // b has a latest-v1.X item and two releases; a depends on latest-v1.X.
    addLibrary(*env.db, "b", {"latest-v1.X", "release-v1.1.0", "release-v1.0.0"});
    env.db->addDependency(ItemKey("a", "release-v1.0.0"), ItemKey("b", "latest-v1.X"));
    ZelProjectChangeMgr &m = manager();
    ASSERT_TRUE(m.addAsset(request("a", "release-v1.0.0", ZelAssetRequest::Shared), 1))
        << entries(errors).join('\n').toStdString();
    // The latest dependency resolves to release-v1.1.0, the newest release in the database at this
    // point.
    EXPECT_EQ(names(m.indirectRequests()), QStringList{"b@release-v1.1.0/1"});
    m.setSdkIdentity(SdkIdentity("sdk-a", Version(2, 0, 0), ManifestOrigin(QString(), ManifestOrigin::SystemSuperManifest)));
    // Writes deps/assetlocks.json with b's lock and the identity.
    ASSERT_TRUE(m.saveLatestLocks());
    ASSERT_TRUE(QFileInfo(tree.path("deps/assetlocks.json")).isFile());

    // A newer release does not move the lock of the next manager of the project.
    addLibrary(*env.db, "b", {"release-v1.2.0"});
    // A second manager over the same project reads the saved file.
    ZelProjectChangeMgr again(&logger, &errors, project.get(), nullptr, 0, LoadFlags::NONE, QDir());
    ASSERT_TRUE(again.sdkIdentity());
    EXPECT_EQ(again.sdkIdentity()->id(), "sdk-a");
    // The lock keeps b at release-v1.1.0 despite the newer release.
    EXPECT_EQ(again.latestLockMgr()->locks().value("b"), "release-v1.1.0");
    // Cleared because an SDK that the database lacks makes the refresh fail, as the previous test
    // shows.
    again.setSdkIdentity(std::nullopt);
    ASSERT_TRUE(again.addAsset(request("a", "release-v1.0.0", ZelAssetRequest::Shared), 1))
        << entries(errors).join('\n').toStdString();
    // b is still resolved through the lock to release-v1.1.0.
    EXPECT_EQ(names(again.indirectRequests()), QStringList{"b@release-v1.1.0/1"});
}

TEST_F(ChangeMgrTest, ChangeReportLinesOfPendingChanges)
{
    // upd is shared at c1; dir and gone are direct local assets.
    tree.assetFile("deps/upd.zel", "upd", "$$ASSET_REPO$$/upd/c1");
    tree.assetFile("deps/dir.zel", "dir", "$$LOCAL$$/dir");
    tree.assetFile("deps/gone.zel", "gone", "$$LOCAL$$/gone");
    tree.bsp("TARGET_B");
    tree.bsp("TARGET_C");
    tree.folder("custom/TARGET_X");
    ZelProjectChangeMgr &m = manager();
    EXPECT_TRUE(m.changeReport().isEmpty());

    // K is not among the project's BSPs, yet the report shows the change.
    m.changeActiveTarget("K", 0);
    m.addBspAsset(request("TARGET_K", "c1", ZelAssetRequest::Local), "Kit", 0);
    m.addAsset(request("new", "c2", ZelAssetRequest::Shared), 0);
    m.removeAsset(m.currentRequest("gone"), 0);
    m.updateAsset(request("upd", "c1", ZelAssetRequest::Local), 0);
    // dir at c3 with direct false: a removal of the direct copy plus an update that makes it
    // indirect.
    m.updateAsset(request("dir", "c3", ZelAssetRequest::Local, false), 0);
    m.importCustomBsp(QDir(tree.path("custom/TARGET_X")), QString());
    m.renameBsp(m.findBspByName("C"), "Board");
    m.removeBsp(QDir(tree.path("TARGET_B")));
    m.setSdkIdentity(SdkIdentity("sdk-a", Version(1, 2, 0), ManifestOrigin(QString(), ManifestOrigin::SystemSuperManifest)));
    // Order: target, additions, removals, updates, BSP imports, renames, BSP removals, then the
    // SDK identity; origin SystemSuperManifest reads as public.
    EXPECT_EQ(m.changeReport(),
              QStringList({"Active BSP changed to K",
                           "TARGET_K version c1 added (K)",
                           "new version c2 added",
                           "gone version c1 removed",
                           "dir version c1 removed",
                           "upd updated: changed location from 'shared' to 'local'",
                           "dir updated: changed commit from c1 to c3, changed to an indirect dependency",
                           "Importing custom BSP folder " + tree.path("custom/TARGET_X") + " into TARGET_X",
                           "Renaming BSP " + tree.path("TARGET_C") + " to TARGET_Board",
                           "Removing existing BSP folder " + tree.path("TARGET_B") + ".",
                           "Adding SDK identity to be associated with the project. SDK ID \"sdk-a\", version \""
                               + Version(1, 2, 0).toString() + "\" and origin \"public\"."}));

    // The identity of the lock file: the same id and version in another origin is no change.
    m.cancel();
    // After cancel, sets the lock file's identity with origin InstalledPack.
    m.latestLockMgr()->setSdkIdentity(SdkIdentity("sdk-a", Version(1, 2, 0), ManifestOrigin(QString(), ManifestOrigin::InstalledPack)));
    EXPECT_TRUE(m.changeReport().isEmpty());
    // A new version is an update; origin InstalledPack reads as pack.
    m.setSdkIdentity(SdkIdentity("sdk-a", Version(1, 3, 0), ManifestOrigin(QString(), ManifestOrigin::InstalledPack)));
    EXPECT_EQ(m.changeReport(), QStringList{"Updating SDK identity associated with the project. New SDK ID \"sdk-a\", "
                                            "version \""
                                                + Version(1, 3, 0).toString() + "\" and origin \"pack\"."});
    m.setSdkIdentity(std::nullopt);
    // Clearing reports the lock's identity, 1.2.0 from pack.
    EXPECT_EQ(m.changeReport(), QStringList{"Clearing SDK identity associated with the project. SDK ID \"sdk-a\", "
                                            "version \""
                                                + Version(1, 2, 0).toString() + "\" and origin \"pack\"."});
    m.changeActiveTarget("B", 0); // the project's own target
    // The same id and version as the lock, in another origin, adds no line, so the report is
    // empty.
    m.setSdkIdentity(SdkIdentity("sdk-a", Version(1, 2, 0), ManifestOrigin(QString(), ManifestOrigin::SystemSuperManifest)));
    EXPECT_TRUE(m.changeReport().isEmpty());
}

TEST_F(ChangeMgrTest, CustomBspImportsAndExportedContent)
{
    // dir exports a.h with the text one; custom TARGET_X has a template in the templates folder
    // beside the application.
    tree.assetFile("deps/dir.zel", "dir", "$$LOCAL$$/dir");
    tree.file("libs/dir/export/a.h", "one");
    tree.file("custom/TARGET_X/bsp.mk");
    tree.file("../templates/TARGET_X/design.cfg", "cfg");
    ZelProjectChangeMgr &m = manager(2);
    // Imports go to a folder inside the project.
    project->setImportsDir(QDir(tree.path("imports")));
    const QString bsps = tree.root.filePath("app/bsps");

    // The import copies the folder and, in a typed application, its templates; a name that
    // would leave the BSPs root is refused.
    ASSERT_TRUE(m.importCustomBsp(QDir(tree.path("custom/TARGET_X")), QString()));
    // A second import whose name would leave the BSPs root.
    m.addBspImport(QDir(tree.path("custom/TARGET_X")), "../escape");
    // The bad import makes the call return false, yet X was copied, the pending list emptied and
    // one error recorded.
    EXPECT_FALSE(m.importPendingBsps());
    EXPECT_TRUE(QFileInfo(bsps + "/TARGET_X/bsp.mk").isFile());
    EXPECT_TRUE(QFileInfo(bsps + "/TARGET_X/design.cfg").isFile());
    EXPECT_FALSE(QFileInfo::exists(tree.root.filePath("app/escape")));
    EXPECT_TRUE(m.pendingBspImports().isEmpty());
    EXPECT_EQ(errors.errorCount(), 1);
    errors.clear();

    // Exported content is copied with its checksum; an edited copy of an unchanged export stays.
    const QDir copy(tree.path("imports/dir"));
    // libs/dir/export is copied to imports/dir together with its checksum.
    EXPECT_TRUE(m.copyExportedContent()) << entries(errors).join('\n').toStdString();
    EXPECT_EQ(kvtest::readFile(tree.path("imports/dir/a.h")), "one");
    // Unchanged right after the copy; after the edit the copy differs from its checksum.
    EXPECT_TRUE(m.exportUnchanged(copy));
    kvtest::writeFile(tree.path("imports/dir/a.h"), "edited");
    EXPECT_FALSE(m.exportUnchanged(copy));
    // The source did not change, so the edited copy is left as it is.
    EXPECT_TRUE(m.copyExportedContent());
    EXPECT_EQ(kvtest::readFile(tree.path("imports/dir/a.h")), "edited");
    // An unedited copy of a changed export is replaced without a backup.
    kvtest::writeFile(tree.path("imports/dir/a.h"), "one");
    kvtest::writeFile(tree.path("libs/dir/export/a.h"), "two");
    EXPECT_TRUE(m.copyExportedContent());
    EXPECT_EQ(kvtest::readFile(tree.path("imports/dir/a.h")), "two");
    EXPECT_FALSE(QFileInfo::exists(tree.path("imports/dir.zip")));
    EXPECT_TRUE(errors.isEmpty()) << entries(errors).join('\n').toStdString();

    // An imports folder outside the project gets nothing.
    project->setImportsDir(QDir(tree.root.filePath("outside")));
    // Outside the project the call returns false and writes nothing.
    EXPECT_FALSE(m.copyExportedContent());
    EXPECT_FALSE(QFileInfo::exists(tree.root.filePath("outside/dir")));
}

/// An application loaded by an environment of createOrvaneEnv, with manifests from a local server.
class ChangeMgrEnvironment : public querytest::OrvaneEnvLoadTest
{
protected:
    void SetUp() override
    {
        OrvaneEnvLoadTest::SetUp();
        // The server must be running before tests script it.
        ASSERT_TRUE(server.start());
    }

    kvtest::HttpServer server;
};

TEST_F(ChangeMgrEnvironment, HandsOutTheProjectsManagerWhichTheSdkCheckAndTheReleaseAsk)
{
    querytest::AppTree tree;
    // The application and project p1 makefiles both set ZEL_FLOW_VERSION=2, and the project's
    // target is fixed to B.
    tree.makefile(QString(), querytest::AppTree::applicationLines("p1") << "ZEL_FLOW_VERSION=2");
    QStringList lines = querytest::AppTree::projectLines("PROJECT", "p1") << "ZEL_FLOW_VERSION=2";
    lines.replaceInStrings("ZEL_TARGET=$(value TARGET)", "ZEL_TARGET=B");
    tree.makefile("p1", lines);
    // A lock file that carries an SDK identity but no real lock.
    kvtest::writeFile(tree.path("p1/deps/assetlocks.json"),
                      R"([{"asset-name": "***NOT USED***", "locked-commit": "***NOT USED***", "sdk-id": "sdk-x",
                           "sdk-version": "1.0.0", "sdk-origin": "public"}])");
    // An empty super manifest, so the database cannot match sdk-x.
    server.script("/content/sm.xml", {{200, "<super-manifest version=\"2.0\"><app-manifest-list/><board-manifest-list/>"
                                            "<middleware-manifest-list/></super-manifest>"}});
    // Points manifest fetching at the local server; the settings select online mode.
    kvtest::ScopedEnv manifests("KvRemoteManifestOverride", server.url("/content/sm.xml").toEncoded());
    writeSettings("\"operating_mode\": \"online\"");

    const OrvaneEnvPtr env = makeSuiteEnvironment(tree.tools);
    ASSERT_TRUE(env);
    // Manifest data first, then application info for tree.app, both synchronous.
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS))
        << entries(env->errors()).join('\n').toStdString();
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS, QDir(tree.app)))
        << entries(env->errors()).join('\n').toStdString();

    // The manifest post-processing read the SDK identity of the project's lock file.
    EXPECT_TRUE(entries(env->errors())
                    .contains("3:SDK ID \"sdk-x\" and version \"1.0.0\", associated with the project, has no match "
                              "in the manifest database"))
        << entries(env->errors()).join('\n').toStdString();
    const std::shared_ptr<ProjectInfo> project = env->appInfo()->projects().value(0);
    ASSERT_TRUE(project);
    // Made once and stored in the project; a second call, even with another argument, returns the
    // same object.
    const std::shared_ptr<ProjectChangeMgr> manager = env->createProjectChangeMgr(project, 0);
    ASSERT_TRUE(std::dynamic_pointer_cast<ZelProjectChangeMgr>(manager));
    EXPECT_EQ(project->changeMgr(), manager);
    EXPECT_EQ(env->createProjectChangeMgr(project, 7), manager);
    QString id;
    Version version;
    // The manager carries the identity from the lock file.
    ASSERT_TRUE(manager->sdkIdentity(id, version));
    EXPECT_EQ(id, "sdk-x");

    // The release asks the manager first: a refusal keeps the application.
    const auto refusal = QObject::connect(manager.get(), &ProjectChangeMgr::checkOkToFlush, [](bool &ok) { ok = false; });
    QSignalSpy flushing(manager.get(), &ProjectChangeMgr::flushing);
    // Refused: the application stays loaded and flushing is not emitted.
    EXPECT_FALSE(env->releaseApplication());
    EXPECT_TRUE(env->isLoaded(LoadFlags::APP_INFO));
    EXPECT_TRUE(flushing.isEmpty());
    QObject::disconnect(refusal);
    // With no refusal, the release flushes once and unloads the application info.
    EXPECT_TRUE(env->releaseApplication());
    EXPECT_EQ(flushing.size(), 1);
    EXPECT_FALSE(env->isLoaded(LoadFlags::APP_INFO));
}

} // namespace
