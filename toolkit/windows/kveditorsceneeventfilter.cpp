/*
 * Swallows graphics-scene mouse presses and double-clicks whenever isAltPressed() reports Alt
 * held, whatever object is watched; all other events always pass.
 */
#include "toolkit/windows/kveditorsceneeventfilter.h"

#include "toolkit/core/kvkeyboardstate.h"

#include <QEvent>

namespace velden::base_configurator {

KvEditorSceneEventFilter::KvEditorSceneEventFilter(QObject *parent) : QObject(parent) {}

KvEditorSceneEventFilter::~KvEditorSceneEventFilter() = default;

bool KvEditorSceneEventFilter::eventFilter(QObject *, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::GraphicsSceneMousePress && type != QEvent::GraphicsSceneMouseDoubleClick)
        return false;
    return config_toolkit::isAltPressed();
}

} // namespace velden::base_configurator
