#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <variant>

namespace kvtest {

/// What a modal dialog showed before it was answered.
struct SeenDialog
{
    bool isFileDialog = false;
    // Message box.
    QString text;
    QString title;
    QString detailedText;
    Qt::TextFormat format = Qt::AutoText;
    /// The informative text as its label shows it, and that label's format.
    QString informativeText;
    Qt::TextFormat informativeFormat = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // File dialog.
    QString caption;
    QString directory;
    QStringList nameFilters;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
};

/// Answers the modal message boxes and file dialogs that come up while it lives, in the
/// order the answers were queued: a button for a box, a path for a file dialog (an empty
/// path cancels it). A dialog without a queued answer of its kind is cancelled and counted.
class DialogAnswerer
{
public:
    DialogAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answerActive(); });
        m_timer.start(5);
    }

    DialogAnswerer &box(QMessageBox::StandardButton button)
    {
        m_answers.emplace_back(button);
        return *this;
    }
    DialogAnswerer &file(const QString &path)
    {
        m_answers.emplace_back(path);
        return *this;
    }

    QList<SeenDialog> seen;
    int unexpected = 0;

private:
    void answerActive()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        if (auto *messageBox = qobject_cast<QMessageBox *>(modal)) {
            SeenDialog s;
            s.text = messageBox->text();
            s.title = messageBox->windowTitle();
            s.detailedText = messageBox->detailedText();
            s.format = messageBox->textFormat();
            if (const auto *label = messageBox->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
                s.informativeText = label->text();
                s.informativeFormat = label->textFormat();
            }
            s.icon = messageBox->icon();
            s.buttons = messageBox->standardButtons();
            seen << s;
            const auto *answer = next<QMessageBox::StandardButton>();
            QAbstractButton *button = answer ? messageBox->button(*answer) : messageBox->escapeButton();
            if (button)
                button->click();
            else
                messageBox->done(0);
        } else if (auto *fileDialog = qobject_cast<QFileDialog *>(modal)) {
            SeenDialog s;
            s.isFileDialog = true;
            s.caption = fileDialog->windowTitle();
            s.directory = fileDialog->directory().absolutePath();
            s.nameFilters = fileDialog->nameFilters();
            s.acceptMode = fileDialog->acceptMode();
            seen << s;
            const auto *answer = next<QString>();
            if (answer && !answer->isEmpty()) {
                fileDialog->selectFile(*answer);
                static_cast<QDialog *>(fileDialog)->accept(); // QFileDialog::accept checks the name
            } else {
                fileDialog->reject();
            }
        }
    }

    template <typename T>
    const T *next()
    {
        if (m_answers.empty() || !std::holds_alternative<T>(m_answers.front())) {
            ++unexpected;
            return nullptr;
        }
        m_current = m_answers.front();
        m_answers.pop_front();
        return &std::get<T>(m_current);
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
    std::deque<std::variant<QMessageBox::StandardButton, QString>> m_answers;
    std::variant<QMessageBox::StandardButton, QString> m_current;
};

} // namespace kvtest
