/*
 * Looks up diagrams by scanning the pattern list from the back, so the last matching pattern
 * decides. The whole list is hashed from its size and then every pair in order.
 */
#include "toolkit/devicedb/kvdiagramresourcemap.h"

#include <QHashFunctions>

#include <boost/container_hash/hash.hpp>

namespace velden::config_toolkit {

QString KvDiagramResourceMap::diagramForResource(const QString &resourceName) const
{
    for (auto it = crbegin(); it != crend(); ++it) {
        if (it->first.match(resourceName).hasMatch())
            return it->second;
    }
    return QString();
}

std::optional<QString> KvDiagramResourceMap::findDiagramForResource() const
{
    // Only a pattern that accepts the empty string matches here, such as an empty pattern or ".*",
    // so such a pair acts as the default.
    QString diagram = diagramForResource(QString());
    if (diagram.isEmpty())
        return std::nullopt;
    return diagram;
}

std::size_t hashValue(const KvDiagramResourceMap &map)
{
    std::size_t seed = 0;
    boost::hash_combine(seed, static_cast<std::size_t>(map.size()));
    for (const auto &[pattern, diagram] : map) {
        boost::hash_combine(seed, static_cast<std::size_t>(qHash(pattern, 0)));
        boost::hash_combine(seed, static_cast<std::size_t>(qHash(diagram, 0)));
    }
    return seed;
}

} // namespace velden::config_toolkit
