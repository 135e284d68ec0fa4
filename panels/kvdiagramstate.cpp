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

bool anyErrorNotice(const KvLocationInfoModel &locations, const QGraphicsItem *group)
{
    const QStringList ids = group->data(KvDiagramRole::Id).toStringList();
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

void setGroupToolTip(QGraphicsItem *group, const QString &raw)
{
    const QString shown = diagramToolTip(QString(), raw);
    group->setToolTip(shown);
    group->setData(KvDiagramRole::ShownToolTip, shown);
    group->setData(KvDiagramRole::RawToolTip, raw);
}

// The tooltip a group shows again: the safe form the builder or a text update made.
QString shownToolTip(const QGraphicsItem *group)
{
    const QVariant shown = group->data(KvDiagramRole::ShownToolTip);
    return shown.isValid() ? shown.toString()
                           : diagramToolTip(QString(), group->data(KvDiagramRole::RawToolTip).toString());
}

void updateText(QGraphicsSimpleTextItem *item, QString value)
{
    bool known = false;
    const int maxLength = item->data(KvDiagramRole::MaxLength).toInt(&known);
    if (known && maxLength >= 0) {
        const QFontMetrics metrics(item->font());
        if (metrics.horizontalAdvance(value) > maxLength)
            value = metrics.elidedText(value, Qt::ElideRight, maxLength);
    }
    item->setText(value);
    const QRectF own = item->boundingRect();
    item->setPos(alignedTextPosition(item->data(KvDiagramRole::X).toDouble(), item->data(KvDiagramRole::Y).toDouble(),
                                     own.width(), own.height(),
                                     item->data(KvDiagramRole::HorizontalAlignment).toString(),
                                     item->data(KvDiagramRole::VerticalAlignment).toString(),
                                     item->data(KvDiagramRole::Orientation).toString()));
    // Taken out and put back, so that the group's bounds follow the new text.
    QGraphicsItem *parent = item->parentItem();
    if (isGroup(parent)) {
        auto *group = static_cast<QGraphicsItemGroup *>(parent);
        group->removeFromGroup(item);
        group->addToGroup(item);
    }
}

// The scene's index, or the same entries walked from the scene now when it has none.
class SceneEntries
{
public:
    explicit SceneEntries(const QGraphicsScene *scene)
    {
        if (const KvDiagramShapeIndex *index = KvDiagramShapeIndex::of(scene)) {
            m_entries = &index->entries();
        } else {
            m_walked = KvDiagramShapeIndex::collect(scene);
            m_entries = &m_walked;
        }
    }
    const std::vector<KvDiagramShapeIndex::Entry> &entries() const { return *m_entries; }

private:
    const std::vector<KvDiagramShapeIndex::Entry> *m_entries = nullptr;
    std::vector<KvDiagramShapeIndex::Entry> m_walked;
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

void KvJsonDiagram::applyStyles(QGraphicsScene *scene, const KvLocationInfoModel *locations,
                                const KvShapeStyleMap &shapeStyles) const
{
    if (!scene)
        return;
    QHash<const QGraphicsItem *, bool> errorOfGroup;
    const SceneEntries walk(scene);
    for (const KvDiagramShapeIndex::Entry &entry : walk.entries()) {
        if (!entry.shape)
            continue;
        const QString styleId = styleNameFor(entry.type, entry.id, shapeStyles);
        if (styleId.isEmpty())
            continue;
        bool hasError = false;
        const QGraphicsItem *group = entry.group;
        if (locations && group) {
            auto known = errorOfGroup.constFind(group);
            if (known == errorOfGroup.cend())
                known = errorOfGroup.insert(group, anyErrorNotice(*locations, group));
            hasError = known.value();
        }
        applyStyle(entry.shape, styleId, hasError);
    }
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
    int hidden = 0;
    for (const KvDiagramShapeIndex::Entry &entry : walk.entries()) {
        if (!entry.shape || entry.ids.size() != 1)
            continue;
        QGraphicsItem *item = entry.item;
        QGraphicsItemGroup *group = entry.group;
        if (hiddenShapes.count(entry.ids.first()) == 0) {
            item->setVisible(true);
            if (group) {
                item->setFlag(QGraphicsItem::ItemIsSelectable, selectable);
                group->setToolTip(shownToolTip(group));
            }
        } else {
            item->setVisible(false);
            if (group) {
                if (selectable)
                    group->setFlag(QGraphicsItem::ItemIsSelectable, false);
                group->setToolTip(QString());
            }
            ++hidden;
        }
    }
    qCDebug(lcLocal, "shape hiding: diagram shapes actually hidden: %d from total scene item count of %d", hidden,
            int(walk.entries().size()));
}

void KvJsonDiagram::updateDiagramTexts(QGraphicsScene *scene, const KvDiagramTextMap &texts,
                                       const KvDiagramTextMap &tooltips)
{
    if (!scene)
        return;
    const SceneEntries walk(scene);
    bool textsChanged = false;
    for (const KvDiagramShapeIndex::Entry &entry : walk.entries()) {
        const QString &shapeId = entry.id;
        QGraphicsItem *parent = entry.parent;
        if (isGroup(parent) && !parent->toolTip().isEmpty()) {
            const auto tooltip = tooltips.find(shapeId);
            if (tooltip != tooltips.end() && tooltip->second != parent->toolTip())
                setGroupToolTip(parent, tooltip->second);
        }
        if (entry.type == QGraphicsSimpleTextItem::Type) {
            auto *textItem = static_cast<QGraphicsSimpleTextItem *>(entry.item);
            const auto text = texts.find(shapeId);
            if (text != texts.end() && text->second != textItem->text()) {
                updateText(textItem, text->second);
                textsChanged = true;
            }
        }
    }
    // Only new texts move bounds here; the rest of the scene is where its rectangle was taken.
    if (textsChanged || scene->sceneRect().isEmpty())
        scene->setSceneRect(scene->itemsBoundingRect());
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
