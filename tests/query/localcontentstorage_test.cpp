/*
 * Exercises LocalContentStorage end to end against real git remotes in a temporary folder: loading
 * and writing its manifests, mirroring repositories and their submodules as bare clones, deleting
 * mirrors, taking the on-disk lock, and reading and writing the watchlist file. The fixture builds
 * one storage per test on top of AssetFixture's remotes, settings and logger. Each asynchronous
 * operation is observed through a QSignalSpy on its completion signal, and a load must succeed
 * before downloads or deletes are accepted. Small bash scripts replace git through
 * SettingCustomGitPath to force dying or racing clones, and a table test checks parseWatchlist on
 * its own.
 */
#include "query/core/content/localcontentstorage.h"

#include "query/core/content/localcontentwatchlist.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifests/downloadmanager.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/common/qtprinters.h"
#include "tests/query/assetfixture.h"
#include "tests/query/manifestmodel.h"
#include "tests/query/manifestparsing.h"
#include "tests/query/querytestutils.h"
#include "toolkit/core/kvinputfile.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QSignalSpy>
#include <QSysInfo>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly::zel::zelqueryapi;
using querytest::entries;

namespace {

using UrlList = QList<QUrl>;

// Each test gets a fresh DownloadManager and a storage rooted at "lcs" in the fixture's folder;
// errors and log messages collect in members that the assertions read afterwards.
class LocalContentStorageTest : public querytest::AssetFixture
{
protected:
    void SetUp() override
    {
        AssetFixture::SetUp();
        // The download manager must exist before makeStorage runs, because the storage is handed
        // its raw pointer.
        downloads = std::make_unique<DownloadManager>(*capture.logger());
        storage = makeStorage();
    }

    void TearDown() override
    {
        // The storage goes first because it holds a raw pointer to the download manager; the
        // reverse order would leave that pointer dangling while the storage is destroyed.
        storage.reset();
        downloads.reset();
        AssetFixture::TearDown();
    }

    std::unique_ptr<LocalContentStorage> makeStorage()
    {
        return std::make_unique<LocalContentStorage>(*capture.logger(), errors, Version(3, 0), QDir(path("lcs")),
                                                     downloads.get(), gitJobs, 0, settings);
    }

    /// Loads the storage and waits for its one loadComplete; its value.
    bool load(LocalContentStorage &target)
    {
        // The spy is made before load is called, so an emission made inside load itself (as when
        // no manifest exists yet) is still caught; wait is only entered if nothing came yet, and a
        // timeout yields false.
        QSignalSpy loaded(&target, &ILocalContentStorage::loadComplete);
        target.load(nullptr);
        if (loaded.isEmpty() && !loaded.wait(20000))
            return false;
        EXPECT_EQ(loaded.count(), 1);
        // The first argument of the single loadComplete emission is the load's result.
        return loaded.first().first().toBool();
    }

    // Holds the three arguments of updateComplete; the default value (failure, two empty lists) is
    // what updateOf returns when no emission arrives.
    struct Update
    {
        bool success = false;
        UrlList succeeded;
        UrlList failed;
    };

    /// Waits for the one updateComplete of the spy.
    static Update updateOf(QSignalSpy &spy)
    {
        // Refused operations emit synchronously, so the spy may already hold the result; only
        // otherwise is up to a minute spent waiting.
        if (spy.isEmpty())
            EXPECT_TRUE(spy.wait(60000));
        if (spy.isEmpty())
            return {};
        EXPECT_EQ(spy.count(), 1);
        // takeFirst removes the emission, so one spy can serve several operations in a row, as the
        // delete tests do.
        const QList<QVariant> arguments = spy.takeFirst();
        return {arguments.at(0).toBool(), arguments.at(1).value<UrlList>(), arguments.at(2).value<UrlList>()};
    }

    Update download(const UrlList &urls, const std::shared_ptr<ManifestDb> &db)
    {
        // Made before downloadRepos for the same reason as in load: a refusal or an empty download
        // is reported inside the call.
        QSignalSpy done(storage.get(), &ILocalContentStorage::updateComplete);
        storage->downloadRepos(urls, db, nullptr);
        return updateOf(done);
    }

    /// A plain bare remote "tool" beside the asset remotes.
    void makeToolRemote()
    {
        const QString work = makeRepository("work/tool");
        // The tag name matches the commit of the tool item in onlineDb, so the manifest's version
        // can be found in the mirror.
        git(work, {"tag", "release-v2.0.0"});
        git(dir.path(), {"clone", "-q", "--bare", work, path("remotes/org/tool.git")});
    }

    /// The online manifest: lib with its three versions, tool with one; lib 1.1.0 needs tool.
    std::shared_ptr<ManifestDbMaker> onlineDb()
    {
        // Both lib groups and tool are built with the same helpers; each item gets flows {2}, and
        // the ternary gives release-v1.0.0 version 1.0.0 while release-v1.1.0 and latest-v1.X both
        // get 1.1.0.
        auto db = std::make_shared<ManifestDbMaker>(Version(3, 0));
        querytest::GroupSpec lib;
        lib.id = "lib";
        lib.name = "Lib";
        lib.uri = urlOf("lib");
        auto libGroup = querytest::libGroup(lib);
        for (const QString &commit : {"release-v1.0.0", "release-v1.1.0", "latest-v1.X"}) {
            querytest::ItemSpec item;
            item.commit = commit;
            item.flows = {2};
            item.versionNum = commit == QLatin1String("release-v1.0.0") ? "1.0.0" : "1.1.0";
            libGroup->addItem(querytest::libItem(libGroup, item));
        }
        querytest::GroupSpec tool;
        tool.id = "tool";
        tool.name = "Tool";
        tool.uri = urlOf("tool");
        auto toolGroup = querytest::libGroup(tool);
        querytest::ItemSpec toolItem;
        toolItem.commit = "release-v2.0.0";
        toolItem.versionNum = "2.0.0";
        toolItem.flows = {2};
        toolGroup->addItem(querytest::libItem(toolGroup, toolItem));
        // A merge with any error would make every later comparison against this database
        // meaningless, so the counts are checked here.
        EXPECT_EQ(db->mergeGroup(libGroup, 1).errorCount(), 0);
        EXPECT_EQ(db->mergeGroup(toolGroup, 1).errorCount(), 0);
        // This single dependency is what ComparesExtendsWritesAndReloadsItsManifests expects
        // addGroup to carry over and removeGroup to drop.
        db->addDependency(ItemKey("lib", "release-v1.1.0"), ItemKey("tool", "release-v2.0.0"));
        return db;
    }

    // The mirror path is the storage's "git" folder plus localContentRepoPath of the remote URL;
    // the tests take its parent folder as the first-level "hash folder" that deleteAllRepos
    // removes and reports.
    QString mirrorOf(const QString &repository) const { return path("lcs/git/" + localContentRepoPath(urlOf(repository))); }

    /// Every entry below the folder whose name ends in ".tmp".
    static QStringList temporaryEntries(const QString &folder)
    {
        QStringList found;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            if (entry.endsWith(".tmp"))
                found.append(entry);
        }
        return found;
    }

    /// First-level folders under "git", each with a few files.
    void makeFolders(int count)
    {
        // Names are padded to four digits, e.g. i = 7 gives "d0007"; each folder gets HEAD,
        // objects/a and refs/b, and refs/b is what the destruction test checks to tell a whole
        // folder from a half-removed one.
        for (int i = 0; i < count; ++i) {
            for (const char *file : {"/HEAD", "/objects/a", "/refs/b"})
                kvtest::writeFile(path(QStringLiteral("lcs/git/d%1").arg(i, 4, 10, QLatin1Char('0')) + file), "x");
        }
    }

    int gitEntryCount() const
    {
        // Counts only first-level entries, hidden ones included, which is the unit deleteAllRepos
        // removes.
        return QDir(path("lcs/git")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size();
    }

    querytest::LogCapture capture;
    QueryAPIErrorList errors;
    std::unique_ptr<DownloadManager> downloads;
    std::unique_ptr<LocalContentStorage> storage;
};

// Compares URL lists regardless of order and duplicates; where duplicates matter, a test adds a
// size check.
QSet<QUrl> asSet(const UrlList &urls)
{
    return QSet<QUrl>(urls.begin(), urls.end());
}

} // namespace

// Two repositories, lib's submodule and its submodule are mirrored bare in their final
// places; a second download fetches the mirrors in place.
TEST_F(LocalContentStorageTest, MirrorsRepositoriesAndSubmodulesThenFetchesInPlace)
{
    // Only lib and its submodules come from the fixture, so tool's remote is added here.
    makeToolRemote();
    ASSERT_TRUE(load(*storage));
    QSignalSpy commands(storage.get(), &ILocalContentStorage::startingGitCommand);
    const auto online = onlineDb();

    // lib is listed twice; the four succeeded URLs include sub and subsub, reached through lib's
    // submodules rather than named in the request.
    Update first = download({urlOf("lib"), urlOf("tool"), urlOf("lib")}, online);
    EXPECT_TRUE(first.success) << querytest::describe(errors);
    EXPECT_EQ(asSet(first.succeeded), (QSet<QUrl>{urlOf("lib"), urlOf("tool"), urlOf("sub"), urlOf("subsub")}));
    EXPECT_EQ(first.succeeded.size(), 4); // lib named twice is cloned once
    EXPECT_TRUE(first.failed.isEmpty());
    for (const QString &name : {"lib", "tool", "sub", "subsub"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(git(mirrorOf(name), {"rev-parse", "--is-bare-repository"}), "true");
    }
    // The ^{commit} suffix peels the tag to its commit, so the check holds for an annotated tag
    // too.
    EXPECT_EQ(git(mirrorOf("lib"), {"rev-parse", "release-v1.1.0^{commit}"}), libRelease11);
    EXPECT_EQ(git(mirrorOf("lib"), {"rev-parse", "latest-v1.X"}), libTip);
    EXPECT_EQ(temporaryEntries(path("lcs")), QStringList());
    // One git command per repository in the first pass, the duplicate lib included only once.
    EXPECT_EQ(commands.count(), 4);

    // New content upstream comes into the same mirror folders.
    git(path("remotes/org/lib.git"), {"tag", "release-v1.2.0", libTip});
    // A file the storage does not know about survives only if the mirror is fetched into, not
    // replaced by a new clone.
    kvtest::writeFile(mirrorOf("lib") + "/marker", "kept");
    commands.clear();
    Update second = download({urlOf("lib"), urlOf("tool")}, online);
    EXPECT_TRUE(second.success) << querytest::describe(errors);
    EXPECT_EQ(asSet(second.succeeded), asSet(first.succeeded));
    EXPECT_EQ(git(mirrorOf("lib"), {"rev-parse", "release-v1.2.0^{commit}"}), libTip);
    EXPECT_EQ(kvtest::readFile(mirrorOf("lib") + "/marker"), "kept");
    ASSERT_EQ(commands.count(), 4);
    // Every command of the second pass is a fetch; none re-clones.
    for (const QList<QVariant> &command : commands)
        EXPECT_TRUE(command.first().toString().contains(" fetch ")) << command.first().toString().toStdString();
    EXPECT_EQ(errors.errorCount(), 0) << querytest::describe(errors);
}

TEST_F(LocalContentStorageTest, DownloadsThatStartNothingOrAreRefusedEndAtOnce)
{
    const auto online = onlineDb();
    // Before a load: refused.
    QSignalSpy done(storage.get(), &ILocalContentStorage::updateComplete);
    // Before a load the call is refused synchronously: success is false and the requested URLs
    // come back as failed.
    storage->downloadRepos({urlOf("lib")}, online, nullptr);
    ASSERT_EQ(done.count(), 1);
    EXPECT_FALSE(done.first().at(0).toBool());
    EXPECT_EQ(done.first().at(2).value<UrlList>(), UrlList{urlOf("lib")});
    EXPECT_EQ(entries(errors), QStringList{"4:Internal error: cannot start downloadRepos because LCS data is not loaded"});
    EXPECT_EQ(capture.messagesOf("WARNING"), QStringList{"LocalContentStorage: manifest not loaded"});

    ASSERT_TRUE(load(*storage));
    errors.clear();
    done.clear();
    // Nothing listed by the manifest: finished at once with one warning per URL.
    const QUrl unknown("https://example.invalid/org/unknown.git");
    // A URL missing from the manifest yields one error and starts nothing, so the update ends at
    // once as a success with empty lists; an empty request behaves the same without any error.
    storage->downloadRepos({unknown}, online, nullptr);
    storage->downloadRepos({}, online, nullptr);
    ASSERT_EQ(done.count(), 2);
    for (const QList<QVariant> &update : done) {
        EXPECT_TRUE(update.at(0).toBool());
        EXPECT_TRUE(update.at(1).value<UrlList>().isEmpty());
        EXPECT_TRUE(update.at(2).value<UrlList>().isEmpty());
    }
    EXPECT_EQ(entries(errors),
              QStringList{"3:Cannot add " + unknown.toString() + " to local content because it was not found in the manifest"});

    // A second download while one runs is refused without disturbing the first.
    errors.clear();
    done.clear();
    // The first download starts and does not finish within the call; the second is refused
    // synchronously, so the only emission so far is the refusal naming sub as failed.
    storage->downloadRepos({urlOf("lib")}, online, nullptr);
    storage->downloadRepos({urlOf("sub")}, online, nullptr);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.first().at(2).value<UrlList>(), UrlList{urlOf("sub")});
    EXPECT_EQ(entries(errors),
              QStringList{"4:Internal error: cannot start downloadRepos because an operation is already in progress"});
    // The refusal is dropped so updateOf waits for the first download's own result, which must
    // still succeed.
    done.clear();
    EXPECT_TRUE(updateOf(done).success) << querytest::describe(errors);
}

// git dies in the middle of a clone: the partial clone goes and the URL fails.
TEST_F(LocalContentStorageTest, KilledCloneLeavesNoTemporaryMirror)
{
    // The script treats its second argument as a base folder and its last as the clone target,
    // writes a partial HEAD there, prints a line and then kills itself with SIGKILL, so the
    // storage sees git die in mid-clone.
    kvtest::writeFile(path("killedgit"), "#!/bin/bash\n"
                                         "dir=\"$2\"; for last; do :; done\n"
                                         "mkdir -p \"$dir/$last\" && echo partial > \"$dir/$last/HEAD\"\n"
                                         "echo cloning\n"
                                         "kill -KILL $$\n");
    // Without the owner execute bit the script could not be run in place of git.
    QFile::setPermissions(path("killedgit"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settings->values[SettingCustomGitPath] = path("killedgit");
    ASSERT_TRUE(load(*storage));

    const Update update = download({urlOf("lib")}, onlineDb());
    EXPECT_FALSE(update.success);
    EXPECT_TRUE(update.succeeded.isEmpty());
    EXPECT_EQ(update.failed, UrlList{urlOf("lib")});
    // Neither the temporary ".tmp" clone nor the final mirror folder may remain after the failure.
    EXPECT_FALSE(QFileInfo::exists(mirrorOf("lib") + ".tmp"));
    EXPECT_FALSE(QFileInfo::exists(mirrorOf("lib")));
    ASSERT_EQ(errors.errorCount(), 1);
    EXPECT_TRUE(errors.last().message().startsWith("Failed to update local content repository for " +
                                                   urlOf("lib").toDisplayString() + ": "))
        << querytest::describe(errors);
}

// The clone cannot be moved to its place (something took the name meanwhile): after ten
// attempts the temporary clone goes and the URL fails.
TEST_F(LocalContentStorageTest, CloneThatCannotBeMovedIsRemoved)
{
    // ${last%.tmp} strips the suffix from the target, so besides the temporary clone the script
    // puts an entry inside the final mirror name, and every attempt to move the clone there finds
    // the name taken.
    kvtest::writeFile(path("racinggit"), "#!/bin/bash\n"
                                         "dir=\"$2\"; for last; do :; done\n"
                                         "mkdir -p \"$dir/$last\" \"$dir/${last%.tmp}/taken\"\n");
    QFile::setPermissions(path("racinggit"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settings->values[SettingCustomGitPath] = path("racinggit");
    ASSERT_TRUE(load(*storage));
    QSignalSpy verbose(storage.get(), &ILocalContentStorage::verboseOutput);

    const Update update = download({urlOf("tool")}, onlineDb());
    EXPECT_FALSE(update.success);
    EXPECT_EQ(update.failed, UrlList{urlOf("tool")});
    EXPECT_FALSE(QFileInfo::exists(mirrorOf("tool") + ".tmp"));
    // Nine type-3 entries come from the retries, and errorCount counts two: the move failure at
    // index 9 and the failure of the repository itself.
    EXPECT_EQ(errors.countOfType(3), 9);
    EXPECT_EQ(errors.errorCount(), 2); // the move and the repository
    EXPECT_TRUE(errors.at(9).message().startsWith("Failed to move " + mirrorOf("tool") + ".tmp to " + mirrorOf("tool")))
        << querytest::describe(errors);
    // One verbose line per move attempt, ten in all.
    EXPECT_EQ(verbose.count(), 10);
}

// A clone left by an earlier run that died does not block the next clone.
TEST_F(LocalContentStorageTest, LeftoverCloneIsReplaced)
{
    // A stale temporary clone sits at the exact name the next clone will use, before the remote
    // even exists.
    kvtest::writeFile(mirrorOf("tool") + ".tmp/HEAD", "stale");
    makeToolRemote();
    ASSERT_TRUE(load(*storage));
    const Update update = download({urlOf("tool")}, onlineDb());
    EXPECT_TRUE(update.success) << querytest::describe(errors);
    EXPECT_EQ(git(mirrorOf("tool"), {"rev-parse", "--is-bare-repository"}), "true");
    EXPECT_FALSE(QFileInfo::exists(mirrorOf("tool") + ".tmp"));
}

TEST_F(LocalContentStorageTest, DeletesSomeMirrorsThenAllWithTheLeftovers)
{
    // The fixture's mirrors cover lib, sub and subsub, the three hash folders expected further
    // down.
    makeLocalContentMirrors();
    ASSERT_TRUE(load(*storage));
    QSignalSpy done(storage.get(), &ILocalContentStorage::updateComplete);
    QThread *receivedIn = nullptr;
    // Connected with the storage as context, so the lambda records the thread on which
    // updateComplete is delivered.
    QObject::connect(storage.get(), &ILocalContentStorage::updateComplete, storage.get(),
            [&] { receivedIn = QThread::currentThread(); });

    const QUrl unmappable("file:///somewhere/repo.git");
    storage->deleteRepos({urlOf("sub"), unmappable, urlOf("never-mirrored")}, nullptr);
    // Unlike refusals, a started delete reports only through the event loop, so nothing has
    // arrived yet.
    EXPECT_TRUE(done.isEmpty()); // the result comes back through the event loop
    Update some = updateOf(done);
    EXPECT_EQ(receivedIn, QThread::currentThread());
    // The unmappable URL is in neither list, and its error fails the operation.
    EXPECT_FALSE(some.success);
    // A URL that maps to no existing folder still counts as succeeded; the unmappable one is in
    // neither list yet makes success false through its error.
    EXPECT_EQ(some.succeeded, (UrlList{urlOf("sub"), urlOf("never-mirrored")}));
    EXPECT_TRUE(some.failed.isEmpty());
    EXPECT_EQ(entries(errors), QStringList{"4:Invalid asset URL: " + unmappable.toString(QUrl::FullyEncoded)});
    EXPECT_FALSE(QFileInfo::exists(mirrorOf("sub")));
    EXPECT_TRUE(QFileInfo::exists(mirrorOf("lib") + "/HEAD"));

    // What interrupted removals and clones left behind goes with the rest.
    kvtest::writeFile(path("lcs/git/ab12cd.tmp/x"), "left");
    kvtest::writeFile(mirrorOf("lib") + ".tmp/HEAD", "left");
    QFile::link(mirrorOf("lib"), path("lcs/git/link"));
    errors.clear();
    storage->deleteAllRepos(nullptr);
    Update all = updateOf(done);
    EXPECT_TRUE(all.success) << querytest::describe(errors);
    // The first-level folders as local file URLs; the link is left out of the walk.
    QSet<QUrl> expected;
    // deleteAllRepos reports the first-level folders it removed as local file URLs; the mirror's
    // ".tmp" is inside lib's hash folder and goes with it.
    for (const QString &name : {"lib", "subsub", "sub"})
        expected.insert(QUrl::fromLocalFile(QFileInfo(mirrorOf(name)).absolutePath()));
    expected.insert(QUrl::fromLocalFile(path("lcs/git/ab12cd.tmp")));
    EXPECT_EQ(asSet(all.succeeded), expected);
    // QDir::System is needed to list the link, which dangles once lib's mirror is gone; only the
    // link remains, since the walk does not follow or remove it.
    EXPECT_EQ(QDir(path("lcs/git")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{"link"});
    EXPECT_TRUE(errors.isEmpty()) << querytest::describe(errors);

    // Nothing there: a success without URLs.
    storage->deleteAllRepos(nullptr);
    all = updateOf(done);
    EXPECT_TRUE(all.success);
    EXPECT_TRUE(all.succeeded.isEmpty() && all.failed.isEmpty());
}

TEST_F(LocalContentStorageTest, ALinkInPlaceOfAHashFolderLeavesWhatItNamesAlone)
{
    makeLocalContentMirrors();
    ASSERT_TRUE(load(*storage));
    // The hash folder of the repositories is a link to a folder outside the storage that holds
    // repositories of the same names.
    const QString hashFolder = QFileInfo(mirrorOf("sub")).absolutePath();
    const QString outside = path("elsewhere");
    // The hash folder is moved outside the storage and a link put in its place, so the mirror's
    // path still resolves, but into foreign content.
    ASSERT_TRUE(QDir().rename(hashFolder, outside));
    ASSERT_TRUE(QFile::link(outside, hashFolder));
    // The sub repository as reached through the link, which must survive the delete.
    const QString victim = outside + "/" + QFileInfo(mirrorOf("sub")).fileName();
    ASSERT_TRUE(QFileInfo::exists(victim + "/HEAD"));

    QSignalSpy done(storage.get(), &ILocalContentStorage::updateComplete);
    storage->deleteRepos({urlOf("sub")}, nullptr);
    const Update update = updateOf(done);
    EXPECT_FALSE(update.success);
    EXPECT_EQ(update.failed, UrlList{urlOf("sub")});
    EXPECT_TRUE(update.succeeded.isEmpty());
    EXPECT_EQ(entries(errors), QStringList{"4:Failed to remove " + mirrorOf("sub")
                                           + ": through a link it lies outside the local content storage"});
    EXPECT_EQ(git(victim, {"rev-parse", "--is-bare-repository"}), "true");
    EXPECT_TRUE(QFileInfo(hashFolder).isSymLink());
    // The outside folder still holds all three repositories.
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(LocalContentStorageTest, ALinkInPlaceOfTheGitFolderIsRefused)
{
    makeLocalContentMirrors();
    ASSERT_TRUE(load(*storage));
    // The storage's "git" folder is a link to a folder outside it that holds mirrors and a
    // leftover-like folder.
    const QString gitFolder = path("lcs/git");
    const QString outside = path("elsewhere");
    ASSERT_TRUE(QDir().rename(gitFolder, outside));
    ASSERT_TRUE(QFile::link(outside, gitFolder));
    // A leftover-like folder is added outside, so a refused walk that removed leftovers would
    // change the snapshot.
    kvtest::writeFile(outside + "/ab12cd.tmp/x", "kept");
    const QStringList before = kvtest::folderSnapshot(outside);

    QSignalSpy done(storage.get(), &ILocalContentStorage::updateComplete);
    // With the "git" folder itself a link, the whole removal is refused with no URL in either
    // list.
    storage->deleteAllRepos(nullptr);
    const Update all = updateOf(done);
    EXPECT_FALSE(all.success);
    EXPECT_TRUE(all.succeeded.isEmpty() && all.failed.isEmpty());
    EXPECT_EQ(entries(errors), QStringList{"4:Failed to remove the local content in " + gitFolder
                                           + ": it is a link, not the storage's own folder"});

    errors.clear();
    // A single-repository delete through the same link fails on the outside check and names the
    // URL as failed.
    storage->deleteRepos({urlOf("sub")}, nullptr);
    const Update some = updateOf(done);
    EXPECT_FALSE(some.success);
    EXPECT_EQ(some.failed, UrlList{urlOf("sub")});
    EXPECT_EQ(entries(errors), QStringList{"4:Failed to remove " + mirrorOf("sub")
                                           + ": through a link it lies outside the local content storage"});

    EXPECT_TRUE(QFileInfo(gitFolder).isSymLink());
    // Nothing beyond the link was touched by either call.
    EXPECT_EQ(kvtest::folderSnapshot(outside), before);
}

TEST_F(LocalContentStorageTest, CancelStopsTheWalkAfterTheEntryInHand)
{
    ASSERT_TRUE(load(*storage));
    makeFolders(50);
    kvtest::writeFile(path("lcs/git/d0000/inner.tmp/x"), "left");
    // The token is cancelled before the call, yet the walk still removes the first entry it takes
    // and only then checks the token.
    auto token = std::make_shared<ZelCancelToken>();
    token->cancel();
    QSignalSpy done(storage.get(), &ILocalContentStorage::updateComplete);
    storage->deleteAllRepos(token);
    const Update update = updateOf(done);
    EXPECT_FALSE(update.success);
    // Exactly one first-level folder is reported and gone, leaving 49 of the 50.
    ASSERT_EQ(update.succeeded.size(), 1);
    EXPECT_TRUE(update.failed.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(update.succeeded.first().toLocalFile()));
    EXPECT_EQ(gitEntryCount(), 49);
    EXPECT_EQ(entries(errors), QStringList{"4:Operation canceled"});
    // The ".tmp" leftovers are removed even though the walk was cancelled.
    EXPECT_EQ(temporaryEntries(path("lcs")), QStringList()); // leftovers go even after a cancel

    // deleteRepos checks after each URL the same way.
    errors.clear();
    makeLocalContentMirrors();
    // With the same cancelled token, lib is removed and the check after it stops the delete before
    // sub.
    storage->deleteRepos({urlOf("lib"), urlOf("sub")}, token);
    const Update some = updateOf(done);
    EXPECT_FALSE(some.success);
    EXPECT_EQ(some.succeeded, UrlList{urlOf("lib")});
    EXPECT_TRUE(QFileInfo::exists(mirrorOf("sub")));
}

TEST_F(LocalContentStorageTest, SecondDeleteWhileOneRunsIsRefused)
{
    ASSERT_TRUE(load(*storage));
    makeFolders(3);
    QSignalSpy done(storage.get(), &ILocalContentStorage::updateComplete);
    // The first delete starts asynchronously; the two calls after it are refused synchronously and
    // in call order.
    storage->deleteAllRepos(nullptr);
    storage->deleteRepos({urlOf("lib")}, nullptr);
    storage->deleteAllRepos(nullptr);
    ASSERT_EQ(done.count(), 2);
    // The deleteRepos refusal names its URL as failed; the deleteAllRepos refusal has none to
    // name.
    EXPECT_EQ(done.at(0).at(2).value<UrlList>(), UrlList{urlOf("lib")});
    EXPECT_EQ(entries(errors),
              (QStringList{"4:Internal error: cannot start deleteRepos because an operation is already in progress",
                           "4:Internal error: cannot start deleteAllRepos because an operation is already in progress"}));
    done.clear();
    // After the refusals are dropped, the first delete finishes and empties the folder.
    EXPECT_TRUE(updateOf(done).success);
    EXPECT_EQ(gitEntryCount(), 0);
}

// Destroyed during a large removal: the storage lets the worker finish the entry in hand and
// goes; no mirror is left half removed under its own name and nothing is reported any more.
TEST_F(LocalContentStorageTest, DestroyedDuringADeleteWaitsForTheEntryInHand)
{
    ASSERT_TRUE(load(*storage));
    const int total = 100;
    makeFolders(total);
    bool reported = false;
    QObject receiver;
    QObject::connect(storage.get(), &ILocalContentStorage::updateComplete, &receiver, [&] { reported = true; });
    storage->deleteAllRepos(nullptr);
    // The storage is destroyed while its delete runs; processEvents then delivers anything queued,
    // and no updateComplete may reach the receiver.
    storage.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
    const QStringList left = QDir(path("lcs/git")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // At most the one folder being removed may be gone, and every remaining one is whole and still
    // under its own name.
    EXPECT_GE(left.size(), total - 1);
    for (const QString &name : left) {
        EXPECT_FALSE(name.endsWith(".tmp")) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path("lcs/git/" + name + "/refs/b"))) << name.toStdString();
    }
}

// Another process holds "lcslock": the storage waits, reports the holder and touches nothing.
TEST_F(LocalContentStorageTest, LockHeldByAnotherProcessNamesItsProcessId)
{
    QProcess holder;
    // A running process whose PID and executable name the lock file can name, so the lock looks
    // held by a live process rather than left by a dead one.
    const QString sleep = QFileInfo(QStandardPaths::findExecutable("sleep")).canonicalFilePath();
    holder.start(sleep, {"60"});
    ASSERT_TRUE(holder.waitForStarted());
    // A lock file as QLockFile writes it, naming the other process.
    const QString lockPath = path("lcs/lcslock");
    QByteArray content;
    {
        // QLockFile writes the real file format; the lock is released again at the end of the
        // block, leaving the file to be edited.
        QLockFile own(lockPath);
        ASSERT_TRUE(own.tryLock(0));
        content = kvtest::readFile(lockPath);
    }
    QList<QByteArray> lines = content.split('\n');
    ASSERT_GE(lines.size(), 3);
    // The first two lines are replaced with the holder's PID and program name, keeping the rest of
    // the file.
    lines[0] = QByteArray::number(holder.processId());
    lines[1] = QFile::encodeName(sleep);
    content = lines.join('\n');
    kvtest::writeFile(lockPath, content);

    // The lock attempt fails and reports the lock path and the holder's PID, and the file is left
    // byte for byte as it was.
    EXPECT_FALSE(storage->lock());
    EXPECT_EQ(entries(errors), QStringList{"4:Unable to obtain the Local Content Storage lock. The lock file is '" +
                                           lockPath + "'. The PID is " + QString::number(holder.processId()) + "."});
    EXPECT_EQ(kvtest::readFile(lockPath), content);
    holder.kill();
    holder.waitForFinished();

    // The holder gone, the lock is the storage's until it lets it go.
    EXPECT_TRUE(storage->lock());
    storage->unlock();
    EXPECT_FALSE(QFileInfo::exists(lockPath));
}

TEST_F(LocalContentStorageTest, ComparesExtendsWritesAndReloadsItsManifests)
{
    const auto online = onlineDb();
    // Not loaded yet: every database operation refuses.
    EXPECT_EQ(storage->manifestDb(), nullptr);
    EXPECT_FALSE(storage->writeManifests());
    EXPECT_TRUE(storage->missingVersions(online).empty());
    EXPECT_FALSE(storage->addGroup(online->groupById("lib"), online));
    EXPECT_FALSE(storage->removeGroup("lib"));
    EXPECT_FALSE(storage->isLoaded());

    // No manifest set yet: loaded at once with an empty database.
    QSignalSpy verbose(storage.get(), &ILocalContentStorage::verboseOutput);
    // Without a manifest on disk the load ends with an empty database and one verbose line, which
    // is also logged as INFO.
    ASSERT_TRUE(load(*storage));
    const QString missingText =
        "Local content manifest not present: " + path("lcs/manifests-v2.X/super-manifest-fv2.xml");
    ASSERT_EQ(verbose.count(), 1);
    EXPECT_EQ(verbose.first().at(1).toString(), missingText);
    EXPECT_TRUE(capture.messagesOf("INFO").contains(missingText));
    ASSERT_NE(storage->manifestDb(), nullptr);
    EXPECT_TRUE(storage->manifestDb()->allGroups().isEmpty());

    const std::map<QString, QStringList> all{{"lib", {"release-v1.0.0", "release-v1.1.0", "latest-v1.X"}},
                                             {"tool", {"release-v2.0.0"}}};
    const std::map<QString, QStringList> toolOnly{{"tool", {"release-v2.0.0"}}};
    EXPECT_EQ(storage->missingVersions(online), all);

    // Adding lib copies its three versions and its dependency from the online database, leaving
    // only tool missing.
    ASSERT_TRUE(storage->addGroup(online->groupById("lib"), online));
    EXPECT_EQ(storage->missingVersions(online), toolOnly);
    const ItemKey lib11("lib", "release-v1.1.0");
    EXPECT_EQ(storage->manifestDb()->dependenciesOf(lib11), QList<ItemKey>{ItemKey("tool", "release-v2.0.0")});

    storage->addCapabilityDefinitions({CapabilityDefinition{"Cap", "cap_x", "cat", "desc", {"t"}}});
    // The four manifest files are written, the capability definition among them.
    ASSERT_TRUE(storage->writeManifests()) << querytest::describe(errors);
    for (const char *file : {"super-manifest-fv2.xml", "middleware-manifest.xml", "dependencies-manifest.xml",
                             "capabilities-manifest.json"})
        EXPECT_TRUE(QFileInfo::exists(path("lcs/manifests-v2.X/") + file)) << file;
    EXPECT_TRUE(kvtest::readFile(path("lcs/manifests-v2.X/capabilities-manifest.json")).contains("cap_x"));

    // A new storage reads back what was written.
    storage = makeStorage();
    ASSERT_TRUE(load(*storage)) << querytest::describe(errors);
    const auto reloaded = storage->manifestDb();
    ASSERT_NE(reloaded, nullptr);
    ASSERT_NE(reloaded->groupById("lib"), nullptr)
        << querytest::describe(errors) << capture.messages().join('\n').toStdString();
    EXPECT_EQ(reloaded->groupById("lib")->items().size(), 3);
    EXPECT_EQ(reloaded->dependenciesOf(lib11), QList<ItemKey>{ItemKey("tool", "release-v2.0.0")});
    EXPECT_EQ(storage->missingVersions(online), toolOnly);

    // Removing the group takes its repository's groups and the versions' dependencies.
    EXPECT_FALSE(storage->removeGroup("unknown"));
    EXPECT_TRUE(storage->removeGroup("lib"));
    // reloaded was taken before removeGroup and still sees the removal, so manifestDb returns the
    // live database rather than a copy.
    EXPECT_EQ(reloaded->groupById("lib"), nullptr);
    EXPECT_TRUE(reloaded->dependenciesOf(lib11).isEmpty());
    EXPECT_EQ(storage->missingVersions(online), all);
}

TEST_F(LocalContentStorageTest, SecondLoadWhileOneRunsIsIgnored)
{
    ASSERT_TRUE(load(*storage));
    // With a manifest on disk the load no longer ends within the call, which gives the second load
    // something to collide with.
    ASSERT_TRUE(storage->writeManifests());
    QSignalSpy loaded(storage.get(), &ILocalContentStorage::loadComplete);
    storage->load(nullptr);
    EXPECT_FALSE(storage->isLoaded());
    storage->load(nullptr);
    // The second load is refused while the first runs: the database is not available and a warning
    // is logged.
    EXPECT_EQ(storage->manifestDb(), nullptr);
    EXPECT_TRUE(capture.messagesOf("WARNING").contains("LocalContentStorage: operation cannot be executed during load process"));
    ASSERT_TRUE(loaded.wait(20000));
    // The short extra wait shows that the refused load does not produce a second loadComplete.
    QTest::qWait(50);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(storage->isLoaded());
}

TEST(LocalContentWatchlist, ReadsTheEntriesAsATable)
{
    struct Case
    {
        const char *name;
        QByteArray data;
        QStringList entries;
        // %1 is filled with the path passed to parseWatchlist, which appears only in the messages.
        QStringList messages; // %1: the file name
    };
    // Non-string elements are skipped silently; a wrong type or a missing member gives an entry
    // with prefix 3, input that is not JSON one with prefix 4.
    const Case cases[] = {
        {"strings in order", R"({"watchlist": ["b", "a"]})", {"b", "a"}, {}},
        {"other elements skipped", R"({"watchlist": ["a", 1, null, {"x": 1}, "b"], "other": 2})", {"a", "b"}, {}},
        {"empty array", R"({"watchlist": []})", {}, {}},
        {"a string", R"({"watchlist": "a"})", {}, {"3:%1: '/watchlist': expected array"}},
        {"missing", R"({"other": []})", {}, {"3:%1: '/watchlist': not found"}},
        {"no object", R"(["a"])", {}, {"3:%1: '/watchlist': not found"}},
        {"not json", "{", {}, {"4:%1: unterminated object"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIErrorList errors;
        EXPECT_EQ(parseWatchlist(c.data, "/lcs/watchlist.json", errors), c.entries);
        QStringList expected;
        for (const QString &m : c.messages)
            expected.append(m.arg("/lcs/watchlist.json"));
        EXPECT_EQ(entries(errors), expected);
    }
}

TEST_F(LocalContentStorageTest, WatchlistFollowsTheFile)
{
    const QString file = path("lcs/watchlist.json");
    // With no file, the read is empty and raises no error.
    EXPECT_TRUE(storage->readWatchlist().isEmpty());
    EXPECT_TRUE(errors.isEmpty());

    // Other members stay; the file is written indented.
    kvtest::writeFile(file, R"({"keep": true, "watchlist": ["old"]})");
    EXPECT_EQ(storage->readWatchlist(), QStringList{"old"});
    ASSERT_TRUE(storage->writeWatchlist({"a", "b"}));
    const QByteArray written = kvtest::readFile(file);
    // The other member survives the write, and the four-space indent shows the document is written
    // indented.
    EXPECT_TRUE(written.contains("\n    \"keep\": true")) << written.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(written).object().value("watchlist").toArray(), QJsonArray({"a", "b"}));
    EXPECT_EQ(storage->readWatchlist(), (QStringList{"a", "b"}));

    // A member of the wrong type: the warning, and no new read until the file changes.
    kvtest::writeFile(file, R"({"watchlist": "a"})");
    // The stamp lies five seconds past the write, so the storage sees a change from its last read
    // even with coarse file times.
    const QDateTime stamp = QFileInfo(file).lastModified().addSecs(5);
    {
        QFile touch(file);
        ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touch.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(storage->readWatchlist().isEmpty());
    // The new content gets the same stamp, so the storage keeps the cached empty result and
    // records no second warning; the read follows the modification time.
    kvtest::writeFile(file, R"({"watchlist": ["unseen"]})");
    {
        QFile touch(file);
        ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touch.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(storage->readWatchlist().isEmpty());
    EXPECT_EQ(entries(errors), QStringList{"3:" + file + ": '/watchlist': expected array"});

    // Over a file that is no JSON: the warning, then a file holding only the list.
    errors.clear();
    kvtest::writeFile(file, "{");
    // Writing over a file that is not JSON warns, then replaces it with a document holding only
    // the list.
    ASSERT_TRUE(storage->writeWatchlist({"c"}));
    EXPECT_EQ(entries(errors), QStringList{"3:" + file + ": unterminated object"});
    EXPECT_EQ(QJsonDocument::fromJson(kvtest::readFile(file)).object(), QJsonObject({{"watchlist", QJsonArray{"c"}}}));

    // A missing file empties the list.
    QFile::remove(file);
    EXPECT_TRUE(storage->readWatchlist().isEmpty());
}

// The watchlist is read as a regular file within its bound only, also before a write keeps its
// other members; the write road puts a link to a named pipe of the test, never to a device.
TEST_F(LocalContentStorageTest, HostileWatchlistIsRefusedAtOnce)
{
    const QString file = path("lcs/watchlist.json");
    const QString pipe = path("pipe");
    ASSERT_TRUE(QDir().mkpath(path("lcs")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    for (const kvtest::HostileCase &hostile : kvtest::hostileCases()) {
        SCOPED_TRACE(hostile.name);
        for (const bool writing : {false, true}) {
            SCOPED_TRACE(writing ? "write" : "read");
            // A fresh storage for each case, so no cached watchlist from the previous case hides
            // the file's state.
            storage = makeStorage();
            QFile::remove(file);
            // When writing, a link to the named pipe replaces the link to /dev/zero; opening a
            // pipe that has no reader would block, which the one-second check would catch.
            if (writing && hostile.kind == kvtest::HostileKind::LinkToDevZero)
                ASSERT_TRUE(QFile::link(pipe, file));
            else
                kvtest::makeHostileFile(hostile.kind, file, velden::config_toolkit::kvinputbound::kProperties);
            errors.clear();
            // Starts non-empty, so a read that never assigns cannot pass as empty.
            QStringList read{"unread"};
            EXPECT_TRUE(kvtest::returnsWithinASecond(path("."), [&] {
                if (writing)
                    storage->writeWatchlist({"a"});
                else
                    read = storage->readWatchlist();
            }));
            // Reads must come back empty with exactly one error naming the file; writes are only
            // required to return in time.
            if (!writing) {
                EXPECT_TRUE(read.isEmpty());
                ASSERT_EQ(errors.size(), 1);
                EXPECT_TRUE(errors.first().message().startsWith(file + ": ")) << querytest::describe(errors);
            }
        }
    }
}

TEST_F(LocalContentStorageTest, WatchlistWriteFailureIsAnError)
{
    // The superuser ignores the folder permissions, so the failure could not be provoked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    // The first write creates the "lcs" folder the permissions are then set on.
    ASSERT_TRUE(storage->writeWatchlist({"a"}));
    QFile::remove(path("lcs/watchlist.json"));
    ASSERT_TRUE(QFile::setPermissions(path("lcs"), QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_FALSE(storage->writeWatchlist({"b"}));
    // Write permission is restored before any ASSERT can return early, so the fixture can still
    // clean up the folder.
    QFile::setPermissions(path("lcs"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().message().contains("watchlist.json")) << querytest::describe(errors);
    EXPECT_EQ(errors.first().severity(), 4);
}
