/*
 * Drives KvEditorGraphicsView and its KvEditorGraphicsScene on a shown widget to pin down
 * selection, cursor, panning and key handling. A shared fixture builds one group of each kind the
 * press handling tells apart. Tests either send presses straight to the scene, or send mouse
 * events to the viewport so the view's own handling runs first. The scene's editMode decides
 * whether a press on empty space or on a disabled group announces selectionChanged. Holding Alt
 * swallows presses, and the view pans by hand-drag only after an Alt key event arrives. Each table
 * case builds a fresh fixture, so no selection carries over.
 */
#include "panels/kveditorgraphicsview.h"
#include "tests/panels/kvheldmodifiers.h"
#include "toolkit/core/kvdiagrambackground.h"
#include "toolkit/windows/kveditorsceneeventfilter.h"

#include <QApplication>
#include <QGraphicsItemGroup>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace velden::base_configurator;
using kvtest::HeldModifiers;

namespace {

// A shown 200x200 editor view over a 1000x1000 scene at the top left: a selectable group
// of two squares at (0,0) and (30,0), a selectable but disabled group at (60,0), an
// unselectable group at (100,0), a parentless square at (140,0) and a square nested
// below a shape of the first group at (0,40).
struct EditorViewFixture
{
    // The nested square becomes a child of the left square before the group is formed, so it ends
    // up two levels below the group rather than a direct child. The scroll bars are reset after
    // showing so that scene (0,0) sits at the viewport's top-left and mapFromScene gives
    // predictable points.
    EditorViewFixture()
    {
        KvEditorGraphicsScene *s = view.editorScene();
        s->setSceneRect(0, 0, 1000, 1000);
        QGraphicsRectItem *left = s->addRect(0, 0, 20, 20);
        nested = new QGraphicsRectItem(0, 40, 20, 20, left);
        group = s->createItemGroup({left, s->addRect(30, 0, 20, 20)});
        group->setFlag(QGraphicsItem::ItemIsSelectable);
        disabled = s->createItemGroup({s->addRect(60, 0, 20, 20)});
        disabled->setFlag(QGraphicsItem::ItemIsSelectable);
        disabled->setEnabled(false);
        plain = s->createItemGroup({s->addRect(100, 0, 20, 20)});
        s->addRect(140, 0, 20, 20);
        view.resize(200, 200);
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        view.horizontalScrollBar()->setValue(0);
        view.verticalScrollBar()->setValue(0);
    }

    KvEditorGraphicsScene *scene() const { return view.editorScene(); }
    // A press straight into the scene, as the view forwards it.
    void press(QPointF scenePoint, Qt::MouseButton button = Qt::LeftButton)
    {
        // Button and buttons are both set, as on a real press. No view or viewport takes part, so
        // it does not matter whether the point is visible.
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
        event.setScenePos(scenePoint);
        event.setButton(button);
        event.setButtons(button);
        QApplication::sendEvent(scene(), &event);
    }
    // Maps the scene point to viewport pixels and sends the event there, so it passes through the
    // view's mouse handling and its mapping back to the scene.
    void mouse(QEvent::Type type, QPointF scenePoint, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPoint at = view.mapFromScene(scenePoint);
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
    // Sent to the view itself; the Alt presses and releases sent here are what switch drag mode in
    // the pan tests.
    void key(QEvent::Type type, int key)
    {
        QKeyEvent event(type, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }

    // Declared before the view, so it is built first and destroyed last, with no modifier held.
    HeldModifiers noKeys{Qt::NoModifier};
    KvEditorGraphicsView view;
    // Raw pointers into the scene, which owns the items.
    QGraphicsItemGroup *group = nullptr;
    QGraphicsItemGroup *disabled = nullptr;
    QGraphicsItemGroup *plain = nullptr;
    QGraphicsRectItem *nested = nullptr;
};

// The view makes its own editor scene, parented to the view, with edit mode 0 and exactly one
// event filter child. After any other scene is set, editorScene returns null.
TEST(KvEditorGraphicsViewTest, ConstructionMakesTheSceneTheFilterAndTheLook)
{
    KvEditorGraphicsView view;
    KvEditorGraphicsScene *scene = view.editorScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->parent(), &view);
    EXPECT_EQ(scene->editMode, 0);
    EXPECT_EQ(scene->findChildren<KvEditorSceneEventFilter *>().size(), 1);
    EXPECT_EQ(view.dragMode(), QGraphicsView::NoDrag);
    EXPECT_TRUE(view.isInteractive());
    EXPECT_EQ(int(view.renderHints()), 7);
    EXPECT_EQ(view.viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    EXPECT_TRUE(view.testAttribute(Qt::WA_MouseTracking));
    EXPECT_TRUE(view.autoFillBackground());
    // The background colour comes from the shared diagram colour through the palette, which
    // autoFillBackground paints.
    EXPECT_EQ(view.palette().color(view.backgroundRole()), velden::config_toolkit::diagramBackgroundColor());
    // Another scene is not an editor scene.
    QGraphicsScene other;
    view.setScene(&other);
    EXPECT_EQ(view.editorScene(), nullptr);
}

// A press on a direct child of a selectable, enabled group toggles it with either button in either
// mode. Empty space and a disabled group emit selectionChanged only in mode 0, and so does an
// unselectable group in mode 0. A parentless item and a shape nested two levels down neither
// toggle anything nor announce.
TEST(KvEditorGraphicsViewTest, PressesToggleSelectableGroupsAndAnnounceEmptySpaceOutsideEditMode)
{
    // Where the press lands, edit mode -> group selected afterwards, selectionChanged emitted.
    struct Case
    {
        const char *name;
        QPointF at;
        int editMode;
        Qt::MouseButton button;
        bool selected;
        int announced;
    };
    const Case cases[] = {
        {"a shape of the group", {10, 10}, 0, Qt::LeftButton, true, 1},
        {"its other shape, right button", {40, 10}, 1, Qt::RightButton, true, 1},
        {"empty space, mode 0", {500, 500}, 0, Qt::LeftButton, false, 1},
        {"empty space, mode 1", {500, 500}, 1, Qt::LeftButton, false, 0},
        {"a disabled group, mode 0", {70, 10}, 0, Qt::LeftButton, false, 1},
        {"a disabled group, mode 1", {70, 10}, 1, Qt::LeftButton, false, 0},
        {"an unselectable group, mode 0", {110, 10}, 0, Qt::LeftButton, false, 1},
        {"a parentless item", {150, 10}, 0, Qt::LeftButton, false, 0},
        {"a shape two levels below the group", {10, 50}, 0, Qt::LeftButton, false, 0},
    };
    for (const Case &c : cases) {
        EditorViewFixture f;
        f.scene()->editMode = c.editMode;
        QSignalSpy spy(f.scene(), &QGraphicsScene::selectionChanged);
        f.press(c.at, c.button);
        EXPECT_EQ(f.group->isSelected(), c.selected) << c.name;
        // The disabled group stays unselected in every case, including presses right on it.
        EXPECT_FALSE(f.disabled->isSelected()) << c.name;
        EXPECT_EQ(spy.count(), c.announced) << c.name;
    }
}

// Presses add to the selection instead of replacing it, and a press on a selected group clears
// only that group. The second group lies outside the 200 pixel wide view, which does not matter
// here because presses go straight to the scene.
TEST(KvEditorGraphicsViewTest, ClicksAccumulateAndASecondClickDeselects)
{
    EditorViewFixture f;
    auto *second = f.scene()->createItemGroup({f.scene()->addRect(200, 0, 20, 20)});
    second->setFlag(QGraphicsItem::ItemIsSelectable);
    f.press({10, 10});
    f.press({210, 10});
    EXPECT_TRUE(f.group->isSelected());
    EXPECT_TRUE(second->isSelected());
    f.press({10, 10});
    EXPECT_FALSE(f.group->isSelected());
    EXPECT_TRUE(second->isSelected());
}

// A real sequence through the viewport. The press and release select the group, and the
// double-click with its release must not toggle it back, so the group ends selected.
TEST(KvEditorGraphicsViewTest, AFastDoubleClickTogglesOnce)
{
    EditorViewFixture f;
    f.mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    f.mouse(QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(f.group->isSelected());
}

// The cursor is set to a cross first, so each case shows whether the move replaced it. Unlike
// presses, hovering gives the pointing hand over a disabled group and over a shape nested below a
// group.
TEST(KvEditorGraphicsViewTest, ThePointingHandShowsOverSelectableGroupsOnlyWithoutAlt)
{
    struct Case
    {
        const char *name;
        QPointF at;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {"a selectable group", {10, 10}, Qt::PointingHandCursor},
        {"a disabled selectable group", {70, 10}, Qt::PointingHandCursor},
        {"a shape nested below the group", {10, 50}, Qt::PointingHandCursor},
        {"an unselectable group", {110, 10}, Qt::ArrowCursor},
        {"a parentless item", {150, 10}, Qt::ArrowCursor},
        {"empty space", {500, 500}, Qt::ArrowCursor},
    };
    for (const Case &c : cases) {
        EditorViewFixture f;
        f.view.setCursor(Qt::CrossCursor);
        f.mouse(QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(f.view.cursor().shape(), c.cursor) << c.name;
    }
    // With Alt held, the cursor is left as it was.
    EditorViewFixture f;
    f.view.setCursor(Qt::CrossCursor);
    HeldModifiers alt(Qt::AltModifier);
    f.mouse(QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(f.view.cursor().shape(), Qt::CrossCursor);
}

// A press before any Alt key event never selects and starts no drag. Only the KeyPress switches to
// ScrollHandDrag and turns mouse tracking off. The drag then moves the pointer 60 pixels up and
// left from the group, which scrolls the view down and right, and the group still never gets the
// press.
TEST(KvEditorGraphicsViewTest, AltDragPansAndNeverReachesTheScene)
{
    EditorViewFixture f;
    QSignalSpy spy(f.scene(), &QGraphicsScene::selectionChanged);
    {
        HeldModifiers alt(Qt::AltModifier);
        // Without a key event the view does not pan yet, but the press is withheld.
        f.mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
        f.mouse(QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(f.group->isSelected());
        EXPECT_EQ(f.view.dragMode(), QGraphicsView::NoDrag);

        f.key(QEvent::KeyPress, Qt::Key_Alt);
        EXPECT_EQ(f.view.dragMode(), QGraphicsView::ScrollHandDrag);
        EXPECT_FALSE(f.view.testAttribute(Qt::WA_MouseTracking));
        // Sends to a viewport pixel directly, so the offsets below are in view pixels, not scene
        // units.
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, f.view.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(f.view.viewport(), &event);
        };
        const QPoint onGroup = f.view.mapFromScene(QPointF(10, 10));
        send(QEvent::MouseButtonPress, onGroup, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, onGroup - QPoint(20, 20), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, onGroup - QPoint(60, 60), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, onGroup - QPoint(60, 60), Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(f.group->isSelected());
        EXPECT_GT(f.view.horizontalScrollBar()->value() + f.view.verticalScrollBar()->value(), 0);
    }
    // Checked after Alt is let go: nothing done while it was held reached the scene's selection.
    EXPECT_EQ(spy.count(), 0);
    // Releasing Alt restores no-drag mode and mouse tracking.
    f.key(QEvent::KeyRelease, Qt::Key_Alt);
    EXPECT_EQ(f.view.dragMode(), QGraphicsView::NoDrag);
    EXPECT_TRUE(f.view.testAttribute(Qt::WA_MouseTracking));
}

// A 1 pixel Alt drag on empty space at (180,180). Without Alt, a press there would announce in
// mode 0; here the group stays selected, no selectionChanged fires, and the view is still
// interactive afterwards.
TEST(KvEditorGraphicsViewTest, AShortAltDragKeepsTheSelection)
{
    EditorViewFixture f;
    f.group->setSelected(true);
    QSignalSpy spy(f.scene(), &QGraphicsScene::selectionChanged);
    HeldModifiers alt(Qt::AltModifier);
    f.key(QEvent::KeyPress, Qt::Key_Alt);
    f.mouse(QEvent::MouseButtonPress, {180, 180}, Qt::LeftButton, Qt::LeftButton);
    f.mouse(QEvent::MouseMove, {179, 180}, Qt::NoButton, Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, {179, 180}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(f.group->isSelected());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(f.view.isInteractive());
}

// Arrow, page, Escape and Return keys are all accepted by the view, so none travels on to a
// parent. None moves the vertical scroll bar either, although the 1000 high scene could scroll.
TEST(KvEditorGraphicsViewTest, KeysNeitherScrollNorTravelOn)
{
    EditorViewFixture f;
    for (const int key : {int(Qt::Key_Down), int(Qt::Key_PageDown), int(Qt::Key_Escape), int(Qt::Key_Return)}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&f.view, &event);
        EXPECT_TRUE(event.isAccepted()) << key;
        EXPECT_EQ(f.view.verticalScrollBar()->value(), 0) << key;
    }
}

} // namespace
