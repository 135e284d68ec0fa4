/*
 * A scene and view pair for the route editor that replaces Qt's own click selection. The scene
 * toggles the selection of a hit item's group itself. The view sets the cursor over selectable
 * groups and switches to hand-drag panning with Alt. The view creates the scene as its child and
 * installs an event filter that the scene owns.
 */
#include "panels/kveditorgraphicsview.h"

#include "panels/kvgraphicsview.h"
#include "toolkit/core/kvdiagrambackground.h"
#include "toolkit/core/kvkeyboardstate.h"
#include "toolkit/windows/kveditorsceneeventfilter.h"

#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <QMouseEvent>

namespace velden::base_configurator {

KvEditorGraphicsScene::KvEditorGraphicsScene(QObject *parent) : QGraphicsScene(parent) {}

KvEditorGraphicsScene::~KvEditorGraphicsScene() = default;

void KvEditorGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The base press handler is never called, so Qt neither selects items nor starts a drag here;
    // only the toggle below changes the selection. A hit item that has no group ends the press
    // with no signal.
    if (QGraphicsItem *item = itemAt(event->scenePos(), QTransform())) {
        QGraphicsItem *group = item->parentItem();
        if (!group || group->type() != QGraphicsItemGroup::Type)
            return;
        if (group->isEnabled() && group->flags().testFlag(QGraphicsItem::ItemIsSelectable)) {
            group->setSelected(!group->isSelected());
            return;
        }
    }
    // Reached on empty space, or on a group that is disabled or not selectable.
    if (editMode == 0)
        emit selectionChanged();
}

KvEditorGraphicsView::KvEditorGraphicsView(QWidget *parent) : QGraphicsView(parent)
{
    config_toolkit::setDiagramBackground(this);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setAttribute(Qt::WA_MouseTracking, true);
    setScene(new KvEditorGraphicsScene(this));
    KvEditorGraphicsScene *scene = editorScene();
    scene->installEventFilter(new KvEditorSceneEventFilter(scene));
    // Full updates repaint the whole viewport, so tint and style changes are not redrawn item by
    // item.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
}

KvEditorGraphicsView::~KvEditorGraphicsView() = default;

KvEditorGraphicsScene *KvEditorGraphicsView::editorScene() const
{
    return qobject_cast<KvEditorGraphicsScene *>(scene());
}

void KvEditorGraphicsView::updateDragMode()
{
    switchAltDragMode(this);
}

void KvEditorGraphicsView::mouseDoubleClickEvent(QMouseEvent *) {}

void KvEditorGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    if (!config_toolkit::isAltPressed()) {
        QGraphicsItem *item = editorScene()->itemAt(mapToScene(event->pos()), transform());
        // Selectability is set on the group rather than on its shapes, so the group is tested when
        // the item has one.
        QGraphicsItem *candidate = item && item->group() ? item->group() : item;
        setCursor(candidate && candidate->flags().testFlag(QGraphicsItem::ItemIsSelectable) ? Qt::PointingHandCursor
                                                                                              : Qt::ArrowCursor);
    }
    QGraphicsView::mouseMoveEvent(event);
}

void KvEditorGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (dragMode() != ScrollHandDrag || event->button() != Qt::LeftButton || !isInteractive()) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    // Qt reads a hand drag of a few moves as a click on empty space and clears the selection;
    // a pan never changes it, and the scene saw no press to release.
    setInteractive(false);
    QGraphicsView::mouseReleaseEvent(event);
    setInteractive(true);
}

void KvEditorGraphicsView::keyPressEvent(QKeyEvent *)
{
    updateDragMode();
}

void KvEditorGraphicsView::keyReleaseEvent(QKeyEvent *)
{
    updateDragMode();
}

} // namespace velden::base_configurator
