/*
 * Tests KvEditorSceneEventFilter on a real scene and a shown view. Mouse press and double-click
 * must be swallowed only while the application's queried keyboard state has Alt held, and an Alt
 * click must leave selection untouched. SceneFixture builds a scene with one selectable 50 by 50
 * item, installs the filter and activates the view. AltHeld sets the queried state through key
 * events, because the events sceneSees builds carry no modifiers of their own.
 */
#include "toolkit/windows/kveditorsceneeventfilter.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QTest>

#include <gtest/gtest.h>

using velden::base_configurator::KvEditorSceneEventFilter;

namespace {

// Holds Alt on the application's keyboard state (what queryKeyboardModifiers reports)
// for the life of the object.
class AltHeld
{
public:
    explicit AltHeld(QWidget *window) : m_window(window) { QTest::keyPress(m_window, Qt::Key_Alt, Qt::AltModifier); }
    // Releasing Alt here keeps it from staying held into later tests in the same process.
    ~AltHeld() { QTest::keyRelease(m_window, Qt::Key_Alt, Qt::NoModifier); }

private:
    QWidget *m_window;
};

struct SceneFixture
{
    SceneFixture()
    {
        item = scene.addRect(0, 0, 50, 50);
        item->setFlag(QGraphicsItem::ItemIsSelectable);
        // The scene is the filter's parent, so the scene deletes it; the first test checks that
        // parent.
        filter = new KvEditorSceneEventFilter(&scene);
        scene.installEventFilter(filter);
        view.resize(200, 200);
        view.show();
        // The wait's result is ignored; the ASSERT on the queried modifiers in the first test
        // fails if Alt never took effect.
        QApplication::setActiveWindow(&view);
        (void)QTest::qWaitForWindowActive(&view);
    }

    // A press carrying no modifiers of its own: only the queried state counts.
    bool sceneSees(QEvent::Type type)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setButton(Qt::LeftButton);
        event.setButtons(Qt::LeftButton);
        event.setScenePos(QPointF(25, 25));
        event.setModifiers(Qt::NoModifier);
        // The filter returns true to swallow an event, so this is true when the scene would still
        // receive it. The point (25,25) lies inside the item.
        return !filter->eventFilter(&scene, &event);
    }

    QGraphicsScene scene{0, 0, 100, 100};
    QGraphicsView view{&scene};
    QGraphicsRectItem *item = nullptr;
    KvEditorSceneEventFilter *filter = nullptr;
};

} // namespace

TEST(KvEditorSceneEventFilter, SwallowsPressAndDoubleClickOnlyWhileAltHeld)
{
    SceneFixture f;
    EXPECT_EQ(f.filter->parent(), &f.scene);
    const QEvent::Type all[] = {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseDoubleClick,
                                QEvent::GraphicsSceneMouseRelease, QEvent::GraphicsSceneMouseMove};
    for (QEvent::Type type : all)
        EXPECT_TRUE(f.sceneSees(type)) << int(type);

    AltHeld alt(&f.view);
    ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
    EXPECT_FALSE(f.sceneSees(QEvent::GraphicsSceneMousePress));
    EXPECT_FALSE(f.sceneSees(QEvent::GraphicsSceneMouseDoubleClick));
    EXPECT_TRUE(f.sceneSees(QEvent::GraphicsSceneMouseRelease));  // type 157 lies between the two
    EXPECT_TRUE(f.sceneSees(QEvent::GraphicsSceneMouseMove));
    QEvent other(QEvent::KeyPress);
    // A non-mouse event passes through even while Alt is held.
    EXPECT_FALSE(f.filter->eventFilter(&f.scene, &other));
}

TEST(KvEditorSceneEventFilter, AltClickLeavesSelectionAlone)
{
    SceneFixture f;
    const QPoint itemPoint = f.view.mapFromScene(QPointF(25, 25));
    // A synthetic click sets the application's keyboard state from its own modifiers.
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::AltModifier, itemPoint);
    QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, Qt::AltModifier, itemPoint);
    // The Alt press and the Alt double-click were both swallowed, so the item stayed unselected.
    // The plain click below shows that selection at this point works otherwise.
    EXPECT_FALSE(f.item->isSelected());
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, itemPoint);
    EXPECT_TRUE(f.item->isSelected());
}
