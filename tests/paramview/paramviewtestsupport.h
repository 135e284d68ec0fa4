#pragma once

#include "tests/common/qtprinters.h"

#include "toolkit/core/zelparamchoiceentryview.h"

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <ostream>


namespace paramviewtest {

using velden::config_toolkit::ZelParamChoiceEntryView;

/// A choice entry without location.
inline ZelParamChoiceEntryView entry(const char *id, const char *name, bool selectable = true, int guidance = 0)
{
    return ZelParamChoiceEntryView(QString::fromUtf8(id), QString::fromUtf8(name), selectable, guidance, QString(),
                                   QString());
}

/// Runs the step on the modal dialog as soon as one is shown (the caller then runs it).
inline void whenModalShown(const std::function<void(QWidget *)> &step)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            step(modal);
        }
    });
    timer->start();
}

} // namespace paramviewtest
