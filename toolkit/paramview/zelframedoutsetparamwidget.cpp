/*
 * Frames one outset parameter picture: a fold header sits above a boxed frame holding an optional
 * zoom tool bar and an embedded scroll area with the content widget. Sizes start from the
 * content's size at the granted width less the frame borders. That size is limited to the visible
 * height, and its height is multiplied by the zoom factor before the header, tool bar and, above
 * zoom 1, the horizontal scroll bar are added. Zoom works by fixing the content widget's size.
 * resetZoom fixes it to the base size and setZoomFactor scales from the current size, so applyZoom
 * resets before it scales. Showing or hiding the box, and each zoom step, asks the container for a
 * resize.
 */
#include "toolkit/paramview/zelframedoutsetparamwidget.h"

#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/kvzoomutils.h"
#include "toolkit/paramview/zelembeddedscrollarea.h"
#include "toolkit/paramview/zelfoldunfoldheaderbar.h"
#include "toolkit/paramview/zeloutsetparamwidget.h"

#include <QAction>
#include <QEvent>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace velden::base_configurator {

namespace tk = velden::config_toolkit;
namespace zoomutils = velden::config_toolkit::zoomutils;

namespace {
constexpr int kHeaderHeight = 30;

/// The size times the factor, each side truncated and never negative.
QSize zoomedSize(QSize size, double factor)
{
    return QSize(std::max(0, int(size.width() * factor)), std::max(0, int(size.height() * factor)));
}
} // namespace

ZelFramedOutsetParamWidget::ZelFramedOutsetParamWidget(const QString &title,
                                                       tk::paramview::IZelOutsetParamWidget *content,
                                                       QWidget *parent)
    : QFrame(parent)
    , m_headerBar(new tk::ZelFoldUnfoldHeaderBar(title, kHeaderHeight, this))
    , m_contentFrame(new QFrame(this))
    , m_scrollArea(new tk::ZelEmbeddedScrollArea(m_contentFrame))
    , m_content(content)
    , m_title(title)
{
    m_contentFrame->setFrameShape(QFrame::Box);
    m_contentFrame->setLineWidth(1);
    m_contentFrame->setContentsMargins(1, 1, 1, 1);
    auto *frameLayout = new QVBoxLayout(m_contentFrame);
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(0, 0, 0, 0);

    // With the vertical bar always off, the embedded area hands wheel steps outward whenever no
    // horizontal bar shows.
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not resizable, because the zoom code fixes the content widget's size itself.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setContentsMargins(0, 0, 0, 0);
    m_scrollArea->setAlignment(Qt::AlignCenter);
    // A content that is not a QWidget leaves the scroll area empty, and then no zoom step changes
    // any size.
    if (QWidget *widget = contentWidget())
        m_scrollArea->setWidget(widget);

    if (m_content && m_content->supportsZoom())
        buildZoomToolBar();

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_headerBar);
    layout->addWidget(m_contentFrame);
    // The tool bar goes above the scroll area inside the box.
    if (m_zoomToolBar)
        frameLayout->addWidget(m_zoomToolBar);
    frameLayout->addWidget(m_scrollArea);

    connect(m_headerBar, &tk::ZelFoldUnfoldHeaderBar::toggleFold, this,
            &ZelFramedOutsetParamWidget::onFoldUnfoldToggled);
    m_contentFrame->installEventFilter(this);
}

ZelFramedOutsetParamWidget::~ZelFramedOutsetParamWidget()
{
    // The frame's hide event during teardown must not reach a container.
    resizeRequestedCallback = nullptr;
    m_contentFrame->removeEventFilter(this);
}

QWidget *ZelFramedOutsetParamWidget::contentWidget() const
{
    // Null when the content is null or is not a QWidget.
    return dynamic_cast<QWidget *>(m_content);
}

void ZelFramedOutsetParamWidget::buildZoomToolBar()
{
    m_zoomToolBar = new QToolBar(m_contentFrame);
    m_zoomToolBar->setFocusPolicy(Qt::StrongFocus);
    m_zoomToolBar->setIconSize(QSize(16, 16));
    m_zoomInAction = zoomutils::createZoomInAction(m_contentFrame);
    connect(m_zoomInAction, &QAction::triggered, this, &ZelFramedOutsetParamWidget::zoomIn);
    m_zoomToolBar->addAction(m_zoomInAction);
    m_zoomOutAction = zoomutils::createZoomOutAction(m_contentFrame);
    connect(m_zoomOutAction, &QAction::triggered, this, &ZelFramedOutsetParamWidget::zoomOut);
    m_zoomToolBar->addAction(m_zoomOutAction);
    m_zoomToFitAction = zoomutils::createZoomToFitAction(m_contentFrame);
    connect(m_zoomToFitAction, &QAction::triggered, this, &ZelFramedOutsetParamWidget::zoomToFit);
    m_zoomToolBar->addAction(m_zoomToFitAction);
    // Recorded once; nonContentHeight adds it while unfolded, and it stays 0 when no tool bar
    // exists.
    m_zoomToolBarHeight = m_zoomToolBar->height();
}

int ZelFramedOutsetParamWidget::frameWidths() const
{
    // Both sides of both frames: scroll-area frame 1 and box frame 1 give 4.
    return 2 * (m_scrollArea->frameWidth() + m_contentFrame->frameWidth());
}

bool ZelFramedOutsetParamWidget::isFolded() const
{
    return m_contentFrame->isHidden();
}

int ZelFramedOutsetParamWidget::nonContentHeight() const
{
    if (isFolded())
        return m_headerBar->barHeight();
    int height = m_headerBar->barHeight() + m_zoomToolBarHeight;
    if (m_zoomFactor > 1.0)
        height += m_scrollArea->horizontalScrollBar()->height();
    return height;
}

QSize ZelFramedOutsetParamWidget::limitToAvailableHeight(QSize size) const
{
    // Example: available 300, non-content 30, content 400x350; 350+30 > 300, so the height becomes
    // 270 and the width is scaled for that height.
    if (m_availableHeight && size.height() + nonContentHeight() > *m_availableHeight) {
        // A visible height below the frame's own leaves no room: the content gets 0, never less.
        const int height = std::max(0, *m_availableHeight - nonContentHeight());
        return QSize(std::max(0, tk::scaledWidthForHeight(height, size)), height);
    }
    return size;
}

QSize ZelFramedOutsetParamWidget::baseContentSize() const
{
    if (!m_content)
        return QSize(0, 0);
    // Uses the widget's current width less the borders, so the base follows the last resize.
    return limitToAvailableHeight(m_content->sizeForWidth(std::max(0, width() - frameWidths())));
}

QSize ZelFramedOutsetParamWidget::sizeForWidth(int width) const
{
    if (isFolded() || !m_content)
        return QSize(width, nonContentHeight());
    const QSize content = limitToAvailableHeight(m_content->sizeForWidth(std::max(0, width - frameWidths())));
    // Only the height is zoomed, and the width stays the granted one. Example: content 200 high,
    // zoom 1.2 and non-content 30 give 270.
    return QSize(width, int(content.height() * m_zoomFactor + nonContentHeight()));
}

QSize ZelFramedOutsetParamWidget::sizeHint() const
{
    const QSize content = m_content ? limitToAvailableHeight(m_content->sizeHint()) : QSize(0, 0);
    // A controlled width wins; otherwise the width is the borders plus the zoomed content width.
    const int width = m_controlledWidth ? *m_controlledWidth : int(frameWidths() + content.width() * m_zoomFactor);
    if (isFolded())
        return QSize(width, nonContentHeight());
    return QSize(width, int(content.height() * m_zoomFactor + nonContentHeight()));
}

void ZelFramedOutsetParamWidget::setControlledWidth(int width)
{
    m_controlledWidth = width;
    if (m_content)
        m_content->setControlledWidth(std::max(0, width - frameWidths()));
    updateGeometry();
}

void ZelFramedOutsetParamWidget::setAvailableHeight(int height)
{
    // Only stored; it takes effect at the next size computation.
    m_availableHeight = height;
}

bool ZelFramedOutsetParamWidget::matchesFilterText(const QString &filterText) const
{
    // An empty filter matches every title.
    return m_title.contains(filterText, Qt::CaseInsensitive);
}

void ZelFramedOutsetParamWidget::onFoldUnfoldToggled(bool fold)
{
    m_contentFrame->setHidden(fold);
}

void ZelFramedOutsetParamWidget::onFoldRequested()
{
    m_headerBar->onFoldRequested();
}

void ZelFramedOutsetParamWidget::onExpandRequested()
{
    m_headerBar->onExpandRequested();
}

bool ZelFramedOutsetParamWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Showing and hiding both change the needed height, so both ask for a resize.
    if (watched == m_contentFrame && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        requestResize();
    return QFrame::eventFilter(watched, event);
}

void ZelFramedOutsetParamWidget::resetZoom()
{
    if (QWidget *widget = contentWidget()) {
        widget->setFixedSize(baseContentSize());
        m_zoomFactor = 1.0;
    }
}

void ZelFramedOutsetParamWidget::setZoomFactor(double factor)
{
    if (QWidget *widget = contentWidget()) {
        // Scales from the current size, not from the base, so two calls multiply. Example: 200x100
        // at 1.5 gives 300x150.
        widget->setFixedSize(zoomedSize(widget->size(), factor));
        m_zoomFactor = factor;
        updateZoomActions();
    }
}

void ZelFramedOutsetParamWidget::applyZoom()
{
    // Saved before resetZoom sets it to 1. Applying it to the base then gives base times factor,
    // whatever the size was before.
    const double factor = m_zoomFactor;
    resetZoom();
    setZoomFactor(factor);
}

void ZelFramedOutsetParamWidget::zoomIn()
{
    if (QWidget *widget = contentWidget()) {
        // The returned factor becomes the stored zoom factor.
        m_zoomFactor = zoomutils::zoomWidgetToFit(widget, baseContentSize());
        updateZoomActions();
        requestResize();
    }
}

void ZelFramedOutsetParamWidget::zoomOut()
{
    if (QWidget *widget = contentWidget()) {
        m_zoomFactor = zoomutils::scaleWidgetToFit(widget, baseContentSize());
        updateZoomActions();
        requestResize();
    }
}

void ZelFramedOutsetParamWidget::zoomToFit()
{
    resetZoom();
    updateZoomActions();
    requestResize();
}

void ZelFramedOutsetParamWidget::updateZoomActions()
{
    QWidget *widget = contentWidget();
    if (!widget || !m_zoomToolBar)
        return;
    const QSize base = baseContentSize();
    m_zoomOutAction->setEnabled(zoomutils::widgetFitsWithinTolerance(widget, base));
    m_zoomInAction->setEnabled(zoomutils::isWidgetZoomedToFit(widget, base));
    // Zoom to fit is enabled only while the size differs from the base; the other two actions
    // follow helpers that compare the size with the base.
    m_zoomToFitAction->setEnabled(widget->size() != base);
}

std::shared_ptr<IZelVerticalContainerMemberWidget::DisplayState> ZelFramedOutsetParamWidget::displayState() const
{
    return std::make_shared<DisplayState>(isFolded(), m_zoomFactor);
}

void ZelFramedOutsetParamWidget::restoreDisplayState(
    std::shared_ptr<IZelVerticalContainerMemberWidget::DisplayState> state)
{
    // A state of another member type is ignored.
    const auto *own = dynamic_cast<const DisplayState *>(state.get());
    if (!own)
        return;
    if (own->folded)
        onFoldRequested();
    else
        onExpandRequested();
    m_zoomFactor = own->zoomFactor;
    // Runs after the fold request, so the stored factor is applied to the base at the current
    // width.
    applyZoom();
    updateZoomActions();
    requestResize();
}

void ZelFramedOutsetParamWidget::wheelEvent(QWheelEvent *event)
{
    // A Control wheel with no vertical motion, or on a content without zoom, goes to the base
    // handler.
    if (m_content && m_content->supportsZoom() && (event->modifiers() & Qt::ControlModifier)
        && event->angleDelta().y() != 0) {
        if (event->angleDelta().y() > 0)
            zoomIn();
        else
            zoomOut();
        event->accept();
        return;
    }
    QFrame::wheelEvent(event);
}

void ZelFramedOutsetParamWidget::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Each resize changes the base size, so the current factor is applied again; this is skipped
    // while folded.
    if (m_zoomToolBar && !isFolded())
        applyZoom();
}

} // namespace velden::base_configurator
