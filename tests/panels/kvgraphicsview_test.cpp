/*
 * Drives KvGraphicsView with real mouse, wheel and key events on a shown window and checks its
 * zoom steps, scrolling, whole-group selection, sticky selection, Alt hand-drag panning,
 * double-click signal, cursor shapes and teardown. Modifier state is faked by swapping the query
 * installed through setKeyboardModifiersQuery, using guards that put the previous query back when
 * they go out of scope. ViewFixture builds the same small scene for each case and scrolls to the
 * top left, so scale 1 and scroll 0 are the baselines every check compares against.
 */
#include "panels/kvgraphicsscene.h"
#include "panels/kvgraphicsview.h"
#include "toolkit/core/kvdiagrambackground.h"
#include "toolkit/core/kvkeyboardstate.h"

#include <QApplication>
#include <QGraphicsItemGroup>
#include <QGraphicsRectItem>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

using namespace velden::base_configurator;
namespace core = velden::config_toolkit;

namespace {

// Alt held on the keyboard, as isAltPressed sees it, for the life of the object.
class AltHeld
{
public:
    // Installs a query that always reports Alt and keeps the one it replaced, which the destructor
    // puts back; copying is deleted so the restore happens once.
    AltHeld() : m_previous(core::setKeyboardModifiersQuery([] { return Qt::KeyboardModifiers(Qt::AltModifier); }))
    {
    }
    ~AltHeld() { core::setKeyboardModifiersQuery(m_previous); }
    AltHeld(const AltHeld &) = delete;
    AltHeld &operator=(const AltHeld &) = delete;

private:
    core::KvKeyboardModifiersQuery m_previous;
};

// Nothing held, whatever the platform's key state.
class NoKeysHeld
{
public:
    // Same swap with a query that reports no modifiers, so a real Alt key on the test machine
    // cannot switch the view into hand drag.
    NoKeysHeld() : m_previous(core::setKeyboardModifiersQuery([] { return Qt::KeyboardModifiers(); })) {}
    ~NoKeysHeld() { core::setKeyboardModifiersQuery(m_previous); }
    NoKeysHeld(const NoKeysHeld &) = delete;
    NoKeysHeld &operator=(const NoKeysHeld &) = delete;

private:
    core::KvKeyboardModifiersQuery m_previous;
};

// A shown 200x200 view over a 1000x1000 scene, unscaled, scrolled to the top left:
// a selectable group of two squares at (0,0) and (30,0), an unselectable group at (60,0)
// whose square lies above a selectable ungrouped one, and a lone unselectable square.
struct ViewFixture
{
    ViewFixture()
    {
        QGraphicsScene *s = view.scene();
        s->setSceneRect(0, 0, 1000, 1000);
        QGraphicsRectItem *left = s->addRect(0, 0, 20, 20);
        QGraphicsRectItem *right = s->addRect(30, 0, 20, 20);
        group = s->createItemGroup({left, right});
        // Only the group is selectable, not its two squares, so clicks on either square must
        // resolve to the group.
        group->setFlag(QGraphicsItem::ItemIsSelectable);
        lower = s->addRect(60, 0, 20, 20);
        lower->setFlag(QGraphicsItem::ItemIsSelectable);
        // The upper square lies on lower with a higher z value inside an unselectable group, so it
        // covers lower without being a target itself.
        QGraphicsRectItem *upper = s->addRect(60, 0, 20, 20);
        upper->setZValue(1);
        plainGroup = s->createItemGroup({upper});
        plainGroup->setZValue(1);
        // The lone square is neither selectable nor grouped.
        lone = s->addRect(100, 0, 20, 20);
        view.resize(200, 200);
        view.show();
        // The view is made active and the test waits until it is exposed before any event is sent
        // to it.
        QApplication::setActiveWindow(&view);
        (void)QTest::qWaitForWindowExposed(&view);
        // Scroll values start at 0 after showing, so any later nonzero value means the view
        // scrolled.
        view.horizontalScrollBar()->setValue(0);
        view.verticalScrollBar()->setValue(0);
    }

    QPoint at(double x, double y) const { return view.mapFromScene(QPointF(x, y)); }
    QWidget *viewport() const { return view.viewport(); }
    QList<QGraphicsItem *> selected() const { return view.scene()->selectedItems(); }
    void click(QPoint position, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(viewport(), button, Qt::NoModifier, position);
    }
    // The event carries only an angle delta, no pixel delta, and lands at viewport point (100,100)
    // with the given modifiers.
    void wheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers)
    {
        const QPointF position(100, 100);
        QWheelEvent event(position, viewport()->mapToGlobal(position), QPoint(), angleDelta, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport(), &event);
    }
    // A move event with the given buttons down, which is how a press, move, release drag is built
    // here.
    void move(QPoint position, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, position, viewport()->mapToGlobal(position), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    }

    // Declared before view, so the empty modifier query is in place for the view's whole life and
    // is restored only after the view is gone.
    NoKeysHeld noKeys;
    KvGraphicsView view;
    QGraphicsItemGroup *group = nullptr;
    QGraphicsItemGroup *plainGroup = nullptr;
    QGraphicsRectItem *lower = nullptr;
    QGraphicsRectItem *lone = nullptr;
};

} // namespace

TEST(KvGraphicsView, ConstructionOwnsItsSceneAndPaintsTheDiagramBackground)
{
    KvGraphicsView view;
    auto *scene = qobject_cast<KvGraphicsScene *>(view.scene());
    ASSERT_NE(scene, nullptr);
    // The scene is parented to the view, so destroying the view destroys it.
    EXPECT_EQ(scene->parent(), &view);
    EXPECT_EQ(view.dragMode(), QGraphicsView::NoDrag);
    EXPECT_EQ(int(view.renderHints()), 7);
    EXPECT_TRUE(view.testAttribute(Qt::WA_MouseTracking));
    EXPECT_TRUE(view.autoFillBackground());
    EXPECT_EQ(core::diagramBackgroundColor(), QColor(0xEC, 0xE9, 0xD8));
    view.resize(120, 80);
    // Three points, near both corners and in the middle, must all show the background colour after
    // a grab.
    const QImage image = view.grab().toImage();
    ASSERT_FALSE(image.isNull());
    for (const QPoint &p : {QPoint(5, 5), QPoint(60, 40), QPoint(110, 70)})
        EXPECT_EQ(QColor(image.pixel(p)).name(), QStringLiteral("#ece9d8")) << p.x() << "," << p.y();
}

TEST(KvGraphicsView, WheelTable)
{
    // angle delta, modifiers -> scale factor, which scroll bar moves (0 none, 1 horizontal, 2 vertical).
    struct Case { QPoint delta; Qt::KeyboardModifiers modifiers; double scale; int scrolled; };
    // Ctrl with a vertical delta scales both axes by 1.2 per event, or by 1/1.2 when negative;
    // Ctrl with a horizontal delta and a plain wheel scroll instead, and a zero delta changes
    // nothing.
    const Case cases[] = {
        {{0, 120}, Qt::ControlModifier, 1.2, 0},
        {{0, 15}, Qt::ControlModifier, 1.2, 0},  // any size of delta is one step
        {{0, -120}, Qt::ControlModifier, 1 / 1.2, 0},
        {{-120, 0}, Qt::ControlModifier, 1.0, 1},  // horizontal: scrolls
        {{0, -120}, Qt::NoModifier, 1.0, 2},
        {{0, 0}, Qt::ControlModifier, 1.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta.x() << "," << c.delta.y() << " mods " << int(c.modifiers));
        // A fresh fixture per case starts at scale 1 and scroll 0, so each row is judged alone.
        ViewFixture f;
        f.wheel(c.delta, c.modifiers);
        EXPECT_NEAR(f.view.transform().m11(), c.scale, 1e-12);
        EXPECT_NEAR(f.view.transform().m22(), c.scale, 1e-12);
        EXPECT_EQ(f.view.horizontalScrollBar()->value() != 0, c.scrolled == 1);
        EXPECT_EQ(f.view.verticalScrollBar()->value() != 0, c.scrolled == 2);
    }
}

TEST(KvGraphicsView, TenZoomStepsHaveNoClampAndZoomOutRestores)
{
    ViewFixture f;
    for (int i = 0; i < 10; ++i)
        f.wheel(QPoint(0, 120), Qt::ControlModifier);
    // Ten steps give 1.2^10, about 6.19, with no upper bound in the way.
    EXPECT_NEAR(f.view.transform().m11(), std::pow(1.2, 10), 1e-9);
    for (int i = 0; i < 10; ++i)
        f.wheel(QPoint(0, -120), Qt::ControlModifier);
    // Ten steps back divide it out again; rounding leaves only a tiny error, hence the fuzzy
    // compare.
    EXPECT_TRUE(qFuzzyCompare(f.view.transform().m11(), 1.0));
    EXPECT_TRUE(qFuzzyCompare(f.view.transform().m22(), 1.0));
}

TEST(KvGraphicsView, ClickSelectsTheWholeGroupAndEmptySpaceClears)
{
    // Where the click lands -> what is selected afterwards (null: nothing).
    struct Case { QPointF scenePoint; Qt::MouseButton button; int expected; };  // 0 none, 1 group, 2 lower
    // Left, right and middle clicks on either grouped square select the group; at 70,10 the click
    // passes the unselectable cover to lower; the lone square and empty space clear.
    const Case cases[] = {
        {{10, 10}, Qt::LeftButton, 1},   {{40, 10}, Qt::LeftButton, 1},   {{500, 500}, Qt::LeftButton, 0},
        {{110, 10}, Qt::LeftButton, 0},  {{40, 10}, Qt::RightButton, 1},  {{500, 500}, Qt::RightButton, 0},
        {{70, 10}, Qt::RightButton, 2},  // the selectable shape under the unselectable group
        {{70, 10}, Qt::LeftButton, 2},   {{10, 10}, Qt::MiddleButton, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.scenePoint.x() << "," << c.scenePoint.y() << " button " << c.button);
        ViewFixture f;
        // An earlier selection always goes.
        (c.expected == 1 ? static_cast<QGraphicsItem *>(f.lower) : f.group)->setSelected(true);
        f.click(f.at(c.scenePoint.x(), c.scenePoint.y()), c.button);
        // Indexed by the case's expected code; null means an empty selection.
        QGraphicsItem *const expected[] = {nullptr, f.group, f.lower};
        const QList<QGraphicsItem *> selected = f.selected();
        if (expected[c.expected])
            EXPECT_EQ(selected, QList<QGraphicsItem *>{expected[c.expected]});
        else
            EXPECT_TRUE(selected.isEmpty());
        // The group carries the selection, never a shape of it on its own.
        for (QGraphicsItem *child : f.group->childItems())
            EXPECT_FALSE(selected.contains(child));
    }
}

TEST(KvGraphicsView, StickySelectionKeepsTheSelectionOnEmptySpaceAndUnselectableGroups)
{
    // Sticky, something selected first, where the click lands -> the group stays selected.
    struct Case { bool sticky; bool preselected; QPointF scenePoint; bool groupSelected; bool lowerSelected; };
    // With sticky selection on, empty space and the unselectable cover over lower keep the group,
    // while the lone ungrouped square still clears it; without a selection or without sticky,
    // empty space leaves nothing.
    const Case cases[] = {
        {true, true, {500, 500}, true, false},
        {true, true, {70, 10}, true, false},    // an unselectable group above a selectable shape
        {true, true, {110, 10}, false, false},  // an ungrouped shape: the click goes through
        {true, false, {500, 500}, false, false},
        {false, true, {500, 500}, false, false},
        {true, true, {10, 10}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sticky << c.preselected << " at " << c.scenePoint.x());
        ViewFixture f;
        f.view.setStickySelection(c.sticky);
        if (c.preselected)
            f.group->setSelected(true);
        const int scrolled = f.view.horizontalScrollBar()->value();
        f.click(f.at(c.scenePoint.x(), c.scenePoint.y()));
        EXPECT_EQ(f.group->isSelected(), c.groupSelected);
        EXPECT_EQ(f.lower->isSelected(), c.lowerSelected);
        // No click in these cases moves the view.
        EXPECT_EQ(f.view.horizontalScrollBar()->value(), scrolled);
    }

    // Panning: a kept selection starts no drag either.
    ViewFixture f;
    f.view.setStickySelection(true);
    f.group->setSelected(true);
    AltHeld alt;
    // AltHeld makes the modifier query report Alt, and the key press lets the view notice it and
    // switch to hand drag.
    QTest::keyPress(&f.view, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_EQ(f.view.dragMode(), QGraphicsView::ScrollHandDrag);
    const QPoint start = f.at(500, 150);
    QTest::mousePress(f.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    f.move(start + QPoint(-30, 0), Qt::LeftButton);
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(-30, 0));
    // The drag leaves the horizontal scroll at 0 and the group still selected.
    EXPECT_EQ(f.view.horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(f.group->isSelected());
}

TEST(KvGraphicsView, AltPressDragsWithoutSelecting)
{
    ViewFixture f;
    f.group->setSelected(false);
    // Lower is the only selection, so the checks below show the drag leaves it alone.
    f.lower->setSelected(true);
    {
        AltHeld alt;
        QTest::keyPress(&f.view, Qt::Key_Alt, Qt::AltModifier);
        EXPECT_EQ(f.view.dragMode(), QGraphicsView::ScrollHandDrag);
        // Mouse tracking is off while hand drag is on, and it comes back once Alt is released.
        EXPECT_FALSE(f.view.testAttribute(Qt::WA_MouseTracking));
        const QPoint start = f.at(40, 10);
        QTest::mousePress(f.viewport(), Qt::LeftButton, Qt::NoModifier, start);
        f.move(start + QPoint(-15, 10), Qt::LeftButton);
        f.move(start + QPoint(-30, 20), Qt::LeftButton);
        QTest::mouseRelease(f.viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(-30, 20));
        // The hand moved 30 pixels left, so the content follows and the horizontal value rises to
        // 30.
        EXPECT_EQ(f.view.horizontalScrollBar()->value(), 30);
        EXPECT_EQ(f.view.verticalScrollBar()->value(), 0);  // already at the top: cannot scroll up
        EXPECT_EQ(f.selected(), QList<QGraphicsItem *>{f.lower});
    }
    // The inner scope has already put back the fixture's empty query, so the release finds no Alt
    // and restores NoDrag.
    QTest::keyRelease(&f.view, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(f.view.dragMode(), QGraphicsView::NoDrag);
    EXPECT_TRUE(f.view.testAttribute(Qt::WA_MouseTracking));
}

TEST(KvGraphicsView, DoubleClickSignalsTheSelectableTarget)
{
    // Where, with Alt or not -> the item the signal carries (0 none, 1 group, 2 lower).
    struct Case { QPointF scenePoint; bool alt; Qt::MouseButton button; int expected; };
    // A double click names the group or, through the cover, lower; the lone square, empty space,
    // Alt held or the right button give no signal.
    const Case cases[] = {
        {{10, 10}, false, Qt::LeftButton, 1},  {{70, 10}, false, Qt::LeftButton, 2},
        {{110, 10}, false, Qt::LeftButton, 0}, {{500, 500}, false, Qt::LeftButton, 0},
        {{10, 10}, true, Qt::LeftButton, 0},   {{10, 10}, false, Qt::RightButton, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.scenePoint.x() << " alt " << c.alt << " button " << c.button);
        ViewFixture f;
        QSignalSpy spy(&f.view, &KvGraphicsView::selectableItemDoubleClicked);
        // Alt is reported for the rest of this case only when the case asks for it.
        std::optional<AltHeld> alt;
        if (c.alt)
            alt.emplace();
        QTest::mouseDClick(f.viewport(), c.button, Qt::NoModifier, f.at(c.scenePoint.x(), c.scenePoint.y()));
        QGraphicsItem *const expected[] = {nullptr, f.group, f.lower};
        if (expected[c.expected]) {
            ASSERT_EQ(spy.count(), 1);
            EXPECT_EQ(spy.first().first().value<QGraphicsItem *>(), expected[c.expected]);
        } else {
            EXPECT_EQ(spy.count(), 0);
        }
        // An Alt double click also selects nothing.
        if (c.alt)
            EXPECT_TRUE(f.selected().isEmpty());
    }
}

TEST(KvGraphicsView, CursorShowsWhatCanBeSelected)
{
    ViewFixture f;
    struct Case { QPointF scenePoint; Qt::CursorShape cursor; };
    // Selectable targets, including lower beneath its cover, show a pointing hand; the lone square
    // and empty space show an arrow.
    const Case cases[] = {{{10, 10}, Qt::PointingHandCursor}, {{110, 10}, Qt::ArrowCursor},
                          {{70, 10}, Qt::PointingHandCursor}, {{500, 500}, Qt::ArrowCursor},
                          {{40, 10}, Qt::PointingHandCursor}};
    for (const Case &c : cases) {
        f.move(f.at(c.scenePoint.x(), c.scenePoint.y()));
        EXPECT_EQ(f.view.cursor().shape(), c.cursor) << c.scenePoint.x();
    }
    AltHeld alt;
    f.move(f.at(110, 10));
    EXPECT_EQ(f.view.cursor().shape(), Qt::PointingHandCursor);  // left to the hand drag
}

TEST(KvGraphicsView, KeysNeitherScrollNorReachItems)
{
    ViewFixture f;
    for (int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_A}) {
        // Arrow, page and letter keys must not start a drag mode either.
        QTest::keyClick(&f.view, Qt::Key(key));
        EXPECT_EQ(f.view.dragMode(), QGraphicsView::NoDrag);
    }
    // Neither scroll bar moves after the key clicks.
    EXPECT_EQ(f.view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(f.view.verticalScrollBar()->value(), 0);
}

// The scene drops its selection while it is destroyed with the view; its own repaint slot
// must no longer hear that, as the scene is half destroyed by then.
TEST(KvGraphicsView, ViewWithASelectionIsDestroyed)
{
    auto view = std::make_unique<KvGraphicsView>();
    QPointer<QGraphicsScene> scene = view->scene();
    QGraphicsRectItem *item = scene->addRect(0, 0, 5, 5);
    item->setFlag(QGraphicsItem::ItemIsSelectable);
    item->setSelected(true);
    // The listener lives outside the scene, so its slot still runs while the scene is torn down.
    QObject listener;
    int changes = 0;
    int heardByTheScene = 0;
    QGraphicsScene *const raw = scene.data();
    QObject::connect(raw, &QGraphicsScene::selectionChanged, &listener, [&] {
        ++changes;
        // Breaks the scene's connections to itself, if it still has any, and says so.
        if (QObject::disconnect(raw, SIGNAL(selectionChanged()), raw, nullptr))
            ++heardByTheScene;
    });
    // Destroying the view destroys the scene it parents, which drops the selection once.
    view.reset();
    EXPECT_TRUE(scene.isNull());
    EXPECT_EQ(changes, 1);
    // By the time of that one change, the scene had no connection of its own left on
    // selectionChanged.
    EXPECT_EQ(heardByTheScene, 0);
}
