/*
 * Keeps the suite's proxy settings by running an external configuration tool, and applies them to
 * Qt's application-wide proxy. Every exchange with the tool goes through run, which starts the
 * tool in its own process group under a time limit. load parses the tool's listing, and save
 * writes the mode and proxy before loading again, so the stored copy matches what the tool reports
 * back. m_settings is shared between threads under m_mutex, and applyApplicationProxy runs while
 * load holds that lock. The free functions parse the listing and turn the proxy text into a URL,
 * then a proxy type, then the application proxy.
 */
#include "shared/proxyconfigtool.h"

#include "query/api/runner.h"
#include "toolkit/core/logcategories.h"

#include <QNetworkProxyFactory>
#include <QRegularExpression>

#include <csignal>
#include <sys/types.h>

namespace tessaly::zel::shared_toolkit {

// The function-local static is built on the first call only, so a program passed on a later call
// is ignored; C++ makes that first construction thread-safe.
ProxyConfigTool &ProxyConfigTool::instance(const std::optional<QFileInfo> &program)
{
    static ProxyConfigTool tool(program);
    return tool;
}

ProxyConfigTool::ProxyConfigTool(std::optional<QFileInfo> program, int timeoutMs)
    : m_program(std::move(program)), m_timeoutMs(timeoutMs)
{
}

ProxySettings ProxyConfigTool::settings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

QMap<QString, QString> ProxyConfigTool::environment() const
{
    // Copies the settings under the lock through settings(), so the map is built without holding
    // m_mutex. Both variables get the same URL, credentials included, while Direct, Auto or an
    // empty proxy give an empty map.
    const ProxySettings current = settings();
    QMap<QString, QString> variables;
    if (current.mode == ProxyServerMode::Manual && !current.proxy.isEmpty()) {
        const QString proxy = QString::fromUtf8(current.proxy);
        variables.insert(QStringLiteral("http_proxy"), proxy);
        variables.insert(QStringLiteral("https_proxy"), proxy);
    }
    return variables;
}

std::optional<QByteArray> ProxyConfigTool::run(const QStringList &arguments, bool captureOutput) const
{
    // Without a program every run fails, so load, setValue and save all return false.
    if (!m_program)
        return std::nullopt;
    zelqueryapi::ZelRunnerProcess process;
    // A group of its own, so that stopping an overrunning tool also stops what it started.
    process.newProcessGroup = true;
    process.setProgram(m_program->filePath());
    process.setArguments(arguments);
    // A null standard input keeps the tool from waiting for input, and standard error is
    // discarded, so only standard output can be read back.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!captureOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    // The limit applies once to starting and again to finishing, so one run can take up to twice
    // m_timeoutMs.
    if (!process.waitForStarted(m_timeoutMs))
        return std::nullopt;
    if (!process.waitForFinished(m_timeoutMs)) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    // A crash or any non-zero exit code counts as failure, whatever the tool printed.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    // Without capture, success is an empty array rather than nullopt, which is what setValue tests
    // with has_value.
    return captureOutput ? process.readAllStandardOutput() : QByteArray();
}

bool ProxyConfigTool::load()
{
    const std::optional<QByteArray> listing = run({QStringLiteral("--config"), QStringLiteral("list")}, true);
    ProxySettings parsed;
    // Parsing happens before the lock is taken; a failed run or an unknown mode returns before
    // m_settings or the application proxy is touched.
    if (!listing || !parseProxyListing(*listing, parsed))
        return false;

    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = parsed;
    // Runs with m_mutex still held, so the application proxy matches the settings just stored even
    // when two loads overlap.
    applyApplicationProxy();
    return true;
}

bool ProxyConfigTool::setValue(const QString &key, const QString &value)
{
    // One argument "key=value", as the tool expects; no shell sees it.
    return run({QStringLiteral("--config"), QStringLiteral("set"), key + QLatin1Char('=') + value}, false)
        .has_value();
}

bool ProxyConfigTool::save(const ProxySettings &settings)
{
    if (!setValue(QStringLiteral("mode"), proxyModeText(settings.mode)))
        return false;
    if (!setValue(QStringLiteral("proxy"), QString::fromUtf8(settings.proxy)))
        return false;
    // Reloading makes the current settings whatever the tool reports back rather than the
    // argument, and applies the application proxy again.
    return load();
}

// Expects the caller to hold m_mutex, as load does, because it reads m_settings directly.
void ProxyConfigTool::applyApplicationProxy()
{
    // Direct hands the choice to the system configuration, as Auto does.
    if (m_settings.mode != ProxyServerMode::Manual) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        return;
    }
    applyManualProxy(QString::fromUtf8(m_settings.proxy));
}

QLatin1String proxyModeText(ProxyServerMode mode)
{
    switch (mode) {
    case ProxyServerMode::Direct: return QLatin1String("direct");
    case ProxyServerMode::Manual: return QLatin1String("manual");
    case ProxyServerMode::Auto: return QLatin1String("auto");
    }
    // Reached only for a value outside the three enumerators, such as an integer cast to
    // ProxyServerMode.
    return QLatin1String("");
}

bool parseProxyListing(const QByteArray &listing, ProxySettings &settings)
{
    // Starts from the defaults, so a listing without a mode line means Direct and one without a
    // proxy line means an empty proxy; settings is written only on success.
    ProxySettings parsed;
    for (const QString &line : QString::fromUtf8(listing).split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon);
        // The character right after the colon (normally a blank) is always dropped.
        const QString value = line.mid(colon + 2).trimmed();
        if (key.compare(QLatin1String("mode"), Qt::CaseInsensitive) == 0) {
            // An empty mode value reads as Direct.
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
    settings = parsed;
    return true;
}

QNetworkProxy::ProxyType proxyTypeForScheme(const QString &scheme)
{
    const QString upper = scheme.toUpper();
    // Both an empty scheme and a scheme containing a dot are treated as HTTP.
    if (upper.isEmpty() || upper.contains(QLatin1Char('.')))
        return QNetworkProxy::HttpProxy;
    if (upper == QLatin1String("HTTP") || upper == QLatin1String("HTTPS"))
        return QNetworkProxy::HttpProxy;
    if (upper == QLatin1String("SOCKS5") || upper == QLatin1String("SOCKS5H"))
        return QNetworkProxy::Socks5Proxy;
    // Any other scheme, such as "ftp", is unsupported.
    return QNetworkProxy::DefaultProxy;
}

QUrl proxyServerUrl(const QString &server)
{
    // Without "scheme://" a "host:port" would parse with the host as its scheme.
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (server.isEmpty() || withScheme.match(server).hasMatch())
        return QUrl(server, QUrl::TolerantMode);
    return QUrl(QStringLiteral("http://") + server, QUrl::TolerantMode);
}

bool isValidProxyUrl(const QByteArray &url)
{
    const QString text = QString::fromUtf8(url);
    // An empty text is accepted, which lets the proxy be cleared.
    if (QUrl(text, QUrl::TolerantMode).isEmpty())
        return true;
    const QUrl parsed = proxyServerUrl(text);
    return parsed.isValid() && proxyTypeForScheme(parsed.scheme()) != QNetworkProxy::DefaultProxy &&
           !parsed.hasFragment() && !parsed.hasQuery() && !parsed.toString().contains(QLatin1Char(' '));
}

void applyManualProxy(const QString &server)
{
    const QUrl url = proxyServerUrl(server);
    const QNetworkProxy::ProxyType type = proxyTypeForScheme(url.scheme());
    // The text may carry a password: the log names the reason, never the text.
    QString refusal;
    // The first failing check decides the message, and only the scheme, never the full text, goes
    // into it.
    if (server.isEmpty())
        refusal = QStringLiteral("Manual proxy mode without a proxy server");
    else if (!url.isValid())
        refusal = QStringLiteral("The proxy server setting is not a valid URL");
    else if (type == QNetworkProxy::DefaultProxy)
        refusal = QStringLiteral("The proxy server setting has the unsupported scheme \"%1\"").arg(url.scheme());
    else if (url.host().isEmpty())
        refusal = QStringLiteral("The proxy server setting names no host");
    if (!refusal.isEmpty()) {
        qCWarning(lcLocal).noquote() << refusal + QStringLiteral("; no proxy is used.");
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    // An absent port becomes 0 through port(0). Host and credentials are fully decoded, so
    // percent-escaped characters in a password reach the proxy as plain characters.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(type, url.host(QUrl::FullyDecoded), quint16(url.port(0)),
                                                     url.userName(QUrl::FullyDecoded),
                                                     url.password(QUrl::FullyDecoded)));
}

} // namespace tessaly::zel::shared_toolkit
