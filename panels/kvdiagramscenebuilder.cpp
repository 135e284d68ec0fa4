/*
 * Turns a JSON diagram document, with its shapes, components and wires arrays, into graphics items
 * in a QGraphicsScene. populateDiagramScene drops any old index and clears the scene. It then
 * makes one item per shape through a table of builders keyed by shape type, groups the items of
 * each component or wire with tooltips that combine lock annotations and escaped back-end text,
 * and fits the scene rect. Finally it attaches a KvDiagramShapeIndex as a QObject child of the
 * scene. The index snapshots the scene's items and lazily builds its lookup tables, style slots,
 * text placements and tooltip caches in members that const methods fill on first use.
 */
#include "panels/kvdiagramscenebuilder.h"

#include "panels/kvdiagramshapeitems.h"
#include "panels/kvjsondiagram.h"
#include "toolkit/core/kvrichtext.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvlibrarypaths.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsItemGroup>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainterPath>
#include <QPixmap>
#include <QSet>
#include <QStringBuilder>
#include <QTextDocument>

#include <algorithm>
#include <exception>

namespace velden::base_configurator {

using config_toolkit::KvGraphicsArcItem;

namespace {

// Images whose width or height exceeds this are refused before any pixmap is loaded or scaled.
constexpr int kMaxImageSide = 4096;
// Larger pixel sizes read as missing: the default font size.
constexpr double kFontSizeLimit = 1000;

using ShapeBuilder = QGraphicsItem *(*)(const KvJsonDiagram &, QGraphicsScene *, const QJsonObject &);

// A type not in the table returns null, and makeShapeItems skips that shape.
ShapeBuilder builderFor(const QString &shapeType)
{
    static const struct { QLatin1String type; ShapeBuilder builder; } builders[] = {
        {QLatin1String("ellipse"), &createEllipseItem}, {QLatin1String("arc"), &createArcItem},
        {QLatin1String("polygon"), &createPolygonItem}, {QLatin1String("polyline"), &createPolylineItem},
        {QLatin1String("text"), &createTextItem},       {QLatin1String("image"), &createImageItem},
    };
    for (const auto &entry : builders) {
        if (shapeType == entry.type)
            return entry.builder;
    }
    return nullptr;
}

// A missing key or a non-string value gives an empty string.
QString stringOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

double numberOf(const QJsonObject &object, const char *key)
{
    return diagramNumber(object, QLatin1String(key));
}

QRectF rectOf(const QJsonObject &shape)
{
    return QRectF(numberOf(shape, "x"), numberOf(shape, "y"), numberOf(shape, "width"), numberOf(shape, "height"));
}

// The points keep the array's order, which is the order polygons and polylines are drawn in.
QList<QPointF> pointsOf(const QJsonObject &shape)
{
    QList<QPointF> points;
    const QJsonArray array = shape.value(QLatin1String("points")).toArray();
    points.reserve(array.size());
    for (const QJsonValue &value : array) {
        const QJsonObject point = value.toObject();
        points.append(QPointF(numberOf(point, "x"), numberOf(point, "y")));
    }
    return points;
}

// Degrees to whole sixteenths, truncated.
int sixteenths(const QJsonObject &shape, const char *key)
{
    // Qt arc angles are in sixteenths of a degree: 45.7 gives 731.2, stored as 731; -0.1 gives
    // -1.6, stored as -1, since int() truncates toward zero.
    return int(numberOf(shape, key) * 16);
}

QStringList searchTextsOf(const QGraphicsItem *item)
{
    return item->data(KvDiagramRole::SearchTexts).toStringList();
}

// The shown text is stored both as the tooltip and as item data, so it can be read back later
// without being rebuilt. The search texts are every member's texts followed by the raw, unescaped
// tooltip.
void setGroupTexts(QGraphicsItemGroup *group, const QList<QGraphicsItem *> &items, const QString &rawToolTip,
                   const QString &annotation, const QString &toolTip)
{
    const QString shown = diagramToolTip(annotation, toolTip);
    group->setToolTip(shown);
    group->setData(KvDiagramRole::ShownToolTip, shown);
    group->setData(KvDiagramRole::RawToolTip, rawToolTip);
    QStringList texts;
    for (const QGraphicsItem *item : items)
        texts.append(searchTextsOf(item));
    texts.append(rawToolTip);
    group->setData(KvDiagramRole::SearchTexts, texts);
}

// The callbacks that are due; an empty one is reported once and left out.
struct Callbacks
{
    Callbacks(const KvLooseShapeCallback &loose, const KvComponentCallback &component, const KvWireCallback &wire)
        : looseShape(loose), componentMade(component), wireMade(wire)
    {
        const struct { bool empty; const char *name; } checks[] = {
            {!loose, "loose-shape"}, {!component, "component"}, {!wire, "wire"}};
        for (const auto &check : checks) {
            if (check.empty)
                qCWarning(lcLocal, "Diagram scene: no %s callback was given; it is skipped", check.name);
        }
    }

    const KvLooseShapeCallback &looseShape;
    const KvComponentCallback &componentMade;
    const KvWireCallback &wireMade;
};

using OwnedItems = std::unordered_map<QString, QList<QGraphicsItem *>>;

// Makes the items of the shapes; those of an owner go to its list, the others are loose.
OwnedItems makeShapeItems(const KvJsonDiagram &diagram, QGraphicsScene *scene, const Callbacks &callbacks)
{
    // Maps each shape id to its owner's id; see collectShapeOwners for which owner wins.
    const std::unordered_map<QString, QString> owners = collectShapeOwners(diagram.document);
    OwnedItems owned;
    const QJsonArray shapes = diagram.document.object().value(QLatin1String("shapes")).toArray();
    // The shape's index becomes its z value, so later shapes draw above earlier ones; it also
    // makes each owner's list ascend in z.
    for (qsizetype j = 0; j < shapes.size(); ++j) {
        const QJsonObject shape = shapes.at(j).toObject();
        const ShapeBuilder builder = builderFor(stringOf(shape, "shapeType"));
        // A builder can return null (empty text, refused image); such a shape gets no id, no owner
        // entry and no callback.
        QGraphicsItem *item = builder ? builder(diagram, scene, shape) : nullptr;
        if (!item)
            continue;
        const QString id = stringOf(shape, "id");
        // Children are clipped to the item's shape. This matters for component bodies, which later
        // become the parent of the other shapes.
        item->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
        item->setZValue(double(j));
        item->setData(KvDiagramRole::Id, id);
        const auto owner = owners.find(id);
        // A shape without an owner, or with an empty owner id, stays ungrouped in the scene and is
        // only passed to the loose-shape callback.
        if (owner == owners.end() || owner->second.isEmpty()) {
            if (callbacks.looseShape)
                callbacks.looseShape(item);
        } else {
            owned[owner->second].append(item);
        }
    }
    return owned;
}

// The owner's items, taken out of the table: an id that comes again finds none.
QList<QGraphicsItem *> takeItems(OwnedItems &owned, const QString &ownerId)
{
    // Taking removes the list. A second component with the same id gets nothing, and so does a
    // wire sharing a component's id, because components are processed first.
    const auto found = owned.find(ownerId);
    if (found == owned.end())
        return {};
    QList<QGraphicsItem *> items = std::move(found->second);
    owned.erase(found);
    return items;
}

void makeComponentGroup(const KvJsonDiagram &diagram, QGraphicsScene *scene, QJsonObject &component,
                        QList<QGraphicsItem *> items, const KvLocationAnnotations &annotations,
                        const KvSelectableShapes &selectableShapes, const Callbacks &callbacks)
{
    // The body is the first member whose id matches bodyID; an empty or unmatched bodyID means no
    // body.
    const QString bodyId = stringOf(component, "bodyID");
    QGraphicsItem *body = nullptr;
    if (!bodyId.isEmpty()) {
        for (QGraphicsItem *item : items) {
            if (item->data(KvDiagramRole::Id).toString() == bodyId) {
                body = item;
                break;
            }
        }
    }

    const QString toolTip = stringOf(component, "tooltip");
    QList<QString> resources;
    QString annotation;
    // Identical fragments are added once. If resources A and B carry the same fragment text, the
    // annotation holds it a single time, while distinct fragments are concatenated in resource
    // order.
    QSet<QString> fragmentsAdded;
    const QJsonArray resourceArray = component.value(QLatin1String("resource")).toArray();
    for (const QJsonValue &value : resourceArray) {
        const QString resource = value.toString();
        resources.append(resource);
        const auto fragment = annotations.find(resource);
        if (fragment != annotations.end() && !fragmentsAdded.contains(fragment->second)) {
            fragmentsAdded.insert(fragment->second);
            annotation += fragment->second;
        }
    }
    // The raw text is unescaped and is kept for search. The shown text is built by diagramToolTip,
    // which escapes only the back-end tooltip.
    const QString rawToolTip = annotation + toolTip;

    // The other shapes go under the body before it joins the group: Qt marks the members of a
    // group when they are added, not when they are parented to a member later.
    if (body) {
        for (QGraphicsItem *item : items) {
            if (item != body)
                item->setParentItem(body);
        }
    }
    // With a body, the group holds only the body and the other shapes travel as its children,
    // clipped to its shape. Without one, every item joins the group directly.
    QGraphicsItemGroup *group = scene->createItemGroup(body ? QList<QGraphicsItem *>{body} : items);
    // Components store a list of resources under Id, whereas wires store a single string.
    group->setData(KvDiagramRole::Id, QStringList(resources));
    for (QGraphicsItem *item : items) {
        if (selectableShapes.count(item->data(KvDiagramRole::Id).toString()))
            group->setFlag(QGraphicsItem::ItemIsSelectable, diagram.selectable);
    }
    setGroupTexts(group, items, rawToolTip, annotation, toolTip);
    // The first item has the lowest z of the owner's shapes; the caller guarantees the list is
    // non-empty.
    group->setZValue(items.first()->zValue());
    if (!resources.isEmpty())
        group->setFlag(QGraphicsItem::ItemIsSelectable, diagram.selectable);
    // The callback receives the local copy of the component object and the resource list, both
    // mutable.
    if (callbacks.componentMade)
        callbacks.componentMade(component, group, resources);
}

void makeWireGroup(QGraphicsScene *scene, QJsonObject &wire, const QList<QGraphicsItem *> &items,
                   const KvLocationAnnotations &annotations, const Callbacks &callbacks)
{
    // Wires are annotated and identified by effectiveName, not by their id; an unknown name gives
    // no annotation.
    QString effectiveName = stringOf(wire, "effectiveName");
    // Wires have no body: all their items join the group directly.
    QGraphicsItemGroup *group = scene->createItemGroup(items);
    const QString toolTip = stringOf(wire, "tooltip");
    const auto fragment = annotations.find(effectiveName);
    const QString annotation = fragment == annotations.end() ? QString() : fragment->second;
    setGroupTexts(group, items, annotation + toolTip, annotation, toolTip);
    group->setData(KvDiagramRole::Id, effectiveName);
    group->setZValue(items.first()->zValue());
    if (callbacks.wireMade)
        callbacks.wireMade(wire, group, effectiveName);
}

void fillScene(const KvJsonDiagram &diagram, QGraphicsScene *scene, const KvLocationAnnotations &annotations,
               const KvSelectableShapes &selectableShapes, const Callbacks &callbacks)
{
    // Shapes are made first so that owners can find their items; components take theirs before
    // wires do.
    OwnedItems owned = makeShapeItems(diagram, scene, callbacks);
    const QJsonObject root = diagram.document.object();
    const QJsonArray components = root.value(QLatin1String("components")).toArray();
    for (const QJsonValue &value : components) {
        QJsonObject component = value.toObject();
        QList<QGraphicsItem *> items = takeItems(owned, stringOf(component, "id"));
        if (!items.isEmpty())
            makeComponentGroup(diagram, scene, component, std::move(items), annotations, selectableShapes,
                               callbacks);
    }
    const QJsonArray wires = root.value(QLatin1String("wires")).toArray();
    for (const QJsonValue &value : wires) {
        QJsonObject wire = value.toObject();
        const QList<QGraphicsItem *> items = takeItems(owned, stringOf(wire, "id"));
        if (!items.isEmpty())
            makeWireGroup(scene, wire, items, annotations, callbacks);
    }
    // The scene rect is fitted to all items; an empty scene gets an empty rect.
    scene->setSceneRect(scene->itemsBoundingRect());
    // Parented to the scene, which therefore deletes it. It is created last so its snapshot holds
    // the final items, and it is never made if an exception stops the build earlier.
    new KvDiagramShapeIndex(scene);
}

// The file to read for an image path: resources as they are, files of the folders by their
// canonical path, so that a link swapped in after the check leads nowhere else. Empty when refused.
QString readableImagePath(const QString &path, const QStringList &folders)
{
    // Qt resource paths are returned unchanged; relative paths are refused, since only absolute
    // paths can be checked against the folders.
    if (path.startsWith(QLatin1String(":/")))
        return path;
    if (!QDir::isAbsolutePath(path))
        return QString();
    namespace devicedb = config_toolkit::devicedb;
    const QString canonical = devicedb::canonicalPathAllowingMissing(path);
    return devicedb::isInsideFolders(canonical, devicedb::canonicalFolders(folders)) ? canonical : QString();
}

} // namespace

// The entries are a snapshot taken at construction; items added to the scene later are not
// indexed.
KvDiagramShapeIndex::KvDiagramShapeIndex(QGraphicsScene *scene) : QObject(scene), m_entries(collect(scene)) {}

const KvDiagramShapeIndex::Lookup &KvDiagramShapeIndex::lookup() const
{
    // Built on the first call and cached for the index's lifetime.
    if (!m_lookup)
        m_lookup = std::make_unique<Lookup>(lookupOf(m_entries));
    return *m_lookup;
}

std::vector<KvDiagramShapeIndex::Entry> KvDiagramShapeIndex::collect(const QGraphicsScene *scene)
{
    std::vector<Entry> entries;
    if (!scene)
        return entries;
    // Topmost items come first. Group slots are numbered in order of first appearance: the first
    // group met gets 0, the next new one 1, and so on.
    const QList<QGraphicsItem *> items = scene->items(Qt::DescendingOrder);
    entries.reserve(size_t(items.size()));
    std::unordered_map<const QGraphicsItemGroup *, int> groupSlots;
    for (QGraphicsItem *item : items) {
        Entry entry;
        entry.item = item;
        // Only abstract-shape items (ellipses, arcs, polygons, paths, simple text) get a shape and
        // a pen setter; pixmaps and groups do not.
        entry.shape = dynamic_cast<QAbstractGraphicsShapeItem *>(item);
        if (entry.shape)
            entry.penSetter = diagramShapePenSetter(entry.shape);
        entry.group = item->group();
        if (entry.group)
            entry.groupSlot = groupSlots.emplace(entry.group, int(groupSlots.size())).first->second;
        entry.parent = item->parentItem();
        // The same data is read both as a string and as a list, so wire names and component
        // resource lists are both captured.
        const QVariant id = item->data(KvDiagramRole::Id);
        entry.id = id.toString();
        entry.ids = id.toStringList();
        entry.type = item->type();
        entries.push_back(std::move(entry));
    }
    return entries;
}

// first maps an id to its lowest entry index, and next links each entry to the next one with the
// same id (-1 ends the chain). If entries 2 and 5 share id "a", the backward loop sets first["a"]
// to 6, then next[2] to 5 and first["a"] to 3. The decrement leaves 2, giving the chain 2, 5, end.
KvDiagramShapeIndex::Lookup KvDiagramShapeIndex::lookupOf(const std::vector<Entry> &entries)
{
    Lookup lookup;
    lookup.first.reserve(qsizetype(entries.size()));
    lookup.next.assign(entries.size(), -1);
    // From the end, so that each chain runs in ascending order.
    for (std::size_t i = entries.size(); i-- > 0;) {
        const Entry &entry = entries[i];
        int &first = lookup.first[entry.id];
        if (first != 0)
            lookup.next[i] = first - 1;
        first = int(i) + 1;
        if (entry.ids.size() == 1 && entry.ids.first() != entry.id)
            lookup.listAliases.push_back(int(i));
        // groupCount ends as the highest slot plus one.
        lookup.groupCount = std::max(lookup.groupCount, entry.groupSlot + 1);
    }
    // Stored one up, so that a new key's zero reads as none.
    for (auto it = lookup.first.begin(); it != lookup.first.end(); ++it)
        --it.value();
    std::reverse(lookup.listAliases.begin(), lookup.listAliases.end());
    lookup.groupEntries.assign(std::size_t(lookup.groupCount), -1);
    // The group items are themselves entries. groupEntries[slot] becomes the entry index of the
    // group item, and stays -1 when the group was not in the snapshot.
    std::unordered_map<const QGraphicsItem *, int> slotOfGroup;
    for (const Entry &entry : entries) {
        if (entry.group)
            slotOfGroup.emplace(entry.group, entry.groupSlot);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto slot = slotOfGroup.find(entries[i].item);
        if (slot != slotOfGroup.end())
            lookup.groupEntries[std::size_t(slot->second)] = int(i);
    }
    // hot and items gain exactly one element per entry, so a position in hot equals the entry
    // index. lastHiding[slot] is the last such position of a single-id shape in that group.
    lookup.lastHiding.assign(std::size_t(lookup.groupCount), -1);
    lookup.hot.reserve(entries.size());
    lookup.items.reserve(entries.size());
    for (const Entry &entry : entries) {
        const bool singleId = entry.ids.size() == 1;
        if (entry.shape && singleId && entry.group)
            lookup.lastHiding[std::size_t(entry.groupSlot)] = int(lookup.hot.size());
        lookup.hot.push_back({entry.shape, entry.group, entry.penSetter, entry.type, entry.groupSlot, singleId,
                              entry.shape && KvJsonDiagram::takesStyle(entry.type)});
        lookup.items.push_back(entry.item);
    }
    return lookup;
}

QRectF KvDiagramShapeIndex::boundingRect(const std::vector<QGraphicsItem *> &items)
{
    BoundsUnion bounds;
    for (const QGraphicsItem *item : items)
        bounds.add(item->sceneBoundingRect());
    return bounds.rect();
}

// This is true only after take, when the sizes match and every pair matches in iteration order.
// The same contents iterated in a different order give false.
bool KvDiagramShapeIndex::StyleSlots::holds(const std::unordered_map<QString, QString> &shapeStyles) const
{
    if (!valid || shapeStyles.size() != taken.size())
        return false;
    // A map given again mostly holds the same shared texts: their addresses answer before their
    // characters, which are read only when the addresses differ.
    const auto same = [](const QString &now, const QChar *at, qsizetype size, const QString &kept) {
        return now.size() == size && (now.constData() == at || now == kept);
    };
    auto at = takenAt.cbegin();
    auto was = taken.cbegin();
    for (const auto &[shapeId, styleId] : shapeStyles) {
        if (!same(shapeId, at->shapeId, at->shapeIdSize, was->first) ||
            !same(styleId, at->styleId, at->styleIdSize, was->second))
            return false;
        ++at;
        ++was;
    }
    return true;
}

void KvDiagramShapeIndex::StyleSlots::take(const std::unordered_map<QString, QString> &shapeStyles,
                                           const Lookup &lookup)
{
    // The copies share their buffers with the caller's strings. Since taken keeps those buffers
    // alive, the recorded addresses cannot be reused by other text, so equal addresses in holds
    // imply equal text.
    taken.assign(shapeStyles.cbegin(), shapeStyles.cend());
    takenAt.clear();
    takenAt.reserve(taken.size());
    for (const auto &[shapeId, styleId] : taken)
        takenAt.push_back({shapeId.constData(), styleId.constData(), shapeId.size(), styleId.size()});
    styleIds.clear();
    // slotOf stays -1 for unstyled entries. Empty style ids and shape ids that are not in the
    // lookup are skipped. Each new style id gets the next slot in iteration order, and every entry
    // on the shape's chain gets that slot. With s1 and s2 mapped to "red" and s3 to "blue", both
    // "red" chains share one slot.
    slotOf.assign(lookup.next.size(), -1);
    QHash<QString, int> slotOfStyle;
    for (const auto &[shapeId, styleId] : taken) {
        if (styleId.isEmpty())
            continue;
        const int first = lookup.first.value(shapeId, -1);
        if (first < 0)
            continue;
        auto slot = slotOfStyle.constFind(styleId);
        if (slot == slotOfStyle.cend()) {
            slot = slotOfStyle.insert(styleId, int(styleIds.size()));
            styleIds.push_back(styleId);
        }
        for (int i = first; i >= 0; i = lookup.next[std::size_t(i)])
            slotOf[std::size_t(i)] = *slot;
    }
    valid = true;
}

// This reads back the data that createTextItem stored. maxLengthKnown is false when there is no
// MaxLength data, as on non-text items; a text item without a limit stores -1, which reads as
// known.
KvDiagramShapeIndex::TextPlace KvDiagramShapeIndex::TextPlace::of(const QGraphicsItem *item)
{
    TextPlace place;
    place.x = item->data(KvDiagramRole::X).toDouble();
    place.y = item->data(KvDiagramRole::Y).toDouble();
    place.horizontal = item->data(KvDiagramRole::HorizontalAlignment).toString();
    place.vertical = item->data(KvDiagramRole::VerticalAlignment).toString();
    place.orientation = item->data(KvDiagramRole::Orientation).toString();
    place.maxLength = item->data(KvDiagramRole::MaxLength).toInt(&place.maxLengthKnown);
    return place;
}

const KvDiagramShapeIndex::TextPlace &KvDiagramShapeIndex::textPlace(int position) const
{
    // The table is sized to the entry count on the first call, and each place is built on its
    // first request; position must be below the entry count.
    if (m_textPlaces.empty())
        m_textPlaces.resize(m_entries.size());
    std::unique_ptr<TextPlace> &place = m_textPlaces[std::size_t(position)];
    if (!place)
        place = std::make_unique<TextPlace>(TextPlace::of(m_entries[std::size_t(position)].item));
    return *place;
}

void KvDiagramShapeIndex::sizeShownToolTips() const
{
    const std::size_t groups = std::size_t(lookup().groupCount);
    // A change in group count discards every cached tooltip.
    if (m_shownKnown.size() != groups) {
        m_shownKnown.assign(groups, 0);
        m_shownToolTips.assign(groups, QString());
    }
}

const QString &KvDiagramShapeIndex::shownToolTip(int slot, const QGraphicsItem *group) const
{
    sizeShownToolTips();
    // The first request for a slot reads the group's tooltip; later requests return the cached
    // text.
    if (!m_shownKnown[std::size_t(slot)]) {
        m_shownToolTips[std::size_t(slot)] = groupShownToolTip(group);
        m_shownKnown[std::size_t(slot)] = 1;
    }
    return m_shownToolTips[std::size_t(slot)];
}

void KvDiagramShapeIndex::setShownToolTip(int slot, const QString &shown) const
{
    sizeShownToolTips();
    // A slot outside the table invalidates every cached tooltip instead of writing one, so each is
    // reread from its group.
    if (slot < 0 || std::size_t(slot) >= m_shownKnown.size()) {
        std::fill(m_shownKnown.begin(), m_shownKnown.end(), 0);
        return;
    }
    m_shownToolTips[std::size_t(slot)] = shown;
    m_shownKnown[std::size_t(slot)] = 1;
}

QString groupShownToolTip(const QGraphicsItem *group)
{
    const QVariant shown = group->data(KvDiagramRole::ShownToolTip);
    // A group without a stored shown tooltip gets one rebuilt from its raw text, with no
    // annotation.
    return shown.isValid() ? shown.toString()
                           : diagramToolTip(QString(), group->data(KvDiagramRole::RawToolTip).toString());
}

KvDiagramShapeIndex::~KvDiagramShapeIndex() = default;

KvDiagramShapeIndex *KvDiagramShapeIndex::of(const QGraphicsScene *scene)
{
    return scene ? scene->findChild<KvDiagramShapeIndex *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void KvDiagramShapeIndex::drop(QGraphicsScene *scene)
{
    // Deleting an index removes it from the scene's children, so the loop ends once every
    // direct-child index is gone.
    while (KvDiagramShapeIndex *index = of(scene))
        delete index;
}

void buildDiagramScene(const KvJsonDiagram &diagram, QGraphicsScene *scene, const KvLocationAnnotations &annotations,
                       const KvSelectableShapes &selectableShapes)
{
    // No-op callbacks are passed so that Callbacks finds none empty and logs no warnings.
    const KvLooseShapeCallback looseShape = [](QGraphicsItem *) {};
    const KvComponentCallback componentMade = [](QJsonObject &, QGraphicsItemGroup *, QList<QString> &) {};
    const KvWireCallback wireMade = [](QJsonObject &, QGraphicsItemGroup *, QString &) {};
    populateDiagramScene(diagram, scene, annotations, selectableShapes, looseShape, componentMade, wireMade);
}

void populateDiagramScene(const KvJsonDiagram &diagram, QGraphicsScene *scene,
                          const KvLocationAnnotations &annotations, const KvSelectableShapes &selectableShapes,
                          const KvLooseShapeCallback &looseShape, const KvComponentCallback &componentMade,
                          const KvWireCallback &wireMade)
{
    // Without a scene nothing is cleared or built.
    if (!scene) {
        qCWarning(lcLocal, "Diagram scene: no scene to build into");
        return;
    }
    try {
        // The index goes before clear deletes the items, so no index outlives the items it points
        // to.
        KvDiagramShapeIndex::drop(scene);
        scene->clear();
        const Callbacks callbacks(looseShape, componentMade, wireMade);
        fillScene(diagram, scene, annotations, selectableShapes, callbacks);
    } catch (const std::exception &e) {
        qCWarning(lcLocal, "Diagram scene: building stopped: %s", e.what());
    } catch (...) {
        qCWarning(lcLocal, "Diagram scene: building stopped by an unknown exception");
    }
}

QGraphicsItem *createEllipseItem(const KvJsonDiagram &, QGraphicsScene *scene, const QJsonObject &shape)
{
    const QRectF rect = rectOf(shape);
    auto *item = new KvGraphicsEllipseItem(rect.x(), rect.y(), rect.width(), rect.height());
    scene->addItem(item);
    return item;
}

QGraphicsItem *createArcItem(const KvJsonDiagram &, QGraphicsScene *scene, const QJsonObject &shape)
{
    const QRectF rect = rectOf(shape);
    auto *item = new KvGraphicsArcItem(rect.x(), rect.y(), rect.width(), rect.height(),
                                       sixteenths(shape, "startAngle"), sixteenths(shape, "spanAngle"));
    scene->addItem(item);
    return item;
}

QGraphicsItem *createPolygonItem(const KvJsonDiagram &, QGraphicsScene *scene, const QJsonObject &shape)
{
    auto *item = new KvGraphicsPolygonItem(QPolygonF(pointsOf(shape)));
    scene->addItem(item);
    return item;
}

QGraphicsItem *createPolylineItem(const KvJsonDiagram &, QGraphicsScene *scene, const QJsonObject &shape)
{
    const QList<QPointF> points = pointsOf(shape);
    // An empty point list still adds an item with an empty path; a single point only sets the
    // start.
    QPainterPath path;
    if (!points.isEmpty()) {
        path.moveTo(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points.at(i));
    }
    auto *item = new KvGraphicsPathItem(path);
    scene->addItem(item);
    return item;
}

QGraphicsItem *createTextItem(const KvJsonDiagram &, QGraphicsScene *scene, const QJsonObject &shape)
{
    QString text = stringOf(shape, "text");
    // A shape without text produces no item and is skipped.
    if (text.isEmpty())
        return nullptr;
    const double x = numberOf(shape, "x");
    const double y = numberOf(shape, "y");
    const QString horizontal = stringOf(shape, "horizontalAlignment");
    const QString vertical = stringOf(shape, "verticalAlignment");
    const QString orientation = stringOf(shape, "orientation");
    // A missing maxLength reads as -1, which turns eliding off.
    const int maxLength = shape.value(QLatin1String("maxLength")).toInt(-1);

    QFont font;
    // A pixel size below one is refused by the font: it keeps its default size.
    const int pixelSize = int(diagramNumber(shape, QLatin1String("fontSize"), kFontSizeLimit));
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    // A text 120 pixels wide with maxLength 80 is cut and ends in an ellipsis, so that it fits in
    // 80 pixels.
    if (maxLength >= 0) {
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(text) > maxLength)
            text = metrics.elidedText(text, Qt::ElideRight, maxLength);
    }

    auto *item = new KvGraphicsSimpleTextItem(text);
    item->setFont(font);
    scene->addItem(item);
    // The rotation is set before positioning, while boundingRect stays unrotated;
    // alignedTextPosition swaps width and height for rotated text.
    if (orientation == QLatin1String("BOTTOM_UP"))
        item->setRotation(-90);
    else if (orientation == QLatin1String("TOP_DOWN"))
        item->setRotation(90);
    const QRectF own = item->boundingRect();
    item->setPos(alignedTextPosition(x, y, own.width(), own.height(), horizontal, vertical, orientation));

    // The stored search text is the shown text, so it is the elided form when eliding applied.
    item->setData(KvDiagramRole::SearchTexts, text);
    item->setData(KvDiagramRole::Orientation, orientation);
    item->setData(KvDiagramRole::VerticalAlignment, vertical);
    item->setData(KvDiagramRole::HorizontalAlignment, horizontal);
    item->setData(KvDiagramRole::X, x);
    item->setData(KvDiagramRole::Y, y);
    item->setData(KvDiagramRole::MaxLength, maxLength);
    return item;
}

QGraphicsItem *createImageItem(const KvJsonDiagram &diagram, QGraphicsScene *scene, const QJsonObject &shape)
{
    const QString path = stringOf(shape, "path");
    // The sizes are truncated toward zero; 5000x10 or 0x20 is refused below.
    const int width = int(numberOf(shape, "width"));
    const int height = int(numberOf(shape, "height"));
    // The back end names the file and the size: it never picks a local file or an unbounded allocation.
    const QString readable = readableImagePath(path, diagram.imageFolders);
    if (readable.isEmpty()) {
        qCWarning(lcLocal).noquote() << QStringLiteral(
            "Diagram image \"%1\" not shown: only resources and files of the device-support libraries are")
                                            .arg(path);
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
        qCWarning(lcLocal).noquote()
            << QStringLiteral("Diagram image \"%1\" not shown: its size %2x%3 is outside 1 to %4 pixels a side")
                   .arg(path)
                   .arg(width)
                   .arg(height)
                   .arg(kMaxImageSide);
        return nullptr;
    }
    // An unreadable file gives a null pixmap. It is not scaled, but an empty pixmap item is still
    // added and returned.
    QPixmap pixmap(readable);
    if (!pixmap.isNull())
        pixmap = pixmap.scaled(QSize(width, height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QGraphicsPixmapItem *item = scene->addPixmap(pixmap);
    item->setPos(numberOf(shape, "x"), numberOf(shape, "y"));
    return item;
}

// The first owner listing a shape wins. Components are read before wires, so a shape listed by
// both belongs to the component; non-string shape ids are ignored.
std::unordered_map<QString, QString> collectShapeOwners(const QJsonDocument &document)
{
    std::unordered_map<QString, QString> owners;
    const QJsonObject root = document.object();
    for (const char *kind : {"components", "wires"}) {
        const QJsonArray owningObjects = root.value(QLatin1String(kind)).toArray();
        for (const QJsonValue &value : owningObjects) {
            const QJsonObject owner = value.toObject();
            const QString ownerId = stringOf(owner, "id");
            const QJsonArray shapeIds = owner.value(QLatin1String("shapeID")).toArray();
            for (const QJsonValue &shapeId : shapeIds) {
                if (shapeId.isString())
                    owners.emplace(shapeId.toString(), ownerId);
            }
        }
    }
    return owners;
}

// For BOTTOM_UP with a 100x20 text at (50,10), CENTER and TOP: across is 20, down is 100 and the
// offset is 100, so x becomes 40 and the result is (40,110). The -90 rotation then makes the text
// rise from there and reach y 10.
QPointF alignedTextPosition(double x, double y, double width, double height, const QString &horizontal,
                            const QString &vertical, const QString &orientation)
{
    double across = width;
    double down = height;
    double offset = 0;
    if (orientation == QLatin1String("BOTTOM_UP")) {
        across = height;
        down = width;
        offset = width;
    } else if (orientation == QLatin1String("TOP_DOWN")) {
        across = height;
        down = width;
        offset = -width;
    }
    if (horizontal == QLatin1String("CENTER"))
        x -= across / 2;
    else if (horizontal == QLatin1String("RIGHT"))
        x -= across;
    if (vertical == QLatin1String("MIDDLE"))
        y -= down / 2;
    else if (vertical == QLatin1String("BOTTOM"))
        y -= down;
    return QPointF(x, y + offset);
}

QString diagramToolTip(const QString &annotation, const QString &text)
{
    // When both are empty the empty text is returned without body tags, so no empty tooltip
    // appears.
    if (annotation.isEmpty() && text.isEmpty())
        return text;
    // The back end's text never becomes live markup, whether or not it reads as rich text;
    // the annotation is the caller's own.
    return QLatin1String("<body>") % annotation % config_toolkit::htmlEscaped(text) % QLatin1String("</body>");
}

} // namespace velden::base_configurator
