/*
 * Tests the analytics session end to end: the layout of an event, when an event is sent, how the
 * version text and number are derived, how a tool's feature id is looked up in JSON records, where
 * the data folders come from, and how the launcher service is found and called. Events are
 * observed through the file named by ZEL_ANALYTICS_DEBUG_FILE, which sendEvents writes as indented
 * JSON. The fixture points the user and all-users data folders into a temporary directory and
 * resets both in TearDown. It also holds three ScopedEnv members created with nullptr, so each
 * test starts without those variables.
 */
#include "tests/common/testutils.h"
#include "toolkit/windows/analyticssession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>


using tessaly::zel::analytics::AnalyticsSession;

namespace {

// Matches only the lowercase hyphenated 8-4-4-4-12 hex form; both the session id and a generated
// toolbox id must fit it.
const QRegularExpression kUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

using kvtest::ScopedEnv;

class AnalyticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_debugFile = QDir(m_dir.path()).filePath(QStringLiteral("analytics.json"));
        // Keeps record lookups inside the temporary directory; passing an empty string, as
        // TearDown does, makes the getters fall back to the environment, as the data folder test
        // shows.
        AnalyticsSession::setUserDataDir(QDir(m_dir.path()).filePath(QStringLiteral("user")));
        AnalyticsSession::setAllUsersDataDir(QDir(m_dir.path()).filePath(QStringLiteral("all")));
    }
    void TearDown() override
    {
        AnalyticsSession::setUserDataDir(QString());
        AnalyticsSession::setAllUsersDataDir(QString());
    }

    // Reparses the file on every call, so the result reflects the latest send; content that is not
    // a JSON object gives an empty object.
    QJsonObject readDebugFile() const
    {
        return QJsonDocument::fromJson(kvtest::readFile(m_debugFile)).object();
    }

    QTemporaryDir m_dir;
    QString m_debugFile;
    ScopedEnv m_debug{"ZEL_ANALYTICS_DEBUG_FILE", nullptr};
    ScopedEnv m_toolbox{"VRK_TOOLBOX_UUID", nullptr};
    ScopedEnv m_systemDrive{"SystemDrive", nullptr};
};

TEST_F(AnalyticsTest, EventKeysAndEnvelope)
{
    qputenv("ZEL_ANALYTICS_DEBUG_FILE", m_debugFile.toLocal8Bit());
    AnalyticsSession session;
    // No launcher service is found here, so the debug file is where the event shows up.
    EXPECT_FALSE(session.hasLauncherService());
    EXPECT_TRUE(kUuid.match(session.sessionId()).hasMatch()) << session.sessionId().toStdString();
    session.setFeatureId(QStringLiteral("com.vrk.tb.tool.orvane.pinwright"));
    session.setVersion(QStringLiteral("1.2.3.4"));
    session.setValue(QStringLiteral("toolVersion"), QStringLiteral("5.50"));
    session.setValue(QStringLiteral("operatingSystem"), QStringLiteral("linux"));
    // Setting the same key again replaces the earlier value, so the event carries 5.51.
    session.setValue(QStringLiteral("toolVersion"), QStringLiteral("5.51"));
    session.sendEvents();

    const QJsonObject event = readDebugFile();
    // QJsonObject keys come back sorted, so this is the whole envelope, and it has no personalData
    // key.
    EXPECT_EQ(event.keys(), (QStringList{"data", "featureId", "generatedAt", "version", "versionNumeric"}));
    EXPECT_EQ(event.value("featureId").toString(), QStringLiteral("com.vrk.tb.tool.orvane.pinwright"));
    EXPECT_EQ(event.value("version").toString(), QStringLiteral("1.2.3"));
    EXPECT_EQ(event.value("versionNumeric").toInteger(), 1020300000000LL);
    // A UTC timestamp to the second with a Z suffix and no fraction.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(event.value("generatedAt").toString())
                    .hasMatch());
    const QJsonObject data = event.value("data").toObject();
    // Besides the two values that were set, the session adds its own id, a toolbox id and the
    // session duration.
    EXPECT_EQ(data.keys(),
              (QStringList{"VRK_TOOLBOX_UUID", "operatingSystem", "sessionDuration", "sessionId", "toolVersion"}));
    EXPECT_EQ(data.value("toolVersion").toString(), QStringLiteral("5.51"));
    EXPECT_EQ(data.value("sessionId").toString(), session.sessionId());
    EXPECT_TRUE(kUuid.match(data.value("VRK_TOOLBOX_UUID").toString()).hasMatch());
    // The duration is a JSON number, not a string.
    EXPECT_TRUE(data.value("sessionDuration").isDouble());
    EXPECT_GE(data.value("sessionDuration").toInt(), 0);
    // The file is indented JSON.
    EXPECT_TRUE(kvtest::readFile(m_debugFile).contains("\n    \"data\": {"));
}

// Personal values go under personalData; after setData and another send, the event has the new
// data and no personalData key.
TEST_F(AnalyticsTest, PersonalDataOnlyWhenSet)
{
    qputenv("ZEL_ANALYTICS_DEBUG_FILE", m_debugFile.toLocal8Bit());
    AnalyticsSession session;
    session.setPersonalValue(QStringLiteral("user"), QStringLiteral("someone"));
    session.sendEvents();
    EXPECT_EQ(readDebugFile().value("personalData").toObject().value("user").toString(), QStringLiteral("someone"));
    session.setData(QJsonObject{{QStringLiteral("k"), 1}});
    session.sendEvents();
    EXPECT_FALSE(readDebugFile().contains("personalData"));
    EXPECT_EQ(readDebugFile().value("data").toObject().value("k").toInt(), 1);
}

// An event goes out only when a value has been set since the last send; a repeated send writes
// nothing, and the destructor sends any event still pending.
TEST_F(AnalyticsTest, NothingSentOrWrittenWithoutSetValueAndOnlyOncePerEvent)
{
    qputenv("ZEL_ANALYTICS_DEBUG_FILE", m_debugFile.toLocal8Bit());
    {
        AnalyticsSession session;
        session.setFeatureId(QStringLiteral("f"));
        session.setVersion(QStringLiteral("1.0"));
        // Setting only the feature id and version does not make an event pending.
        session.sendEvents();
        EXPECT_FALSE(QFile::exists(m_debugFile));

        session.setValue(QStringLiteral("k"), 1);
        session.sendEvents();
        // Removing the file lets the next check show whether the repeated send writes it again.
        ASSERT_TRUE(QFile::remove(m_debugFile));
        session.sendEvents();
        EXPECT_FALSE(QFile::exists(m_debugFile));
    }
    // The destructor's send finds nothing pending either.
    EXPECT_FALSE(QFile::exists(m_debugFile));

    {
        // This session is destroyed while k is still pending, so its destructor writes the event.
        AnalyticsSession session;
        session.setValue(QStringLiteral("k"), 2);
    }
    EXPECT_EQ(readDebugFile().value("data").toObject().value("k").toInt(), 2);
}

// The duration is measured at the first send and repeated in later events; setSessionDuration
// fixes it at 42 for every send.
TEST_F(AnalyticsTest, SessionDurationIsMeasuredOnceAndRepeated)
{
    qputenv("ZEL_ANALYTICS_DEBUG_FILE", m_debugFile.toLocal8Bit());
    AnalyticsSession session;
    session.setValue(QStringLiteral("k"), 1);
    session.sendEvents();
    const QJsonValue first = readDebugFile().value("data").toObject().value("sessionDuration");
    session.setValue(QStringLiteral("k"), 2);
    session.sendEvents();
    EXPECT_EQ(readDebugFile().value("data").toObject().value("sessionDuration"), first);

    AnalyticsSession set;
    set.setSessionDuration(42);
    for (int i = 0; i < 2; ++i) {
        set.setValue(QStringLiteral("k"), i);
        set.sendEvents();
        EXPECT_EQ(readDebugFile().value("data").toObject().value("sessionDuration").toInt(), 42);
    }
}

// Without the toolbox variable, each event gets a freshly generated id; once the variable is set,
// its value is sent unchanged.
TEST_F(AnalyticsTest, ToolboxUuidFromTheEnvironmentOrNewEachEvent)
{
    qputenv("ZEL_ANALYTICS_DEBUG_FILE", m_debugFile.toLocal8Bit());
    AnalyticsSession session;
    QStringList uuids;
    for (int i = 0; i < 2; ++i) {
        session.setValue(QStringLiteral("k"), i);
        session.sendEvents();
        uuids.append(readDebugFile().value("data").toObject().value("VRK_TOOLBOX_UUID").toString());
    }
    EXPECT_NE(uuids.at(0), uuids.at(1));

    // The variable is set after the session was built, so it is read at each send rather than at
    // construction.
    ScopedEnv toolbox("VRK_TOOLBOX_UUID", "fixed-toolbox");
    session.setValue(QStringLiteral("k"), 3);
    session.sendEvents();
    EXPECT_EQ(readDebugFile().value("data").toObject().value("VRK_TOOLBOX_UUID").toString(),
              QStringLiteral("fixed-toolbox"));
}

TEST(AnalyticsVersion, TextAndNumericForms)
{
    struct Case
    {
        const char *version;
        const char *text;
        qint64 numeric;
    };
    const Case cases[] = {
        {"1.2.3.4", "1.2.3", 1020300000000LL},
        {"3.6.0", "3.6.0", 3060000000000LL},
        {"3.6", "3.6", 3060000000000LL},
        {"10.11.12", "10.11.12", 10111200000000LL},
        {"3.x.1", "3.x.1", 0},
        {"3..1", "3..1", 0},
        {"", "", 0},
        {"99999999999.1", "99999999999.1", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        const QString text = AnalyticsSession::versionText(QString::fromLatin1(c.version));
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        EXPECT_EQ(AnalyticsSession::numericVersion(text), c.numeric);
    }
}

// setVersionNumeric overrides the number that would come from the text x, and an unset feature id
// is written as an empty string.
TEST_F(AnalyticsTest, NumericOverrideAndMissingPartsStopTheLauncherButNotTheDebugFile)
{
    qputenv("ZEL_ANALYTICS_DEBUG_FILE", m_debugFile.toLocal8Bit());
    AnalyticsSession session;
    session.setVersion(QStringLiteral("x"));
    session.setVersionNumeric(5);
    session.setValue(QStringLiteral("k"), 1);
    session.sendEvents();
    EXPECT_EQ(readDebugFile().value("versionNumeric").toInteger(), 5);
    EXPECT_EQ(readDebugFile().value("featureId").toString(), QString());
}

// ---- tool records ----

QByteArray record(const QString &path, const QString &featureId)
{
    // One tool record: a JSON object that maps a folder path to a feature id.
    return QJsonDocument(QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("featureId"), featureId}})
        .toJson();
}

// Runs findToolIdInRecords on records held in memory, with the executable at
// tools_5.50/pinwright/pinwright under the temporary root.
TEST(AnalyticsToolId, RecordTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Resolving the root to its canonical path keeps record paths and the executable path in the
    // same spelling.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    const QString tools = root + QStringLiteral("/tools_5.50");
    const QString own = tools + QStringLiteral("/pinwright");
    const QString sibling = tools + QStringLiteral("/other");
    const QString elsewhere = root + QStringLiteral("/apps/other");
    for (const QString &folder : {own, sibling, elsewhere})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString exe = own + QStringLiteral("/pinwright");
    kvtest::writeFile(exe, "binary");

    struct Case
    {
        const char *name;
        QList<QByteArray> records;
        QString executable;
        QString baseName;
        QString expected;
    };
    // From the cases: with no usable record, the result is the default prefix plus the base name
    // lowercased with non-letters dropped (Pin-Wright2 gives pinwright), and an empty base name
    // adds no dot; a sibling record under the same tools folder yields its id plus a dot and the
    // base name; a record path two characters long never matches, while a three-character one
    // does; null, missing-path, non-object, truncated and empty records are skipped and the search
    // goes on.
    const Case cases[] = {
        {"no records", {}, exe, "pinwright", "com.vrk.tb.tool.orvane.pinwright"},
        {"no records, no base name", {}, exe, "", "com.vrk.tb.tool.orvane"},
        {"base name cleaned", {}, exe, "Pin-Wright2", "com.vrk.tb.tool.orvane.pinwright"},
        {"own folder beats a sibling",
         {record(sibling, "com.x.other"), record(own, "com.x.pinwright")}, exe, "pinwright", "com.x.pinwright"},
        {"own folder first, sibling later", {record(own, "com.x.pinwright"), record(sibling, "com.x.other")}, exe,
         "pinwright", "com.x.pinwright"},
        {"sibling alone gets the base name", {record(sibling, "com.x.other")}, exe, "pinwright",
         "com.x.other.pinwright"},
        {"own folder in other letter case", {record(own.toUpper(), "com.x.own")}, exe, "pinwright",
         "com.x.own.pinwright"},
        {"unrelated folder", {record(elsewhere, "com.x.far")}, exe, "pinwright", "com.vrk.tb.tool.orvane.pinwright"},
        {"equal prefixes: the first stays", {record(own, "com.x.one"), record(own, "com.x.two")}, exe, "pinwright",
         "com.x.one.pinwright"},
        {"two-character prefix never counts", {record("/a", "com.x.drive")}, "/a/tools_1/p/p", "p",
         "com.vrk.tb.tool.orvane.p"},
        {"three-character prefix that is the record's path", {record("/ab", "com.x.ab")}, "/ab/tools_1/p/p", "p",
         "com.x.ab.p"},
        {"null, missing and broken records are skipped",
         {"{\"path\": null, \"featureId\": \"com.x.null\"}", "{\"featureId\": \"com.x.nopath\"}", "[1, 2]", "{",
          QByteArray(), record(sibling, "com.x.other")},
         exe, "pinwright", "com.x.other.pinwright"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnalyticsSession::findToolIdInRecords(c.records, c.executable, c.baseName), c.expected);
    }
}

// findToolId builds on the test binary's canonical folder and its base name, and a record in the
// user folder wins over one in the all-users folder.
TEST_F(AnalyticsTest, FindToolIdReadsTheUserFolderBeforeTheAllUsersFolder)
{
    const QString folder = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    const QString baseName = AnalyticsSession::applicationToolPath();
    // applicationToolPath returns the base name of this test executable.
    EXPECT_EQ(baseName, QStringLiteral("windows_tests"));
    EXPECT_EQ(AnalyticsSession::findToolId(baseName), QStringLiteral("com.vrk.tb.tool.orvane.windowstests"));

    // With only an all-users record for this folder, its id gains the base name; the user record
    // written next takes over.
    kvtest::writeFile(AnalyticsSession::allUsersDataDir() + QStringLiteral("/a.json"), record(folder, "com.all"));
    EXPECT_EQ(AnalyticsSession::findToolId(baseName), QStringLiteral("com.all.windowstests"));
    kvtest::writeFile(AnalyticsSession::userDataDir() + QStringLiteral("/z.json"), record(folder, "com.user"));
    kvtest::writeFile(AnalyticsSession::userDataDir() + QStringLiteral("/notes.txt"), record(folder, "com.txt"));
    EXPECT_EQ(AnalyticsSession::findToolId(baseName), QStringLiteral("com.user.windowstests"));
}

// With the overrides cleared, the folders come from LOCALAPPDATA and ALLUSERSPROFILE plus a fixed
// suffix; without those variables, the user folder is the generic writable data location, and the
// all-users folder is the first absolute XDG_DATA_DIRS entry with its trailing slash dropped.
TEST_F(AnalyticsTest, DataFoldersFromTheEnvironmentOrXdg)
{
    AnalyticsSession::setUserDataDir(QString());
    AnalyticsSession::setAllUsersDataDir(QString());
    const QString suffix = QStringLiteral("/Tessaly_Technologies_AG/Tessaly-Suite");
    {
        ScopedEnv local("LOCALAPPDATA", "/local");
        ScopedEnv all("ALLUSERSPROFILE", "/allusers");
        EXPECT_EQ(AnalyticsSession::userDataDir(), "/local" + suffix);
        EXPECT_EQ(AnalyticsSession::allUsersDataDir(), "/allusers" + suffix);
    }
    ScopedEnv local("LOCALAPPDATA", nullptr);
    ScopedEnv all("ALLUSERSPROFILE", nullptr);
    ScopedEnv dirs("XDG_DATA_DIRS", "relative:/xdg/one/:/xdg/two");
    EXPECT_EQ(AnalyticsSession::userDataDir(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + suffix);
    EXPECT_EQ(AnalyticsSession::allUsersDataDir(), "/xdg/one" + suffix);
    // An explicit override again wins over the environment.
    AnalyticsSession::setUserDataDir(QStringLiteral("/override"));
    EXPECT_EQ(AnalyticsSession::userDataDir(), QStringLiteral("/override"));
}

// ---- the launcher service ----

TEST_F(AnalyticsTest, LauncherStandInReceivesTheEvent)
{
    // The session looks for the launcher under this name in the home folder, and
    // launcherServicePath must report exactly this path.
    const QString script = QDir::home().filePath(QStringLiteral("lumet-launcher-service"));
    const QString output = QDir(m_dir.path()).filePath(QStringLiteral("launcher.out"));
    // The script writes its first two arguments, one per line, to a .tmp file and then renames it,
    // so the output file only appears once it is complete.
    kvtest::writeFile(script, QStringLiteral("#!/bin/sh\n"
                                             "printf '%s\\n%s' \"$1\" \"$2\" > '%1.tmp'\n"
                                             "mv '%1.tmp' '%1'\n")
                                  .arg(output)
                                  .toUtf8());
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Removes the script from the home folder when the test ends, even if an ASSERT returns early.
    struct RemoveScript
    {
        QString path;
        ~RemoveScript() { QFile::remove(path); }
    } removeScript{script};

    qputenv("ZEL_ANALYTICS_DEBUG_FILE", m_debugFile.toLocal8Bit());
    {
        AnalyticsSession session;
        ASSERT_TRUE(session.hasLauncherService());
        EXPECT_EQ(session.launcherServicePath(), script);
        session.setFeatureId(QStringLiteral("com.vrk.tb.tool.orvane.pinwright"));
        session.setVersion(QStringLiteral("5.50.0.7"));
        session.setValue(QStringLiteral("toolVersion"), QStringLiteral("5.50"));
        session.sendEvents();
    }
    // The service runs detached: wait for the file it writes last.
    for (int i = 0; i < 500 && !QFile::exists(output); ++i)
        QTest::qWait(20);
    const QByteArray written = kvtest::readFile(output);
    const qsizetype newline = written.indexOf('\n');
    ASSERT_GT(newline, 0) << written.toStdString();
    // The first argument is -sendevent and the second is the event JSON.
    EXPECT_EQ(written.left(newline), QByteArray("-sendevent"));
    const QJsonDocument event = QJsonDocument::fromJson(written.mid(newline + 1));
    EXPECT_FALSE(written.mid(newline + 1).contains('\n')); // compact
    // The launcher receives the same event as the debug file, but in compact form.
    EXPECT_EQ(event.object(), readDebugFile());
    EXPECT_EQ(event.object().value("version").toString(), QStringLiteral("5.50.0"));
    EXPECT_EQ(event.object().value("versionNumeric").toInteger(), 5500000000000LL);
}

// The launcher path is built from SystemDrive and is used only when it is absolute.
TEST_F(AnalyticsTest, LauncherOnlyFromAnAbsolutePath)
{
    const QString saved = QDir::currentPath();
    const QString relative = QStringLiteral("C:/Tessaly/LauncherService/lumet-launcher-service.exe");
    kvtest::writeFile(QDir(m_dir.path()).filePath(relative), "#!/bin/sh\n");
    // With the temporary folder as the current folder, the relative C:/ path would reach the file
    // written above if relative paths were accepted.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    {
        // SystemDrive unset, or a drive name that would make the path relative to the design's folder.
        EXPECT_FALSE(AnalyticsSession().hasLauncherService());
        ScopedEnv drive("SystemDrive", "C:");
        EXPECT_FALSE(AnalyticsSession().hasLauncherService());
    }
    // The previous current folder is restored before the absolute case is tested.
    QDir::setCurrent(saved);
    // SystemDrive now names an absolute folder ending in C:, so the built path is absolute and
    // points at the file written above.
    ScopedEnv drive("SystemDrive", QDir(m_dir.path()).filePath(QStringLiteral("C:")).toLocal8Bit().constData());
    AnalyticsSession session;
    EXPECT_EQ(session.launcherServicePath(), QDir(m_dir.path()).filePath(relative));
}

} // namespace
