/*
 * Turns a list of Graphviz SVG documents from the back end into scene items and keeps them up to
 * date. Each accepted document gets one renderer, shared by items that each draw one element, and
 * the documents are laid out left to right with a 20-unit gap. Items carry a tooltip, search
 * texts, whether any element names them as an endpoint and, when present, selectable location ids.
 * A list that starts with NOREPLACE leaves everything unchanged, and one that starts with
 * CANNOTGENERATE keeps the scene but sets a warning. Renderers are named children of the scene so
 * that the next rebuild can delete them after the items that use them.
 */
#include "panels/kvsvgdiagram.h"

#include "panels/kvdiagramscenebuilder.h"
#include "panels/kvgraphvizsvgreader.h"
#include "panels/kvjsondiagram.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QGraphicsView>
#include <QSet>
#include <QSvgRenderer>

namespace velden::base_configurator {

namespace {

// Marks the renderers a build gives the scene, so that the next build frees them.
const QLatin1String kRendererName("kvSvgDiagramRenderer");

QString cannotGenerateWarning()
{
    return QCoreApplication::translate(
        "QApplication", "There are problems with your design preventing new diagrams from being generated.");
}

// Only the first entry can be a marker; an empty list never matches.
bool startsWith(const std::vector<std::string> &list, const char *word)
{
    return !list.empty() && list.front() == word;
}

// Places the items of one document with its left edge at x; returns the document's width.
double addDocument(QGraphicsScene *scene, const std::string &document, double x)
{
    // A rejected document adds no items, but the caller's 20-unit gap is still added after it.
    if (!isAcceptableSvgDiagram(document))
        return 0;
    // Parented to the scene and named, so rebuildScene can find and delete it on the next rebuild.
    auto *renderer = new QSvgRenderer(scene);
    renderer->setObjectName(kRendererName);
    renderer->load(QByteArray(document.data(), qsizetype(document.size())));
    const std::vector<KvSvgDiagramElement> elements = readAcceptedGraphvizSvg(document);

    // An element counts as connected when its title appears among the endpoints named by any
    // element of the same document.
    QSet<QString> endpoints;
    for (const KvSvgDiagramElement &element : elements) {
        for (const QString &endpoint : element.endpoints)
            endpoints.insert(endpoint);
    }
    std::vector<QRectF> bounds;
    bounds.reserve(elements.size());
    QRectF united;
    for (const KvSvgDiagramElement &element : elements) {
        bounds.push_back(renderer->boundsOnElement(element.id));
        united = united.isEmpty() ? bounds.back() : united.united(bounds.back());
    }
    // Bounds are gathered first because every item's position depends on the union of all of them.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const KvSvgDiagramElement &element = elements[i];
        auto *item = new QGraphicsSvgItem;
        item->setSharedRenderer(renderer);
        item->setElementId(element.id);
        // Moves the document's top-left corner to (x, 0): with a union left edge of 10, an element
        // left edge of 30 and x of 100, the item lands at 120.
        item->setPos(bounds[i].left() + x - united.left(), bounds[i].top() - united.top());
        item->setToolTip(diagramToolTip(QString(), element.tooltip()));
        item->setData(KvSvgDiagramRole::Texts, element.texts);
        item->setData(KvSvgDiagramRole::Connected, endpoints.contains(element.title));
        // Only items that carry location ids can be selected.
        if (!element.locationIds.isEmpty()) {
            item->setData(KvSvgDiagramRole::Locations, element.locationIds);
            item->setFlag(QGraphicsItem::ItemIsSelectable);
        }
        scene->addItem(item);
    }
    // The union's width, which is 0 when there are no elements.
    return united.width();
}

} // namespace

const char *const KvSvgDiagram::kNoReplace = "NOREPLACE";
const char *const KvSvgDiagram::kCannotGenerate = "CANNOTGENERATE";

KvSvgDiagram::KvSvgDiagram(std::vector<std::string> documents)
    : m_documents(std::move(documents)),
      m_message(startsWith(m_documents, kCannotGenerate) ? cannotGenerateWarning() : QString())
{
}

void KvSvgDiagram::rebuildScene(QGraphicsScene *scene) const
{
    if (!scene)
        return;
    // The items go first: they hold the renderers.
    scene->clear();
    const QList<QSvgRenderer *> renderers =
        scene->findChildren<QSvgRenderer *>(kRendererName, Qt::FindDirectChildrenOnly);
    // Only direct children with the renderer name are deleted, so other children of the scene
    // survive.
    qDeleteAll(renderers);
    double x = 0.0;
    for (const std::string &document : m_documents)
        x += addDocument(scene, document, x) + 20.0;
    // The scene rectangle fits the items exactly, with no margin.
    scene->setSceneRect(scene->itemsBoundingRect());
}

void KvSvgDiagram::update(QGraphicsScene *scene, const std::vector<std::string> &fetched)
{
    if (startsWith(fetched, kNoReplace))
        return;
    if (startsWith(fetched, kCannotGenerate)) {
        m_message = cannotGenerateWarning();
        return;
    }
    // When the caller passes m_documents itself, the copy is skipped and only the rebuild runs.
    if (&fetched != &m_documents)
        m_documents = fetched;
    rebuildScene(scene);
    // A successful rebuild clears any earlier warning.
    m_message.clear();
}

void KvSvgDiagram::setUnconnectedItemsVisible(QGraphicsScene *scene, bool visible)
{
    if (!scene)
        return;
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items)
        item->setVisible(visible || item->data(KvSvgDiagramRole::Connected).toBool());
}

bool KvSvgDiagram::selectLocation(QGraphicsView *view, const QString &locationId)
{
    // Uses the shared helper: it selects the first visible item that holds the id and scrolls it
    // into view only when exactly one item is selected.
    return selectAndShowLocationItem(view, locationId);
}

QStringList KvSvgDiagram::itemLocations(const QGraphicsItem *item)
{
    return item ? item->data(KvSvgDiagramRole::Locations).toStringList() : QStringList();
}

QStringList KvSvgDiagram::itemTexts(const QGraphicsItem *item)
{
    return item ? item->data(KvSvgDiagramRole::Texts).toStringList() : QStringList();
}

} // namespace velden::base_configurator
