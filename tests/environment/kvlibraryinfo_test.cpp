/*
 * Checks how KvZelEnv::loadLibraryInfo and the app-level accessors find the device database and
 * library folders for a design, with a fake query environment configured per test. Three routes
 * appear: command-line overrides taken as they stand, an application whose asset paths answer
 * after synchronous loads, and a design outside any application whose every folder is requested
 * from the content manager. Other tests cover a temporary environment made when none exists and
 * ended afterwards, error entries reaching the caller, the description file chosen per folder,
 * export of ZEL_DEVICE_LIBRARY_PATHS, device-db lookup, and asset download requests and their
 * relayed progress.
 */
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/environment/environmenttestsupport.h"

#include "query/core/logger.h"
#include "toolkit/core/kvchangelibrariesdialog.h"
#include "toolkit/design/ikvdesignenvironment.h"
#include "toolkit/windows/ikvwindowenvironment.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvlibraryinfo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace envtest;
using namespace velden::config_toolkit;

namespace {

// The default content only makes the file exist; the description-file lookups here look at
// presence.
void writeFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The first argument becomes the list's directory, which the tests read back as the device
// database folder; each folder is added with addUnique.
AssetPathList pathList(const QString &directory, const QStringList &folders)
{
    AssetPathList list(directory);
    for (const QString &folder : folders)
        list.addUnique(folder);
    return list;
}

/// A device database folder and a library folder, each with its description file.
struct LibraryTree
{
    // root is declared first so it exists before the db and lib initializers call filePath, since
    // members initialize in declaration order.
    QTemporaryDir root;
    QString db = root.filePath("global/device-db/1.0");
    QString lib = root.filePath("global/lib-a/2.0");

    LibraryTree()
    {
        // The database folder holds props.json and the library folder devicesupport.xml, so each
        // folder has one description file for the exported lists.
        writeFile(db + "/props.json", R"({"core":{"name":"device-db"}})");
        writeFile(lib + "/devicesupport.xml", "<DeviceSupportLibrary/>");
        writeFile(lib + "/version.xml", "<version>2.0</version>");
    }
};

} // namespace

TEST(KvLibraryInfo, CommandLinePathsAreTakenAsTheyStand)
{
    LibraryTree tree;
    EnvFixture fixture;
    FakeOrvaneEnv *query = fixture.fake();
    auto content = std::make_shared<FakeContentMgr>();
    query->contentMgr = content;
    // With overrides set, the paths are used directly: only the design path is queried, nothing is
    // loaded and nothing is requested from the content manager.
    query->overrides = true;
    query->paths = pathList(tree.db, {tree.lib});
    query->applicationRoots.insert("/apps/a", "/apps/a");

    const KvLibraryInfo info = fixture.env()->loadLibraryInfo("/apps/a/d.velden");
    EXPECT_EQ(info.deviceDbDirectory, tree.db);
    EXPECT_EQ(info.libraryDirectories, QStringList{tree.lib});
    EXPECT_TRUE(info.pathsOverridden);
    EXPECT_TRUE(info.error.isSuccess());
    EXPECT_EQ(query->libraryPathQueries, QStringList{"/apps/a/d.velden"});
    EXPECT_TRUE(query->loads.isEmpty()); // no application, no manifests
    EXPECT_TRUE(content->requests.isEmpty());
    // No design folder is stored after the call.
    EXPECT_TRUE(fixture.env()->designFolder.isEmpty());

    const kvtest::ScopedEnv restore("ZEL_DEVICE_LIBRARY_PATHS", nullptr);
    // With the variable unset, the result has kind 0 and two files: the database's props.json and
    // the library's devicesupport.xml.
    const KvResultOrError<KvDeviceLibraries> libraries = appLoadLibraryInfo("/apps/a/d.velden");
    ASSERT_TRUE(libraries.hasValue()) << libraries.error().message().toStdString();
    EXPECT_EQ(libraries.value().kind(), 0);
    EXPECT_EQ(libraries.value().libraryPaths().size(), 2);
}

TEST(KvLibraryInfo, InsideAnApplicationTheAssetPathsAnswer)
{
    LibraryTree tree;
    EnvFixture fixture;
    FakeOrvaneEnv *query = fixture.fake();
    auto content = std::make_shared<FakeContentMgr>();
    query->contentMgr = content;
    auto app = std::make_shared<FakeApp>();
    app->dir = QDir("/apps/a");
    // Without manifest data the application knows no device database yet.
    app->assetsNow = [query, &tree] {
        // The asset paths stay empty until manifest data is loaded, so finding the folders proves
        // the manifest load ran first.
        return query->isLoaded(LoadFlags::MANIFEST_DATA) ? pathList(tree.db, {tree.lib}) : AssetPathList();
    };
    query->application = app;
    query->applicationRoots.insert("/apps/a", "/apps/a");
    // No design stored before: forgetting the path keeps this query environment (putting back
    // another path would make it anew, see DesignLeavingAnApplicationInsideTheCall).

    LocalLog log;
    const KvLibraryInfo info = fixture.env()->loadLibraryInfo("/apps/a/p/d.velden");
    EXPECT_EQ(info.deviceDbDirectory, tree.db);
    EXPECT_EQ(info.libraryDirectories, QStringList{tree.lib});
    EXPECT_FALSE(info.pathsOverridden);
    EXPECT_TRUE(log.texts().contains("Loading library information for application located at: /apps/a"));
    ASSERT_EQ(query->loads.size(), 2);
    // Two synchronous loads in order: application info, then manifest data.
    EXPECT_EQ(query->loads[0], LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS);
    EXPECT_EQ(query->loads[1], LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS);
    // The fake recorded true for the manifest load.
    EXPECT_TRUE(query->cursorDuringLoad[1]);
    EXPECT_TRUE(query->libraryPathQueries.isEmpty());
    // Inside an application the content manager gets no request.
    EXPECT_TRUE(content->requests.isEmpty()); // an application fetches its own libraries
    EXPECT_TRUE(fixture.env()->designFolder.isEmpty());
    // The call marks the application information stale while keeping the same query environment.
    EXPECT_TRUE(fixture.env()->applicationInfoStale);
    EXPECT_EQ(fixture.env()->queryEnv, query);
}

TEST(KvLibraryInfo, OutsideAnApplicationEveryFolderIsRequested)
{
    LibraryTree tree;
    const QString missing = tree.root.filePath("global/lib-b/3.1");
    EnvFixture fixture;
    FakeOrvaneEnv *query = fixture.fake();
    auto settings = std::make_shared<FakeSettings>();
    settings->answer = tree.root.filePath("global");
    query->settingsStore = settings;
    auto content = std::make_shared<FakeContentMgr>();
    query->contentMgr = content;
    // Manifest data counts as loaded already, so no load is needed before the folders are
    // requested.
    query->loaded = LoadFlags::MANIFEST_DATA;
    query->paths = pathList(tree.db, {tree.lib, missing});

    QSignalSpy done(fixture.env(), &KvZelEnv::downloadComplete);
    LocalLog log;
    const KvLibraryInfo info = fixture.env()->loadLibraryInfo("/work/d.velden");
    // Each folder is requested in order: database, library, then the missing one.
    EXPECT_EQ(content->requests, (QStringList{tree.db, tree.lib, missing}));
    // Argument 4 of downloadComplete is the success flag and argument 3 the folder. The missing
    // folder is reported with its path and false.
    ASSERT_EQ(done.size(), 3);
    EXPECT_TRUE(done[0].at(4).toBool()); // present folders are complete at once
    EXPECT_TRUE(done[1].at(4).toBool());
    EXPECT_EQ(done[2].at(3).toString(), missing);
    EXPECT_FALSE(done[2].at(4).toBool());
    EXPECT_TRUE(log.texts().contains("Loading library information for non-app located at: /work/d.velden"));
    EXPECT_FALSE(info.pathsOverridden);
    EXPECT_TRUE(info.error.isSuccess());
    EXPECT_TRUE(fixture.env()->designFolder.isEmpty());
}

TEST(KvLibraryInfo, WithoutQueryEnvironmentATemporaryOneIsMadeAndEnded)
{
    LibraryTree tree;
    EnvFixture fixture(false);
    ASSERT_EQ(fixture.env()->queryEnv, nullptr);
    // The factory hands out the temporary environment; creations, temporary creations and
    // destructions are counted to show it was made once and ended once.
    fixture.factory.next = [&tree] {
        auto *temporary = new FakeOrvaneEnv;
        temporary->overrides = true;
        temporary->paths = pathList(tree.db, {tree.lib});
        return temporary;
    };
    const int madeBefore = fixture.factory.creations;
    EXPECT_EQ(fixture.factory.temporaryCreations, 0);

    const KvLibraryInfo info = fixture.env()->loadLibraryInfo("/work/d.velden");
    EXPECT_EQ(fixture.factory.creations, madeBefore + 1);
    // Made as a temporary one: its settings folder is not watched.
    EXPECT_EQ(fixture.factory.temporaryCreations, 1);
    EXPECT_EQ(fixture.factory.destructions, 1);
    // The fixture has no query environment again after the call.
    EXPECT_EQ(fixture.env()->queryEnv, nullptr);
    EXPECT_EQ(info.deviceDbDirectory, tree.db);
    EXPECT_TRUE(info.pathsOverridden);

    // A temporary environment that cannot be made leaves its reason in the error.
    fixture.factory.next = [] { return nullptr; };
    const KvLibraryInfo none = fixture.env()->loadLibraryInfo("/work/d.velden");
    EXPECT_TRUE(none.deviceDbDirectory.isEmpty());
    EXPECT_TRUE(none.error.message().contains("FATAL:Failed to create the IOrvaneEnv object."))
        << none.error.message().toStdString();
    // The caller is told that reason, not that the libraries are missing.
    const KvResultOrError<KvDeviceLibraries> failed = appLoadLibraryInfo("/work/d.velden");
    EXPECT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.error().message(), none.error.message());

    // Without a reason of the environment's the libraries are what is missing.
    fixture.factory.next = [] {
        auto *empty = new FakeOrvaneEnv;
        empty->overrides = true;
        return empty;
    };
    EXPECT_TRUE(appLoadLibraryInfo("/work/d.velden").error().message().startsWith(
        "No 'device support library' information found."));
}

TEST(KvLibraryInfo, TheEnvironmentsReasonReachesTheCallerOfTheLibraries)
{
    EnvFixture fixture;
    FakeOrvaneEnv *query = fixture.fake();
    query->loaded = LoadFlags::MANIFEST_DATA;
    // An error entry with severity 4 is added while the paths are asked. The caller gets it
    // prefixed "ERROR:" with a trailing newline and code -1, instead of a missing-libraries
    // message.
    query->libraryPathsHook = [query] {
        query->errors().add(QueryAPIError(4, "cannot open response file '/work/args.rsp' for reading"));
    };
    const KvResultOrError<KvDeviceLibraries> failed = appLoadLibraryInfo("/work/d.velden");
    ASSERT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.error().code(), -1);
    EXPECT_EQ(failed.error().message(), "ERROR:cannot open response file '/work/args.rsp' for reading\n");
}

TEST(KvLibraryInfo, AFolderWithACommaIsLeftOutWithAWordInTheQueryLog)
{
    LibraryTree tree;
    // A comma in the folder name would split the comma-joined variable, so this library must be
    // left out of it.
    const QString comma = tree.root.filePath("global/lib,b/1.0");
    writeFile(comma + "/devicesupport.xml", "<DeviceSupportLibrary/>");
    const QString logFile = tree.root.filePath("query.log");
    const kvtest::ScopedEnv log("ZEL_QUERY_API_LOG_FILE", QFile::encodeName(logFile));
    const kvtest::ScopedEnv restore("ZEL_DEVICE_LIBRARY_PATHS", nullptr);
    tessaly::zel::zelqueryapi::Logger logger;
    EnvFixture fixture;
    FakeOrvaneEnv *query = fixture.fake();
    query->logger = &logger;
    query->overrides = true;
    query->paths = pathList(tree.db, {tree.lib, comma});

    int lines = 0;
    // Both routes publish the variable. Each is checked against a variable preset to "stale", so
    // the value read back was written by the call.
    for (const char *road : {"libraries", "device database path"}) {
        SCOPED_TRACE(road);
        qputenv("ZEL_DEVICE_LIBRARY_PATHS", "stale");
        if (QByteArray(road) == "libraries")
            ASSERT_TRUE(appLoadLibraryInfo("/work/d.velden").hasValue());
        else
            ASSERT_TRUE(appDeviceDbPath("/work/d.velden").hasValue());
        const QStringList published = qEnvironmentVariable("ZEL_DEVICE_LIBRARY_PATHS").split(',');
        // Only the database's props.json and the first library's devicesupport.xml remain.
        EXPECT_EQ(published.size(), 2) << published.join('|').toStdString();
        EXPECT_FALSE(published.contains(comma + "/devicesupport.xml"));
        // The query log names the left-out file once per call, so its count grows by one on each
        // pass.
        EXPECT_EQ(QString::fromUtf8(kvtest::readFile(logFile)).count("'" + comma + "/devicesupport.xml'"), ++lines);
    }
}

// The design path's restore can make the query environment anew; the result must come from
// the new one, never from the one that was ended.
TEST(KvLibraryInfo, DesignLeavingAnApplicationInsideTheCall)
{
    LibraryTree tree;
    EnvFixture fixture;
    // The first environment and the one made anew are configured alike. Only the new one carries
    // the "made anew" error, so the error shows which environment gave the result.
    const auto configure = [&tree](FakeOrvaneEnv *env) {
        env->applicationRoots.insert("/apps/", "/apps/b");
        auto app = std::make_shared<FakeApp>();
        app->dir = QDir("/apps/b");
        app->assets = pathList(tree.db, {tree.lib});
        env->application = app;
        env->loaded = LoadFlags::MANIFEST_DATA;
    };
    configure(fixture.fake());
    fixture.factory.next = [&configure] {
        auto *env = new FakeOrvaneEnv;
        configure(env);
        env->errors().add(QueryAPIError(4, "made anew"));
        return env;
    };
    // The stored path lies under /apps/a while the design lies under /apps/b, so both storing the
    // new path and putting back the old one change application.
    fixture.env()->designFolder = "/apps/a/old.velden"; // lies in an application

    const KvLibraryInfo info = fixture.env()->loadLibraryInfo("/apps/b/d.velden");
    EXPECT_EQ(fixture.factory.destructions, 2); // leaving /apps/a, then leaving /apps/b
    EXPECT_EQ(info.deviceDbDirectory, tree.db);
    EXPECT_EQ(info.error.message(), "ERROR:made anew\n");
    // The stored design path is put back after the call.
    EXPECT_EQ(fixture.env()->designFolder, "/apps/a/old.velden");
}

TEST(KvLibraryInfo, DescriptionFilesOfTheFolders)
{
    QTemporaryDir root;
    const QString both = root.filePath("both");
    const QString props = root.filePath("props");
    const QString neither = root.filePath("neither");
    writeFile(both + "/devicesupport.xml");
    writeFile(both + "/props.json");
    writeFile(props + "/props.json");
    QDir().mkpath(neither);
    struct Case
    {
        const char *label;
        QString db;
        QStringList libs;
        QStringList files;
    };
    // When a folder has both files devicesupport.xml is chosen, props.json is used when alone, and
    // a folder with neither adds nothing. A folder listed twice gives one file, and nothing in
    // gives nothing out.
    const Case cases[] = {
        {"both files: devicesupport.xml", both, {}, {both + "/devicesupport.xml"}},
        {"props.json alone", QString(), {props}, {props + "/props.json"}},
        {"neither file", neither, {neither}, {}},
        {"same folder twice", both, {both, both}, {both + "/devicesupport.xml"}},
        {"nothing", QString(), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        KvLibraryInfo info;
        info.deviceDbDirectory = c.db;
        info.libraryDirectories = c.libs;
        QStringList files = libraryFilePaths(info);
        // Sorted because only the set of files is compared, not their order.
        files.sort();
        EXPECT_EQ(files, c.files);
    }
    KvLibraryInfo two;
    two.deviceDbDirectory = props;
    // The database folder and the library folders go through the same choice: props gives
    // props.json, both gives devicesupport.xml, neither gives nothing.
    two.libraryDirectories = {both, neither};
    QStringList files = libraryFilePaths(two);
    files.sort();
    EXPECT_EQ(files, (QStringList{both + "/devicesupport.xml", props + "/props.json"}));
}

TEST(KvLibraryInfo, LoadLibraryInfoExportsAndSucceedsWhileErrorsAreListed)
{
    LibraryTree tree;
    EnvFixture fixture;
    FakeOrvaneEnv *query = fixture.fake();
    query->overrides = true;
    query->paths = pathList(tree.db, {tree.lib});
    // An error entry reported while the paths are asked (after the lists were emptied).
    query->libraryPathsHook = [query] { query->errors().add(QueryAPIError(4, "asset file unreadable")); };
    const kvtest::ScopedEnv restore("ZEL_DEVICE_LIBRARY_PATHS", "stale");

    const KvLibraryInfo info = fixture.env()->loadLibraryInfo("/work/d.velden");
    EXPECT_EQ(info.error.code(), -1);
    EXPECT_EQ(info.error.message(), "ERROR:asset file unreadable\n");

    const KvResultOrError<KvDeviceLibraries> libraries = appLoadLibraryInfo("/work/d.velden");
    ASSERT_TRUE(libraries.hasValue());
    EXPECT_EQ(libraries.value().kind(), 0);
    const QStringList files = libraries.value().libraryPaths();
    // The exported variable replaces "stale" with the library files joined by commas.
    EXPECT_EQ(qEnvironmentVariable("ZEL_DEVICE_LIBRARY_PATHS"), files.join(','));
    EXPECT_EQ(files.size(), 2);
    EXPECT_TRUE(files.contains(tree.db + "/props.json"));
    EXPECT_TRUE(files.contains(tree.lib + "/devicesupport.xml"));
}

TEST(KvLibraryInfo, ObtainLatestDeviceDb)
{
    const QString failure = "Failed to obtain latest device-db.";
    // Every failure case below gives this same message.
    EXPECT_EQ(obtainLatestDeviceDb().error().message(), failure); // no environment object
    {
        EnvFixture noQuery(false);
        EXPECT_EQ(obtainLatestDeviceDb().error().message(), failure);
    }
    LibraryTree tree;
    EnvFixture fixture;
    FakeOrvaneEnv *query = fixture.fake();
    query->overrides = true;
    query->paths = pathList(tree.db, {tree.lib});
    query->loadSucceeds = false;
    // With loading failing, exactly one synchronous DEVICE_DB load is attempted and the call fails
    // with code -1.
    const KvResultOrError<QDir> notLoaded = obtainLatestDeviceDb();
    EXPECT_FALSE(notLoaded.hasValue());
    EXPECT_EQ(notLoaded.error().code(), -1);
    EXPECT_EQ(notLoaded.error().message(), failure);
    ASSERT_EQ(query->loads.size(), 1);
    EXPECT_EQ(query->loads[0], LoadFlags::DEVICE_DB | LoadFlags::SYNCHRONOUS);

    query->loadSucceeds = true;
    const KvResultOrError<QDir> found = obtainLatestDeviceDb();
    ASSERT_TRUE(found.hasValue());
    // Once loading succeeds, the database folder of the path list is returned.
    EXPECT_EQ(found.value(), QDir(tree.db));

    query->paths = AssetPathList();
    // An empty path list and a hook that throws both end in the same failure message.
    EXPECT_EQ(obtainLatestDeviceDb().error().message(), failure);
    query->libraryPathsHook = [] { throw std::runtime_error("broken"); };
    EXPECT_EQ(obtainLatestDeviceDb().error().message(), failure);
}

TEST(KvLibraryInfo, LibraryDialogDownloadsTheDeviceDbThroughTheEnvironment)
{
    LibraryTree tree;
    EnvFixture fixture;
    FakeOrvaneEnv *query = fixture.fake();
    query->overrides = true;
    query->paths = pathList(tree.db, {tree.lib});
    query->loaded = LoadFlags::DEVICE_DB;
    KvChangeLibrariesDialog dialog({}, {}, QString());
    QAction *download = dialog.findChild<QAction *>("downloadAction");
    ASSERT_NE(download, nullptr);
    download->trigger();
    // Triggering the dialog's download action puts the database's props.json into its library
    // list.
    EXPECT_EQ(dialog.libraries(), QStringList{tree.db + "/props.json"});
}

TEST(KvLibraryInfo, DesignAndWindowLayersReachTheLibraries)
{
    LibraryTree tree;
    EnvFixture fixture;
    FakeOrvaneEnv *query = fixture.fake();
    query->overrides = true;
    const kvtest::ScopedEnv restore("ZEL_DEVICE_LIBRARY_PATHS", nullptr);
    const QString noLibraries = "No 'device support library' information found.";
    // Without paths both layers report the missing-libraries message.
    EXPECT_TRUE(designEnvironment().loadLibraryInfo("/work/d.velden").error().message().startsWith(noLibraries));
    EXPECT_TRUE(windowEnvironment().appLoadLibraryInfo("/work/d.velden").error().message().startsWith(noLibraries));

    // The library folder serves as both database and library folder. It yields only
    // devicesupport.xml, once, and the window layer returns the same list with kind 0.
    query->paths = pathList(tree.lib, {tree.lib});
    const KvResultOrError<QStringList> files = designEnvironment().loadLibraryInfo("/work/d.velden");
    ASSERT_TRUE(files.hasValue());
    EXPECT_EQ(files.value(), QStringList{tree.lib + "/devicesupport.xml"});
    const KvResultOrError<KvDeviceLibraries> libraries = windowEnvironment().appLoadLibraryInfo("/work/d.velden");
    ASSERT_TRUE(libraries.hasValue());
    EXPECT_EQ(libraries.value().libraryPaths(), files.value());
    EXPECT_EQ(libraries.value().kind(), 0);
}

TEST(KvLibraryInfo, UnusableDownloadRequestsAreRefused)
{
    QTemporaryDir root;
    const QString global = root.filePath("global");
    EnvFixture fixture;
    FakeOrvaneEnv *query = fixture.fake();
    auto settings = std::make_shared<FakeSettings>();
    settings->answer = global;
    query->settingsStore = settings;
    auto content = std::make_shared<FakeContentMgr>();
    query->contentMgr = content;
    QSignalSpy done(fixture.env(), &KvZelEnv::downloadComplete);

    // Each of these is refused: a trailing slash, "." or ".." parts, the file-system root, a bare
    // name, and a folder outside the global content folder.
    const QString refused[] = {global + "/asset/",      global + "/asset/.",     global + "/../asset/1.0",
                               global + "/asset/..",    "/",                      "commit",
                               root.filePath("other/asset/1.0"), global + "/a/./b/1.0"};
    for (const QString &path : refused) {
        SCOPED_TRACE(path.toStdString());
        fixture.env()->errors.clear();
        done.clear();
        fixture.env()->requestAssetDownload(path);
        // Each refused request adds exactly one error and emits one downloadComplete with false.
        EXPECT_EQ(fixture.env()->errors.errorCount(), 1);
        ASSERT_EQ(done.size(), 1);
        EXPECT_FALSE(done[0].at(4).toBool());
    }
    EXPECT_TRUE(content->requests.isEmpty());
    // Neither the content manager nor the file system was touched by the refusals.
    EXPECT_FALSE(QDir(root.filePath("other")).exists());

    // A folder of the form global/asset/commit is passed on to the content manager.
    fixture.env()->requestAssetDownload(global + "/asset/1.0");
    EXPECT_EQ(content->requests, QStringList{global + "/asset/1.0"});

    // The separate form: the asset and its commit name folders below the content folder.
    for (const auto &[asset, commit] : {std::pair<QString, QString>{"..", "1.0"}, {"asset", ""},
                                        {"/etc", "1.0"}, {"asset", "a/b"}, {"asset", "."}}) {
        done.clear();
        // Each pair is refused with one failed downloadComplete, so the request count stays at 1.
        appDownloadAsset(asset, commit, QString(), true);
        ASSERT_EQ(done.size(), 1);
        EXPECT_FALSE(done[0].at(4).toBool());
    }
    EXPECT_EQ(content->requests.size(), 1);
    // A valid asset and commit without a target folder is passed on.
    appDownloadAsset("asset", "2.0", QString(), true);
    EXPECT_EQ(content->requests.last(), "asset@2.0>");
    // A target folder outside the content folder is refused: the request count stays at 2.
    appDownloadAsset("asset", "2.0", root.filePath("outside/asset/2.0"), true);
    EXPECT_EQ(content->requests.size(), 2);
}

TEST(KvLibraryInfo, DownloadProgressIsRelayedOnce)
{
    EnvFixture fixture;
    FakeOrvaneEnv *query = fixture.fake();
    auto content = std::make_shared<FakeContentMgr>();
    content->localRoot = "/global";
    content->localCopies = {"asset/1.0"};
    query->contentMgr = content;
    // The helper is called twice, yet each content-manager signal below is relayed exactly once.
    fixture.env()->requestAssetDownloadHelper();
    fixture.env()->requestAssetDownloadHelper();

    QSignalSpy out(fixture.env(), &KvZelEnv::streamStdout);
    QSignalSpy err(fixture.env(), &KvZelEnv::streamStderr);
    QSignalSpy started(fixture.env(), &KvZelEnv::startStep);
    QSignalSpy finished(fixture.env(), &KvZelEnv::finishStep);
    QSignalSpy done(fixture.env(), &KvZelEnv::downloadComplete);
    emit content->standardOutReady("cloning");
    emit content->standardErrorReady("warning");
    emit content->startingGitCommand("git clone");
    emit content->finishedGitCommand("git clone", true);
    emit content->downloadComplete(QueryAPIErrorList(), "asset", "1.0", "/global/asset/1.0", true);
    EXPECT_EQ(out.size(), 1);
    EXPECT_EQ(err.size(), 1);
    ASSERT_EQ(started.size(), 1);
    // startStep carries 0 as its first argument and finishStep the success flag as its third.
    EXPECT_EQ(started[0].at(0).toInt(), 0);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0].at(2).toBool());
    EXPECT_EQ(done.size(), 1);

    // A local copy is reported at once; force downloads it all the same.
    done.clear();
    // With force false the local copy's path is reported as complete and nothing is requested.
    appObtainAsset("asset", "1.0", true, false);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0].at(3).toString(), "/global/asset/1.0");
    EXPECT_TRUE(done[0].at(4).toBool());
    EXPECT_TRUE(content->requests.isEmpty());
    appObtainAsset("asset", "1.0", true, true);
    EXPECT_EQ(content->requests, QStringList{"asset@1.0>"});
}

TEST(KvLibraryInfo, ExportAndDeviceDbPath)
{
    const kvtest::ScopedEnv restore("ZEL_DEVICE_LIBRARY_PATHS", nullptr);
    // Exporting joins the given files with commas in the given order.
    appExportLibraryPaths({"/a/devicesupport.xml", "/b/props.json"});
    EXPECT_EQ(qEnvironmentVariable("ZEL_DEVICE_LIBRARY_PATHS"), "/a/devicesupport.xml,/b/props.json");

    LibraryTree tree;
    EnvFixture fixture;
    FakeOrvaneEnv *query = fixture.fake();
    query->overrides = true;
    query->paths = pathList(tree.db, {});
    const KvResultOrError<QString> path = appDeviceDbPath("/work/d.velden");
    ASSERT_TRUE(path.hasValue());
    EXPECT_EQ(path.value(), tree.db);
    // appDeviceDbPath also exports the database's props.json.
    EXPECT_EQ(qEnvironmentVariable("ZEL_DEVICE_LIBRARY_PATHS"), tree.db + "/props.json");

    // An error entry with severity 5 makes the call fail with a "FATAL:" prefix.
    query->libraryPathsHook = [query] { query->errors().add(QueryAPIError(5, "broken")); };
    EXPECT_EQ(appDeviceDbPath("/work/d.velden").error().message(), "FATAL:broken\n");
}
