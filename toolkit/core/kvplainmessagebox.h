#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace velden::config_toolkit {

/// A modal box titled with the application display name whose texts, the informative one
/// too, show exactly as written (never as markup or links); the pressed button.
QMessageBox::StandardButton showPlainMessage(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                             const QString &informativeText = QString(),
                                             QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

} // namespace velden::config_toolkit
