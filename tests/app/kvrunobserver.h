#pragma once

// Watches a run of the program's entry inside a test or benchmark program: answers every
// modal box and dialog (printing what it showed on standard output, one line each) and
// reports once when the window's command-line step has finished.

#include "app/kvconfiguratormainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace kvtest {

/// One line of output: the fields joined by "|", line breaks written as "\n".
inline void printRecord(const QStringList &fields)
{
    QString line = fields.join(QLatin1Char('|'));
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class KvRunObserver : public QObject
{
public:
    explicit KvRunObserver(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, &KvRunObserver::poll);
        m_timer.start(10);
    }

    /// Runs once, on the event loop, after the window's command-line step.
    std::function<void(velden::base_configurator::KvConfiguratorMainWindow &)> onSettled;

    void watch(velden::base_configurator::KvConfiguratorMainWindow &window) { m_window = &window; }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            printRecord({QStringLiteral("BOX"), box->windowTitle(), box->text(),
                         box->textFormat() == Qt::PlainText ? QStringLiteral("plain") : QStringLiteral("markup")});
            // A question is answered No (a modified design is not saved), anything else Ok.
            box->done(box->button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
            return;
        }
        if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            printRecord({QStringLiteral("DIALOG"), dialog->windowTitle()});
            dialog->reject();
            return;
        }
        if (modal || !m_window || m_settled || m_window->centralPanel()->message().isEmpty()
            || m_window->statusBar()->currentMessage() == QLatin1String("Initializing application..."))
            return;
        m_settled = true;
        printRecord({QStringLiteral("SETTLED"), m_window->centralPanel()->labelText()});
        // Outside this timer's slot: a box the callback brings up is answered by the next polls.
        QTimer::singleShot(0, this, [this] {
            if (onSettled && m_window)
                onSettled(*m_window);
        });
    }

    QTimer m_timer;
    QPointer<velden::base_configurator::KvConfiguratorMainWindow> m_window;
    bool m_settled = false;
};

} // namespace kvtest
