#pragma once

#include <QString>
#include <QUrl>

namespace velden::config_toolkit::devicedb::viewstudio {

/// One documentation link of a part: a display text and its URL. The device database reads
/// the links; the windows show them through the catalog.
struct KvProductLink
{
    QString displayText;
    QUrl url;

    /// By display text (case-sensitive), then by URL.
    bool operator<(const KvProductLink &other) const;
    friend bool operator==(const KvProductLink &a, const KvProductLink &b)
    {
        return a.displayText == b.displayText && a.url == b.url;
    }
};

} // namespace velden::config_toolkit::devicedb::viewstudio
