/*
 * Implements a filter installed on the whole application that swallows user input until release()
 * is called, along with a wait cursor that is restored only if this object set it. Construction
 * installs the filter and release() removes it. Both do nothing when the process has no
 * QApplication.
 */
#include "toolkit/environment/kvexcludeuserinputseventfilter.h"

#include <QApplication>
#include <QEvent>

namespace velden::config_toolkit {

namespace {

QApplication *guiApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

} // namespace

KvExcludeUserInputsEventFilter::KvExcludeUserInputsEventFilter(QObject *parent) : QObject(parent)
{
    // Without a QApplication no filter is installed and no cursor is set, so release() also finds
    // nothing to undo.
    QApplication *app = guiApplication();
    if (!app)
        return;
    app->installEventFilter(this);
    // The cursor is taken only when none is set, and cursorOverridden records this so release()
    // pops exactly the cursor it pushed and leaves another owner's cursor in place.
    if (!QGuiApplication::overrideCursor()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        cursorOverridden = true;
    }
}

KvExcludeUserInputsEventFilter::~KvExcludeUserInputsEventFilter() = default;

void KvExcludeUserInputsEventFilter::release()
{
    QApplication *app = guiApplication();
    if (!app)
        return;
    app->removeEventFilter(this);
    if (cursorOverridden) {
        QGuiApplication::restoreOverrideCursor();
        cursorOverridden = false;
    }
}

// Returning true drops the event for every receiver because the filter sits on the application;
// all other types, such as paint and timer events, pass so the interface keeps redrawing.
bool KvExcludeUserInputsEventFilter::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Close:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseRelease:
    case QEvent::GraphicsSceneMouseDoubleClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

} // namespace velden::config_toolkit
