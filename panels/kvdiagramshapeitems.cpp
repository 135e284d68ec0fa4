/*
 * Defines the pen-width comparison and the constructors of the diagram shape items, each handing
 * its geometry to the pen-grown base; the arc item also sets its angles and paints only its arc.
 */
#include "panels/kvdiagramshapeitems.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velden::config_toolkit {

bool penWidthsEqual(double a, double b)
{
    // A relative tolerance: a zero width equals only zero, and 1 and 1 + 1e-13 compare equal
    // because 1e-13 * 1e12 = 0.1 <= 1.
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

KvGraphicsArcItem::KvGraphicsArcItem(double x, double y, double width, double height, int startAngle,
                                     int spanAngle, QGraphicsItem *parent)
    : KvPenGrownItem(x, y, width, height, parent)
{
    // The base constructor takes only the rectangle, so the angles (sixteenths of a degree) are
    // set afterwards.
    setStartAngle(startAngle);
    setSpanAngle(spanAngle);
}

KvGraphicsArcItem::~KvGraphicsArcItem() = default;

void KvGraphicsArcItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(pen());
    painter->setBrush(brush());
    // The style option is ignored, so no selection outline is drawn, and drawArc adds no pie
    // edges.
    painter->drawArc(rect(), startAngle(), spanAngle());
}

} // namespace velden::config_toolkit

namespace velden::base_configurator {

KvGraphicsEllipseItem::KvGraphicsEllipseItem(double x, double y, double width, double height,
                                             QGraphicsItem *parent)
    : KvPenGrownItem(x, y, width, height, parent)
{
}

KvGraphicsEllipseItem::~KvGraphicsEllipseItem() = default;

KvGraphicsPathItem::KvGraphicsPathItem(const QPainterPath &path, QGraphicsItem *parent)
    : KvPenGrownItem(path, parent)
{
}

KvGraphicsPathItem::~KvGraphicsPathItem() = default;

KvGraphicsPolygonItem::KvGraphicsPolygonItem(const QPolygonF &polygon, QGraphicsItem *parent)
    : KvPenGrownItem(polygon, parent)
{
}

KvGraphicsPolygonItem::~KvGraphicsPolygonItem() = default;

KvGraphicsSimpleTextItem::KvGraphicsSimpleTextItem(const QString &text, QGraphicsItem *parent)
    : KvPenGrownItem(text, parent)
{
}

KvGraphicsSimpleTextItem::~KvGraphicsSimpleTextItem() = default;

} // namespace velden::base_configurator
