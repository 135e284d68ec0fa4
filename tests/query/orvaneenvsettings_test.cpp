#include "query/api/isettings.h"
#include "query/core/contentpaths.h"
#include "query/core/orvaneenv.h"
#include "query/core/orvaneenvfactory.h"
#include "tests/query/orvaneenvfixture.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QThread>

using namespace tessaly::zel::zelqueryapi;
using querytest::EnvPtr;
using querytest::OrvaneEnvTest;

namespace {

struct Row
{
    int id;
    const char *key;
    const char *displayName;
    int type;
    QString defaultValue;
    QStringList variables;
    QStringList choices;
};

} // namespace

TEST_F(OrvaneEnvTest, SettingsTableInIdOrder)
{
    const QString mirror =
        "https://mirror.orvane.example/raw/Tessaly/zel-super-manifest/main/zel-super-manifest-fv2-mirror.xml";
    const QList<Row> rows = {
        {0, "operating_mode", "Operating Mode", 0, "direct", {"ZEL_USE_LOCAL_CONTENT"}, {}},
        {1, "proxy_mode", "Proxy Mode", 0, "direct", {}, {}},
        {2, "proxy_server", "Proxy Server", 0, "", {}, {}},
        {3, "lcs_path", "Local Content Storage Location", 0, defaultLocalContentPath(),
         {"TEST_LCS_DIR", "ZEL_LOCAL_CONTENT_PATH"}, {}},
        {4, "information_level", "Information Level", 0, "", {}, {}},
        {5, "manifestdb_system_url", "System super-manifest URL", 0, "", {"KvRemoteManifestOverride"},
         {"https://content.orvane.example/manifests/zel-super-manifest/v2.X/zel-super-manifest-fv2.xml", mirror}},
        {6, "git_insteadof", "Git URL Replacement", 0, "", {},
         {"", mirror + "|https://git.orvane.example/|https://mirror.orvane.example/"}},
        {7, "enabled_eap", "Enabled EAP", 2, "", {"ZEL_ENABLE_EARLY_ACCESS"}, {}},
        {9, "global_path", "Global content path", 0, defaultGlobalContentPath(), {"KV_FETCHLIBS_GLOBAL_PATH"}, {}},
        {10, "manifest_loc_path", "manifest.loc file path", 0, defaultManifestLocPath(), {"KvManifestLocOverride"}, {}},
        {11, "tools_paths", "Tools Paths", 0, "", {"KV_TOOLS_PATHS"}, {}},
        {12, "sdk_id", "Default SDK ID", 0, "", {}, {}},
        {13, "sdk_version", "Default SDK version", 0, "", {}, {}},
        {14, "git_safe_directory", "Git safe.directory configuration", 2, "Turn On", {}, {"Turn On", "Turn Off"}},
        {15, "check_eap_on_app_load", "Check EAP on app load", 2, "Turn On", {}, {"Turn On", "Turn Off"}},
        {16, "custom_git_path", "Custom Git executable", 0, "", {}, {}},
    };
    const EnvPtr env = make({"prog"});
    const QList<SettingEntry> entries = env->settings()->entries();
    ASSERT_EQ(entries.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        const SettingEntry &entry = entries.at(i);
        SCOPED_TRACE(row.key);
        EXPECT_EQ(entry.id(), row.id);
        EXPECT_EQ(entry.key(), row.key);
        EXPECT_EQ(entry.displayName(), row.displayName);
        EXPECT_EQ(entry.type(), row.type);
        EXPECT_EQ(entry.defaultValue(), row.defaultValue);
        EXPECT_EQ(entry.environmentVariables(), row.variables);
        EXPECT_EQ(entry.suggestedValues(), row.choices);
        EXPECT_FALSE(entry.description().isEmpty());
        EXPECT_FALSE(entry.flag());
        EXPECT_EQ(entry.readOnly(), row.id == SettingToolsPaths);
        EXPECT_EQ(entry.note().isEmpty(), row.id != SettingToolsPaths);
    }
    EXPECT_EQ(entries.at(10).note(),
              "This setting is controlled by the environment variable 'KV_TOOLS_PATHS' and cannot be changed using "
              "the Settings tool. To change this setting, you must change the environment variable.");
}

TEST_F(OrvaneEnvTest, ToolsPathsSettingIsReadOnlySetOrNot)
{
    for (const bool set : {false, true}) {
        SCOPED_TRACE(set);
        kvtest::ScopedEnv variable("KV_TOOLS_PATHS", set ? QFile::encodeName(dir.path()).constData() : nullptr);
        const EnvPtr env = make({"prog"});
        const std::shared_ptr<ISettings> settings = env->settings();
        EXPECT_EQ(settings->value(SettingToolsPaths).toString(), set ? dir.path() : QString());
        EXPECT_EQ(settings->valueSource(SettingToolsPaths).kind,
                  set ? SettingValueSource::Environment : SettingValueSource::Default);
        EXPECT_TRUE(settings->entry(SettingToolsPaths).readOnly());
        EXPECT_FALSE(settings->setValue(SettingToolsPaths, "/other"));
    }
}

TEST_F(OrvaneEnvTest, OperatingModeFromTheSettings)
{
    struct Case
    {
        const char *name;
        QByteArray file;            // "zel" members of the settings file; empty: no file
        const char *localVariable;  // ZEL_USE_LOCAL_CONTENT
        const char *setting;
        int mode;
    };
    const Case cases[] = {
        {"no file", "", nullptr, "direct", 1},
        {"local", "\"operating_mode\": \"local\"", nullptr, "local", 2},
        {"Local", "\"operating_mode\": \"Local\"", nullptr, "Local", 1},
        {"direct", "\"operating_mode\": \"direct\"", nullptr, "direct", 1},
        {"variable true", "", "true", "local", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("settings.json"));
        if (!c.file.isEmpty())
            writeSettings(c.file);
        kvtest::ScopedEnv variable("ZEL_USE_LOCAL_CONTENT", c.localVariable);
        const EnvPtr env = make({"prog"});
        EXPECT_EQ(env->settings()->value(SettingOperatingMode).toString(), c.setting);
        EXPECT_EQ(env->operatingMode(), c.mode);
    }
}

TEST_F(OrvaneEnvTest, ProxyFromTheSettings)
{
    struct Case
    {
        const char *name;
        QByteArray members;
        bool systemConfiguration;
        QNetworkProxy::ProxyType type;
        const char *host;
        int port;
        const char *user;
        const char *password;
    };
    const Case cases[] = {
        {"socks5h with a user", R"("proxy_mode": "manual", "proxy_server": "socks5h://alice:p%40ss@proxy.example:1080")",
         false, QNetworkProxy::Socks5Proxy, "proxy.example", 1080, "alice", "p@ss"},
        {"http", R"("proxy_mode": "manual", "proxy_server": "http://proxy.example:3128")", false,
         QNetworkProxy::HttpProxy, "proxy.example", 3128, "", ""},
        {"host and port without a scheme", R"("proxy_mode": "manual", "proxy_server": "proxy.example:8080")", false,
         QNetworkProxy::HttpProxy, "proxy.example", 8080, "", ""},
        {"host without port", R"("proxy_mode": "manual", "proxy_server": "proxy.example")", false,
         QNetworkProxy::HttpProxy, "proxy.example", 0, "", ""},
        {"ftp means no proxy", R"("proxy_mode": "manual", "proxy_server": "ftp://proxy.example:21")", false,
         QNetworkProxy::NoProxy, "", 0, "", ""},
        {"empty server means no proxy", R"("proxy_mode": "manual", "proxy_server": "")", false,
         QNetworkProxy::NoProxy, "", 0, "", ""},
        {"Manual in other case", R"("proxy_mode": "Manual", "proxy_server": "http://proxy.example:3128")", true,
         QNetworkProxy::NoProxy, "", 0, "", ""},
        {"direct", R"("proxy_mode": "direct", "proxy_server": "http://proxy.example:3128")", true,
         QNetworkProxy::NoProxy, "", 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        writeSettings(c.members);
        const EnvPtr env = make({"prog"});
        EXPECT_EQ(QNetworkProxyFactory::usesSystemConfiguration(), c.systemConfiguration);
        if (c.systemConfiguration)
            continue;
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        EXPECT_EQ(proxy.type(), c.type);
        EXPECT_EQ(proxy.hostName(), c.host);
        EXPECT_EQ(proxy.port(), c.port);
        EXPECT_EQ(proxy.user(), c.user);
        EXPECT_EQ(proxy.password(), c.password);
    }
    // The password reaches neither the log nor an error.
    const QString log = QString::fromUtf8(kvtest::readFile(path("query.log")));
    EXPECT_FALSE(log.contains("p%40ss"));
    EXPECT_FALSE(log.contains("p@ss"));
}

TEST_F(OrvaneEnvTest, ProxyTypeOfEachScheme)
{
    const std::pair<const char *, QNetworkProxy::ProxyType> cases[] = {
        {"", QNetworkProxy::HttpProxy},          {"proxy.example", QNetworkProxy::HttpProxy},
        {"http", QNetworkProxy::HttpProxy},      {"HTTPS", QNetworkProxy::HttpProxy},
        {"socks5", QNetworkProxy::Socks5Proxy},  {"Socks5H", QNetworkProxy::Socks5Proxy},
        {"ftp", QNetworkProxy::DefaultProxy},    {"socks4", QNetworkProxy::DefaultProxy},
    };
    for (const auto &[scheme, type] : cases)
        EXPECT_EQ(proxyTypeFromScheme(scheme), type) << scheme;
}

TEST_F(OrvaneEnvTest, StartUpReadsTheSettingsFileOnce)
{
    kvtest::ScopedEnv debugLevel("ZEL_QUERY_API_LOG_LEVEL", "9");
    writeSettings(R"("proxy_mode": "direct", "information_level": "high", "sdk_id": "s")");
    const EnvPtr env = make({"prog"});
    EXPECT_EQ(env->settings()->value(SettingInformationLevel).toString(), "high");
    EXPECT_EQ(env->settings()->value(SettingSdkId).toString(), "s");
    EXPECT_EQ(logLines().count("Reading the settings file."), 1) << logLines().join('\n').toStdString();

    // A change of the file is read once more, then the values come from what was read.
    QThread::msleep(20);
    writeSettings(R"("information_level": "low")");
    EXPECT_EQ(env->settings()->value(SettingInformationLevel).toString(), "low");
    EXPECT_EQ(env->settings()->valueSource(SettingSdkId).kind, SettingValueSource::Default);
    EXPECT_EQ(logLines().count("Reading the settings file."), 2);
}

TEST_F(OrvaneEnvTest, SettingsFileThatDoesNotParseIsReadOnceAndReportedAtEveryUse)
{
    kvtest::ScopedEnv debugLevel("ZEL_QUERY_API_LOG_LEVEL", "9");
    kvtest::writeFile(path("settings.json"), "{\"zel\": ");
    const EnvPtr env = make({"prog"});
    const QString parseError = "Error parsing the settings file '" + path("settings.json") + "'";
    EXPECT_TRUE(env->errors().size() >= 1);
    env->clearErrors();
    EXPECT_EQ(env->settings()->value(SettingOperatingMode).toString(), "direct");
    ASSERT_EQ(env->errors().size(), 1);
    EXPECT_TRUE(env->errors().first().message().startsWith(parseError));
    EXPECT_EQ(logLines().count("Reading the settings file."), 1);
}

TEST_F(OrvaneEnvTest, SettingsFileThatCannotBeOpenedStopsTheEnvironment)
{
    ASSERT_TRUE(QDir().mkpath(path("settings.json")));
    QueryAPIErrorList errors;
    const QByteArray program = "prog";
    char *argv[] = {const_cast<char *>(program.constData())};
    EXPECT_EQ(createOrvaneEnv(0, 1, argv, errors), nullptr);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().severity(), 5);
    EXPECT_TRUE(errors.first().message().startsWith("Failed to create the IOrvaneEnv object. Can't open settings "
                                                    "file '" + path("settings.json") + "' for reading: "))
        << errors.first().message().toStdString();
}
