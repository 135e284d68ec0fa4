/*
 * Checks the widget and then every descendant, which findChildren finds recursively, returning
 * true at the first one that has focus.
 */
#include "toolkit/core/kvwidgettreehasfocus.h"

#include <QWidget>

namespace velden::config_toolkit {

bool widgetTreeHasFocus(const QWidget *widget)
{
    if (!widget)
        return false;
    if (widget->hasFocus())
        return true;
    const QList<QWidget *> descendants = widget->findChildren<QWidget *>();
    for (const QWidget *child : descendants) {
        if (child->hasFocus())
            return true;
    }
    return false;
}

} // namespace velden::config_toolkit
