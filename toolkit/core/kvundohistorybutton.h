#pragma once

#include "toolkit/core/kvundomenu.h"

#include <QList>

class QAction;
class QToolButton;

namespace velden::config_toolkit {

class KvUndoStack;

/// One history tool button of the undo stack: the button, its default action and its
/// drop-down menu of steps. The menu's connections refer to the holder, so it stays put.
struct KvUndoHistoryButton
{
    KvUndoHistoryButton();
    KvUndoHistoryButton(const KvUndoHistoryButton &) = delete;
    KvUndoHistoryButton &operator=(const KvUndoHistoryButton &) = delete;

    KvUndoStack *stack = nullptr;
    QToolButton *toolButton = nullptr;
    QAction *action = nullptr;
    KvUndoMenu menu;
    /// The menu's step entries, the nearest step first.
    QList<QAction *> stepActions;
};

/// Resets the holder's pointers and entries and makes the menu show every entry in normal
/// weight when it opens and when the pointer leaves it. The holder's constructor runs it.
void createHistoryMenu(KvUndoHistoryButton &holder);

/// Bold (700) for the step entries at positions 0 to n, normal (400) for the rest;
/// n = -1 makes all entries normal.
void emphasizeMenuActionsUpTo(KvUndoHistoryButton &holder, int n);

} // namespace velden::config_toolkit
