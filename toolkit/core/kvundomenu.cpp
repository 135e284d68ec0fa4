/*
 * A menu that passes events to QMenu unchanged and emits onLeave after the base has handled the
 * pointer leaving.
 */
#include "toolkit/core/kvundomenu.h"

namespace velden::config_toolkit {

KvUndoMenu::KvUndoMenu(QWidget *parent) : QMenu(parent) {}

KvUndoMenu::~KvUndoMenu() = default;

void KvUndoMenu::mousePressEvent(QMouseEvent *event)
{
    QMenu::mousePressEvent(event);
}

void KvUndoMenu::leaveEvent(QEvent *event)
{
    QMenu::leaveEvent(event);
    emit onLeave();
}

} // namespace velden::config_toolkit
