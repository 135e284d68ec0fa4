/*
 * Turns Ctrl with a vertical wheel turn into one zoom step of the owner, up to zoomIn and down to
 * zoomOut; every other wheel event goes to the base view.
 */
#include "panels/zelcustomzoomgraphicsview.h"

#include "panels/zeladdresssummarywidget.h"

#include <QWheelEvent>

namespace velden::base_configurator {

ZelCustomZoomGraphicsView::ZelCustomZoomGraphicsView(QWidget *parent) : KvGraphicsView(parent) {}

ZelCustomZoomGraphicsView::~ZelCustomZoomGraphicsView() = default;

void ZelCustomZoomGraphicsView::setOwner(ZelAddressSummaryWidget *owner)
{
    m_owner = owner;
}

void ZelCustomZoomGraphicsView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A destroyed owner reads as null through the guarded pointer, so the wheel then scrolls.
    if (event->modifiers().testFlag(Qt::ControlModifier) && delta != 0 && m_owner) {
        if (delta > 0)
            m_owner->zoomIn();
        else
            m_owner->zoomOut();
        event->accept();
        return;
    }
    KvGraphicsView::wheelEvent(event);
}

} // namespace velden::base_configurator
