#include "shared/proxyconfigtool.h"

#include "query/api/queryapierrorlist.h"
#include "shared/toollaunch.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>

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
