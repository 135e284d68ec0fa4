#pragma once

#include <QSize>
#include <QString>

class QAction;
class QGraphicsView;
class QObject;
class QToolBar;
class QWidget;

/// The zoom behaviour every zoomable view shares: the zoom actions, stepwise zoom
/// by 1.2 for graphics views, zoom on the grid of powers of 1.2 for plain widgets
/// of known natural size, the tests whether one more step is allowed, and a
/// deferred zoom-to-fit.
namespace velden::config_toolkit::zoomutils {

QAction *createZoomInAction(QObject *parent);
QAction *createZoomOutAction(QObject *parent);
QAction *createZoomToFitAction(QObject *parent);
/// A 16-pixel tool bar with the three actions wired to the view; the view must
/// outlive the tool bar's actions.
QToolBar *createZoomToolBar(QWidget *parent, QGraphicsView *view);
/// The rich-text tool tip of a zoom action: the name and the key hints.
QString zoomToolTip(const QString &name);

void zoomViewIn(QGraphicsView *view);
void zoomViewOut(QGraphicsView *view);
/// Fits the view into its frame on the next turn of the event loop, unless the
/// view is gone by then; as-needed scroll bars do not change the result.
void deferZoomToFit(QObject *view);
/// The scene rectangle's size through the view's transform, each side truncated.
QSize mappedSceneSize(QGraphicsView *view);
/// Whether one zoom-in step is allowed.
bool isViewZoomedToFit(QGraphicsView *view, QSize naturalSize);
/// Whether one zoom-out step is allowed.
bool viewFitsWithinTolerance(QGraphicsView *view, QSize naturalSize);

/// Zooms the widget one step in on the grid; returns the factor applied.
double zoomWidgetToFit(QWidget *widget, QSize naturalSize);
/// Zooms the widget one step out on the grid; returns the factor applied.
double scaleWidgetToFit(QWidget *widget, QSize naturalSize);
bool isWidgetZoomedToFit(QWidget *widget, QSize naturalSize);
bool widgetFitsWithinTolerance(QWidget *widget, QSize naturalSize);

/// The power of 1.2 one step above (up) or below the one nearest to
/// current width / natural width; 1 when any side is 0.
double fitZoomStep(QSize current, QSize natural, bool up);
/// fitZoomStep when the natural size scaled by it stays within tolerance, else
/// the current width ratio.
double fitZoomFactor(QSize current, QSize natural, bool up);
/// Whether both scaled sides lose at most 5 % of themselves to truncation.
bool fitsWithinTolerance(double factor, QSize size);

} // namespace velden::config_toolkit::zoomutils
