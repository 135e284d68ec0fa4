#pragma once

#include "query/core/manifests/manifestparserbase.h"

#include <QList>
#include <QUrl>

class QDomElement;

namespace tessaly::zel::zelqueryapi {

/// One manifest of a super-manifest, with its dependency and capability manifests; the URLs
/// as written (relative ones stay relative).
struct SuperManifestEntry
{
    QUrl manifestUrl;
    QUrl dependencyUrl;
    QUrl capabilityUrl;
};

/// Reads one super-manifest: the application, board and middleware manifests it lists and the
/// URL of the SDK list manifest.
class SuperManParser : public ManifestParserBase
{
    Q_OBJECT

public:
    SuperManParser(Logger *logger, const QString &text, QUrl url);
    ~SuperManParser() override;

    /// True when no error or fatal entry was added. Never throws.
    bool parse() override;

    /// Application entries first, then board, then middleware entries, each in document order.
    const QList<SuperManifestEntry> &manifestEntries() const { return m_entries; }
    const QUrl &sdkListUrl() const { return m_sdkListUrl; }

private:
    void readDocument();
    void readManifestList(const QDomElement &root, const QString &kind);

    QList<SuperManifestEntry> m_entries;
    QUrl m_sdkListUrl;
};

} // namespace tessaly::zel::zelqueryapi
