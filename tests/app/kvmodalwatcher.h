#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace kvtest {

/// Closes (rejects) every modal dialog that comes up while it lives, after handing it to
/// the inspector; keeps the titles of the dialogs seen.
class ModalWatcher
{
public:
    explicit ModalWatcher(std::function<void(QDialog *)> inspect = {}) : m_inspect(std::move(inspect))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog == m_last)
                return;
            m_last = dialog;
            titles << dialog->windowTitle();
            if (m_inspect)
                m_inspect(dialog);
            dialog->reject();
        });
        m_timer.start(5);
    }

    QStringList titles;

private:
    std::function<void(QDialog *)> m_inspect;
    QTimer m_timer;
    QPointer<QDialog> m_last;
};

/// Runs the event loop until the zero-delay timers started before this call have fired.
inline void runPendingZeroTimers()
{
    bool reached = false;
    QTimer::singleShot(0, [&reached] { reached = true; });
    while (!reached)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace kvtest
