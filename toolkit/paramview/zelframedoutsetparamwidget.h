/*
 * Declares the framed panel for one outset picture in the vertical container, together with its
 * snapshot of fold and zoom state. The container passes sizes in through setControlledWidth and
 * setAvailableHeight and reads them back through sizeForWidth and sizeHint. Resize requests go
 * back to the container through the observable base.
 */
#pragma once

#include "toolkit/paramview/izelverticalcontainermemberwidget.h"

#include <QFrame>
#include <QString>

#include <optional>

class QAction;
class QToolBar;

namespace velden::config_toolkit {
class ZelEmbeddedScrollArea;
class ZelFoldUnfoldHeaderBar;
namespace paramview {
class IZelOutsetParamWidget;
}
} // namespace velden::config_toolkit

namespace velden::base_configurator {

using velden::config_toolkit::IZelVerticalContainerMemberWidget;

/// One picture of an image parameter in the vertical container: fold header with the title
/// above a box with an optional zoom tool bar and the picture in a scroll area. The picture
/// fits the granted width, shrinks to the visible height and zooms in steps of 1.2.
class ZelFramedOutsetParamWidget : public QFrame,
                                   public IZelVerticalContainerMemberWidget,
                                   public velden::config_toolkit::ZelResizeRequestedObservable
{
    Q_OBJECT
public:
    // Snapshot taken by displayState and read by restoreDisplayState, which ignores any other
    // DisplayState subclass.
    class DisplayState : public IZelVerticalContainerMemberWidget::DisplayState
    {
    public:
        DisplayState(bool folded, double zoomFactor) : folded(folded), zoomFactor(zoomFactor) {}
        bool folded;
        double zoomFactor;
    };

    ZelFramedOutsetParamWidget(const QString &title, velden::config_toolkit::paramview::IZelOutsetParamWidget *content,
                               QWidget *parent = nullptr);
    ~ZelFramedOutsetParamWidget() override;

    void setControlledWidth(int width) override;
    QSize sizeForWidth(int width) const override;
    QSize sizeHint() const override;
    bool matchesFilterText(const QString &filterText) const override;
    void setZoomFactor(double factor) override;
    std::shared_ptr<IZelVerticalContainerMemberWidget::DisplayState> displayState() const override;
    void restoreDisplayState(std::shared_ptr<IZelVerticalContainerMemberWidget::DisplayState> state) override;
    void setAvailableHeight(int height) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // 1.0 means the base size; above 1 the horizontal scroll bar counts toward the height.
    double zoomFactor() const { return m_zoomFactor; }
    bool isFolded() const;
    // The header height alone when folded; otherwise the header plus the tool bar, plus the
    // horizontal scroll bar above zoom 1.
    int nonContentHeight() const;
    /// The content's size at zoom 1: its size at the granted width, limited to the visible height.
    QSize baseContentSize() const;
    velden::config_toolkit::ZelFoldUnfoldHeaderBar *headerBar() const { return m_headerBar; }
    QToolBar *zoomToolBar() const { return m_zoomToolBar; }
    QAction *zoomInAction() const { return m_zoomInAction; }
    QAction *zoomOutAction() const { return m_zoomOutAction; }
    QAction *zoomToFitAction() const { return m_zoomToFitAction; }
    velden::config_toolkit::ZelEmbeddedScrollArea *scrollArea() const { return m_scrollArea; }

public slots:
    void onFoldUnfoldToggled(bool fold);
    void onFoldRequested() override;
    void onExpandRequested() override;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildZoomToolBar();
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void resetZoom();
    void applyZoom();
    void updateZoomActions();
    int frameWidths() const;
    QSize limitToAvailableHeight(QSize size) const;
    QWidget *contentWidget() const;

    // Created with this frame as its Qt parent.
    velden::config_toolkit::ZelFoldUnfoldHeaderBar *m_headerBar;
    QFrame *m_contentFrame;
    QToolBar *m_zoomToolBar = nullptr;
    // Stays 0 when the content does not support zoom, so it adds nothing to heights.
    int m_zoomToolBarHeight = 0;
    velden::config_toolkit::ZelEmbeddedScrollArea *m_scrollArea;
    // Placed into the scroll area only when it is a QWidget; the scroll area then owns it as a
    // child.
    velden::config_toolkit::paramview::IZelOutsetParamWidget *m_content;
    QString m_title;
    // These three stay null unless the zoom tool bar is built.
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
    QAction *m_zoomToFitAction = nullptr;
    // Relative to baseContentSize; resetZoom sets it back to 1.
    double m_zoomFactor = 1.0;
    // Empty until the container sets it; after that, content sizes are limited to it.
    std::optional<int> m_availableHeight;
    // Empty until set; after that, sizeHint uses it as the width.
    std::optional<int> m_controlledWidth;
};

} // namespace velden::base_configurator
