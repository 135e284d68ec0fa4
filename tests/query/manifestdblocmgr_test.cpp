/*
 * Tests of ManifestDbLocMgr: where it places the super manifest for each first constructor
 * argument, which manifest.loc file it picks, what validation reports, and how its asynchronous
 * check ends. The fixture points HOME and the offline content variable into a temporary folder,
 * sets KvRemoteManifestOverride for the whole test, and lets FakeSettings supply setting values.
 * Cases override the variable again with a scoped one that is restored when it leaves scope.
 * checkResult turns the check's signal into a number by running the event loop until it arrives.
 */
#include "query/core/manifests/manifestdblocmgr.h"

#include "tests/common/kvhttpserver.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/query/manifestfakes.h"
#include "tests/query/querytestutils.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

class ManifestDbLocMgrTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Paths are built inside the temporary folder, so a path that was never written simply names
    // nothing.
    QString path(const QString &relative) const { return QDir(dir.path()).filePath(relative); }
    void write(const QString &relative, const QByteArray &content) { kvtest::writeFile(path(relative), content); }

    QTemporaryDir dir;
    // These members are declared after dir because path() reads dir and members are initialised in
    // declaration order.
    kvtest::ScopedEnv home{"HOME", QFile::encodeName(path("home"))};
    kvtest::ScopedEnv remoteOverride{"KvRemoteManifestOverride", nullptr};
    kvtest::ScopedEnv offline{"KV_FETCHLIBS_OFFLINE_PATH", QFile::encodeName(path("offline"))};
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
};

/// The check's answer, after the event loop ran for it (at most a few seconds).
int checkResult(ManifestDbLocMgr &locator)
{
    // The spy is connected before the check starts, so a result emitted during the call is still
    // recorded.
    QSignalSpy result(&locator, &ManifestDbLocMgr::superManifestCheckResult);
    locator.checkSuperManifest();
    QElapsedTimer timer;
    timer.start();
    // Waits at most ten seconds, blocking up to 50 ms per pass for new events.
    while (result.isEmpty() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Returns -1 if the signal did not arrive exactly once; otherwise 1 or 0 from its first
    // argument.
    if (result.count() != 1)
        return -1;
    return result.first().first().toBool() ? 1 : 0;
}

} // namespace

TEST_F(ManifestDbLocMgrTest, OnlineLocationFromOverrideSettingOrBuiltIn)
{
    QDir().mkpath(path("home"));
    const struct
    {
        const char *name;
        const char *override;
        QString setting;
        QUrl url;
    } cases[] = {
        {"override", " http://mirror.example/sm.xml ", "http://setting.example/sm.xml",
         QUrl("http://mirror.example/sm.xml")},
        {"blank override: the setting", "   ", "http://setting.example/sm.xml", QUrl("http://setting.example/sm.xml")},
        {"nothing set: built in", nullptr, QString(), ManifestDbLocMgr::builtInSuperManifestUrl()},
        {"override with a file path", "/srv/content/sm.xml", QString(), QUrl::fromLocalFile("/srv/content/sm.xml")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Scoped to the loop body, so each case's override is undone before the next case. The
        // rows show the override is trimmed, and an override of only spaces falls through to the
        // setting.
        kvtest::ScopedEnv variable("KvRemoteManifestOverride", c.override);
        // Removed first, so a case with no setting does not inherit the previous case's value.
        settings->values.remove(SettingManifestDbSystemUrl);
        if (!c.setting.isEmpty())
            settings->values[SettingManifestDbSystemUrl] = c.setting;
        ManifestDbLocMgr locator(1, QString(), settings);
        EXPECT_EQ(locator.superManifestUrl(), c.url);
    }
    EXPECT_EQ(ManifestDbLocMgr::builtInSuperManifestUrl().path(),
              "/manifests/zel-super-manifest/v2.X/zel-super-manifest-fv2.xml");
}

TEST_F(ManifestDbLocMgrTest, ManifestLocFileInEffect)
{
    write("setting.loc", "x");
    write("home/.Orvane/manifest.loc", "x");
    const struct
    {
        const char *name;
        QString setting;
        QString lowerHome; // also write ~/.orvane/manifest.loc
        QString expected;
    } cases[] = {
        {"the setting", path("setting.loc"), {}, path("setting.loc")},
        {"the setting as a file URL", QUrl::fromLocalFile(path("setting.loc")).toString(), {}, path("setting.loc")},
        {"missing: ~/.orvane first", path("missing.loc"), "yes", path("home/.orvane/manifest.loc")},
        {"missing: then ~/.Orvane", path("missing.loc"), {}, path("home/.Orvane/manifest.loc")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed on every pass, so only the case that asks for the lower-case file has it; that
        // case shows ~/.orvane winning over ~/.Orvane.
        QFile::remove(path("home/.orvane/manifest.loc"));
        if (!c.lowerHome.isEmpty())
            write("home/.orvane/manifest.loc", "x");
        settings->values[SettingManifestLocPath] = c.setting;
        EXPECT_EQ(ManifestDbLocMgr(1, QString(), settings).manifestLocFile().absoluteFilePath(), c.expected);
    }
    QFile::remove(path("home/.Orvane/manifest.loc"));
    // The setting still names a missing file and neither home file exists now, so the answer is an
    // empty QFileInfo path.
    EXPECT_TRUE(ManifestDbLocMgr(1, QString(), settings).manifestLocFile().filePath().isEmpty());
}

TEST_F(ManifestDbLocMgrTest, LocalContentAndOfflineLocations)
{
    settings->values[SettingLcsPath] = path("lcs");
    ManifestDbLocMgr local(2, QString(), settings);
    // The URL comes from the setting alone, before the file exists; localContentExists then
    // follows the file.
    EXPECT_EQ(local.superManifestUrl(), QUrl::fromLocalFile(path("lcs/manifests-v2.X/super-manifest-fv2.xml")));
    EXPECT_FALSE(local.localContentExists());
    write("lcs/manifests-v2.X/super-manifest-fv2.xml", "<super-manifest/>");
    EXPECT_TRUE(local.localContentExists());

    ManifestDbLocMgr offlineContent(0, QString(), settings);
    QueryAPIErrorList errors;
    // Two separate failures: first no offline folder at all, then a folder without manifest
    // content.
    EXPECT_FALSE(offlineContent.validateSuperManifestLocation(errors));
    EXPECT_EQ(entries(errors), QStringList{"4:The offline content directory is not found: [" + path("offline") + "]"});
    errors.clear();
    QDir().mkpath(path("offline"));
    EXPECT_FALSE(offlineContent.validateSuperManifestLocation(errors));
    EXPECT_EQ(entries(errors),
              QStringList{"4:The valid offline content is not found in the dir: [" + path("offline") + "]"});
    write("offline/manifests-v2.X/zel-super-manifest.xml", "x");
    EXPECT_EQ(offlineContent.superManifestUrl(),
              QUrl::fromLocalFile(path("offline/manifests-v2.X/zel-super-manifest.xml")));
    // Once both names exist, the -fv2 file is chosen over the plain one.
    write("offline/manifests-v2.X/zel-super-manifest-fv2.xml", "x");
    EXPECT_EQ(offlineContent.superManifestUrl(),
              QUrl::fromLocalFile(path("offline/manifests-v2.X/zel-super-manifest-fv2.xml")));
}

TEST_F(ManifestDbLocMgrTest, ValidationMessages)
{
    settings->values[SettingLcsPath] = path("lcs");
    // Missing local content: an error, and a notice whose detail links the user guide.
    ManifestDbLocMgr local(2, path("guide.pdf"), settings);
    QSignalSpy notices(&local, &ManifestDbLocMgr::statusMessage);
    QueryAPIErrorList errors;
    // Missing local content still validates as true, but adds an error entry and emits exactly one
    // statusMessage.
    EXPECT_TRUE(local.validateSuperManifestLocation(errors));
    const QString first = "Local Content Storage mode cannot be used because there is no local content at '" +
                          path("lcs") + "'. Create local content using the stashel-cli tool.";
    EXPECT_EQ(entries(errors), QStringList{"4:" + first + " Refer to the user guide (" + path("guide.pdf") +
                                           ") for more details."});
    ASSERT_EQ(notices.count(), 1);
    const auto notice = notices.first().first().value<QueryAPIError>();
    EXPECT_EQ(notice.detail(), first + " <a href =\"" + QUrl::fromLocalFile(path("guide.pdf")).toString() +
                                   "\">See Local Content Storage CLI user guide for instructions on how to create "
                                   "your Local Content</a>.");

    // Online with a missing file: a note, and still valid.
    kvtest::ScopedEnv variable("KvRemoteManifestOverride", QFile::encodeName(path("missing.xml")));
    errors.clear();
    // A missing file given as the override still validates, with only a note added.
    EXPECT_TRUE(ManifestDbLocMgr(1, QString(), settings).validateSuperManifestLocation(errors));
    EXPECT_EQ(entries(errors),
              QStringList{"2:Your system manifest file is " + path("missing.xml") + " and that file doesn't exist."});
}

TEST_F(ManifestDbLocMgrTest, CheckSuperManifest)
{
    kvtest::HttpServer server;
    ASSERT_TRUE(server.start());
    // The server answers /sm.xml with 200 and /gone.xml with 404, so the HTTP cases can both
    // succeed and fail.
    server.script("/sm.xml", {{200, "<super-manifest/>"}});
    server.script("/gone.xml", {{404, "no"}});
    write("present.xml", "<super-manifest/>");
    write("empty.xml", "");
    // File replies of Qt 6.4 carry the status 200 only when they read bytes: an empty file
    // has no status and fails; a missing one cannot even start.
    const struct
    {
        const char *name;
        QByteArray location;
        int result;
    } cases[] = {
        {"served", server.url("/sm.xml").toEncoded(), 1},
        {"not found", server.url("/gone.xml").toEncoded(), 0},
        {"a present file", QFile::encodeName(path("present.xml")), 1},
        {"an empty file", QFile::encodeName(path("empty.xml")), 0},
        {"a missing file", QFile::encodeName(path("missing.xml")), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::ScopedEnv variable("KvRemoteManifestOverride", c.location);
        ManifestDbLocMgr locator(1, QString(), settings);
        // The expected results show that a 404 gives 0, the same as an empty or missing file.
        EXPECT_EQ(checkResult(locator), c.result);
        EXPECT_EQ(checkResult(locator), c.result) << "a second check starts a new download";
    }
}
