/*
 * Builds the zoom actions and tool bar, and computes stepwise zoom. Graphics views are scaled by
 * kStep per step. Widgets of known natural size are fixed to a power of kStep one step beyond the
 * power nearest their current width ratio. The allowed tests check whether that next factor keeps
 * both scaled sides close to whole pixels. Zoom to fit is queued with the view as context, so it
 * runs on a later event loop turn and is dropped if the view is destroyed first.
 */
#include "toolkit/core/kvzoomutils.h"

#include "toolkit/core/kvrichtext.h"
#include "toolkit/core/kvtoolkiticons.h"

#include <QAction>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeySequence>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include <cmath>

namespace velden::config_toolkit::zoomutils {

namespace {

// The ratio between neighbouring zoom levels; in is scale by kStep and out is scale by 1/kStep.
constexpr double kStep = 1.2;
// The largest fraction of a scaled side that truncation to whole pixels may lose.
constexpr double kTolerance = 0.05;

QString tr(const char *text)
{
    return QCoreApplication::translate("velden::config_toolkit::zoomutils", text);
}

QAction *makeZoomAction(QObject *parent, const QString &text, const QString &name, const QIcon &icon,
                        const QString &statusTip)
{
    // The parent owns the action.
    auto *action = new QAction(text, parent);
    action->setToolTip(zoomToolTip(name));
    action->setIcon(icon);
    action->setStatusTip(statusTip);
    return action;
}

QString modifierName(Qt::KeyboardModifier modifier)
{
    // The native text of a lone modifier ends with "+" (for example "Ctrl+"), which is removed to
    // leave "Ctrl".
    static const QRegularExpression trailingPlus(QStringLiteral("\\s*\\+\\s*$"));
    QString text = QKeySequence(int(modifier)).toString(QKeySequence::NativeText);
    text.remove(trailingPlus);
    return text;
}

bool sideFits(double side)
{
    // Rejects zero and NaN, since NaN fails both comparisons.
    if (!(side > 0.0 || side < 0.0))
        return false;
    // For example, side 100.8 loses 0.8/100.8 ≈ 0.008, which fits, while side 1.5 loses 0.5/1.5 ≈
    // 0.33, which does not.
    return std::abs(side - std::trunc(side)) / side <= kTolerance;
}

void fitView(QGraphicsView *view)
{
    if (!view || !view->scene())
        return;
    // As-needed bars are switched off during the fit so that their appearance cannot shrink the
    // viewport, and only the bars changed here are restored afterwards.
    const bool horizontalAsNeeded = view->horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    const bool verticalAsNeeded = view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    if (horizontalAsNeeded)
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (verticalAsNeeded)
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->fitInView(view->scene()->sceneRect(), Qt::KeepAspectRatio);
    if (horizontalAsNeeded)
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (verticalAsNeeded)
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

double zoomWidget(QWidget *widget, QSize naturalSize, bool up)
{
    if (!widget)
        return 1.0;
    const double factor = fitZoomFactor(widget->size(), naturalSize, up);
    // A fixed size keeps layouts from resizing the widget away from the chosen zoom.
    widget->setFixedSize(int(std::lround(naturalSize.width() * factor)),
                         int(std::lround(naturalSize.height() * factor)));
    return factor;
}

bool widgetStepAllowed(QWidget *widget, QSize naturalSize, bool up)
{
    if (!widget)
        return false;
    // The test uses the factor of the next step, not the current size.
    return fitsWithinTolerance(fitZoomStep(widget->size(), naturalSize, up), naturalSize);
}

bool viewStepAllowed(QGraphicsView *view, QSize naturalSize, bool up)
{
    if (!view)
        return false;
    return fitsWithinTolerance(fitZoomStep(mappedSceneSize(view), naturalSize, up), naturalSize);
}

} // namespace

QAction *createZoomInAction(QObject *parent)
{
    // The static icon is built once, on the first call.
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-zoom-in"), QStringLiteral("zoomin"));
    return makeZoomAction(parent, tr("Zoom &In"), tr("Zoom In"), icon, tr("Zoom in to make the diagram bigger."));
}

QAction *createZoomOutAction(QObject *parent)
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-zoom-out"), QStringLiteral("zoomout"));
    return makeZoomAction(parent, tr("Zoom &Out"), tr("Zoom Out"), icon,
                          tr("Zoom out to make the diagram smaller."));
}

QAction *createZoomToFitAction(QObject *parent)
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-zoom-to-fit"), QStringLiteral("zoomtofit"));
    return makeZoomAction(parent, tr("Zoom To &Fit"), tr("Zoom to Fit"), icon,
                          tr("Zoom to fit the diagram into the current view."));
}

QToolBar *createZoomToolBar(QWidget *parent, QGraphicsView *view)
{
    auto *toolBar = new QToolBar(parent);
    toolBar->setFocusPolicy(Qt::StrongFocus);
    toolBar->setIconSize(QSize(16, 16));
    // The actions are parented to the parent widget, not to the tool bar.
    QAction *zoomIn = createZoomInAction(parent);
    QAction *zoomOut = createZoomOutAction(parent);
    QAction *zoomToFit = createZoomToFitAction(parent);
    toolBar->addAction(zoomIn);
    toolBar->addAction(zoomOut);
    toolBar->addAction(zoomToFit);
    // The action is the connection's context, so each connection ends with its action. The view is
    // captured as a raw pointer.
    QObject::connect(zoomIn, &QAction::triggered, zoomIn, [view] { zoomViewIn(view); });
    QObject::connect(zoomOut, &QAction::triggered, zoomOut, [view] { zoomViewOut(view); });
    QObject::connect(zoomToFit, &QAction::triggered, zoomToFit, [view] { deferZoomToFit(view); });
    return toolBar;
}

QString zoomToolTip(const QString &name)
{
    const QString keyTemplate = QStringLiteral("[<b>%1</b>]");
    const QString text =
        tr("%1<br><br>You can also press and hold the %2 key and use the mouse scroll wheel to zoom in and "
           "out.<br><br>If you zoom the image larger than the frame area, you can also press and hold the %3 key "
           "with the mouse button to use the pan tool.")
            .arg(name, keyTemplate.arg(modifierName(Qt::ControlModifier)),
                 keyTemplate.arg(modifierName(Qt::AltModifier)));
    return toRichText(text);
}

void zoomViewIn(QGraphicsView *view)
{
    if (view)
        view->scale(kStep, kStep);
}

void zoomViewOut(QGraphicsView *view)
{
    if (view)
        view->scale(1.0 / kStep, 1.0 / kStep);
}

void deferZoomToFit(QObject *view)
{
    if (!view)
        return;
    // qobject_cast gives null for an object that is not a graphics view, and fitView then does
    // nothing.
    QTimer::singleShot(0, view, [view] { fitView(qobject_cast<QGraphicsView *>(view)); });
}

QSize mappedSceneSize(QGraphicsView *view)
{
    if (!view || !view->scene())
        return QSize();
    const QSizeF size = view->transform().mapRect(view->scene()->sceneRect()).size();
    // Each side is truncated, not rounded.
    return QSize(int(size.width()), int(size.height()));
}

bool isViewZoomedToFit(QGraphicsView *view, QSize naturalSize)
{
    // Asks with the zoom-in step.
    return viewStepAllowed(view, naturalSize, true);
}

bool viewFitsWithinTolerance(QGraphicsView *view, QSize naturalSize)
{
    return viewStepAllowed(view, naturalSize, false);
}

double zoomWidgetToFit(QWidget *widget, QSize naturalSize)
{
    return zoomWidget(widget, naturalSize, true);
}

double scaleWidgetToFit(QWidget *widget, QSize naturalSize)
{
    return zoomWidget(widget, naturalSize, false);
}

bool isWidgetZoomedToFit(QWidget *widget, QSize naturalSize)
{
    return widgetStepAllowed(widget, naturalSize, true);
}

bool widgetFitsWithinTolerance(QWidget *widget, QSize naturalSize)
{
    return widgetStepAllowed(widget, naturalSize, false);
}

double fitZoomStep(QSize current, QSize natural, bool up)
{
    if (current.width() <= 0 || current.height() <= 0 || natural.width() <= 0 || natural.height() <= 0)
        return 1.0;
    // Only widths are compared. For example, current width 144 over natural width 100 gives a
    // ratio of 1.44 = 1.2², so nearest is 2; up returns 1.2³ ≈ 1.728 and down returns 1.2¹ = 1.2.
    const double ratio = double(current.width()) / double(natural.width());
    const long nearest = std::lround(std::log(ratio) / std::log(kStep));
    return std::pow(kStep, double(nearest - 1 + 2 * int(up)));
}

double fitZoomFactor(QSize current, QSize natural, bool up)
{
    const double step = fitZoomStep(current, natural, up);
    // For example, a natural size of 3×3 with step 1.2 gives sides of 3.6, which lose 0.6/3.6 ≈
    // 0.17 and fail. The current width ratio is then returned, keeping the widget's size.
    if (fitsWithinTolerance(step, natural))
        return step;
    // Reached with zero width only after fitZoomStep returned 1 and sideFits rejected the zero
    // side; this check avoids dividing by zero.
    if (natural.width() == 0)
        return 1.0;
    return double(current.width()) / double(natural.width());
}

bool fitsWithinTolerance(double factor, QSize size)
{
    // Both sides must pass, so a factor that suits the width can still be refused because of the
    // height.
    return sideFits(size.width() * factor) && sideFits(size.height() * factor);
}

} // namespace velden::config_toolkit::zoomutils
