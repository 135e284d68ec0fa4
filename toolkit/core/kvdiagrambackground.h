#pragma once

#include <QColor>

class QWidget;

namespace velden::config_toolkit {

/// The opaque #ECE9D8 behind diagrams and parameter pictures.
QColor diagramBackgroundColor();

/// Fills the widget's background (its background role and Window, in every colour
/// group) with diagramBackgroundColor and turns automatic filling on.
void setDiagramBackground(QWidget *widget);

} // namespace velden::config_toolkit
