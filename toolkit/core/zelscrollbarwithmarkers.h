#pragma once

#include <QList>
#include <QScrollBar>

namespace velden::config_toolkit {

/// A scroll bar that draws a line across its track for each marker, for example where
/// search hits lie. Positions are fractions of the track: 0 its top end, 1 its bottom end.
class ZelScrollBarWithMarkers : public QScrollBar
{
    Q_OBJECT
public:
    ZelScrollBarWithMarkers(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~ZelScrollBarWithMarkers() override;

    /// Positions outside 0..1 are drawn at the nearer end; NaN is not drawn.
    void setMarkers(const QList<double> &positions);
    /// The index of the marker drawn highlighted; -1 for none.
    void setHighlightedMarker(int index);

    const QList<double> &markers() const { return m_markers; }
    int highlightedMarker() const { return m_highlightedMarker; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_markers;
    int m_highlightedMarker = -1;
};

} // namespace velden::config_toolkit
