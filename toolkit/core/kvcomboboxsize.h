#pragma once

#include <QSize>

class QComboBox;
class QIcon;
class QString;

namespace velden::config_toolkit {

/// The size the combo box needs to show the text and, when not null, the icon,
/// as its style computes it from that content.
QSize comboBoxSizeForText(QComboBox *combo, const QString &text, const QIcon &icon);

} // namespace velden::config_toolkit
