#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/windows/kvproductlink.h"

#include <QString>

#include <memory>
#include <set>

namespace velden::config_toolkit::devicedb::viewstudio {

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
