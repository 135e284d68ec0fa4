#include "shared/proxyconfigtool.h"

#include <QNetworkProxyFactory>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace tessaly::zel::shared_toolkit {

namespace {
constexpr int kProcessTimeoutMs = 30000;
}

ProxyConfigTool &ProxyConfigTool::instance(const std::optional<QFileInfo> &program)
{
    static ProxyConfigTool tool(program);
    return tool;
}

ProxyConfigTool::ProxyConfigTool(std::optional<QFileInfo> program) : m_program(std::move(program)) {}

ProxySettings ProxyConfigTool::settings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

bool ProxyConfigTool::load()
{
    if (!m_program)
        return false;

    QProcess process;
    process.setProgram(m_program->filePath());
    process.setArguments({QStringLiteral("--config"), QStringLiteral("list")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(kProcessTimeoutMs))
        return false;
    if (!process.waitForFinished(kProcessTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;

    ProxySettings parsed;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon);
        // The character right after the colon (normally a blank) is always dropped.
        const QString value = line.mid(colon + 2).trimmed();
        if (key.compare(QLatin1String("mode"), Qt::CaseInsensitive) == 0) {
            if (value.isEmpty() || value == QLatin1String("direct"))
                parsed.mode = ProxyServerMode::Direct;
            else if (value == QLatin1String("manual"))
                parsed.mode = ProxyServerMode::Manual;
            else if (value == QLatin1String("auto"))
                parsed.mode = ProxyServerMode::Auto;
            else
                return false;
        } else if (key.compare(QLatin1String("proxy"), Qt::CaseInsensitive) == 0) {
            parsed.proxy = value.toUtf8();
        }
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = parsed;
    applyApplicationProxy();
    return true;
}

void ProxyConfigTool::applyApplicationProxy()
{
    if (m_settings.mode != ProxyServerMode::Manual) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        return;
    }
    applyManualProxy(QString::fromUtf8(m_settings.proxy));
}

void applyManualProxy(const QString &server)
{
    QUrl url(server, QUrl::TolerantMode);
    const QNetworkProxy::ProxyType type = proxyTypeForScheme(url.scheme());
    // "host:port" parses with the host as scheme and no host at all: read it as http.
    if (type == QNetworkProxy::HttpProxy && url.host().isEmpty() && !server.isEmpty() &&
        !server.contains(QLatin1String("//")))
        url = QUrl(QStringLiteral("http://") + server, QUrl::TolerantMode);
    // A proxy without a host cannot be reached: no proxy at all, as for an unusable scheme.
    if (url.isValid() && type != QNetworkProxy::DefaultProxy && !url.host().isEmpty()) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(type, url.host(QUrl::FullyDecoded), quint16(url.port(0)),
                                                         url.userName(QUrl::FullyDecoded),
                                                         url.password(QUrl::FullyDecoded)));
    } else {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
}

QNetworkProxy::ProxyType proxyTypeForScheme(const QString &scheme)
{
    const QString upper = scheme.toUpper();
    if (upper.isEmpty() || upper.contains(QLatin1Char('.')))
        return QNetworkProxy::HttpProxy;
    if (upper == QLatin1String("HTTP") || upper == QLatin1String("HTTPS"))
        return QNetworkProxy::HttpProxy;
    if (upper == QLatin1String("SOCKS5") || upper == QLatin1String("SOCKS5H"))
        return QNetworkProxy::Socks5Proxy;
    return QNetworkProxy::DefaultProxy;
}

} // namespace tessaly::zel::shared_toolkit
