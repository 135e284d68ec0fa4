#include "toolkit/core/kvplainmessagebox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTextDocument>

namespace velden::config_toolkit {

QMessageBox::StandardButton showPlainMessage(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                             const QString &informativeText, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // The text format leaves the informative text to guess markup: its label is made plain
    // too, which keeps every blank and line as it is. Should the label not be found, the text
    // goes over converted (markup escaped, runs of blanks then shown as one).
    if (!informativeText.isEmpty()) {
        box.setInformativeText(informativeText);
        if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
        else
            box.setInformativeText(Qt::convertFromPlainText(informativeText, Qt::WhiteSpaceNormal));
    }
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace velden::config_toolkit
