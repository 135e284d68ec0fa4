/*
 * Sets up an undo history button's holder and switches the weight of its menu's step entries by
 * position.
 */
#include "toolkit/core/kvundohistorybutton.h"

#include <QAction>
#include <QFont>

namespace velden::config_toolkit {

KvUndoHistoryButton::KvUndoHistoryButton()
{
    createHistoryMenu(*this);
}

void createHistoryMenu(KvUndoHistoryButton &holder)
{
    holder.stack = nullptr;
    holder.toolButton = nullptr;
    holder.action = nullptr;
    holder.stepActions.clear();
    KvUndoHistoryButton *const h = &holder;
    // Direct connections run the reset synchronously, inside the menu's own emission of
    // aboutToShow and onLeave.
    QObject::connect(&holder.menu, &QMenu::aboutToShow, &holder.menu, [h] { emphasizeMenuActionsUpTo(*h, -1); },
                     Qt::DirectConnection);
    QObject::connect(&holder.menu, &KvUndoMenu::onLeave, &holder.menu, [h] { emphasizeMenuActionsUpTo(*h, -1); },
                     Qt::DirectConnection);
}

void emphasizeMenuActionsUpTo(KvUndoHistoryButton &holder, int n)
{
    for (qsizetype i = 0; i < holder.stepActions.size(); ++i) {
        QAction *action = holder.stepActions.at(i);
        // Null entries are skipped, but they still count as positions when compared with n.
        if (!action)
            continue;
        QFont font = action->font();
        font.setWeight(i <= n ? QFont::Bold : QFont::Normal);
        action->setFont(font);
    }
}

} // namespace velden::config_toolkit
