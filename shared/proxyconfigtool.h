#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QLatin1String>
#include <QMap>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <mutex>
#include <optional>

namespace tessaly::zel::shared_toolkit {

enum class ProxyServerMode : int {
    Direct = 0,
    Manual = 1,
    Auto = 2,
};

/// The suite's proxy settings; proxy is a UTF-8 URL and may carry credentials.
struct ProxySettings
{
    ProxyServerMode mode = ProxyServerMode::Direct;
    QByteArray proxy;
};

/// The process-wide keeper of the suite's proxy settings, read and written through the suite's
/// proxy configuration tool, which also applies them to the application's network proxy.
/// The proxy text may hold a password: it goes to the tool as its argument and nowhere else.
class ProxyConfigTool
{
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    /// The single object, created on the first call for the tool given then.
    static ProxyConfigTool &instance(const std::optional<QFileInfo> &program = std::nullopt);

    /// An object of its own for the tool, waiting up to timeoutMs for it to start and again to
    /// finish; the process's settings live in instance().
    explicit ProxyConfigTool(std::optional<QFileInfo> program, int timeoutMs = kDefaultTimeoutMs);
    ProxyConfigTool(const ProxyConfigTool &) = delete;
    ProxyConfigTool &operator=(const ProxyConfigTool &) = delete;

    /// Runs the tool with "--config list", parses its "key: value" lines and makes the
    /// settings current; false leaves everything as it was.
    bool load();

    /// Writes the mode, then the proxy, then loads what the tool stored; false when a write
    /// fails (a failed proxy write leaves the mode written).
    bool save(const ProxySettings &settings);

    /// Runs the tool with "--config set key=value"; true when it exits with 0.
    bool setValue(const QString &key, const QString &value);

    /// A copy of the current settings.
    ProxySettings settings() const;

    /// "http_proxy" and "https_proxy" for child processes in manual mode with a proxy; else empty.
    QMap<QString, QString> environment() const;

private:
    /// Runs the tool with the arguments within the time limits; the standard output when it
    /// exits with 0, nothing otherwise. A tool that overruns is stopped with everything it started.
    std::optional<QByteArray> run(const QStringList &arguments, bool captureOutput) const;
    void applyApplicationProxy();

    const std::optional<QFileInfo> m_program;
    const int m_timeoutMs;
    mutable std::mutex m_mutex;
    ProxySettings m_settings;
};

/// The tool's word for the mode ("direct", "manual", "auto"); empty for any other value.
QLatin1String proxyModeText(ProxyServerMode mode);

/// Reads the tool's listing: "mode" and "proxy" lines (keys in any case, the character after
/// the colon dropped, values trimmed); false for a mode it does not know.
bool parseProxyListing(const QByteArray &listing, ProxySettings &settings);

/// The proxy type of a URL scheme; DefaultProxy marks an unsupported scheme.
QNetworkProxy::ProxyType proxyTypeForScheme(const QString &scheme);

/// The proxy text as a URL (tolerant parsing): a text without "://" is a host and port, or a
/// user, host and port, of an HTTP proxy, whatever the host's name.
QUrl proxyServerUrl(const QString &server);

/// Whether the UTF-8 text can be stored as a proxy: empty, or a URL of a supported scheme
/// without query, fragment or blank.
bool isValidProxyUrl(const QByteArray &url);

/// Makes the proxy server URL the application proxy with its host, port and credentials; an
/// unusable URL or scheme means no proxy at all, and a log line says why (never the text itself).
void applyManualProxy(const QString &server);

} // namespace tessaly::zel::shared_toolkit
