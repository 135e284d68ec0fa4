// The state of a built JSON diagram: looks, hidden shapes, texts and location selection.
#include "panels/kvdiagramscenebuilder.h"
#include "panels/kvdiagramshapeitems.h"
#include "panels/kvjsondiagram.h"
#include "panels/kvlocationinfomodel.h"
#include "toolkit/core/logcategories.h"

#include <QFontMetrics>
#include <QGraphicsItemGroup>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace velden::base_configurator {

using config_toolkit::KvPenGrownItem;

namespace {

template<typename Base>
void setGrownPen(QAbstractGraphicsShapeItem *item, const QPen &pen)
{
    static_cast<KvPenGrownItem<Base> *>(item)->setPen(pen);
}

void setPlainPen(QAbstractGraphicsShapeItem *item, const QPen &pen)
{
    item->setPen(pen);
}

template<typename Base>
KvShapePenSetter grownPenSetter(QAbstractGraphicsShapeItem *item)
{
    return dynamic_cast<KvPenGrownItem<Base> *>(item) ? &setGrownPen<Base> : &setPlainPen;
}

bool anyErrorNotice(const KvLocationInfoModel &locations, const QStringList &ids)
{
    for (const QString &id : ids) {
        if (locations.hasErrorNotice(id))
            return true;
    }
    return false;
}

bool isGroup(const QGraphicsItem *item)
{
    return item && item->type() == QGraphicsItemGroup::Type;
}

// Sets a new text where its placement puts it; the parent group's bounds are left to the caller.
void updateText(QGraphicsSimpleTextItem *item, QString value, const KvDiagramShapeIndex::TextPlace &place)
{
    if (place.maxLengthKnown && place.maxLength >= 0) {
        const QFontMetrics metrics(item->font());
        if (metrics.horizontalAdvance(value) > place.maxLength)
            value = metrics.elidedText(value, Qt::ElideRight, place.maxLength);
    }
    item->setText(value);
    const QRectF own = item->boundingRect();
    item->setPos(alignedTextPosition(place.x, place.y, own.width(), own.height(), place.horizontal, place.vertical,
                                     place.orientation));
}

// The groups whose members got new texts, each with the last of those texts.
class GroupsToRefit
{
public:
    void add(QGraphicsItem *item)
    {
        QGraphicsItem *parent = item->parentItem();
        if (!isGroup(parent))
            return;
        auto *group = static_cast<QGraphicsItemGroup *>(parent);
        const auto known = std::find_if(m_groups.begin(), m_groups.end(),
                                        [group](const auto &pair) { return pair.first == group; });
        if (known == m_groups.end())
            m_groups.emplace_back(group, item);
        else
            known->second = item;
    }

    /// Each group's last new text taken out and put back: Qt takes the group's bounds from all
    /// its children then, so they follow every new text at once.
    void refit()
    {
        for (const auto &[group, item] : m_groups) {
            group->removeFromGroup(item);
            group->addToGroup(item);
        }
    }

private:
    std::vector<std::pair<QGraphicsItemGroup *, QGraphicsItem *>> m_groups;
};

// The scene's index, or the same entries walked from the scene now when it has none.
class SceneEntries
{
public:
    using Entry = KvDiagramShapeIndex::Entry;

    explicit SceneEntries(const QGraphicsScene *scene)
    {
        if (const KvDiagramShapeIndex *index = KvDiagramShapeIndex::of(scene)) {
            m_index = index;
            m_entries = &index->entries();
            m_lookup = &index->lookup();
            m_styleSlots = &index->styleSlots();
        } else {
            m_walked = KvDiagramShapeIndex::collect(scene);
            m_walkedLookup = KvDiagramShapeIndex::lookupOf(m_walked);
            m_entries = &m_walked;
            m_lookup = &m_walkedLookup;
        }
    }
    const std::vector<Entry> &entries() const { return *m_entries; }
    const std::vector<KvDiagramShapeIndex::Lookup::Hot> &hot() const { return m_lookup->hot; }
    const std::vector<QGraphicsItem *> &items() const { return m_lookup->items; }
    int groupCount() const { return m_lookup->groupCount; }
    const std::vector<int> &lastHiding() const { return m_lookup->lastHiding; }

    /// The map resolved onto the entries: the index keeps the last one and takes the map
    /// again only when it differs; a walked scene takes it every time.
    const KvDiagramShapeIndex::StyleSlots &styleSlots(const KvShapeStyleMap &shapeStyles) const
    {
        KvDiagramShapeIndex::StyleSlots &resolved = m_styleSlots ? *m_styleSlots : m_walkedStyleSlots;
        if (!resolved.holds(shapeStyles))
            resolved.take(shapeStyles, *m_lookup);
        return resolved;
    }

    /// The location ids of the group in the slot (its data 256 as a list).
    QStringList groupIds(int slot, const QGraphicsItem *group) const
    {
        const int position = m_lookup->groupEntries[std::size_t(slot)];
        return position >= 0 ? entries()[std::size_t(position)].ids : group->data(KvDiagramRole::Id).toStringList();
    }

    /// The placement of the text item at the position.
    const KvDiagramShapeIndex::TextPlace &textPlace(int position) const
    {
        if (m_index)
            return m_index->textPlace(position);
        m_walkedPlace = KvDiagramShapeIndex::TextPlace::of(entries()[std::size_t(position)].item);
        return m_walkedPlace;
    }

    /// The tooltip the group in the slot shows again when one of its shapes shows.
    QString shownToolTip(int slot, const QGraphicsItem *group) const
    {
        return m_index ? m_index->shownToolTip(slot, group) : groupShownToolTip(group);
    }

    /// Sets the group's tooltip to the safe form of raw, unless it shows that already with raw
    /// kept; slot is the group's slot, or -1 when the group has none among the entries.
    void setGroupToolTip(QGraphicsItem *group, int slot, const QString &current, const QString &raw) const
    {
        const QString shown = diagramToolTip(QString(), raw);
        if (current == shown && group->data(KvDiagramRole::ShownToolTip).toString() == shown &&
            group->data(KvDiagramRole::RawToolTip).toString() == raw)
            return;
        group->setToolTip(shown);
        group->setData(KvDiagramRole::ShownToolTip, shown);
        group->setData(KvDiagramRole::RawToolTip, raw);
        if (m_index)
            m_index->setShownToolTip(slot, shown);
    }

    /// The first position of the entries with the shape id, -1 when there is none; next()
    /// gives the later ones in ascending order.
    int firstOf(const QString &id) const { return m_lookup->first.value(id, -1); }
    int next(int position) const { return m_lookup->next[std::size_t(position)]; }
    /// Entries whose one-element list differs from their string.
    const std::vector<int> &listAliases() const { return m_lookup->listAliases; }

    /// An entry named by the text or the tooltip map, with the values the maps give it.
    struct Named
    {
        int position = 0;
        const QString *text = nullptr;
        const QString *toolTip = nullptr;
    };

    /// The entries whose shape id is a key of either map, in ascending position, each once
    /// (an entry named by both maps has both values).
    std::vector<Named> namedBy(const KvDiagramTextMap &texts, const KvDiagramTextMap &toolTips) const
    {
        // Each position's place in `found`, one up (0: not named); then read in position order.
        std::vector<int> placeOf(entries().size(), 0);
        std::vector<Named> found;
        found.reserve(texts.size() + toolTips.size());
        const auto name = [&](int i, const QString *text, const QString *toolTip) {
            int &place = placeOf[std::size_t(i)];
            if (place == 0) {
                found.push_back({i, text, toolTip});
                place = int(found.size());
                return;
            }
            Named &both = found[std::size_t(place - 1)];
            both.text = text ? text : both.text;
            both.toolTip = toolTip ? toolTip : both.toolTip;
        };
        for (const auto &pair : texts) {
            for (int i = firstOf(pair.first); i >= 0; i = next(i))
                name(i, &pair.second, nullptr);
        }
        for (const auto &pair : toolTips) {
            for (int i = firstOf(pair.first); i >= 0; i = next(i))
                name(i, nullptr, &pair.second);
        }
        std::vector<Named> named;
        named.reserve(found.size());
        for (const int place : placeOf) {
            if (place != 0)
                named.push_back(found[std::size_t(place - 1)]);
        }
        return named;
    }

private:
    const KvDiagramShapeIndex *m_index = nullptr;
    const std::vector<Entry> *m_entries = nullptr;
    const KvDiagramShapeIndex::Lookup *m_lookup = nullptr;
    std::vector<Entry> m_walked;
    KvDiagramShapeIndex::Lookup m_walkedLookup;
    KvDiagramShapeIndex::StyleSlots *m_styleSlots = nullptr;
    mutable KvDiagramShapeIndex::StyleSlots m_walkedStyleSlots;
    mutable KvDiagramShapeIndex::TextPlace m_walkedPlace;
};

} // namespace

KvShapePenSetter diagramShapePenSetter(QAbstractGraphicsShapeItem *item)
{
    // Our shape classes announce a width change first; others take the pen as Qt does.
    switch (item ? item->type() : 0) {
    case QGraphicsEllipseItem::Type:
        return grownPenSetter<QGraphicsEllipseItem>(item);
    case QGraphicsPathItem::Type:
        return grownPenSetter<QGraphicsPathItem>(item);
    case QGraphicsPolygonItem::Type:
        return grownPenSetter<QGraphicsPolygonItem>(item);
    case QGraphicsSimpleTextItem::Type:
        return grownPenSetter<QGraphicsSimpleTextItem>(item);
    default:
        return &setPlainPen;
    }
}

void setDiagramShapePen(QAbstractGraphicsShapeItem *item, const QPen &pen)
{
    diagramShapePenSetter(item)(item, pen);
}

namespace {

// The entries whose shapes a set of hidden shape ids hides (a shape of that one id).
std::vector<char> entriesToHide(const SceneEntries &walk, const std::set<QString> &hiddenShapes)
{
    const std::vector<KvDiagramShapeIndex::Entry> &entries = walk.entries();
    std::vector<char> toHide(entries.size(), 0);
    for (const QString &id : hiddenShapes) {
        for (int i = walk.firstOf(id); i >= 0; i = walk.next(i)) {
            const KvDiagramShapeIndex::Entry &entry = entries[std::size_t(i)];
            if (entry.ids.size() == 1 && entry.ids.first() == id)
                toHide[std::size_t(i)] = 1;
        }
    }
    for (int i : walk.listAliases())
        toHide[std::size_t(i)] = hiddenShapes.count(entries[std::size_t(i)].ids.first()) > 0;
    return toHide;
}

// Whether an entry's shape takes part in hiding and showing.
bool hides(const KvDiagramShapeIndex::Lookup::Hot &entry)
{
    return entry.shape && entry.singleId;
}

// Shows or hides one entry's shape; a hidden one makes its group unselectable.
void showOrHide(const KvDiagramShapeIndex::Lookup::Hot &entry, bool hide, bool selectable)
{
    QGraphicsItem *item = entry.shape;
    if (!hide) {
        item->setVisible(true);
        if (entry.group && item->flags().testFlag(QGraphicsItem::ItemIsSelectable) != selectable)
            item->setFlag(QGraphicsItem::ItemIsSelectable, selectable);
    } else {
        item->setVisible(false);
        if (entry.group && selectable && entry.group->flags().testFlag(QGraphicsItem::ItemIsSelectable))
            entry.group->setFlag(QGraphicsItem::ItemIsSelectable, false);
    }
}

// A group's tooltip follows the last of its shapes in the walk: shown, or hidden (none).
void followHiddenShapes(const SceneEntries &walk, const std::vector<char> &toHide)
{
    const std::vector<KvDiagramShapeIndex::Lookup::Hot> &hot = walk.hot();
    const std::vector<int> &lastHiding = walk.lastHiding();
    for (std::size_t slot = 0; slot < lastHiding.size(); ++slot) {
        const int last = lastHiding[slot];
        if (last < 0)
            continue;
        QGraphicsItemGroup *group = hot[std::size_t(last)].group;
        const QString toolTip = toHide[std::size_t(last)] ? QString() : walk.shownToolTip(int(slot), group);
        if (group->toolTip() != toolTip)
            group->setToolTip(toolTip);
    }
}

void logHidden(const std::vector<char> &toHide, const SceneEntries &walk)
{
    if (!lcLocal().isDebugEnabled())
        return;
    int hidden = 0;
    for (std::size_t i = 0; i < toHide.size(); ++i)
        hidden += toHide[i] && hides(walk.hot()[i]) ? 1 : 0;
    qCDebug(lcLocal, "shape hiding: diagram shapes actually hidden: %d from total scene item count of %d", hidden,
            int(toHide.size()));
}

// Sets the texts and group tooltips the maps name; true when a text changed.
bool setNamedTexts(const SceneEntries &walk, const KvDiagramTextMap &texts, const KvDiagramTextMap &tooltips)
{
    const std::vector<KvDiagramShapeIndex::Entry> &entries = walk.entries();
    bool textsChanged = false;
    GroupsToRefit groups;
    for (const SceneEntries::Named &named : walk.namedBy(texts, tooltips)) {
        const KvDiagramShapeIndex::Entry &entry = entries[std::size_t(named.position)];
        QGraphicsItem *parent = entry.parent;
        if (named.toolTip && isGroup(parent)) {
            const QString current = parent->toolTip();
            if (!current.isEmpty() && *named.toolTip != current)
                walk.setGroupToolTip(parent, parent == entry.group ? entry.groupSlot : -1, current, *named.toolTip);
        }
        if (named.text && entry.type == QGraphicsSimpleTextItem::Type) {
            auto *textItem = static_cast<QGraphicsSimpleTextItem *>(entry.item);
            if (*named.text != textItem->text()) {
                updateText(textItem, *named.text, walk.textPlace(named.position));
                groups.add(textItem);
                textsChanged = true;
            }
        }
    }
    groups.refit();
    return textsChanged;
}

// The looks of a style map for the entries: each style id of the map found once, the error
// notices of each group asked once.
class Looks
{
public:
    Looks(const SceneEntries &walk, const KvJsonDiagram &diagram, const KvLocationInfoModel *locations,
          const KvShapeStyleMap &shapeStyles)
        : m_walk(walk), m_locations(locations), m_resolved(walk.styleSlots(shapeStyles)),
          m_styleOfSlot(m_resolved.styleIds.size()), m_errorOfGroup(std::size_t(walk.groupCount()), -1)
    {
        // An id the styles do not define leaves its shapes as they are.
        for (std::size_t slot = 0; slot < m_styleOfSlot.size(); ++slot) {
            const auto style = diagram.styles.find(m_resolved.styleIds[slot]);
            if (style == diagram.styles.end())
                continue;
            m_styleOfSlot[slot] = {&style->second.forState(KvDiagramStyle::Normal),
                                   &style->second.forState(KvDiagramStyle::Error)};
        }
    }

    /// Paints the entry's shape with its look, if its style is known.
    void apply(std::size_t i)
    {
        const int slot = m_resolved.slotOf[i];
        if (slot < 0)
            return;
        const KvDiagramShapeIndex::Lookup::Hot &entry = m_walk.hot()[i];
        const StyleLooks &style = m_styleOfSlot[std::size_t(slot)];
        if (!style.normal || !entry.styled)
            return;
        bool hasError = false;
        if (m_locations && entry.group) {
            signed char &known = m_errorOfGroup[std::size_t(entry.groupSlot)];
            if (known < 0)
                known = anyErrorNotice(*m_locations, m_walk.groupIds(entry.groupSlot, entry.group)) ? 1 : 0;
            hasError = known > 0;
        }
        const KvDiagramPenBrush &look = hasError ? *style.error : *style.normal;
        entry.shape->setBrush(look.brush);
        (entry.penSetter ? entry.penSetter : diagramShapePenSetter(entry.shape))(entry.shape, look.pen);
    }

private:
    const SceneEntries &m_walk;
    const KvLocationInfoModel *m_locations;
    const KvDiagramShapeIndex::StyleSlots &m_resolved;
    // Per style slot: the looks of its style, null when the styles do not define it.
    struct StyleLooks
    {
        const KvDiagramPenBrush *normal = nullptr;
        const KvDiagramPenBrush *error = nullptr;
    };
    std::vector<StyleLooks> m_styleOfSlot;
    // Per group slot: not yet known (-1), without (0) or with (1) an error notice.
    std::vector<signed char> m_errorOfGroup;
};

// Only new texts move bounds; the rest of the scene is where its rectangle was taken.
bool takesSceneRect(const QGraphicsScene *scene, bool textsChanged)
{
    return textsChanged || scene->sceneRect().isEmpty();
}

} // namespace

void KvJsonDiagram::applyStyles(QGraphicsScene *scene, const KvLocationInfoModel *locations,
                                const KvShapeStyleMap &shapeStyles) const
{
    if (!scene)
        return;
    const SceneEntries walk(scene);
    Looks looks(walk, *this, locations, shapeStyles);
    for (std::size_t i = 0; i < walk.hot().size(); ++i)
        looks.apply(i);
}

void KvJsonDiagram::applyStyle(QAbstractGraphicsShapeItem *item, const QString &styleId, bool hasError) const
{
    const auto style = styles.find(styleId);
    if (!item || style == styles.end())
        return;
    const KvDiagramPenBrush &look = style->second.forState(hasError ? KvDiagramStyle::Error : KvDiagramStyle::Normal);
    item->setBrush(look.brush);
    setDiagramShapePen(item, look.pen);
}

void KvJsonDiagram::applyHiddenShapes(QGraphicsView *view, const std::set<QString> &hiddenShapes) const
{
    QGraphicsScene *scene = view ? view->scene() : nullptr;
    if (!scene)
        return;
    const SceneEntries walk(scene);
    const std::vector<char> toHide = entriesToHide(walk, hiddenShapes);
    const std::vector<KvDiagramShapeIndex::Lookup::Hot> &hot = walk.hot();
    for (std::size_t i = 0; i < hot.size(); ++i) {
        if (hides(hot[i]))
            showOrHide(hot[i], toHide[i], selectable);
    }
    followHiddenShapes(walk, toHide);
    logHidden(toHide, walk);
}

void KvJsonDiagram::updateDiagramTexts(QGraphicsScene *scene, const KvDiagramTextMap &texts,
                                       const KvDiagramTextMap &tooltips)
{
    if (!scene)
        return;
    const SceneEntries walk(scene);
    if (takesSceneRect(scene, setNamedTexts(walk, texts, tooltips)))
        scene->setSceneRect(KvDiagramShapeIndex::boundingRect(walk.items()));
}

void KvJsonDiagram::applyState(QGraphicsView *view, const std::set<QString> &hiddenShapes,
                               const KvDiagramTextMap &texts, const KvDiagramTextMap &tooltips,
                               const KvLocationInfoModel *locations, const KvShapeStyleMap &shapeStyles) const
{
    QGraphicsScene *scene = view ? view->scene() : nullptr;
    if (!scene)
        return;
    const SceneEntries walk(scene);
    const std::vector<char> toHide = entriesToHide(walk, hiddenShapes);
    followHiddenShapes(walk, toHide);
    logHidden(toHide, walk);
    const bool rect = takesSceneRect(scene, setNamedTexts(walk, texts, tooltips));
    Looks looks(walk, *this, locations, shapeStyles);
    // One pass: each item shown or hidden, painted and measured while it is at hand.
    const std::vector<KvDiagramShapeIndex::Lookup::Hot> &hot = walk.hot();
    const std::vector<QGraphicsItem *> &items = walk.items();
    KvDiagramShapeIndex::BoundsUnion bounds;
    for (std::size_t i = 0; i < hot.size(); ++i) {
        if (hides(hot[i]))
            showOrHide(hot[i], toHide[i], selectable);
        looks.apply(i);
        if (rect)
            bounds.add(items[i]->sceneBoundingRect());
    }
    if (rect)
        scene->setSceneRect(bounds.rect());
}

QStringList KvJsonDiagram::itemTexts(const QGraphicsItem *item)
{
    return item ? item->data(KvDiagramRole::SearchTexts).toStringList() : QStringList();
}

bool KvJsonDiagram::selectLocation(QGraphicsView *view, const QString &locationId)
{
    QGraphicsScene *scene = view ? view->scene() : nullptr;
    if (!scene)
        return false;
    const QList<QGraphicsItem *> selected = scene->selectedItems();
    if (selected.size() == 1 && selected.first()->data(KvDiagramRole::Id).toStringList().contains(locationId)) {
        QGraphicsItem *item = selected.first();
        const QRectF bounds = item->sceneBoundingRect();
        const QRect area = view->rect();
        bool cornerInView = false;
        for (const QPointF &corner : {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()})
            cornerInView = cornerInView || area.contains(view->mapFromScene(corner));
        if (!cornerInView)
            view->ensureVisible(item, 50, 50);
        return true;
    }
    return selectAndShowLocationItem(view, locationId);
}

bool selectLocationItem(QGraphicsView *view, const QString &locationId)
{
    QGraphicsScene *scene = view ? view->scene() : nullptr;
    if (!scene)
        return false;
    scene->clearSelection();
    const QList<QGraphicsItem *> items = scene->items(Qt::DescendingOrder);
    for (QGraphicsItem *item : items) {
        if (item->isVisible() && item->data(KvDiagramRole::Id).toStringList().contains(locationId)) {
            item->setSelected(true);
            return true;
        }
    }
    return false;
}

bool selectAndShowLocationItem(QGraphicsView *view, const QString &locationId)
{
    if (!selectLocationItem(view, locationId))
        return false;
    const QList<QGraphicsItem *> selected = view->scene()->selectedItems();
    if (selected.size() != 1)
        return false;
    view->ensureVisible(selected.first(), 50, 50);
    return true;
}

} // namespace velden::base_configurator
