#pragma once

class QWidget;

namespace velden::config_toolkit {

/// True when the widget or any widget below it has the keyboard focus; false for null.
bool widgetTreeHasFocus(const QWidget *widget);

} // namespace velden::config_toolkit
