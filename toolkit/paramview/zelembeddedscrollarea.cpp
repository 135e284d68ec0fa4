/*
 * Passes wheel events that the inner scroll area cannot use to the viewport of the nearest
 * enclosing QScrollArea, so the outer panel scrolls instead. With Control held, every wheel event
 * stays here.
 */
#include "toolkit/paramview/zelembeddedscrollarea.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace velden::config_toolkit {

ZelEmbeddedScrollArea::ZelEmbeddedScrollArea(QWidget *parent) : QScrollArea(parent) {}

ZelEmbeddedScrollArea::~ZelEmbeddedScrollArea() = default;

bool ZelEmbeddedScrollArea::event(QEvent *event)
{
    if (event && event->type() == QEvent::Wheel
        && !(QApplication::keyboardModifiers() & Qt::ControlModifier)) {
        const QScrollBar *vertical = verticalScrollBar();
        const bool anyVisible = vertical->isVisible() || horizontalScrollBar()->isVisible();
        // At either end of the vertical range the step goes outward, whichever way the wheel
        // turns.
        const bool verticalAtEnd = vertical->isVisible()
            && (vertical->value() == vertical->minimum() || vertical->value() == vertical->maximum());
        if (!anyVisible || verticalAtEnd) {
            // Only the nearest enclosing scroll area gets the event; with none, it falls through
            // to the normal handling below.
            for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
                if (auto *outer = qobject_cast<QScrollArea *>(ancestor)) {
                    QApplication::sendEvent(outer->viewport(), event);
                    return true;
                }
            }
        }
    }
    return QScrollArea::event(event);
}

} // namespace velden::config_toolkit
