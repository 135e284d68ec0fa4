/*
 * Sets the wait cursor as override on construction and restores the previous cursor on
 * destruction.
 */
#include "toolkit/core/kvwaitcursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace velden::config_toolkit {

KvWaitCursor::KvWaitCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

KvWaitCursor::~KvWaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

} // namespace velden::config_toolkit
