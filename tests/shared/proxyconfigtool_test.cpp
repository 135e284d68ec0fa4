#include "shared/proxyconfigtool.h"

#include "query/api/queryapierrorlist.h"
#include "shared/toollaunch.h"
#include "tests/common/qtprinters.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QThread>
#include <QTemporaryDir>

#include <iterator>
#include <optional>

using namespace tessaly::zel::shared_toolkit;

namespace {

// Stands in for the suite's proxy tool: prints the listing file named by the environment
// for "--config list" and exits with the code the environment gives.
const char kProxyScript[] = "#!/bin/sh\n"
                            "[ \"$1\" = --config ] && [ \"$2\" = list ] || exit 9\n"
                            "cat \"$KV_TEST_PROXY_LISTING\"\n"
                            "exit \"${KV_TEST_PROXY_EXIT:-0}\"\n";

} // namespace

TEST(ProxyConfigTool, LoadsSettingsThroughTheProxyTool)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath("fern link");
    kvtest::writeFile(script, kProxyScript);
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString listing = dir.filePath("listing.txt");
    qputenv("KV_TEST_PROXY_LISTING", listing.toLocal8Bit());

    struct Case
    {
        const char *name;
        QByteArray listing;
        int exitCode;
        bool loaded;
        ProxyServerMode mode;
        QByteArray proxy;
        QNetworkProxy::ProxyType appType; // checked for manual mode only
        QString host;
        quint16 port;
    };
    const Case cases[] = {
        {"socks", "mode: manual\nproxy: socks5h://10.1.2.3:1080\n", 0, true, ProxyServerMode::Manual,
         "socks5h://10.1.2.3:1080", QNetworkProxy::Socks5Proxy, "10.1.2.3", 1080},
        {"credentials", "MODE: manual\r\nPROXY: http://user:s%40cret@proxy.example:3128\r\nother: x\r\n", 0, true,
         ProxyServerMode::Manual, "http://user:s%40cret@proxy.example:3128", QNetworkProxy::HttpProxy,
         "proxy.example", 3128},
        {"unsupported scheme", "mode: manual\nproxy: ftp://p:21\n", 0, true, ProxyServerMode::Manual, "ftp://p:21",
         QNetworkProxy::NoProxy, "", 0},
        {"empty proxy", "mode: manual\n", 0, true, ProxyServerMode::Manual, "", QNetworkProxy::NoProxy, "", 0},
        {"auto", "mode: auto\nproxy: http://a:1\n", 0, true, ProxyServerMode::Auto, "http://a:1", {}, "", 0},
        {"no mode line", "proxy: http://b:2\n", 0, true, ProxyServerMode::Direct, "http://b:2", {}, "", 0},
        {"empty mode", "mode: \n", 0, true, ProxyServerMode::Direct, "", {}, "", 0},
        {"last good", "mode: manual\nproxy: http://keep.example:9\n", 0, true, ProxyServerMode::Manual,
         "http://keep.example:9", QNetworkProxy::HttpProxy, "keep.example", 9},
        // Failures keep the settings of the last good load, the application's proxy included.
        {"capital value", "mode: Auto\n", 0, false, ProxyServerMode::Manual, "http://keep.example:9",
         QNetworkProxy::HttpProxy, "keep.example", 9},
        {"no blank after colon", "mode:auto\n", 0, false, ProxyServerMode::Manual, "http://keep.example:9",
         QNetworkProxy::HttpProxy, "keep.example", 9},
        {"exit code", "mode: manual\nproxy: http://c:3\n", 1, false, ProxyServerMode::Manual,
         "http://keep.example:9", QNetworkProxy::HttpProxy, "keep.example", 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::writeFile(listing, c.listing);
        qputenv("KV_TEST_PROXY_EXIT", QByteArray::number(c.exitCode));
        const auto errors = loadProxySettings(QFileInfo(script));
        const ProxySettings settings = ProxyConfigTool::instance().settings();
        if (c.loaded) {
            EXPECT_TRUE(errors.isEmpty());
        } else {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(errors.first().severity(), 3);
            EXPECT_EQ(errors.first().message(),
                      QStringLiteral("Failed to load proxy settings using fernlink located at %1.").arg(script));
        }
        EXPECT_EQ(settings.mode, c.mode);
        EXPECT_EQ(settings.proxy, c.proxy);
        if (c.mode == ProxyServerMode::Manual) {
            const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
            EXPECT_EQ(proxy.type(), c.appType);
            EXPECT_EQ(proxy.hostName(), c.host);
            EXPECT_EQ(proxy.port(), c.port);
        }
    }
    const QNetworkProxy last = QNetworkProxy::applicationProxy();
    kvtest::writeFile(listing, "mode: manual\nproxy: http://user:s%40cret@proxy.example:3128\n");
    qputenv("KV_TEST_PROXY_EXIT", "0");
    ASSERT_TRUE(ProxyConfigTool::instance().load());
    EXPECT_EQ(QNetworkProxy::applicationProxy().user(), QStringLiteral("user"));
    EXPECT_EQ(QNetworkProxy::applicationProxy().password(), QStringLiteral("s@cret"));

    // The object keeps the tool it was created for.
    EXPECT_TRUE(loadProxySettings(QFileInfo(dir.filePath("missing"))).isEmpty());
    qunsetenv("KV_TEST_PROXY_LISTING");
    qunsetenv("KV_TEST_PROXY_EXIT");
}

TEST(ProxyConfigTool, MapsSchemesToProxyTypes)
{
    const QPair<const char *, QNetworkProxy::ProxyType> cases[] = {
        {"", QNetworkProxy::HttpProxy},         {"proxy.example.com", QNetworkProxy::HttpProxy},
        {"http", QNetworkProxy::HttpProxy},     {"HTTPS", QNetworkProxy::HttpProxy},
        {"socks5", QNetworkProxy::Socks5Proxy}, {"Socks5h", QNetworkProxy::Socks5Proxy},
        {"ftp", QNetworkProxy::DefaultProxy},   {"socks4", QNetworkProxy::DefaultProxy},
    };
    for (const auto &c : cases)
        EXPECT_EQ(proxyTypeForScheme(c.first), c.second) << c.first;
}

namespace {

// A stand-in for the proxy tool that keeps its settings in "store" beside itself, writes each
// call's arguments as one line "[arg][arg]..." to "calls", fails the "set" of the key named in
// "fail", and for "list" with a file "hang" present starts a sleeper (its pid in "sleeper") and
// waits for it.
const char kRecordingProxyScript[] =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "printf '[%s]' \"$@\" >> \"$dir/calls\"; printf '\\n' >> \"$dir/calls\"\n"
    "[ \"$1\" = --config ] || exit 9\n"
    "case \"$2\" in\n"
    "list)\n"
    "  if [ -f \"$dir/hang\" ]; then sleep 300 & echo $! > \"$dir/sleeper\"; wait; fi\n"
    "  cat \"$dir/store\" 2>/dev/null; exit 0 ;;\n"
    "set)\n"
    "  key=${3%%=*}; value=${3#*=}\n"
    "  [ \"$key\" = \"$(cat \"$dir/fail\" 2>/dev/null)\" ] && exit 1\n"
    "  grep -v \"^$key: \" \"$dir/store\" > \"$dir/store.new\" 2>/dev/null\n"
    "  printf '%s: %s\\n' \"$key\" \"$value\" >> \"$dir/store.new\"; mv \"$dir/store.new\" \"$dir/store\"; exit 0 ;;\n"
    "esac\n"
    "exit 9\n";

QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

// A recording proxy tool in a folder of its own; the Qt messages and the application proxy
// of the test are caught and put back afterwards.
class ProxyToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        script = m_dir.filePath("fernlink");
        kvtest::writeFile(script, kRecordingProxyScript);
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_proxy = QNetworkProxy::applicationProxy();
        g_messages.clear();
        m_handler = qInstallMessageHandler(recordMessage);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_handler);
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(m_proxy);
    }
    QString path(const char *name) const { return m_dir.filePath(name); }
    QStringList calls() const { return QString::fromUtf8(kvtest::readFile(path("calls"))).split('\n', Qt::SkipEmptyParts); }

    QString script;

private:
    QTemporaryDir m_dir;
    QNetworkProxy m_proxy;
    QtMessageHandler m_handler = nullptr;
};

bool processGone(qint64 pid)
{
    // Killed and reaped, or killed and waiting for its new parent to reap it.
    for (int i = 0; i < 500; ++i) {
        const QByteArray stat = kvtest::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.isEmpty() || stat.contains(") Z "))
            return true;
        QThread::msleep(10);
    }
    return false;
}

} // namespace

TEST_F(ProxyToolTest, ListingsAsTheApplicationProxySees)
{
    using T = QNetworkProxy::ProxyType;
    struct Case
    {
        const char *name;
        QByteArray listing;
        bool loaded;
        ProxyServerMode mode;
        QByteArray proxy;
        std::optional<T> type; // none: the system's configuration
        QString host;
        quint16 port;
        QString user;
        QString password;
        bool refusalLogged;
    };
    const Case cases[] = {
        {"manual", "mode: manual\nproxy: http://proxy.example:3128\n", true, ProxyServerMode::Manual,
         "http://proxy.example:3128", T::HttpProxy, "proxy.example", 3128, "", "", false},
        {"host without a dot", "mode: manual\nproxy: proxy:3128\n", true, ProxyServerMode::Manual, "proxy:3128",
         T::HttpProxy, "proxy", 3128, "", "", false},
        {"localhost", "mode: manual\nproxy: localhost:3128\n", true, ProxyServerMode::Manual, "localhost:3128",
         T::HttpProxy, "localhost", 3128, "", "", false},
        {"dotted host", "mode: manual\nproxy: proxy.example:8080\n", true, ProxyServerMode::Manual,
         "proxy.example:8080", T::HttpProxy, "proxy.example", 8080, "", "", false},
        {"user without a scheme", "mode: manual\nproxy: ann:pw@gate:3128\n", true, ProxyServerMode::Manual,
         "ann:pw@gate:3128", T::HttpProxy, "gate", 3128, "ann", "pw", false},
        {"socks5h with user and password", "mode: manual\nproxy: socks5h://bo%20b:s%3Acret@10.1.2.3:1080\n", true,
         ProxyServerMode::Manual, "socks5h://bo%20b:s%3Acret@10.1.2.3:1080", T::Socks5Proxy, "10.1.2.3", 1080,
         "bo b", "s:cret", false},
        {"CR LF", "Mode: manual\r\nProxy: https://p.example:443\r\n", true, ProxyServerMode::Manual,
         "https://p.example:443", T::HttpProxy, "p.example", 443, "", "", false},
        {"bad URL", "mode: manual\nproxy: http://ann:pw@[zz:1\n", true, ProxyServerMode::Manual, "http://ann:pw@[zz:1",
         T::NoProxy, "", 0, "", "", true},
        {"unsupported scheme", "mode: manual\nproxy: ftp://ftpuser:pw@p.example:21\n", true, ProxyServerMode::Manual,
         "ftp://ftpuser:pw@p.example:21", T::NoProxy, "", 0, "", "", true},
        {"manual without a proxy", "mode: manual\n", true, ProxyServerMode::Manual, "", T::NoProxy, "", 0, "", "",
         true},
        {"auto", "mode: auto\nproxy: http://a.example:1\n", true, ProxyServerMode::Auto, "http://a.example:1", {},
         "", 0, "", "", false},
        {"direct", "mode: direct\nproxy: http://a.example:1\n", true, ProxyServerMode::Direct, "http://a.example:1",
         {}, "", 0, "", "", false},
        {"missing keys", "other: x\nno colon here\n", true, ProxyServerMode::Direct, "", {}, "", 0, "", "", false},
        {"later line wins", "mode: auto\nmode: manual\nproxy: a:1\nproxy: b:2\n", true, ProxyServerMode::Manual,
         "b:2", T::HttpProxy, "b", 2, "", "", false},
        // Failures keep what the last good load gave.
        {"bad mode", "mode: Manual\nproxy: c:3\n", false, ProxyServerMode::Manual, "b:2", T::HttpProxy, "b", 2, "",
         "", false},
        {"no blank after the colon", "mode:auto\n", false, ProxyServerMode::Manual, "b:2", T::HttpProxy, "b", 2, "",
         "", false},
    };
    ProxyConfigTool tool{QFileInfo(script)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::writeFile(path("store"), c.listing);
        g_messages.clear();
        EXPECT_EQ(tool.load(), c.loaded);
        const ProxySettings settings = tool.settings();
        EXPECT_EQ(settings.mode, c.mode);
        EXPECT_EQ(settings.proxy, c.proxy);
        EXPECT_EQ(QNetworkProxyFactory::usesSystemConfiguration(), !c.type.has_value());
        if (c.type) {
            const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
            EXPECT_EQ(proxy.type(), *c.type);
            EXPECT_EQ(proxy.hostName(), c.host);
            EXPECT_EQ(proxy.port(), c.port);
            EXPECT_EQ(proxy.user(), c.user);
            EXPECT_EQ(proxy.password(), c.password);
        }
        QMap<QString, QString> environment;
        if (c.mode == ProxyServerMode::Manual && !c.proxy.isEmpty())
            environment = {{"http_proxy", c.proxy}, {"https_proxy", c.proxy}};
        EXPECT_EQ(tool.environment(), environment);
        // A proxy that cannot be used is logged, without the text that may hold a password.
        EXPECT_EQ(g_messages.size(), c.refusalLogged ? 1 : 0) << g_messages.join('\n').toStdString();
        for (const QString &message : g_messages)
            EXPECT_FALSE(message.contains("pw") || message.contains("[zz")) << message.toStdString();
    }
    EXPECT_EQ(calls().size(), int(std::size(cases)));
    EXPECT_EQ(calls().first(), "[--config][list]");
}

TEST_F(ProxyToolTest, SavesThroughTheToolAndReadsBack)
{
    ProxyConfigTool tool{QFileInfo(script)};
    const ProxySettings manual{ProxyServerMode::Manual, "http://ann:s3cret@proxy:3128"};
    ASSERT_TRUE(tool.save(manual));
    EXPECT_EQ(calls(), (QStringList{"[--config][set][mode=manual]",
                                    "[--config][set][proxy=http://ann:s3cret@proxy:3128]", "[--config][list]"}));
    EXPECT_EQ(tool.settings().mode, ProxyServerMode::Manual);
    EXPECT_EQ(tool.settings().proxy, manual.proxy);
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), "proxy");
    EXPECT_EQ(QNetworkProxy::applicationProxy().password(), "s3cret");

    // A failed proxy write: the mode stays written, nothing is read back.
    kvtest::writeFile(path("fail"), "proxy");
    QFile::remove(path("calls"));
    EXPECT_FALSE(tool.save({ProxyServerMode::Auto, "http://other:1"}));
    EXPECT_EQ(calls(), (QStringList{"[--config][set][mode=auto]", "[--config][set][proxy=http://other:1]"}));
    EXPECT_EQ(kvtest::readFile(path("store")), "proxy: http://ann:s3cret@proxy:3128\nmode: auto\n");
    EXPECT_EQ(tool.settings().mode, ProxyServerMode::Manual);

    // A failed mode write stops at once; a plain write is one call.
    kvtest::writeFile(path("fail"), "mode");
    QFile::remove(path("calls"));
    EXPECT_FALSE(tool.save({ProxyServerMode::Direct, ""}));
    EXPECT_TRUE(tool.setValue("proxy", ""));
    EXPECT_EQ(calls(), (QStringList{"[--config][set][mode=direct]", "[--config][set][proxy=]"}));
    for (const QString &message : g_messages)
        EXPECT_FALSE(message.contains("s3cret")) << message.toStdString();

    EXPECT_EQ(proxyModeText(ProxyServerMode::Direct), QLatin1String("direct"));
    EXPECT_EQ(proxyModeText(ProxyServerMode::Manual), QLatin1String("manual"));
    EXPECT_EQ(proxyModeText(ProxyServerMode::Auto), QLatin1String("auto"));
    EXPECT_EQ(proxyModeText(ProxyServerMode(7)), QLatin1String(""));
}

TEST_F(ProxyToolTest, StopsAHungToolAtItsTimeLimitAndFailsWithoutOne)
{
    kvtest::writeFile(path("store"), "mode: manual\nproxy: h:1\n");
    kvtest::writeFile(path("hang"), "");
    // Long enough for a loaded machine to start the script and its sleeper.
    ProxyConfigTool tool(QFileInfo(script), 5000);
    EXPECT_FALSE(tool.load());
    EXPECT_EQ(tool.settings().mode, ProxyServerMode::Direct);
    // What the tool started went with it.
    const qint64 sleeper = kvtest::readFile(path("sleeper")).trimmed().toLongLong();
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(processGone(sleeper));

    ProxyConfigTool missing{QFileInfo(path("missing"))};
    EXPECT_FALSE(missing.load());
    EXPECT_FALSE(missing.setValue("mode", "auto"));
    EXPECT_FALSE(missing.save({}));
    ProxyConfigTool none{std::nullopt};
    EXPECT_FALSE(none.load());
    EXPECT_FALSE(none.save({}));
    EXPECT_EQ(none.environment(), (QMap<QString, QString>()));
}

TEST(ProxyConfigTool, ChecksProxyUrls)
{
    const QPair<QByteArray, bool> cases[] = {
        {"", true},
        {"http://proxy.example:3128", true},
        {"HTTPS://proxy.example", true},
        {"socks5h://ann:pw@10.1.2.3:1080", true},
        {"proxy:3128", true},
        {"localhost:3128", true},
        {"proxy.example:3128", true},
        {"http://proxy.example:3128/?a=b", false},
        {"http://proxy.example:3128/#top", false},
        {"http://proxy.example:3128/a b", false},
        {"ftp://proxy.example:21", false},
        {"socks4://proxy.example:1080", false},
        {"http://[zz", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isValidProxyUrl(c.first), c.second) << c.first.toStdString();
}
