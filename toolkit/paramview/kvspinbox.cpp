/*
 * A spin box that passes wheel events on only when focused and not wheelDisabled; StrongFocus
 * keeps the wheel alone from focusing it.
 */
#include "toolkit/paramview/kvspinbox.h"

#include <QWheelEvent>

namespace velden::config_toolkit {

KvSpinBox::KvSpinBox(QWidget *parent) : QSpinBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

KvSpinBox::~KvSpinBox() = default;

void KvSpinBox::wheelEvent(QWheelEvent *event)
{
    if (!wheelDisabled && hasFocus())
        QAbstractSpinBox::wheelEvent(event);
}

} // namespace velden::config_toolkit
