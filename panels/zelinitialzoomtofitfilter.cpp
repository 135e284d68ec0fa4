/*
 * Waits for the first paint event of the watched object, then calls deferZoomToFit on the view and
 * removes itself. It always returns false, so no event is consumed.
 */
#include "panels/zelinitialzoomtofitfilter.h"

#include "toolkit/core/kvzoomutils.h"

#include <QEvent>
#include <QGraphicsView>

namespace velden::config_toolkit::zoomutils {

ZelInitialZoomToFitFilter::ZelInitialZoomToFitFilter(QGraphicsView *view) : QObject(view), m_view(view)
{
}

bool ZelInitialZoomToFitFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        deferZoomToFit(m_view);
        if (watched)
            watched->removeEventFilter(this);
    }
    return false;
}

} // namespace velden::config_toolkit::zoomutils
