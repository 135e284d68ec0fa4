/*
 * Draws marker lines over a scroll bar. The setters store fractional positions and the highlighted
 * index, then request a repaint. The paint handler draws the standard bar first, then one line per
 * marker within the track between the arrow buttons.
 */
#include "toolkit/core/zelscrollbarwithmarkers.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace velden::config_toolkit {

ZelScrollBarWithMarkers::ZelScrollBarWithMarkers(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

ZelScrollBarWithMarkers::~ZelScrollBarWithMarkers() = default;

// Positions are stored as given; clamping and skipping NaN happen only when painting.
void ZelScrollBarWithMarkers::setMarkers(const QList<double> &positions)
{
    m_markers = positions;
    update();
}

void ZelScrollBarWithMarkers::setHighlightedMarker(int index)
{
    m_highlightedMarker = index;
    update();
}

void ZelScrollBarWithMarkers::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    if (m_markers.isEmpty())
        return;

    QPainter painter(this);
    const int lineWidth = width();
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect upper = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, this);
    const QRect lower = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, this);
    // Without arrow buttons (invalid rects) the track spans 0 to the height. For example, a
    // 100-pixel bar with 16-pixel arrows gives top 16, bottom 84 and span 68.
    const int top = upper.isValid() ? upper.bottom() + 1 : 0;
    const int bottom = lower.isValid() ? lower.top() : height();
    const int span = bottom - top;

    const QPen highlightPen(QBrush(QColor(255, 0, 0), Qt::SolidPattern), 2, Qt::SolidLine, Qt::SquareCap,
                            Qt::BevelJoin);
    const QPen markerPen(QBrush(QColor(0, 128, 0), Qt::SolidPattern), 1, Qt::SolidLine, Qt::SquareCap,
                         Qt::BevelJoin);
    for (int i = 0; i < m_markers.size(); ++i) {
        // A position outside the track would leave the bar or, as NaN, have no row at all.
        const double position = m_markers.at(i);
        if (std::isnan(position))
            continue;
        // Testing for -1 first keeps the meaning of "no highlight" explicit, whatever the index.
        const bool highlighted = m_highlightedMarker != -1 && i == m_highlightedMarker;
        painter.setPen(highlighted ? highlightPen : markerPen);
        // In that example, position 0.5 gives y = 16 + int(34.0) = 50, and position 1.5 is clamped
        // to 1 and gives 84. The cast truncates toward zero.
        const int y = top + int(span * std::clamp(position, 0.0, 1.0));
        painter.drawLine(0, y, lineWidth, y);
    }
}

} // namespace velden::config_toolkit
