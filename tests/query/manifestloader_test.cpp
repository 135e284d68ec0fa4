/*
 * Drives ManifestLoader end to end against a local HTTP server, files in a temporary folder and
 * fake settings, then inspects the ManifestDbMaker it fills, the error list and the captured log.
 * The fixture points HOME, the manifest.loc setting and the local-content path into the temporary
 * folder and clears the override variables. Each test therefore chooses its sources by writing
 * files, scripting server replies or setting KvRemoteManifestOverride. A test builds a loader with
 * makeLoader, starts it through load or loadSuperManifests, and spins the event loop until
 * manifestLoadComplete arrives.
 */
#include "query/core/manifests/manifestloader.h"

#include "query/api/orvanepack.h"
#include "query/api/version.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/manifestdb/manifestitem.h"
#include "query/core/manifests/downloadmanager.h"
#include "query/core/orvaneenvfactory.h"
#include "query/core/orvanepackdb.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/common/kvhttpserver.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/query/manifestfakes.h"
#include "tests/query/manifestparsing.h"
#include "tests/query/querytestutils.h"
#include "tests/query/testcertificate.h"
#include "toolkit/core/kvinputfile.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;
using kvtest::HttpReply;
using kvtest::HttpServer;

namespace {

/// A middleware manifest of one library per id, each with the one version.
QByteArray middleware(const QStringList &ids, const QByteArray &commit = "release-v1.0.0")
{
    QByteArray body;
    for (const QString &id : ids)
        body += "<middleware><name>Lib " + id.toUtf8() + "</name><id>" + id.toUtf8() + "</id><uri>https://git.example/" +
                id.toUtf8() + ".git</uri><versions><version flow_version=\"2.0\"><num>" + commit + "</num><commit>" +
                commit + "</commit></version></versions></middleware>";
    return "<middleware>" + body + "</middleware>";
}

/// A super-manifest listing the middleware manifests (URLs as written).
QByteArray superManifest(const QStringList &manifests)
{
    // Entries go in as written, so a test can list relative paths, absolute URLs or file URLs. The
    // app and board lists stay empty.
    QByteArray list;
    for (const QString &manifest : manifests)
        list += "<middleware-manifest><uri>" + manifest.toUtf8() + "</uri></middleware-manifest>";
    return "<super-manifest version=\"2.0\"><app-manifest-list/><board-manifest-list/><middleware-manifest-list>" +
           list + "</middleware-manifest-list></super-manifest>";
}

QStringList groupIds(const ManifestDbMaker &db)
{
    QStringList ids;
    // Ids come in the order allGroups returns them, and the tests compare them as ordered lists.
    for (const auto &group : db.allGroups())
        ids.append(group->id());
    return ids;
}

/// Runs the event loop until the spy has a signal or the time is up.
bool waitFor(QSignalSpy &spy, int count = 1, int milliseconds = 15000)
{
    QElapsedTimer timer;
    timer.start();
    // WaitForMoreEvents blocks for up to 50 ms waiting for new events, so the loop neither spins
    // nor overshoots the deadline by much. Queued signals from the loader and the download manager
    // are delivered here.
    while (spy.count() < count && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return spy.count() >= count;
}

class ManifestLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        registerQueryResources();
        server.setRootFolder(path("www"));
        ASSERT_TRUE(server.start());
        settings->values[SettingManifestLocPath] = path("home/none/manifest.loc");
        settings->values[SettingLcsPath] = path("lcs");
    }

    QString path(const QString &relative) const { return QDir(dir.path()).filePath(relative); }
    void write(const QString &relative, const QByteArray &content) { kvtest::writeFile(path(relative), content); }

    std::unique_ptr<ManifestLoader> makeLoader(int mode, std::shared_ptr<ManifestDbMaker> db,
                                               std::shared_ptr<IOrvanePackDb> packs = nullptr)
    {
        // Every loader made here shares the fixture's logger, download manager, error list and
        // settings; only the mode, database and packs vary.
        return std::make_unique<ManifestLoader>(log.logger(), &downloads, &errors, std::move(packs), std::move(db),
                                                mode, settings, QString(), false);
    }

    /// Loads through loadSuperManifests; the success of manifestLoadComplete, or -1 when the
    /// load did not start or did not end.
    int load(ManifestLoader &loader)
    {
        // The spy is attached before the load starts, so a completion emitted early cannot be
        // missed.
        QSignalSpy done(&loader, &ManifestLoader::manifestLoadComplete);
        if (!loader.loadSuperManifests(nullptr))
            return -1;
        if (!waitFor(done))
            return -1;
        // A second completion for one load fails here. The first argument of the first emission is
        // the success flag.
        EXPECT_EQ(done.count(), 1);
        return done.first().first().toBool() ? 1 : 0;
    }

    QTemporaryDir dir;
    // Set or cleared for the fixture's lifetime, so the host's own home folder and override
    // variables do not feed the loads.
    kvtest::ScopedEnv home{"HOME", QFile::encodeName(path("home"))};
    kvtest::ScopedEnv remoteOverride{"KvRemoteManifestOverride", nullptr};
    kvtest::ScopedEnv locOverride{"KvManifestLocOverride", nullptr};
    // Offline mode (0) has no system super-manifest here: the offline folder is missing.
    kvtest::ScopedEnv offline{"KV_FETCHLIBS_OFFLINE_PATH", QFile::encodeName(path("no-offline"))};
    LogCapture log;
    DownloadManager downloads{*log.logger()};
    QueryAPIErrorList errors;
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    HttpServer server;
    std::shared_ptr<ManifestDbMaker> db = std::make_shared<ManifestDbMaker>(Version(3, 0));
};

} // namespace

TEST(ManifestLocEntries, LinesBecomeUrls)
{
    // Lines are trimmed: blank lines and lines starting with # are skipped, but an indented # line
    // is not a comment and becomes a relative path with # encoded as %23. Relative lines resolve
    // against the given base folder; absolute file and http(s) URLs pass through.
    QByteArray text = "# comment\n\n  # not a comment\nfile:///abs/sm.xml\nrel/sm.xml\nhttps://host/sm.xml\n"
                      "http://host/sm.xml\n";
    QBuffer buffer(&text);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const QList<ManifestLocEntry> entries = readManifestLocEntries(buffer, QDir("/base"));
    QStringList urls;
    for (const ManifestLocEntry &entry : entries)
        urls.append(entry.url.toString());
    EXPECT_EQ(urls, (QStringList{"file:///base/%23 not a comment", "file:///abs/sm.xml", "file:///base/rel/sm.xml",
                                 "https://host/sm.xml", "http://host/sm.xml"}));
}

TEST_F(ManifestLoaderTest, FullLoadsFromEachSourceFillTheDatabase)
{
    write("www/user/sm.xml", superManifest({"mw.xml"}));
    write("www/user/mw.xml", middleware({"userlib"}));
    // Three sources hold one library each: the manifest.loc points at the server, the pack's
    // manifest.xml lists a path relative to the pack folder, and the local-content
    // super-manifest's ../libs entry climbs out of its own folder.
    write("pack/manifest.xml", superManifest({"docs/mw.xml"}));
    write("pack/docs/mw.xml", middleware({"packlib"}));
    write("lcs/manifests-v2.X/super-manifest-fv2.xml", superManifest({"../libs/mw.xml"}));
    write("lcs/libs/mw.xml", middleware({"locallib"}));
    write("user.loc", "# user content\n" + server.url("/user/sm.xml").toEncoded() + "\n");

    auto packs = std::make_shared<OrvanePackDb>();
    // The pack's id, pack-one, is the text that the InstalledPack origin is expected to carry.
    packs->addPack(OrvanePack("guid-1", "pack-one", "Pack One", Version(1, 0), 1, QDir(path("pack")), {}, {}, {}, {},
                              {}, {}, {}, {}, false, {}));
    const struct
    {
        const char *name;
        int mode;
        std::shared_ptr<IOrvanePackDb> packs;
        bool manifestLoc;
        QString group;
        int originKind;
        QString originText;
    } cases[] = {
        {"manifest.loc", 0, nullptr, true, "userlib", ManifestOrigin::UserSuperManifest,
         server.url("/user/mw.xml").toString()},
        {"a pack's manifest.xml", 0, packs, false, "packlib", ManifestOrigin::InstalledPack, "pack-one"},
        // In Local Content mode the versions of system middleware name their own source.
        {"the local-content folder", 2, nullptr, false, "locallib", -1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // Only the manifest.loc case points the setting at user.loc. The other cases use a missing
        // file, so that source adds nothing to them.
        settings->values[SettingManifestLocPath] =
            c.manifestLoc ? path("user.loc") : path("home/none/manifest.loc");
        // A fresh database for each case keeps groups from earlier cases out of the comparison.
        auto target = std::make_shared<ManifestDbMaker>(Version(3, 0));
        auto loader = makeLoader(c.mode, target, c.packs);
        EXPECT_EQ(load(*loader), 1) << entries(errors).join('\n').toStdString();
        EXPECT_EQ(groupIds(*target), QStringList{c.group});
        const auto group = target->groupById(c.group);
        ASSERT_TRUE(group);
        ASSERT_EQ(group->items().size(), 1);
        if (c.originKind >= 0) {
            EXPECT_EQ(group->items().first()->origin().kind, c.originKind);
            EXPECT_EQ(group->items().first()->origin().text, c.originText);
        }
        // No case may record an error of type 5, the type used for the all-invalid message.
        EXPECT_EQ(errors.countOfType(5), 0);
    }
}

TEST_F(ManifestLoaderTest, MergesInSourceOrderAndResolvesAgainstTheRequestedUrl)
{
    // The system super-manifest answers first, the user's later: the user's documents are
    // still merged first. The user's super-manifest is redirected; its relative entry
    // resolves against the URL asked for.
    server.script("/sys/sm.xml", {{200, superManifest({"mw.xml"})}});
    // The user's super-manifest answers with a redirect. Its relative entry must still resolve
    // against /user/sm.xml, so /moved/mw.xml is never requested.
    server.script("/user/sm.xml", {{302, {}, "/moved/sm.xml", 300}});
    server.script("/moved/sm.xml", {{200, superManifest({"mw.xml"})}});
    write("www/sys/mw.xml", middleware({"syslib"}));
    write("www/user/mw.xml", middleware({"userlib"}));
    write("home/.orvane/manifest.loc", server.url("/user/sm.xml").toEncoded() + "\n");
    settings->values[SettingManifestLocPath] = path("home/.orvane/manifest.loc");
    // The override makes the server's /sys/sm.xml the system super-manifest.
    kvtest::ScopedEnv system("KvRemoteManifestOverride", server.url("/sys/sm.xml").toEncoded());

    auto loader = makeLoader(1, db);
    ASSERT_EQ(load(*loader), 1) << entries(errors).join('\n').toStdString();
    // superManifestUrls keeps the requested URLs in source order, user before system, not in the
    // order the replies came back.
    EXPECT_EQ(db->superManifestUrls(), (QList<QUrl>{server.url("/user/sm.xml"), server.url("/sys/sm.xml")}));
    QList<QUrl> documents;
    // documentUrls pairs each requested URL with its final URL; only the requested half is
    // compared.
    for (const auto &[orig, final] : db->documentUrls())
        documents.append(orig);
    EXPECT_EQ(documents, (QList<QUrl>{server.url("/user/mw.xml"), server.url("/sys/mw.xml")}));
    EXPECT_EQ(server.requestCount("/moved/mw.xml"), 0);
    // allGroups lists syslib before userlib even though userlib was merged first.
    EXPECT_EQ(groupIds(*db), (QStringList{"syslib", "userlib"}));
}

TEST_F(ManifestLoaderTest, ManifestsParsedAheadAreReportedAndMergedInDeliveryOrder)
{
    // The first manifest takes far longer to parse than the ones after it; the last one reads
    // the definitions of the capabilities document delivered just before it.
    QStringList many;
    // 3000 libraries make big.xml slow to parse, so small.xml and capped.xml can arrive and be
    // parsed before big.xml finishes.
    for (int i = 0; i < 3000; ++i)
        many.append(QStringLiteral("big%1").arg(i));
    write("www/big.xml", middleware(many));
    write("www/small.xml", middleware({"smalllib"}));
    write("www/capped.xml", middleware({"cappedlib"}));
    // caps.json defines one capability. capped.xml names it through capability-url, so its group
    // must carry cap_a.
    write("www/caps.json", R"({"capabilities": [{"name": "A", "token": "cap_a", "category": "c",
                              "description": "d", "types": ["t"]}]})");
    write("www/sm.xml", "<super-manifest version=\"2.0\"><middleware-manifest-list>"
                        "<middleware-manifest><uri>big.xml</uri></middleware-manifest>"
                        "<middleware-manifest><uri>small.xml</uri></middleware-manifest>"
                        "<middleware-manifest capability-url=\"caps.json\"><uri>capped.xml</uri>"
                        "</middleware-manifest></middleware-manifest-list></super-manifest>");
    kvtest::ScopedEnv system("KvRemoteManifestOverride", server.url("/sm.xml").toEncoded());

    auto loader = makeLoader(1, db);
    QStringList steps;
    // Both step signals feed one list, so their relative order can be checked.
    QObject::connect(loader.get(), &ManifestLoader::startStep, [&steps](int, const QString &text) { steps.append(text); });
    QObject::connect(loader.get(), &ManifestLoader::finishStep,
            [&steps](int, const QString &text, bool) { steps.append(text); });
    ASSERT_EQ(load(*loader), 1) << entries(errors).join('\n').toStdString();
    // The 3000 libraries of big.xml plus smalllib and cappedlib.
    EXPECT_EQ(db->allGroups().size(), 3002);

    // Each manifest's parse steps stand between its download's end and the next download's end,
    // in the steps and in the log alike.
    const QString logged = log.messages().join('\n');
    qsizetype stepAt = 0;
    qsizetype logAt = 0;
    // For each URL the test finds the download-finished text and, for manifests, the parse start
    // and end texts. Each search starts after the previous match, so any reordering fails.
    // caps.json is downloaded but has no parse steps.
    for (const char *name : {"/big.xml", "/small.xml", "/caps.json", "/capped.xml"}) {
        SCOPED_TRACE(name);
        const QString url = server.url(name).toString();
        QStringList texts{"Finished download of file '" + url + "'"};
        if (!url.endsWith(".json"))
            texts << "Starting to parse manifest with URL '" + url + "'" << "Finished parsing manifest with URL '" + url + "'";
        for (const QString &text : texts) {
            const qsizetype step = steps.indexOf(text, stepAt);
            ASSERT_GE(step, stepAt) << text.toStdString();
            stepAt = step + 1;
            const qsizetype line = logged.indexOf(text, logAt);
            ASSERT_GE(line, logAt) << text.toStdString();
            logAt = line + text.size();
        }
    }
    const auto capped = db->groupById("cappedlib");
    ASSERT_TRUE(capped);
    ASSERT_EQ(capped->capabilityDefinitions().size(), 1);
    EXPECT_EQ(capped->capabilityDefinitions().first().token, "cap_a");
    // The group built from a parse ahead is expected to live in the loader's thread.
    EXPECT_EQ(capped->thread(), loader->thread());
}

TEST_F(ManifestLoaderTest, DestroyingTheLoaderWhileManifestsAreParsedIsSilent)
{
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many.append(QStringLiteral("lib%1").arg(i));
    write("www/big.xml", middleware(many));
    write("www/sm.xml", superManifest({"big.xml"}));
    kvtest::ScopedEnv system("KvRemoteManifestOverride", server.url("/sm.xml").toEncoded());
    auto loader = makeLoader(1, db);
    QSignalSpy done(loader.get(), &ManifestLoader::manifestLoadComplete);
    // Connected after the loader: the manifest has just been handed to its parse.
    QObject::connect(&downloads, &DownloadManager::downloadComplete, &downloads,
            [&loader](int, const QUrl &orig) {
                if (orig.path() == "/big.xml")
                    loader.reset();
            });
    ASSERT_TRUE(loader->loadSuperManifests(nullptr));
    QElapsedTimer timer;
    timer.start();
    // Runs until the slot has reset the pointer or 15 s have passed.
    while (loader && timer.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(loader);
    // Waiting on the global thread pool lets any parse task end. processEvents then delivers
    // whatever the task queued, and neither a completion nor a group may appear.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(15000));
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(db->allGroups().isEmpty());
}

TEST_F(ManifestLoaderTest, LocalContentModeSkipsRemoteDocumentsOfPacks)
{
    server.script("/remote/mw.xml", {{200, middleware({"remotelib"})}});
    const QString remote = server.url("/remote/mw.xml").toString();
    // The pack's super-manifest lists one remote document and one local file. The system one under
    // lcs also lists a remote document.
    write("pack/manifest.xml", superManifest({remote, "local.xml"}));
    // shared appears both in the pack's local.xml at release-v2.0.0 and in the system sys.xml.
    write("pack/local.xml", middleware({"packlib", "shared"}, "release-v2.0.0"));
    write("lcs/manifests-v2.X/super-manifest-fv2.xml",
          superManifest({"sys.xml", server.url("/remote/sys.xml").toString()}));
    write("lcs/manifests-v2.X/sys.xml", middleware({"shared"}));
    server.script("/remote/sys.xml", {{200, middleware({"sysremote"})}});
    auto packs = std::make_shared<OrvanePackDb>();
    packs->addPack(OrvanePack("guid-1", "pack-one", "Pack One", Version(1, 0), 1, QDir(path("pack")), {}, {}, {}, {},
                              {}, {}, {}, {}, false, {}));

    auto loader = makeLoader(2, db, packs);
    ASSERT_EQ(load(*loader), 1) << entries(errors).join('\n').toStdString();
    // In mode 2 the pack's remote entry is not fetched and is reported as a remote resource, while
    // the system list's remote entry is fetched. shared still appears as one group.
    EXPECT_EQ(server.requestCount("/remote/mw.xml"), 0);
    EXPECT_EQ(server.requestCount("/remote/sys.xml"), 1) << "the rule holds for packs only";
    EXPECT_TRUE(messages(errors).join('\n').contains("is a remote resource"));
    EXPECT_EQ(groupIds(*db), (QStringList{"packlib", "shared", "sysremote"}));
}

TEST_F(ManifestLoaderTest, RemoteSuperManifestsNameOnlyRemoteDocuments)
{
    write("secret.xml", middleware({"filelib"}));
    // The remote super-manifest lists a local file URL, the fallback super-manifest URL and a
    // relative entry. Only ok.xml, resolved on the server, may load.
    server.script("/sm.xml", {{200, superManifest({QUrl::fromLocalFile(path("secret.xml")).toString(),
                                                   ManifestLoader::fallbackSuperManifestUrl(), "ok.xml"})}});
    write("www/ok.xml", middleware({"weblib"}));
    kvtest::ScopedEnv system("KvRemoteManifestOverride", server.url("/sm.xml").toEncoded());

    auto loader = makeLoader(1, db);
    ASSERT_EQ(load(*loader), 1) << entries(errors).join('\n').toStdString();
    EXPECT_EQ(groupIds(*db), QStringList{"weblib"});
    // Two type 3 entries are expected: both the file URL and the fallback URL are refused.
    EXPECT_EQ(errors.countOfType(3), 2) << entries(errors).join('\n').toStdString();
    EXPECT_TRUE(messages(errors).join('\n').contains("is not an http or https resource"));
}

TEST_F(ManifestLoaderTest, AnHttpsSuperManifestNamesNoPlainHttpDocuments)
{
    HttpServer tls;
    // The TLS cases are skipped where the TLS server cannot start.
    if (!tls.startTls(kTestCertificate, kTestKey))
        GTEST_SKIP() << "no TLS backend";
    const TrustedTestCertificate trusted;
    tls.script("/mw.xml", {{200, middleware({"securelib"})}});
    // sdks.xml on the TLS server lists an SDK manifest on the plain server, for the nested case.
    tls.script("/sdks.xml", {{200, "<sdk-manifest-list><sdk-manifest><uri>" + server.url("/sdk.json").toEncoded() +
                                       "</uri></sdk-manifest></sdk-manifest-list>"}});
    // plain builds absolute http URLs on the plain server. entry wraps one middleware entry, with
    // optional attributes, in a super-manifest.
    const auto plain = [this](const char *path) { return server.url(path).toString(); };
    const auto entry = [](const QString &attributes, const QString &uri) {
        return "<super-manifest version=\"2.0\"><middleware-manifest-list><middleware-manifest" + attributes +
               "><uri>" + uri + "</uri></middleware-manifest></middleware-manifest-list></super-manifest>";
    };
    // Each case serves a super-manifest from one host. An https list may name https documents, but
    // every plain-http manifest, capabilities file, dependency file, SDK list or SDK manifest it
    // names is refused and reported against the document that listed it. An http list may name an
    // https document.
    const struct
    {
        const char *name;
        HttpServer *host;
        QString body;
        QStringList groups;
        /// The documents refused, each with the URL of the document that listed it.
        QList<QPair<QString, QString>> refused;
    } cases[] = {
        {"https lists https", &tls, entry({}, "mw.xml"), {"securelib"}, {}},
        {"https lists an http manifest", &tls, entry({}, plain("/plain.xml")), {}, {{plain("/plain.xml"), "/sm.xml"}}},
        {"https lists http capabilities and dependency files", &tls,
         entry(" capability-url=\"" + plain("/caps.json") + "\" dependency-url=\"" + plain("/dep.xml") + "\"",
               "mw.xml"),
         {"securelib"},
         {{plain("/caps.json"), "/sm.xml"}, {plain("/dep.xml"), "/sm.xml"}}},
        {"https lists an http SDK list", &tls,
         "<super-manifest version=\"2.0\" sdk_list_url=\"" + plain("/sdks.xml") + "\"/>", {},
         {{plain("/sdks.xml"), "/sm.xml"}}},
        {"an https SDK list lists an http SDK manifest", &tls,
         "<super-manifest version=\"2.0\" sdk_list_url=\"sdks.xml\"/>", {}, {{plain("/sdk.json"), "/sdks.xml"}}},
        {"http lists https", &server, entry({}, tls.url("/mw.xml").toString()), {"securelib"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        c.host->script("/sm.xml", {{200, c.body.toUtf8()}});
        kvtest::ScopedEnv system("KvRemoteManifestOverride", c.host->url("/sm.xml").toEncoded());
        const QStringList plainBefore = server.requests();
        auto target = std::make_shared<ManifestDbMaker>(Version(3, 0));
        auto loader = makeLoader(1, target);
        EXPECT_EQ(load(*loader), 1) << entries(errors).join('\n').toStdString();
        EXPECT_EQ(groupIds(*target), c.groups);
        QStringList warnings;
        // Each refusal has a fixed warning naming the refused URL and the TLS URL of the list that
        // named it.
        for (const auto &[document, list] : c.refused)
            warnings.append("3:The document (" + document + ") listed by the remote document (" +
                            tls.url(list).toString() +
                            ") would be read over plain http although its list came over https; it is skipped.");
        // Only entries of types 3 to 5 are compared, in order.
        EXPECT_EQ(entries(errors).filter(QRegularExpression("^[345]:")), warnings);
        // The plain server may see only the super-manifest request when it hosts the list, and
        // nothing otherwise, so refused URLs are never fetched.
        EXPECT_EQ(server.requests().mid(plainBefore.size()),
                  c.host == &server ? QStringList{"/sm.xml"} : QStringList())
            << "nothing refused is fetched";
    }
}

TEST_F(ManifestLoaderTest, LocalContentModeKeepsSystemGroupsAgainstPackGroups)
{
    // Within one load the packs' documents are merged before the system ones, so the System
    // groups come from an earlier load into the same database.
    write("lcs/manifests-v2.X/super-manifest-fv2.xml", superManifest({"sys.xml"}));
    // packed and listed both start as system groups at release-v1.0.0.
    write("lcs/manifests-v2.X/sys.xml", middleware({"packed", "listed"}));
    write("pack/manifest.xml", superManifest({"mw.xml"}));
    // The pack offers packed at release-v2.0.0 and a new packlib; the user's manifest.loc offers
    // listed at release-v2.0.0.
    write("pack/mw.xml", middleware({"packed", "packlib"}, "release-v2.0.0"));
    write("www/user/sm.xml", superManifest({"mw.xml"}));
    write("www/user/mw.xml", middleware({"listed"}, "release-v2.0.0"));
    write("user.loc", server.url("/user/sm.xml").toEncoded() + "\n");
    // Online Content mode reads the same system super-manifest.
    kvtest::ScopedEnv system(
        "KvRemoteManifestOverride",
        QUrl::fromLocalFile(path("lcs/manifests-v2.X/super-manifest-fv2.xml")).toEncoded());
    auto packs = std::make_shared<OrvanePackDb>();
    packs->addPack(OrvanePack("guid-1", "pack-one", "Pack One", Version(1, 0), 1, QDir(path("pack")), {}, {}, {}, {},
                              {}, {}, {}, {}, false, {}));
    // Joins a group's commits with commas in items() order, or gives an empty string when the
    // group is missing.
    const auto commits = [](const ManifestDbMaker &target, const QString &id) {
        QStringList out;
        if (const auto group = target.groupById(id)) {
            for (const auto &item : group->items())
                out.append(item->commit());
        }
        return out.join(',').toStdString();
    };
    const struct
    {
        const char *name;
        int mode;
        std::string packed;
        std::string listed;
    } cases[] = {
        {"Local Content: the pack's group is dropped, the manifest.loc one merged", 2, "release-v1.0.0",
         "release-v2.0.0,release-v1.0.0"},
        {"Online Content: both merged", 1, "release-v2.0.0,release-v1.0.0", "release-v2.0.0,release-v1.0.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        auto target = std::make_shared<ManifestDbMaker>(Version(3, 0));
        // The first load runs in mode 2 with no packs and no manifest.loc, so it adds only the
        // system groups.
        settings->values[SettingManifestLocPath] = path("home/none/manifest.loc");
        auto first = makeLoader(2, target);
        ASSERT_EQ(load(*first), 1) << entries(errors).join('\n').toStdString();
        ASSERT_EQ(groupIds(*target), (QStringList{"listed", "packed"}));
        ASSERT_EQ(target->groupById("packed")->precedence(), 0);

        errors.clear();
        settings->values[SettingManifestLocPath] = path("user.loc");
        // The second load adds the pack and the manifest.loc source, in the case's mode, to the
        // same database.
        auto second = makeLoader(c.mode, target, packs);
        EXPECT_EQ(load(*second), 1) << entries(errors).join('\n').toStdString();
        EXPECT_EQ(groupIds(*target), (QStringList{"listed", "packed", "packlib"}));
        // In mode 2, packed keeps only its system version while listed gains the manifest.loc
        // version. In mode 1 both gain release-v2.0.0, which is listed before release-v1.0.0.
        EXPECT_EQ(commits(*target, "packed"), c.packed);
        EXPECT_EQ(commits(*target, "listed"), c.listed);
        // Dropping the pack's version raises no error of types 3 to 5.
        EXPECT_EQ(errors.countOfType(3) + errors.countOfType(4) + errors.countOfType(5), 0)
            << entries(errors).join('\n').toStdString();
        EXPECT_TRUE(entries(errors).filter("packed").isEmpty()) << "dropped without a message";
    }
}

TEST_F(ManifestLoaderTest, LocalContentModeKeepsTheFirstSystemGroupOfARepository)
{
    write("lcs/manifests-v2.X/super-manifest-fv2.xml", superManifest({"a.xml", "b.xml"}));
    write("lcs/manifests-v2.X/a.xml", middleware({"shared"}));
    // a.xml and b.xml both define shared, the second at a newer commit.
    write("lcs/manifests-v2.X/b.xml", middleware({"shared"}, "release-v3.0.0"));
    kvtest::ScopedEnv system(
        "KvRemoteManifestOverride",
        QUrl::fromLocalFile(path("lcs/manifests-v2.X/super-manifest-fv2.xml")).toEncoded());
    const struct
    {
        int mode;
        QStringList commits;
    } cases[] = {{2, {"release-v1.0.0"}}, {1, {"release-v3.0.0", "release-v1.0.0"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        errors.clear();
        auto target = std::make_shared<ManifestDbMaker>(Version(3, 0));
        auto loader = makeLoader(c.mode, target);
        ASSERT_EQ(load(*loader), 1) << entries(errors).join('\n').toStdString();
        const auto group = target->groupById("shared");
        ASSERT_TRUE(group);
        QStringList commits;
        for (const auto &item : group->items())
            commits.append(item->commit());
        EXPECT_EQ(commits, c.commits);
        // Neither mode reports anything about shared.
        EXPECT_TRUE(entries(errors).filter("shared").isEmpty()) << entries(errors).join('\n').toStdString();
    }
}

TEST_F(ManifestLoaderTest, TheFallbackSuperManifest)
{
    const struct
    {
        const char *name;
        bool localContent;
        int requests;
    } cases[] = {{"local content present", true, 2}, {"no local content: the built-in one", false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // lcs is removed first so that the second case really has no local content.
        QDir(path("lcs")).removeRecursively();
        if (c.localContent) {
            // With local content, the fallback is the lcs super-manifest; without it, the loader
            // uses a built-in one that adds no groups.
            write("lcs/manifests-v2.X/super-manifest-fv2.xml", superManifest({"../mw.xml"}));
            write("lcs/mw.xml", middleware({"locallib"}));
        }
        errors.clear();
        auto target = std::make_shared<ManifestDbMaker>(Version(3, 0));
        auto loader = makeLoader(2, target);
        QSignalSpy done(loader.get(), &ManifestLoader::manifestLoadComplete);
        ASSERT_TRUE(loader->loadFallbackSuperManifest(nullptr));
        ASSERT_TRUE(waitFor(done));
        EXPECT_TRUE(done.first().first().toBool()) << entries(errors).join('\n').toStdString();
        EXPECT_EQ(target->superManifestUrls().size(), 1);
        // Exactly one super-manifest URL is recorded, and its scheme shows which fallback was
        // used: file or qrc.
        EXPECT_EQ(target->superManifestUrls().first().scheme(), c.localContent ? "file" : "qrc");
        EXPECT_EQ(groupIds(*target), c.localContent ? QStringList{"locallib"} : QStringList());
    }
}

TEST_F(ManifestLoaderTest, TwoOverlappingLoadsOnOneManager)
{
    server.script("/a/sm.xml", {{200, superManifest({"mw.xml"}), {}, 200}});
    server.script("/b/sm.xml", {{200, superManifest({"mw.xml", "mw2.xml"})}});
    write("www/a/mw.xml", middleware({"alib"}));
    write("www/b/mw.xml", middleware({"blib"}));
    write("www/b/mw2.xml", middleware({"blib2"}));
    write("a.loc", server.url("/a/sm.xml").toEncoded() + "\n");
    write("b.loc", server.url("/b/sm.xml").toEncoded() + "\n");

    // The two loads share the fixture's DownloadManager but have separate settings, error lists
    // and databases. Each must finish once and see only its own documents.
    auto settingsB = std::make_shared<FakeSettings>();
    settingsB->values[SettingManifestLocPath] = path("b.loc");
    settings->values[SettingManifestLocPath] = path("a.loc");
    auto dbB = std::make_shared<ManifestDbMaker>(Version(3, 0));
    QueryAPIErrorList errorsB;
    auto loaderA = makeLoader(0, db);
    ManifestLoader loaderB(log.logger(), &downloads, &errorsB, nullptr, dbB, 0, settingsB, QString(), false);
    QSignalSpy doneA(loaderA.get(), &ManifestLoader::manifestLoadComplete);
    QSignalSpy doneB(&loaderB, &ManifestLoader::manifestLoadComplete);
    ASSERT_TRUE(loaderA->loadSuperManifests(nullptr)) << entries(errors).join('\n').toStdString();
    ASSERT_TRUE(loaderB.loadSuperManifests(nullptr));
    ASSERT_TRUE(waitFor(doneA));
    ASSERT_TRUE(waitFor(doneB));
    // The extra processEvents lets any late duplicate completion arrive before the counts are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(doneA.count(), 1);
    EXPECT_EQ(doneB.count(), 1);
    EXPECT_TRUE(doneA.first().first().toBool()) << entries(errors).join('\n').toStdString();
    EXPECT_TRUE(doneB.first().first().toBool()) << entries(errorsB).join('\n').toStdString();
    EXPECT_EQ(groupIds(*db), QStringList{"alib"});
    EXPECT_EQ(groupIds(*dbB), (QStringList{"blib", "blib2"}));
    // Neither load may report an internal error caused by the other's downloads.
    EXPECT_FALSE(messages(errors).join('\n').contains("Internal error"));
    EXPECT_FALSE(messages(errorsB).join('\n').contains("Internal error"));
}

TEST_F(ManifestLoaderTest, APasswordOfAManifestLocUrlNeverReachesTheLog)
{
    QUrl url = server.url("/user/sm.xml");
    // User info with a password is embedded in the manifest.loc URL; the load must still succeed
    // through it.
    url.setUserInfo("user:hunter2secret");
    write("www/user/sm.xml", superManifest({"mw.xml"}));
    write("www/user/mw.xml", middleware({"userlib"}));
    write("home/.orvane/manifest.loc", url.toEncoded() + "\n");
    settings->values[SettingManifestLocPath] = path("home/.orvane/manifest.loc");

    auto loader = makeLoader(0, db);
    QStringList signalled;
    QObject::connect(loader.get(), &ManifestLoader::verboseOutput,
                     [&signalled](int, const QString &text) { signalled.append(text); });
    QObject::connect(loader.get(), &ManifestLoader::startStep,
                     [&signalled](int, const QString &text) { signalled.append(text); });
    ASSERT_EQ(load(*loader), 1) << entries(errors).join('\n').toStdString();
    EXPECT_EQ(groupIds(*db), QStringList{"userlib"});
    // The log, verbose output, step texts and error messages are gathered. Together they must name
    // the path, and no line may carry the password.
    const QString everything = log.messages().join('\n') + signalled.join('\n') + messages(errors).join('\n');
    EXPECT_TRUE(everything.contains("/user/sm.xml"));
    for (const QString &line : everything.split('\n'))
        EXPECT_FALSE(line.contains("hunter2secret")) << line.toStdString();
}

TEST_F(ManifestLoaderTest, InactivePackSuperManifestsAloneAreNotAllInvalid)
{
    write("eap/manifest.xml", superManifest({"mw.xml"}));
    write("eap/mw.xml", middleware({"eaplib"}, "release-v9.0.0"));
    auto packs = std::make_shared<OrvanePackDb>();
    // A disabled early-access pack whose folder holds a super-manifest.
    packs->addDisabledEarlyAccessPack("eap-guid", path("eap"), "Early", "eap-feature");

    // Offline mode without offline content: the inactive pack is the only super-manifest.
    auto loader = makeLoader(0, db, packs);
    // The pack's document adds no groups, but its version still maps back to the pack through
    // lookupPairText, and the load counts as a success, not as all invalid.
    ASSERT_EQ(load(*loader), 1) << entries(errors).join('\n').toStdString();
    EXPECT_FALSE(messages(errors).join('\n').contains("all super manifests were invalid"));
    EXPECT_TRUE(groupIds(*db).isEmpty());
    EXPECT_EQ(db->lookupPairText("eaplib", "release-v9.0.0"), "eap-guid");
}

TEST_F(ManifestLoaderTest, NoSuperManifestFailsAtOnce)
{
    auto loader = makeLoader(0, db);
    QSignalSpy done(loader.get(), &ManifestLoader::manifestLoadComplete);
    // With no offline content and no manifest.loc there is no super-manifest. The call returns
    // false at once with this error, and no completion signal follows.
    EXPECT_FALSE(loader->loadSuperManifests(nullptr));
    EXPECT_TRUE(messages(errors).contains("error - no valid super manifest files were located"));
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 0);
}

TEST_F(ManifestLoaderTest, DestroyingTheLoaderWithDownloadsInFlightIsSilent)
{
    server.script("/sm.xml", {{200, superManifest({}), {}, 300}});
    kvtest::ScopedEnv system("KvRemoteManifestOverride", server.url("/sm.xml").toEncoded());
    // The loader is destroyed right after starting, while sm.xml is still downloading. The
    // download manager still completes it, but nothing reaches the database.
    auto loader = makeLoader(1, db);
    ASSERT_TRUE(loader->loadSuperManifests(nullptr));
    loader.reset();
    QSignalSpy complete(&downloads, &DownloadManager::downloadComplete);
    ASSERT_TRUE(waitFor(complete));
    EXPECT_TRUE(db->superManifestUrls().isEmpty());
}

TEST_F(ManifestLoaderTest, FailedDownloadsStillEndTheLoad)
{
    const auto url = [this](const char *path) { return server.url(path).toString(); };
    // The type 3 text produced by a failed download of a server path.
    const auto failed = [&url](const char *path) {
        return "3:Error downloading '" + url(path) + "' -- Error transferring " + url(path) +
               " - server replied: Status";
    };
    // The type 5 text reported when no super-manifest could be read.
    const QString allInvalid = "5:all super manifests were invalid, no data loaded";
    write("www/ok/mw.xml", middleware({"oklib"}));
    write("www/ok/sdks.xml", "<sdk-manifest-list><sdk-manifest><uri>missing-sdk.json</uri></sdk-manifest>"
                             "</sdk-manifest-list>");
    // a.xml lists a missing document next to mw.xml, so one document fails while its sibling
    // loads.
    write("www/ok/a.xml", superManifest({"missing.xml", "mw.xml"}));
    const struct
    {
        const char *name;
        QByteArray systemSuperManifest; // served as /ok/sm.xml; empty: none is served
        QStringList manifestLoc;         // paths of user super-manifests
        bool success;
        QStringList groups;
        QStringList errors;              // of severity 3 and above
    } cases[] = {
        {"the only super-manifest is missing", {}, {}, false, {}, {failed("/ok/sm.xml"), allInvalid}},
        {"a missing SDK list and capabilities file",
         "<super-manifest version=\"2.0\" sdk_list_url=\"missing-sdks.xml\"><middleware-manifest-list>"
         "<middleware-manifest capability-url=\"missing-caps.json\"><uri>mw.xml</uri></middleware-manifest>"
         "</middleware-manifest-list></super-manifest>",
         {}, true, {"oklib"}, {failed("/ok/missing-sdks.xml"), failed("/ok/missing-caps.json")}},
        {"a missing SDK manifest",
         "<super-manifest version=\"2.0\" sdk_list_url=\"sdks.xml\"><middleware-manifest-list><middleware-manifest>"
         "<uri>mw.xml</uri></middleware-manifest></middleware-manifest-list></super-manifest>",
         {}, true, {"oklib"}, {failed("/ok/missing-sdk.json")}},
        // The missing document is also listed as a super-manifest: each failure counts on its
        // own side.
        {"a missing manifest that is also a missing super-manifest", superManifest({}), {"/ok/a.xml", "/ok/missing.xml"},
         true, {"oklib"}, {failed("/ok/missing.xml")}},
        {"every super-manifest missing, the system one too", {}, {"/ok/missing.xml"}, false, {},
         {failed("/ok/missing.xml"), failed("/ok/sm.xml"), allInvalid}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // sm.xml is removed before each case, so an empty systemSuperManifest really serves
        // nothing.
        QFile::remove(path("www/ok/sm.xml"));
        if (!c.systemSuperManifest.isEmpty())
            write("www/ok/sm.xml", c.systemSuperManifest);
        QByteArray loc;
        for (const QString &listed : c.manifestLoc)
            loc += server.url(listed).toEncoded() + "\n";
        write("user.loc", loc);
        settings->values[SettingManifestLocPath] = path("user.loc");
        kvtest::ScopedEnv system("KvRemoteManifestOverride", server.url("/ok/sm.xml").toEncoded());
        auto target = std::make_shared<ManifestDbMaker>(Version(3, 0));
        auto loader = makeLoader(1, target);
        // The load fails only when every super-manifest failed. A missing SDK list, capabilities
        // file or manifest leaves it successful with its other groups.
        EXPECT_EQ(load(*loader), c.success ? 1 : 0) << entries(errors).join('\n').toStdString();
        EXPECT_EQ(groupIds(*target), c.groups);
        // Failures are reported as they happen, in no fixed order.
        QStringList reported = entries(errors).filter(QRegularExpression("^[345]:"));
        QStringList expected = c.errors;
        reported.sort();
        expected.sort();
        EXPECT_EQ(reported, expected);
    }
}

TEST_F(ManifestLoaderTest, TheLogNamesEachListedUrlAsWrittenAndOnlyTheSizeOfABody)
{
    // The first entry is percent-encoded, and the log must show it as written.
    write("www/sm.xml", superManifest({"docs%2Fmw.xml", "mw.xml"}));
    write("www/mw.xml", "<!-- body-marker-of-the-document -->" + middleware({"lib"}));
    kvtest::ScopedEnv system("KvRemoteManifestOverride", server.url("/sm.xml").toEncoded());
    auto loader = makeLoader(1, db);
    ASSERT_NE(load(*loader), -1) << entries(errors).join('\n').toStdString();
    EXPECT_EQ(groupIds(*db), QStringList{"lib"});
    const QString logged = log.messages().join('\n');
    EXPECT_TRUE(logged.contains("Read 2 manifest urls from " + server.url("/sm.xml").toString() + "."))
        << logged.toStdString();
    EXPECT_TRUE(logged.contains("Manifest url: docs%2Fmw.xml (urlcode: 1)")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("Manifest url: mw.xml (urlcode: 1)"));
    // Only the body's size in bytes is logged; the marker comment shows the text itself is not.
    const qsizetype size = kvtest::readFile(path("www/mw.xml")).size();
    EXPECT_TRUE(logged.contains(QStringLiteral("size %1 bytes").arg(size))) << logged.toStdString();
    EXPECT_FALSE(logged.contains("body-marker-of-the-document")) << "the body is not copied into the log";
}

TEST_F(ManifestLoaderTest, AManifestLocFileOverItsBoundIsNotRead)
{
    // A manifest.loc larger than its input bound is not opened: a type 3 error and a log line
    // explain why, and with no other source the load returns false.
    kvtest::makeHostileFile(kvtest::HostileKind::OverBound, path("big.loc"),
                            velden::config_toolkit::kvinputbound::kDescription);
    settings->values[SettingManifestLocPath] = path("big.loc");
    auto loader = makeLoader(0, db);
    EXPECT_FALSE(loader->loadSuperManifests(nullptr));
    EXPECT_TRUE(entries(errors).contains("3:Cannot open user manifest file '" + path("big.loc") + "' for reading."))
        << entries(errors).join('\n').toStdString();
    EXPECT_TRUE(log.messages().join('\n').contains("Cannot read " + path("big.loc") + ": it holds"));
}
