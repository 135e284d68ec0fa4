#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>

namespace velden::config_toolkit {

/// Diagram names by resource-name pattern, in reading order; a later pair wins
/// over an earlier one for a name that both match.
class KvDiagramResourceMap : public QList<std::pair<QRegularExpression, QString>>
{
public:
    using QList<std::pair<QRegularExpression, QString>>::QList;

    /// The diagram of the last pair whose pattern has a match in the name; empty when none.
    QString diagramForResource(const QString &resourceName) const;
    /// The default diagram: the one the empty resource name gets, when not empty.
    std::optional<QString> findDiagramForResource() const;
};

/// Seeded from the pair count, then each pair's pattern and name (qHash, seed 0),
/// mixed with boost::hash_combine.
std::size_t hashValue(const KvDiagramResourceMap &map);

} // namespace velden::config_toolkit
