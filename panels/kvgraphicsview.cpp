/*
 * Sets up the diagram background, antialiasing, mouse tracking and a KvGraphicsScene of its own. A
 * left press records whether it starts an Alt pan, and the release of such a press is passed on
 * with interaction off, so the scene neither sees it nor changes the selection. Key presses and
 * releases only check Alt again through switchAltDragMode. Moves and double clicks without Alt
 * look up the topmost selectable target to set the cursor or to emit the signal.
 */
#include "panels/kvgraphicsview.h"

#include "panels/kvgraphicsscene.h"
#include "toolkit/core/kvdiagrambackground.h"
#include "toolkit/core/kvkeyboardstate.h"
#include "toolkit/core/kvzoomutils.h"

#include <QGraphicsItem>
#include <QMouseEvent>
#include <QWheelEvent>

namespace velden::base_configurator {

using config_toolkit::isAltPressed;

KvGraphicsView::KvGraphicsView(QWidget *parent) : QGraphicsView(parent)
{
    config_toolkit::setDiagramBackground(this);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setAttribute(Qt::WA_MouseTracking, true);
    setScene(new KvGraphicsScene(this));
}

KvGraphicsView::~KvGraphicsView() = default;

QGraphicsItem *KvGraphicsView::selectableTargetAt(const QPoint &position) const
{
    if (!scene())
        return nullptr;
    const QList<QGraphicsItem *> under =
        scene()->items(mapToScene(position), Qt::IntersectsItemShape, Qt::DescendingOrder, transform());
    for (QGraphicsItem *item : under) {
        QGraphicsItem *target = KvGraphicsScene::selectionTarget(item);
        if (KvGraphicsScene::isSelectable(target))
            return target;
    }
    return nullptr;
}

void KvGraphicsView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_panPress = dragMode() == ScrollHandDrag;
    if (stickySelection && scene() && !scene()->selectedItems().isEmpty()) {
        // itemAt takes view coordinates. A press on empty space, or on a shape of an unselectable
        // group, is swallowed whole, so the selection stays.
        QGraphicsItem *item = itemAt(event->position().toPoint());
        if (!item)
            return;
        if (QGraphicsItem *group = item->group(); group && !KvGraphicsScene::isSelectable(group))
            return;
    }
    QGraphicsView::mousePressEvent(event);
}

void KvGraphicsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!isAltPressed() && event->button() == Qt::LeftButton) {
        if (QGraphicsItem *target = selectableTargetAt(event->position().toPoint()))
            emit selectableItemDoubleClicked(target);
    }
    QGraphicsView::mouseDoubleClickEvent(event);
}

void KvGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    if (!isAltPressed()) {
        const Qt::CursorShape shape =
            selectableTargetAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor;
        // Once switchAltDragMode has unset the cursor, WA_SetCursor is off and the shape is set
        // again, whatever cursor() reports.
        if (!testAttribute(Qt::WA_SetCursor) || cursor().shape() != shape)
            setCursor(shape);
    }
    QGraphicsView::mouseMoveEvent(event);
}

void KvGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_panPress || !isInteractive()) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    // Qt reads a hand drag of a few moves as a click on empty space and clears the selection;
    // a pan never changes it. The scene saw no press, so it needs no release either.
    m_panPress = false;
    setInteractive(false);
    QGraphicsView::mouseReleaseEvent(event);
    setInteractive(true);
}

void KvGraphicsView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        const int delta = event->angleDelta().y();
        // A purely horizontal wheel has a y delta of 0 and scrolls as usual.
        if (delta > 0) {
            config_toolkit::zoomutils::zoomViewIn(this);
            event->accept();
            return;
        }
        if (delta < 0) {
            config_toolkit::zoomutils::zoomViewOut(this);
            event->accept();
            return;
        }
    }
    QGraphicsView::wheelEvent(event);
}

void KvGraphicsView::keyPressEvent(QKeyEvent *)
{
    // The base handler is not called, so no key reaches the scene through this view.
    updateDragMode();
}

void KvGraphicsView::keyReleaseEvent(QKeyEvent *)
{
    updateDragMode();
}

void KvGraphicsView::updateDragMode()
{
    switchAltDragMode(this);
}

void switchAltDragMode(QGraphicsView *view)
{
    const bool alt = isAltPressed();
    const QGraphicsView::DragMode wanted = alt ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag;
    if (view->dragMode() == wanted)
        return;
    // While panning, moves need no hover cursor; tracking comes back on with the plain mode.
    view->setAttribute(Qt::WA_MouseTracking, !alt);
    view->unsetCursor();
    view->setDragMode(wanted);
}

} // namespace velden::base_configurator
