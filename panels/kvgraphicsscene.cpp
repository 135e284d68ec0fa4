/*
 * Clears the selection on every press and double click. The left button then goes on to
 * QGraphicsScene; any other button selects the topmost visible, selectable group (or ungrouped
 * item) under the cursor and stops there. Every selection change repaints the whole scene.
 */
#include "panels/kvgraphicsscene.h"

#include "toolkit/windows/kveditorsceneeventfilter.h"

#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <QTransform>

namespace velden::base_configurator {

KvGraphicsScene::KvGraphicsScene(QObject *parent) : QGraphicsScene(parent)
{
    // The filter has the scene as parent and is deleted with it.
    installEventFilter(new KvEditorSceneEventFilter(this));
    connect(this, &QGraphicsScene::selectionChanged, this, &KvGraphicsScene::fixSelectionRefreshBug);
}

KvGraphicsScene::~KvGraphicsScene()
{
    // The base destructor changes the selection while it deletes the items.
    disconnect(this, &QGraphicsScene::selectionChanged, this, &KvGraphicsScene::fixSelectionRefreshBug);
}

QGraphicsItem *KvGraphicsScene::selectionTarget(QGraphicsItem *item)
{
    if (!item)
        return nullptr;
    QGraphicsItem *group = item->group();
    return group ? group : item;
}

bool KvGraphicsScene::isSelectable(const QGraphicsItem *item)
{
    return item && item->flags().testFlag(QGraphicsItem::ItemIsSelectable);
}

void KvGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    clearSelection();
    if (!selectTopmostSelectable(event))
        QGraphicsScene::mousePressEvent(event);
}

void KvGraphicsScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    clearSelection();
    if (!selectTopmostSelectable(event))
        QGraphicsScene::mouseDoubleClickEvent(event);
}

bool KvGraphicsScene::selectTopmostSelectable(QGraphicsSceneMouseEvent *event)
{
    // False hands the event to the base handler.
    if (event->button() == Qt::LeftButton)
        return false;
    event->accept();
    const QList<QGraphicsItem *> under =
        items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder, QTransform());
    for (QGraphicsItem *item : under) {
        QGraphicsItem *target = selectionTarget(item);
        // The target is tested, not the hit item, so a selectable shape inside an unselectable
        // group is passed over.
        if (target->isVisible() && isSelectable(target)) {
            target->setSelected(true);
            break;
        }
    }
    return true;
}

void KvGraphicsScene::fixSelectionRefreshBug()
{
    // A null rectangle makes QGraphicsScene update all of the scene.
    update(QRectF());
}

} // namespace velden::base_configurator
