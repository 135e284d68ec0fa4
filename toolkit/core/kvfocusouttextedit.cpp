/*
 * Turns each focus-out event into a focusLost signal, emitted after the text edit's own focus-out
 * handling.
 */
#include "toolkit/core/kvfocusouttextedit.h"

namespace velden::config_toolkit {

KvFocusOutTextEdit::KvFocusOutTextEdit(QWidget *parent) : QTextEdit(parent) {}

KvFocusOutTextEdit::~KvFocusOutTextEdit() = default;

void KvFocusOutTextEdit::focusOutEvent(QFocusEvent *event)
{
    // The base handler runs first, so listeners react only after the edit has finished its own
    // focus-out work.
    QTextEdit::focusOutEvent(event);
    emit focusLost();
}

} // namespace velden::config_toolkit
