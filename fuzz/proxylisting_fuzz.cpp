// The proxy tool's listing is another program's output: any bytes are read without a crash; an
// accepted listing gives a known mode and a trimmed one-line proxy text, which is then checked
// and applied as the application proxy. An unusable text means no proxy and a log line that
// never holds the text (it may carry a password).

#include "fuzz/kvfuzzrecord.h"
#include "shared/proxyconfigtool.h"

#include <QNetworkProxy>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace tessaly::zel::shared_toolkit;
using kvfuzz::check;

namespace {

QString g_proxyText;

void checkMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // No template holds an "@": a text with one that shows up came from the setting.
    if (g_proxyText.contains(QLatin1Char('@')))
        check(!message.contains(g_proxyText));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(checkMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray listing(reinterpret_cast<const char *>(data), qsizetype(size));
    ProxySettings settings{ProxyServerMode::Auto, "untouched"};
    if (!parseProxyListing(listing, settings)) {
        check(settings.mode == ProxyServerMode::Auto && settings.proxy == "untouched");
        return 0;
    }
    check(!proxyModeText(settings.mode).isEmpty());
    const QString proxy = QString::fromUtf8(settings.proxy);
    check(!proxy.contains(QLatin1Char('\n')) && proxy == proxy.trimmed());

    isValidProxyUrl(settings.proxy);
    g_proxyText = proxy;
    applyManualProxy(proxy);
    const QNetworkProxy::ProxyType type = QNetworkProxy::applicationProxy().type();
    check(type == QNetworkProxy::NoProxy || type == QNetworkProxy::HttpProxy || type == QNetworkProxy::Socks5Proxy);
    if (type != QNetworkProxy::NoProxy)
        check(!QNetworkProxy::applicationProxy().hostName().isEmpty());
    return 0;
}
