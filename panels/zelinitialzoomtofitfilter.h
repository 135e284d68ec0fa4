#pragma once

#include <QObject>

class QEvent;
class QGraphicsView;

namespace velden::config_toolkit::zoomutils {

/// Fits a graphics view to its scene after the first paint of the object it is installed
/// on, then uninstalls itself; it stays a child of the view.
class ZelInitialZoomToFitFilter : public QObject
{
    Q_OBJECT
public:
    /// The view is both the parent and the view to fit.
    explicit ZelInitialZoomToFitFilter(QGraphicsView *view);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QGraphicsView *m_view;
};

} // namespace velden::config_toolkit::zoomutils
