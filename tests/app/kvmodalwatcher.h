#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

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

/// Answers the modal dialogs as they come up, one step each (a missing or empty step, or one
/// that leaves the dialog open: rejected); keeps the class names of the dialogs seen.
class ModalScript
{
public:
    explicit ModalScript(std::vector<std::function<void(QDialog *)>> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog == m_last)
                return;
            m_last = dialog;
            const size_t step = size_t(seen.size());
            seen << QString::fromLatin1(dialog->metaObject()->className());
            if (step < m_steps.size() && m_steps[step])
                m_steps[step](dialog);
            if (m_last && m_last->isVisible())
                m_last->reject();
        });
        m_timer.start(5);
    }

    QStringList seen;

private:
    std::vector<std::function<void(QDialog *)>> m_steps;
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
