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
        QPen pen = Base::pen();
        if constexpr (kStroked) {
            return strokedBounds(pen);
        } else {
            const double half = pen.widthF() / 2;
            return Base::boundingRect().adjusted(-half, -half, half, half);
        }
    }

    /// Hides the base's setPen. Qt's setPen announces the geometry change itself before it
    /// takes any pen that differs from the current one, so a new width is always announced.
    void setPen(const QPen &pen) { Base::setPen(pen); }

private:
    static constexpr bool kEllipse = std::is_base_of_v<QGraphicsEllipseItem, Base>;
    static constexpr bool kPath = std::is_base_of_v<QGraphicsPathItem, Base>;
    static constexpr bool kPolygon = std::is_base_of_v<QGraphicsPolygonItem, Base>;
    static constexpr bool kStroked = kEllipse || kPath || kPolygon;
    // Pens of different widths whose stroked bounds are kept: a shape alternates between the
    // looks of its style (normal, error, selected, selectable).
    static constexpr int kKeptPens = 4;

    // An ellipse's outline, compared exactly (a fuzzy match could keep stale bounds).
    struct EllipseOutline
    {
        QRectF rect;
        int startAngle = 0;
        int spanAngle = 0;

        bool operator==(const EllipseOutline &o) const
        {
            return rect.x() == o.rect.x() && rect.y() == o.rect.y() && rect.width() == o.rect.width() &&
                   rect.height() == o.rect.height() && startAngle == o.startAngle && spanAngle == o.spanAngle;
        }
    };
    struct NoOutline
    {
        bool operator==(const NoOutline &) const { return true; }
    };
    // The shape whose outline is stroked, as the base item holds it (paths and polygons are
    // shared copies, so an unchanged one compares by its data pointer).
    using Outline = std::conditional_t<
        kEllipse, EllipseOutline,
        std::conditional_t<kPath, QPainterPath, std::conditional_t<kPolygon, QPolygonF, NoOutline>>>;

    Outline outline() const
    {
        if constexpr (kEllipse)
            return {Base::rect(), Base::startAngle(), Base::spanAngle()};
        else if constexpr (kPath)
            return Base::path();
        else if constexpr (kPolygon)
            return Base::polygon();
        else
            return {};
    }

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

    // The grown bounds of the outline under the pen. A kept pen holds its shared data, so
    // an item pen with the same data pointer is that very pen (no accessor calls); another
    // pen is matched by what the stroke depends on and taken as the entry's pen.
    QRectF strokedBounds(QPen &pen) const
    {
        Outline current = outline();
        if (!m_outlineValid || !(current == m_outline)) {
            m_outline = std::move(current);
            m_outlineValid = true;
            m_keptCount = 0;
        }
        const QPen::DataPtr data = pen.data_ptr();
        for (int i = 0; i < m_keptCount; ++i) {
            if (m_pens[i].data_ptr() == data)
                return m_grown[i];
        }
        const PenKey key{pen.style() == Qt::NoPen, pen.widthF(), pen.capStyle(), pen.joinStyle(), pen.miterLimit()};
        for (int i = 0; i < m_keptCount; ++i) {
            if (m_keys[i] == key) {
                m_pens[i] = pen;
                return m_grown[i];
            }
        }
        const int slot = m_keptCount < kKeptPens ? m_keptCount++ : int(m_nextSlot++ % kKeptPens);
        const double half = key.width / 2;
        m_pens[slot] = pen;
        m_keys[slot] = key;
        m_grown[slot] = Base::boundingRect().adjusted(-half, -half, half, half);
        return m_grown[slot];
    }

    // What a bounds check reads first lies together: the count, the kept pens, the outline.
    mutable int m_keptCount = 0;
    mutable unsigned m_nextSlot = 0;
    mutable bool m_outlineValid = false;
    mutable QPen m_pens[kKeptPens];
    mutable Outline m_outline;
    mutable QRectF m_grown[kKeptPens];
    mutable PenKey m_keys[kKeptPens];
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
