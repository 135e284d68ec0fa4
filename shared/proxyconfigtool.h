#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QString>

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

/// The process-wide reader of the suite's proxy settings, through the suite's proxy
/// configuration tool, which also applies them to the application's network proxy.
/// The proxy text may hold a password: it is never logged.
class ProxyConfigTool
{
public:
    /// The single object, created on the first call for the tool given then.
    static ProxyConfigTool &instance(const std::optional<QFileInfo> &program = std::nullopt);

    ProxyConfigTool(const ProxyConfigTool &) = delete;
    ProxyConfigTool &operator=(const ProxyConfigTool &) = delete;

    /// Runs the tool with "--config list", parses its "key: value" lines and makes the
    /// settings current; false leaves everything as it was.
    bool load();

    /// A copy of the current settings.
    ProxySettings settings() const;

private:
    explicit ProxyConfigTool(std::optional<QFileInfo> program);
    void applyApplicationProxy();

    std::optional<QFileInfo> m_program;
    mutable std::mutex m_mutex;
    ProxySettings m_settings;
};

/// The proxy type of a URL scheme; DefaultProxy marks an unsupported scheme.
QNetworkProxy::ProxyType proxyTypeForScheme(const QString &scheme);

/// Makes the proxy server URL (tolerant parsing; "host:port" means HTTP) the application
/// proxy with its host, port and credentials; an unusable URL or scheme means no proxy at all.
void applyManualProxy(const QString &server);

} // namespace tessaly::zel::shared_toolkit
