#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <set>

namespace velden::config_toolkit::devicedb::viewstudio {

/// One documentation link of a part: a display text and its URL.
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

/// The links of a "product_links.list" file, ordered, without repeats.
struct KvProductLinks
{
    std::set<KvProductLink> links;
};

/// "product_links.list", the file of a studio view folder that lists its links.
const QString &productLinksFileName();

/// Reads "[text](url)" lines; comments ("#" first) and empty lines are skipped, other
/// malformed lines and links whose URL is neither empty nor http or https are logged
/// and skipped. Fails only when the file does not open. The flag is not used.
KvResultOrError<std::shared_ptr<KvProductLinks>> loadProductLinks(const QString &path, bool validate);

} // namespace velden::config_toolkit::devicedb::viewstudio
