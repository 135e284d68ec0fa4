/*
 * Supplies the fixed diagram background colour and applies it to a widget's palette with automatic
 * filling switched on.
 */
#include "toolkit/core/kvdiagrambackground.h"

#include <QBrush>
#include <QPalette>
#include <QWidget>

namespace velden::config_toolkit {

QColor diagramBackgroundColor()
{
    return QColor(236, 233, 216);
}

void setDiagramBackground(QWidget *widget)
{
    QPalette palette = widget->palette();
    const QBrush brush(diagramBackgroundColor(), Qt::SolidPattern);
    // Setting the brush for QPalette::All makes the colour the same whether the widget is active,
    // inactive or disabled.
    palette.setBrush(QPalette::All, widget->backgroundRole(), brush);
    palette.setBrush(QPalette::All, QPalette::Window, brush);
    widget->setAutoFillBackground(true);
    widget->setPalette(palette);
}

} // namespace velden::config_toolkit
