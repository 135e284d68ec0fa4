#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QGraphicsItem;
class QGraphicsScene;
class QGraphicsView;

namespace velden::base_configurator {

/// The item data of the SVG diagram scene (QGraphicsItem::setData keys).
namespace KvSvgDiagramRole {
/// The node's location ids; set only on nodes that link to locations.
constexpr int Locations = 256;
/// The node's text lines.
constexpr int Texts = 257;
/// True when an edge of the same document names the element (every edge with a title).
constexpr int Connected = 258;
} // namespace KvSvgDiagramRole

/// The SVG diagrams of one SVG diagram widget, drawn side by side into its scene: one
/// item per node and edge, each drawing its element from its document's shared renderer.
class KvSvgDiagram
{
public:
    /// A fetched list that begins with this word leaves the diagram as it is.
    static const char *const kNoReplace;
    /// A fetched list that begins with this word leaves the diagram and shows the warning.
    static const char *const kCannotGenerate;

    explicit KvSvgDiagram(std::vector<std::string> documents = {});

    /// Replaces the scene's content with the items of the documents, left to right, 20
    /// units apart. The renderers of the previous build are freed.
    void rebuildScene(QGraphicsScene *scene) const;
    /// Applies a freshly fetched list (see the flag words).
    void update(QGraphicsScene *scene, const std::vector<std::string> &fetched);
    /// Shows every item, or only the connected ones.
    static void setUnconnectedItemsVisible(QGraphicsScene *scene, bool visible);
    /// Selects the first visible item of the location anew and scrolls to it; false when
    /// there is none.
    static bool selectLocation(QGraphicsView *view, const QString &locationId);
    static QStringList itemLocations(const QGraphicsItem *item);
    static QStringList itemTexts(const QGraphicsItem *item);

    const std::vector<std::string> &documents() const { return m_documents; }
    /// Empty, or the warning that new diagrams cannot be generated.
    QString message() const { return m_message; }

private:
    std::vector<std::string> m_documents;
    QString m_message;
};

} // namespace velden::base_configurator
