/*
 * Converts the back end's diagram record into the configurator's JSON texts and lookup tables, and
 * gives diagram keys an order and an equality so they can serve as map keys. Every text passes
 * through fromUtf8. copyTextMap walks a std::map source in key order and assigns into any target
 * that supports operator[].
 */
#include "toolkit/design/kvdiagramdata.h"

#include "rpc/gen/configurator_types.h"

#include <tuple>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

QString fromUtf8(const std::string &text)
{
    // QString::fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(text);
}

template <typename Target>
void copyTextMap(const std::map<std::string, std::string> &source, Target &target)
{
    for (const auto &[key, value] : source)
        target[fromUtf8(key)] = fromUtf8(value);
}

} // namespace

bool KvDiagramKey::operator<(const KvDiagramKey &other) const
{
    // std::tie compares member by member, so the flag decides only when both texts match, and
    // false sorts before true.
    return std::tie(resourceId, diagramType, requiresRoutingData)
           < std::tie(other.resourceId, other.diagramType, other.requiresRoutingData);
}

bool KvDiagramKey::operator==(const KvDiagramKey &other) const
{
    return resourceId == other.resourceId && diagramType == other.diagramType
           && requiresRoutingData == other.requiresRoutingData;
}

KvDiagramJson diagramJsonFromRpc(const rpc::DiagramShapesAndText &record)
{
    KvDiagramJson json;
    // An empty source string gives an empty array, replacing the struct's "{}" and "[]" defaults.
    json.jsonShapes = QByteArray::fromStdString(record.jsonShapes);
    json.jsonMotifs = QByteArray::fromStdString(record.jsonMotifs);
    return json;
}

std::shared_ptr<KvDiagramShapeData> diagramShapeDataFromRpc(const rpc::DiagramShapesAndText &record)
{
    auto data = std::make_shared<KvDiagramShapeData>();
    copyTextMap(record.shapeMap, data->shapeMap);
    copyTextMap(record.textMap, data->textMap);
    copyTextMap(record.tooltipMap, data->tooltipMap);
    for (const std::string &shape : record.hiddenShapes)
        data->hiddenShapes.insert(fromUtf8(shape));
    copyTextMap(record.parameterMap, data->parameterMap);
    return data;
}

} // namespace velden::config_toolkit
