#include "toolkit/core/zellineedit.h"

#include <QTimer>

namespace velden::config_toolkit {

ZelLineEdit::ZelLineEdit(QWidget *parent) : QLineEdit(parent) {}

ZelLineEdit::~ZelLineEdit() = default;

void ZelLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Deferred: a mouse press that gave the focus would otherwise place the cursor over it.
    if (selectAllOnFocus)
        QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

} // namespace velden::config_toolkit
