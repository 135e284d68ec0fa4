#pragma once

#include <QGraphicsItem>
#include <QPen>

namespace velden::config_toolkit {

/// Pen widths a and b are equal when |a - b| * 10^12 is at most the smaller magnitude.
bool penWidthsEqual(double a, double b);

/// A Qt shape item whose bounding rectangle is grown by half its pen width on all sides,
/// and whose setPen announces a geometry change when the width changes.
template<typename Base>
class KvPenGrownItem : public Base
{
public:
    using Base::Base;

    QRectF boundingRect() const override
    {
        const double half = Base::pen().widthF() / 2;
        return Base::boundingRect().adjusted(-half, -half, half, half);
    }

    /// Hides the base's setPen.
    void setPen(const QPen &pen)
    {
        if (!penWidthsEqual(pen.widthF(), Base::pen().widthF()))
            Base::prepareGeometryChange();
        Base::setPen(pen);
    }
};

/// An ellipse item that draws only the arc of its rectangle between its start and span
/// angles (sixteenths of a degree): no pie edges, no selection outline.
class KvGraphicsArcItem : public KvPenGrownItem<QGraphicsEllipseItem>
{
public:
    KvGraphicsArcItem(double x, double y, double width, double height, int startAngle, int spanAngle,
                      QGraphicsItem *parent = nullptr);
    ~KvGraphicsArcItem() override;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};

} // namespace velden::config_toolkit

namespace velden::base_configurator {

class KvGraphicsEllipseItem : public config_toolkit::KvPenGrownItem<QGraphicsEllipseItem>
{
public:
    KvGraphicsEllipseItem(double x, double y, double width, double height, QGraphicsItem *parent = nullptr);
    ~KvGraphicsEllipseItem() override;
};

class KvGraphicsPathItem : public config_toolkit::KvPenGrownItem<QGraphicsPathItem>
{
public:
    explicit KvGraphicsPathItem(const QPainterPath &path, QGraphicsItem *parent = nullptr);
    ~KvGraphicsPathItem() override;
};

class KvGraphicsPolygonItem : public config_toolkit::KvPenGrownItem<QGraphicsPolygonItem>
{
public:
    explicit KvGraphicsPolygonItem(const QPolygonF &polygon, QGraphicsItem *parent = nullptr);
    ~KvGraphicsPolygonItem() override;
};

class KvGraphicsSimpleTextItem : public config_toolkit::KvPenGrownItem<QGraphicsSimpleTextItem>
{
public:
    explicit KvGraphicsSimpleTextItem(const QString &text, QGraphicsItem *parent = nullptr);
    ~KvGraphicsSimpleTextItem() override;
};

} // namespace velden::base_configurator
