#pragma once

#include "toolkit/design/kvdiagramdata.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>

namespace velden::config_toolkit {

/// The JSON texts and the tables of the diagrams read so far, filled and emptied together.
class KvDiagramCache
{
public:
    /// The cached texts of the key, or nothing when the key is not cached.
    std::optional<KvDiagramJson> json(const KvDiagramKey &key) const;
    /// The cached tables of the key (never null), or nothing when the key is not cached.
    std::optional<std::shared_ptr<KvDiagramShapeData>> shapeData(const KvDiagramKey &key) const;

    /// Converts the record and puts both parts under the key, replacing what was there.
    void store(const KvDiagramKey &key, const velden::config_hw::rpcapi::DiagramShapesAndText &record);

    void clear();
    std::size_t size() const { return m_json.size(); }

private:
    std::map<KvDiagramKey, KvDiagramJson> m_json;
    std::map<KvDiagramKey, std::shared_ptr<KvDiagramShapeData>> m_shapeData;
};

} // namespace velden::config_toolkit
