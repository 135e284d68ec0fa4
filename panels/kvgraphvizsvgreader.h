#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <vector>

class QXmlStreamReader;

namespace velden::base_configurator {

/// One node or edge group of a node-and-edge SVG document.
struct KvSvgDiagramElement
{
    /// The group's "id": the scene draws the element by it.
    QString id;
    /// The text of the group's last "title" child.
    QString title;
    /// Node: every "xlink:title" inside the group but "NONE", in document order.
    QStringList tooltips;
    /// Node: every "xlink:href" inside the group that names a location, without the prefix.
    QStringList locationIds;
    /// Node: the text of each "text" child.
    QStringList texts;
    /// Edge: the title, then the tail and head names taken from it.
    QStringList endpoints;

    /// The tooltips joined with "\n".
    QString tooltip() const;
};

/// Larger documents are refused.
constexpr std::size_t kSvgDiagramSizeLimit = 8 * 1024 * 1024;

/// True when the document may be read and drawn: at most the size limit, no entity
/// declarations or unresolved entity references, and no picture or other resource that
/// would be loaded from outside the document. A refused document is logged once.
bool isAcceptableSvgDiagram(const std::string &document);

/// The node and edge groups of the document's graph group, in document order; empty when
/// the document is refused or has not the expected layout. An XML error ends the reading:
/// what was read so far is the result.
std::vector<KvSvgDiagramElement> readGraphvizSvg(const std::string &document);
/// The same for a document that was already accepted (the check is not repeated).
std::vector<KvSvgDiagramElement> readAcceptedGraphvizSvg(const std::string &document);

/// The children of the graph group; the reader stands on its start tag.
std::vector<KvSvgDiagramElement> readGraphvizSvgGroups(QXmlStreamReader &reader);
/// One node group; the reader stands on its start tag and ends on its end tag (or at an error).
KvSvgDiagramElement readGraphvizSvgNode(QXmlStreamReader &reader);
/// One edge group, as for a node.
KvSvgDiagramElement readGraphvizSvgEdge(QXmlStreamReader &reader);

} // namespace velden::base_configurator
