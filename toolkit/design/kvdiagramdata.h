#pragma once

#include <QByteArray>
#include <QHash> // std::hash of QString
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace velden::config_hw::rpcapi {
class DiagramShapesAndText;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

/// Identifies one diagram request: the resource (may be empty), the kind of diagram and
/// whether routing data was asked for.
struct KvDiagramKey
{
    QString resourceId;
    QString diagramType;
    bool requiresRoutingData = false;

    /// Resource id, then diagram type (both case-sensitive), then the flag (false first).
    bool operator<(const KvDiagramKey &other) const;
    bool operator==(const KvDiagramKey &other) const;
};

/// The JSON texts of one diagram; the defaults stand when nothing was received.
struct KvDiagramJson
{
    QByteArray jsonShapes = QByteArrayLiteral("{}");
    QByteArray jsonMotifs = QByteArrayLiteral("[]");
};

/// The lookup tables of one diagram. Never changed once handed out.
struct KvDiagramShapeData
{
    std::unordered_map<QString, QString> shapeMap;
    std::unordered_map<QString, QString> textMap;
    std::unordered_map<QString, QString> tooltipMap;
    std::set<QString> hiddenShapes;
    std::map<QString, QString> parameterMap;
};

/// The JSON texts of the back end's record, byte for byte, even when they are empty.
KvDiagramJson diagramJsonFromRpc(const velden::config_hw::rpcapi::DiagramShapesAndText &record);

/// The tables of the back end's record; a later equal key overwrites, repeated hidden shapes collapse.
std::shared_ptr<KvDiagramShapeData> diagramShapeDataFromRpc(
    const velden::config_hw::rpcapi::DiagramShapesAndText &record);

} // namespace velden::config_toolkit
