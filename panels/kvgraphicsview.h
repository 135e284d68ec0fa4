#pragma once

#include <QGraphicsView>

class QGraphicsItem;

namespace velden::base_configurator {

class KvGraphicsScene;

/// Hand-drag panning, mouse tracking off and the view's cursor unset while Alt is held;
/// no drag, tracking on and the cursor unset otherwise; nothing when the mode already fits.
void switchAltDragMode(QGraphicsView *view);

/// The view of every diagram: diagram background, Ctrl+wheel zoom in steps of 1.2,
/// panning by dragging while Alt is held (clicks then leave the selection alone), a
/// pointing hand over anything selectable, and optionally a sticky selection that a
/// click on empty space keeps. It makes and owns its KvGraphicsScene.
class KvGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit KvGraphicsView(QWidget *parent = nullptr);
    ~KvGraphicsView() override;

    /// When on, a click on empty space or on an unselectable group keeps the selection.
    void setStickySelection(bool sticky) { stickySelection = sticky; }

signals:
    /// A left double click without Alt on a selectable group (or ungrouped item).
    void selectableItemDoubleClicked(QGraphicsItem *item);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    /// Ends a pan without the selection change Qt makes after a short hand drag.
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    /// Key presses and releases only switch between plain mode and Alt panning.
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void updateDragMode();
    /// The first selectable target among the items under the view position, topmost first.
    QGraphicsItem *selectableTargetAt(const QPoint &position) const;

    bool stickySelection = false;
    /// The last left press started a pan (or was kept from the scene while panning).
    bool m_panPress = false;
};

} // namespace velden::base_configurator
