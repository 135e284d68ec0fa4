#include "query/core/settings.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/logger.h"
#include "query/core/platformpaths.h"
#include "toolkit/core/kvinputfile.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testutils.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace tessaly::zel::zelqueryapi;
using querytest::entries;
using kvtest::ScopedEnv;

namespace {

struct Row
{
    int id;
    const char *key;
    const char *defaultValue;
};

// The suite's ids and keys; every row may be overridden by "KVTEST_SETTING_<id>".
const Row kRows[] = {
    {0, "operating_mode", "online"},   {1, "proxy_mode", "direct"},    {2, "proxy_server", ""},
    {3, "lcs_path", ""},               {4, "information_level", "medium"}, {5, "manifestdb_system_url", ""},
    {6, "git_insteadof", ""},          {7, "enabled_eap", ""},          {9, "global_path", ""},
    {10, "manifest_loc_path", ""},     {11, "tools_paths", ""},         {12, "sdk_id", ""},
    {13, "sdk_version", ""},           {14, "git_safe_directory", ""},  {15, "check_eap_on_app_load", "true"},
    {16, "custom_git_path", ""},
};

QByteArray overrideVariable(int id)
{
    return "KVTEST_SETTING_" + QByteArray::number(id);
}

void addRows(Settings &settings)
{
    for (const Row &row : kRows) {
        settings.addSetting(SettingEntry(row.id, 0, QStringLiteral("Setting %1").arg(row.key), row.key, false, {}, {},
                                         {}, row.defaultValue, {QString::fromLatin1(overrideVariable(row.id))}));
    }
}


QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(kvtest::readFile(path)).object();
}

void makeOld(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-10), QFileDevice::FileModificationTime));
}

// Child roles: they inherit TEST_SETTINGS_FILE from the test.
int holdLockRole(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLockFile lock(QFileInfo(qEnvironmentVariable("TEST_SETTINGS_FILE")).absoluteFilePath() + ".lock");
    if (!lock.tryLock(5000))
        return 2;
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line); // held until the test closes our input or ends us
    return 0;
}

int writeSettingRole(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QueryAPIErrorList errors;
    Settings settings(&errors, nullptr);
    addRows(settings);
    return settings.setValue(SettingLcsPath, QStringLiteral("/from/child")) ? 0 : 1;
}

const bool registered = kvtest::registerChildRole("hold-settings-lock", holdLockRole)
                        && kvtest::registerChildRole("write-setting", writeSettingRole);

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
    }

    std::unique_ptr<Settings> makeStore()
    {
        auto store = std::make_unique<Settings>(&errors, nullptr);
        addRows(*store);
        return store;
    }

    // Starts a child that holds the lock file; true once it holds it.
    bool startLockHolder()
    {
        holder.setProgram(kvtest::testBinaryPath());
        holder.setArguments({"--kv-child-role=hold-settings-lock"});
        holder.start();
        return holder.waitForReadyRead(10000) && holder.readAll().startsWith("locked");
    }

    QTemporaryDir dir;
    QString path = dir.filePath("suite/settings.json");
    ScopedEnv testFile{"TEST_SETTINGS_FILE", path.toLocal8Bit()};
    QueryAPIErrorList errors;
    QProcess holder;
};

} // namespace

TEST_F(SettingsTest, FileBodiesAndWhatAWriteKeeps)
{
    const QString parseError = "4:Error parsing the settings file '" + path + "' - ";
    struct Case
    {
        const char *name;
        QByteArray body;
        QStringList readErrors;
        int source3; // source kind of lcs_path after reading
        QVariant lcs;
        bool writes;
    };
    const Case cases[] = {
        {"empty object", "{}", {}, 0, "", true},
        {"zel a string", R"({"zel": "text", "other": 1})", {}, 0, "", true},
        {"zel an array", R"({"zel": [1, 2]})", {}, 0, "", true},
        {"top-level array", "[1, 2]", {parseError + "no error occurred"}, 0, "", false},
        {"not JSON", R"({"zel": {"lcs_path": )", {parseError + "unterminated object"}, 0, "", false},
        {"null member", R"({"zel": {"proxy_mode": null, "lcs_path": "/x"}})",
         {"4:Invalid settings type for setting 'proxy_mode'. It must be a string, double, or boolean."}, 0, "", true},
        {"values", R"({"zel": {"lcs_path": "/lcs", "information_level": 2, "check_eap_on_app_load": false}})", {}, 1,
         "/lcs", true},
        {"other tools", R"({"tool": {"a": [1]}, "zel": {"unknown": "u", "lcs_path": "/lcs"}, "z": null})", {}, 1,
         "/lcs", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        kvtest::writeFile(path, c.body);
        auto store = makeStore();
        EXPECT_EQ(entries(errors), c.readErrors) << entries(errors).join(" | ").toStdString();
        EXPECT_EQ(store->valueSource(SettingLcsPath).kind, c.source3);
        EXPECT_EQ(store->value(SettingLcsPath), c.lcs);
        EXPECT_EQ(store->valueSource(SettingProxyMode).kind, 0);

        errors.clear();
        EXPECT_EQ(store->setValue(SettingLcsPath, QStringLiteral("/new")), c.writes);
        if (!c.writes) {
            // A file that does not read is never replaced.
            EXPECT_EQ(kvtest::readFile(path), c.body);
            EXPECT_TRUE(entries(errors).contains("4:Unable to write the settings in file '" + path + "'"));
            EXPECT_EQ(store->value(SettingLcsPath), c.lcs);
            continue;
        }
        EXPECT_TRUE(errors.isEmpty()) << entries(errors).join("; ").toStdString();
        const QJsonObject written = readObject(path);
        const QJsonObject before = QJsonDocument::fromJson(c.body).object();
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (it.key() != "zel")
                EXPECT_EQ(written.value(it.key()), it.value()) << it.key().toStdString();
        }
        const QJsonObject zel = written.value("zel").toObject();
        EXPECT_EQ(zel.value("lcs_path").toString(), "/new");
        EXPECT_EQ(zel.size(), qsizetype(std::size(kRows)) + (before.value("zel").toObject().contains("unknown") ? 1 : 0));
        EXPECT_EQ(zel.value("operating_mode").toString(), "online"); // defaults are written too
        if (c.source3 == 1 && QByteArray(c.name) == "values") {
            EXPECT_TRUE(zel.value("information_level").isDouble());
            EXPECT_EQ(zel.value("information_level").toDouble(), 2.0);
            EXPECT_EQ(zel.value("check_eap_on_app_load"), QJsonValue(false));
        }
        if (before.value("zel").toObject().contains("unknown"))
            EXPECT_EQ(zel.value("unknown").toString(), "u");
        EXPECT_EQ(store->valueSource(SettingLcsPath).kind, c.source3); // a write keeps the source
    }
}

TEST_F(SettingsTest, NumbersBooleansAndTextsKeepTheirTypes)
{
    kvtest::writeFile(path, R"({"zel": {"information_level": 2, "check_eap_on_app_load": true, "sdk_id": "s"}})");
    auto store = makeStore();
    EXPECT_EQ(store->value(SettingInformationLevel).typeId(), QMetaType::Double);
    EXPECT_EQ(store->value(SettingInformationLevel).toDouble(), 2.0);
    EXPECT_EQ(store->value(SettingCheckEapOnAppLoad), QVariant(true));
    EXPECT_EQ(store->value(SettingSdkId), QVariant("s"));
    EXPECT_EQ(store->valueSource(SettingSdkId), (SettingValueSource{SettingValueSource::SettingsFile, path}));
}

TEST_F(SettingsTest, EnvironmentOverrideIsReadOnlyAndNeverWritten)
{
    kvtest::writeFile(path, R"({"zel": {"operating_mode": "offline", "proxy_server": "http://u:secret@proxy:3128"}})");
    ScopedEnv mode(overrideVariable(0).constData(), "true");
    const QString logPath = dir.filePath("query.log");
    ScopedEnv logFile("ZEL_QUERY_API_LOG_FILE", logPath.toLocal8Bit());
    ScopedEnv logLevel("ZEL_QUERY_API_LOG_LEVEL", "9");
    Logger logger;
    Settings store(&errors, &logger);
    addRows(store);
    EXPECT_EQ(store.value(SettingOperatingMode), QVariant("local"));
    EXPECT_EQ(store.valueSource(SettingOperatingMode),
              (SettingValueSource{SettingValueSource::Environment, QString::fromLatin1(overrideVariable(0))}));
    EXPECT_TRUE(store.entry(SettingOperatingMode).readOnly());
    EXPECT_FALSE(store.setValue(SettingOperatingMode, QStringLiteral("online")));
    EXPECT_EQ(entries(errors), QStringList{"4:Failed to set the value for setting 'Setting operating_mode': It is readonly"});

    EXPECT_TRUE(store.setValue(SettingSdkId, QStringLiteral("sdk")));
    const QJsonObject zel = readObject(path).value("zel").toObject();
    EXPECT_EQ(zel.value("operating_mode").toString(), "offline"); // environment values are not written
    EXPECT_EQ(zel.value("proxy_server").toString(), "http://u:secret@proxy:3128");
    EXPECT_FALSE(kvtest::readFile(logPath).contains("secret"));
    EXPECT_TRUE(kvtest::readFile(logPath).contains("Reading the settings file."));
}

TEST_F(SettingsTest, UnknownIds)
{
    auto store = makeStore();
    const SettingEntry row = store->entry(99);
    EXPECT_EQ(row.id(), 17);
    EXPECT_TRUE(row.value().isNull());
    EXPECT_FALSE(store->contains(99));
    EXPECT_TRUE(store->value(99).isNull());
    store->setChoices(99, {"a"});
    EXPECT_TRUE(store->choices(99).isEmpty());
    EXPECT_FALSE(store->contains(99));
    EXPECT_FALSE(store->setValue(99, 1));
    EXPECT_EQ(entries(errors), QStringList{"4:Attempting to set an unknown setting."});
    EXPECT_FALSE(QFile::exists(path));

    store->setChoices(SettingProxyMode, {"direct", "manual"});
    EXPECT_EQ(store->choices(SettingProxyMode), (QStringList{"direct", "manual"}));
    const QList<SettingEntry> rows = store->entries();
    ASSERT_EQ(rows.size(), qsizetype(std::size(kRows)));
    EXPECT_EQ(rows.first().id(), 0);
    EXPECT_EQ(rows.last().id(), 16);
}

TEST_F(SettingsTest, UnchangedValueWritesNothingAndRemovedKeyFallsBackToDefaultSource)
{
    kvtest::writeFile(path, R"({"zel": {"sdk_id": "kept"}})");
    makeOld(path);
    auto store = makeStore();
    const QDateTime before = QFileInfo(path).lastModified();
    EXPECT_TRUE(store->setValue(SettingSdkId, QStringLiteral("kept")));
    EXPECT_EQ(QFileInfo(path).lastModified(), before);
    EXPECT_EQ(kvtest::readFile(path), R"({"zel": {"sdk_id": "kept"}})");

    // Another tool removes the member: the value stays, its source becomes the default.
    kvtest::writeFile(path, R"({"zel": {}})");
    EXPECT_EQ(store->value(SettingSdkId), QVariant("kept"));
    EXPECT_EQ(store->valueSource(SettingSdkId).kind, SettingValueSource::Default);
}

TEST_F(SettingsTest, FileLocationAndPrivacy)
{
    auto store = makeStore();
    EXPECT_EQ(store->filePath(), path);
    EXPECT_EQ(querytest::fileMode(dir.filePath("suite")), 0700);
    ASSERT_TRUE(store->setValue(SettingProxyServer, QStringLiteral("http://u:p@proxy:8080")));
    EXPECT_EQ(querytest::fileMode(path), 0600);

    // An existing, more open file becomes private on the next write.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    ASSERT_TRUE(store->setValue(SettingProxyServer, QStringLiteral("direct")));
    EXPECT_EQ(querytest::fileMode(path), 0600);

    ScopedEnv unset("TEST_SETTINGS_FILE", nullptr);
    Settings standard(&errors, nullptr);
    EXPECT_EQ(standard.filePath(), userSuiteDirectory().filePath("settings.json"));
    EXPECT_TRUE(userSuiteDirectory().exists());
}

TEST_F(SettingsTest, UncreatableFolderIsReported)
{
    kvtest::writeFile(dir.filePath("plain"), "file");
    ScopedEnv blocked("TEST_SETTINGS_FILE", dir.filePath("plain/sub/settings.json").toLocal8Bit());
    Settings store(&errors, nullptr);
    addRows(store);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().severity(), 3);
    EXPECT_TRUE(errors.first().message().startsWith("Unable to create a directory (" + dir.filePath("plain/sub")));
    store.setLockWaitTime(100);
    EXPECT_FALSE(store.setValue(SettingSdkId, QStringLiteral("x")));
    EXPECT_TRUE(entries(errors).last().contains("Unable to create lock file for the settings file for writing"));
}

TEST_F(SettingsTest, LockHeldByAnotherProcessIsWaitedForABoundedTime)
{
    auto store = makeStore();
    ASSERT_TRUE(startLockHolder());
    store->setLockWaitTime(300);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(store->setValue(SettingSdkId, QStringLiteral("x")));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(entries(errors),
              QStringList{"4:Failed to set the value for setting 'Setting sdk_id': Unable to create lock file for the "
                          "settings file for writing ('"
                          + path + "')"});
    EXPECT_EQ(store->value(SettingSdkId), QVariant(""));
    EXPECT_FALSE(QFile::exists(path));

    // The holder dies without releasing: its lock is taken over.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(path + ".lock"));
    errors.clear();
    store->setLockWaitTime(5000);
    EXPECT_TRUE(store->setValue(SettingSdkId, QStringLiteral("x")));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(readObject(path).value("zel").toObject().value("sdk_id").toString(), "x");
}

TEST_F(SettingsTest, ForeignWritesRaiseTheSignalOnceAndOwnWritesNone)
{
    kvtest::writeFile(path, R"({"zel": {"lcs_path": "/start"}})");
    makeOld(path); // the last read lies well before the foreign write
    auto store = makeStore();
    QSignalSpy changed(store.get(), &ISettings::settingsChanged);

    QProcess child;
    child.start(kvtest::testBinaryPath(), {"--kv-child-role=write-setting"});
    ASSERT_TRUE(child.waitForFinished(20000));
    ASSERT_EQ(child.exitCode(), 0);
    if (changed.isEmpty())
        ASSERT_TRUE(changed.wait(10000));
    QTest::qWait(300); // later events of the same write must not raise it again
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(store->value(SettingLcsPath), QVariant("/from/child"));

    EXPECT_TRUE(store->setValue(SettingLcsPath, QStringLiteral("/own")));
    QTest::qWait(300);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(errors.isEmpty()) << entries(errors).join("; ").toStdString();
}

TEST_F(SettingsTest, FailedWriteKeepsTheFileAndTheValue)
{
    const QByteArray body = R"({"zel": {"git_insteadof": "old"}, "tool": 1})";
    kvtest::writeFile(path, body);
    auto store = makeStore();

    // Every attempt fails half-way (file size limit): nothing replaces the old file.
    bool written = true;
    {
        querytest::FileSizeLimit limit(512);
        ASSERT_TRUE(limit.isActive());
        written = store->setValue(SettingGitInsteadOf, QString(2000, 'x'));
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(kvtest::readFile(path), body);
    EXPECT_EQ(store->value(SettingGitInsteadOf), QVariant("old"));
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.first().severity(), 1);
    EXPECT_TRUE(errors.first().message().startsWith("Unable to write settings to temporary file: "));
    EXPECT_EQ(entries(errors).last(), "4:Unable to write the settings in file '" + path + "'");
    EXPECT_EQ(QDir(dir.filePath("suite")).entryList(QDir::Files), (QStringList{"settings.json"}));
}

TEST_F(SettingsTest, HostileFilesAreRefusedAtOnceAndNeverReplaced)
{
    for (const kvtest::HostileCase &c : kvtest::hostileCases()) {
        SCOPED_TRACE(c.name);
        errors.clear();
        kvtest::makeHostileFile(c.kind, path, velden::config_toolkit::kvinputbound::kSettings);
        const QStringList before = kvtest::folderSnapshot(dir.path());
        std::unique_ptr<Settings> store;
        ASSERT_TRUE(kvtest::returnsWithinASecond(dir.path(), [&] {
            store = makeStore();
            EXPECT_EQ(store->value(SettingLcsPath), QVariant(QString()));
            EXPECT_FALSE(store->setValue(SettingLcsPath, QStringLiteral("/new")));
        }));
        const QStringList messages = entries(errors);
        EXPECT_FALSE(messages.filter("4:Can't open settings file '" + path + "' for reading: ").isEmpty())
            << messages.join(" | ").toStdString();
        EXPECT_TRUE(messages.contains("4:Unable to write the settings in file '" + path + "'"))
            << messages.join(" | ").toStdString();
        EXPECT_EQ(kvtest::folderSnapshot(dir.path()), before);
        store.reset();
        QFile::remove(path);
    }
}
