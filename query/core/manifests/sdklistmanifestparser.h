#pragma once

#include "query/core/manifests/manifestparserbase.h"

#include <QList>
#include <QUrl>

namespace tessaly::zel::zelqueryapi {

/// Reads one SDK list manifest: the URLs of the SDK manifests, as written.
class SdkListManifestParser : public ManifestParserBase
{
    Q_OBJECT

public:
    SdkListManifestParser(Logger *logger, const QString &text, QUrl url);
    ~SdkListManifestParser() override;

    /// True when no error or fatal entry was added. Never throws.
    bool parse() override;

    /// One URL per "sdk-manifest" element with a URI, in document order.
    const QList<QUrl> &manifestUrls() const { return m_manifestUrls; }

private:
    /// The finish step; the success value.
    bool finish();

    QList<QUrl> m_manifestUrls;
};

} // namespace tessaly::zel::zelqueryapi
