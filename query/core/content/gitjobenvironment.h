#pragma once

#include <QProcessEnvironment>
#include <QString>

QT_BEGIN_NAMESPACE
class QNetworkProxy;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {

/// The environment of a git job's process, made from the given one: GIT_CONFIG_GLOBAL the
/// temporary configuration (when there is one), the proxy as http_proxy and https_proxy when
/// neither is set, GIT_TERMINAL_PROMPT 0 unless set, no SHELLOPTS, and PATH only the suite
/// shell's folder when the tools folder has one.
QProcessEnvironment gitJobEnvironment(QProcessEnvironment environment, const QString &toolsDirectory,
                                      const QString &temporaryGlobalConfigPath, const QNetworkProxy &proxy);

/// The proxy as a fully encoded "socks5://" or "http://" URL with its user, password, host and
/// port; empty for any other kind of proxy.
QString proxyUrl(const QNetworkProxy &proxy);

} // namespace tessaly::zel::zelqueryapi
