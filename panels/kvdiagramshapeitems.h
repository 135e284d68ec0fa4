#pragma once

#include <QGraphicsItem>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <type_traits>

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
        return baseBounds().adjusted(-half, -half, half, half);
    }

    /// Hides the base's setPen.
    void setPen(const QPen &pen)
    {
        if (!penWidthsEqual(pen.widthF(), Base::pen().widthF()))
            Base::prepareGeometryChange();
        Base::setPen(pen);
    }

private:
    static constexpr bool kStroked = std::is_base_of_v<QGraphicsEllipseItem, Base> ||
                                     std::is_base_of_v<QGraphicsPathItem, Base> ||
                                     std::is_base_of_v<QGraphicsPolygonItem, Base>;

    // What the outline stroke of an ellipse, path or polygon depends on: a new pen colour
    // keeps the stroked bounds, which Qt would stroke the shape again for.
    struct StrokeKey
    {
        QPainterPath path;
        QPolygonF polygon;
        QRectF rect;
        int startAngle = 0;
        int spanAngle = 0;
        bool noPen = true;
        double width = -1;
        Qt::PenCapStyle cap = Qt::SquareCap;
        Qt::PenJoinStyle join = Qt::BevelJoin;
        double miterLimit = 0;

        bool operator==(const StrokeKey &o) const
        {
            return path == o.path && polygon == o.polygon && rect == o.rect && startAngle == o.startAngle && spanAngle == o.spanAngle && noPen == o.noPen
                && width == o.width && cap == o.cap && join == o.join && miterLimit == o.miterLimit;
        }
    };

    QRectF baseBounds() const
    {
        if constexpr (kStroked) {
            const QPen &pen = Base::pen();
            StrokeKey key;
            if constexpr (std::is_base_of_v<QGraphicsEllipseItem, Base>) {
                key.rect = Base::rect();
                key.startAngle = Base::startAngle();
                key.spanAngle = Base::spanAngle();
            } else if constexpr (std::is_base_of_v<QGraphicsPathItem, Base>) {
                key.path = Base::path();
            } else {
                key.polygon = Base::polygon();
            }
            key.noPen = pen.style() == Qt::NoPen;
            key.width = pen.widthF();
            key.cap = pen.capStyle();
            key.join = pen.joinStyle();
            key.miterLimit = pen.miterLimit();
            if (!m_strokeValid || !(key == m_strokeKey)) {
                m_strokeKey = key;
                m_strokeBounds = Base::boundingRect();
                m_strokeValid = true;
            }
            return m_strokeBounds;
        } else {
            return Base::boundingRect();
        }
    }

    mutable StrokeKey m_strokeKey;
    mutable QRectF m_strokeBounds;
    mutable bool m_strokeValid = false;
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
