#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

namespace kvtest {

/// Closes every message box that comes up while it lives (with OK) and keeps the last
/// one's text, title, format and icon.
class BoxCatcher
{
public:
    BoxCatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                text = box->text();
                title = box->windowTitle();
                format = box->textFormat();
                icon = box->icon();
                ++count;
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(10);
    }
    QString text;
    QString title;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int count = 0;

private:
    QTimer m_timer;
};

} // namespace kvtest
