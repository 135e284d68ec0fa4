/*
 * Shows a modal message box titled with the application's display name. The text format is forced
 * to plain text, so markup in a message is shown literally. Returns the standard button the user
 * pressed.
 */
#include "app/kvplainmessagebox.h"

#include <QGuiApplication>

namespace velden::base_configurator {

QMessageBox::StandardButton showPlainMessage(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                             const QString &informativeText, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informativeText);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace velden::base_configurator
