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
    // Pens of different widths whose stroked bounds are kept: a shape alternates between the
    // looks of its style (normal, error, selected, selectable).
    static constexpr int kKeptPens = 4;

    // The shape whose outline is stroked.
    struct Outline
    {
        QPainterPath path;
        QPolygonF polygon;
        QRectF rect;
        int startAngle = 0;
        int spanAngle = 0;

        bool operator==(const Outline &o) const
        {
            return path == o.path && polygon == o.polygon && rect == o.rect && startAngle == o.startAngle &&
                   spanAngle == o.spanAngle;
        }
    };

    // What of the pen the stroke depends on: a new colour keeps the stroked bounds, which Qt
    // would stroke the shape again for.
    struct PenKey
    {
        bool noPen = true;
        double width = -1;
        Qt::PenCapStyle cap = Qt::SquareCap;
        Qt::PenJoinStyle join = Qt::BevelJoin;
        double miterLimit = 0;

        bool operator==(const PenKey &o) const
        {
            return noPen == o.noPen && width == o.width && cap == o.cap && join == o.join &&
                   miterLimit == o.miterLimit;
        }
    };

    QRectF baseBounds() const
    {
        if constexpr (kStroked) {
            Outline outline;
            if constexpr (std::is_base_of_v<QGraphicsEllipseItem, Base>) {
                outline.rect = Base::rect();
                outline.startAngle = Base::startAngle();
                outline.spanAngle = Base::spanAngle();
            } else if constexpr (std::is_base_of_v<QGraphicsPathItem, Base>) {
                outline.path = Base::path();
            } else {
                outline.polygon = Base::polygon();
            }
            if (!m_outlineValid || !(outline == m_outline)) {
                m_outline = outline;
                m_outlineValid = true;
                m_keptCount = 0;
            }
            const QPen &pen = Base::pen();
            const PenKey key{pen.style() == Qt::NoPen, pen.widthF(), pen.capStyle(), pen.joinStyle(),
                             pen.miterLimit()};
            for (int i = 0; i < m_keptCount; ++i) {
                if (m_kept[i].key == key)
                    return m_kept[i].bounds;
            }
            const int slot = m_keptCount < kKeptPens ? m_keptCount++ : (m_nextSlot++ % kKeptPens);
            m_kept[slot] = {key, Base::boundingRect()};
            return m_kept[slot].bounds;
        } else {
            return Base::boundingRect();
        }
    }

    struct KeptBounds
    {
        PenKey key;
        QRectF bounds;
    };
    mutable Outline m_outline;
    mutable bool m_outlineValid = false;
    mutable KeptBounds m_kept[kKeptPens];
    mutable int m_keptCount = 0;
    mutable unsigned m_nextSlot = 0;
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
