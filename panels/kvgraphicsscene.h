#pragma once

#include <QGraphicsScene>

class QGraphicsItem;
class QGraphicsSceneMouseEvent;

namespace velden::base_configurator {

/// The scene of every diagram view: a click selects the clicked item's group and
/// nothing else, a right or middle click selects the topmost selectable group under
/// the cursor without reaching the items, and presses are withheld while Alt pans.
class KvGraphicsScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit KvGraphicsScene(QObject *parent = nullptr);
    ~KvGraphicsScene() override;

    /// The item's group when it has one, else the item.
    static QGraphicsItem *selectionTarget(QGraphicsItem *item);
    static bool isSelectable(const QGraphicsItem *item);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

    /// For any button but the left one: accepts the event and selects the first visible,
    /// selectable target under it; true then. False for the left button.
    bool selectTopmostSelectable(QGraphicsSceneMouseEvent *event);

private slots:
    /// Repaints everything, so that no selection outline is left behind.
    void fixSelectionRefreshBug();
};

} // namespace velden::base_configurator
