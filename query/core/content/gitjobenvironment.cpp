#include "query/core/content/gitjobenvironment.h"

#include "query/core/platformpaths.h"

#include <QNetworkProxy>
#include <QUrl>

namespace tessaly::zel::zelqueryapi {

QProcessEnvironment gitJobEnvironment(QProcessEnvironment environment, const QString &toolsDirectory,
                                      const QString &temporaryGlobalConfigPath, const QNetworkProxy &proxy)
{
    if (!temporaryGlobalConfigPath.isEmpty())
        environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), temporaryGlobalConfigPath);
    const QString httpProxy = QStringLiteral("http_proxy");
    const QString httpsProxy = QStringLiteral("https_proxy");
    if (!environment.contains(httpProxy) && !environment.contains(httpsProxy)) {
        const QString url = proxyUrl(proxy);
        if (!url.isEmpty()) {
            environment.insert(httpProxy, url);
            environment.insert(httpsProxy, url);
        }
    }
    if (!environment.contains(QStringLiteral("GIT_TERMINAL_PROMPT")))
        environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    environment.remove(QStringLiteral("SHELLOPTS"));
    const QString shellBin = shellBinDirectory(toolsDirectory);
    if (!shellBin.isEmpty())
        environment.insert(QStringLiteral("PATH"), shellBin);
    return environment;
}

QString proxyUrl(const QNetworkProxy &proxy)
{
    QUrl url;
    switch (proxy.type()) {
    case QNetworkProxy::Socks5Proxy:
        url.setScheme(QStringLiteral("socks5"));
        break;
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        url.setScheme(QStringLiteral("http"));
        break;
    default:
        return QString();
    }
    url.setUserName(proxy.user(), QUrl::DecodedMode);
    url.setPassword(proxy.password(), QUrl::DecodedMode);
    url.setHost(proxy.hostName(), QUrl::DecodedMode);
    url.setPort(proxy.port());
    return url.toString(QUrl::FullyEncoded);
}

} // namespace tessaly::zel::zelqueryapi
