#include "toolkit/windows/kveditorsceneeventfilter.h"

#include <QEvent>
#include <QGuiApplication>

namespace velden::base_configurator {

KvEditorSceneEventFilter::KvEditorSceneEventFilter(QObject *parent) : QObject(parent) {}

KvEditorSceneEventFilter::~KvEditorSceneEventFilter() = default;

bool KvEditorSceneEventFilter::eventFilter(QObject *, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::GraphicsSceneMousePress && type != QEvent::GraphicsSceneMouseDoubleClick)
        return false;
    // The keyboard as it is now, not the modifiers the event carries.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

} // namespace velden::base_configurator
