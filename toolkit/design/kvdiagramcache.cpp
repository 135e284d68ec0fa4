/*
 * Keeps converted diagram records in two maps under the same key, the JSON texts and the shared
 * lookup tables. Only store and clear change the maps, and they always change both, so a key is in
 * both maps or in neither.
 */
#include "toolkit/design/kvdiagramcache.h"

#include "rpc/gen/configurator_types.h"

namespace velden::config_toolkit {

std::optional<KvDiagramJson> KvDiagramCache::json(const KvDiagramKey &key) const
{
    const auto it = m_json.find(key);
    if (it == m_json.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::shared_ptr<KvDiagramShapeData>> KvDiagramCache::shapeData(const KvDiagramKey &key) const
{
    const auto it = m_shapeData.find(key);
    if (it == m_shapeData.end())
        return std::nullopt;
    return it->second;
}

void KvDiagramCache::store(const KvDiagramKey &key, const velden::config_hw::rpcapi::DiagramShapesAndText &record)
{
    // Both entries are replaced. Anyone still holding the old shared_ptr keeps the old tables
    // alive.
    m_json[key] = diagramJsonFromRpc(record);
    m_shapeData[key] = diagramShapeDataFromRpc(record);
}

void KvDiagramCache::clear()
{
    m_json.clear();
    m_shapeData.clear();
}

} // namespace velden::config_toolkit
