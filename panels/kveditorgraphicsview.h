#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>

namespace velden::base_configurator {

/// The route editor's scene: a press on a shape toggles the selection of its group when
/// the group is enabled and selectable; a press elsewhere outside edit mode announces a
/// selection change without making one.
class KvEditorGraphicsScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit KvEditorGraphicsScene(QObject *parent = nullptr);
    ~KvEditorGraphicsScene() override;

    /// 1 while a route is edited, 0 otherwise.
    int editMode = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
};

/// The route editor's view: diagram background, Alt-drag panning after a key event, a
/// pointing hand over selectable groups while Alt is up, and double clicks ignored. It
/// makes and owns its scene, which never changes.
class KvEditorGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit KvEditorGraphicsView(QWidget *parent = nullptr);
    ~KvEditorGraphicsView() override;

    KvEditorGraphicsScene *editorScene() const;
    /// Panning while Alt is held, plain mode otherwise.
    void updateDragMode();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    /// Ends a pan without the selection change Qt makes after a short hand drag.
    void mouseReleaseEvent(QMouseEvent *event) override;
    /// Keys only switch between plain mode and panning; they never scroll or propagate.
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
};

} // namespace velden::base_configurator
