/*
 * Tests ZelVerticalContainerWidget, which stacks its members in a scroll area, filters them
 * through its filter box, folds and expands them with toolbar actions, and gives them the
 * viewport's width and height. It also tests ZelEmbeddedScrollArea, which passes wheel steps on to
 * its parents when it cannot scroll further that way. FakeMember reports fixed sizes, records the
 * width and height the container gives it, and calls requestResize whenever it folds or unfolds,
 * so the container's callback runs. The ownership tests check which members the container deletes
 * and that callbacks are cleared for members that leave it. turnWheel sends wheel events through
 * the application as the window system would, so propagation to parents happens as it does for
 * real input.
 */
#include "toolkit/paramview/zelembeddedscrollarea.h"
#include "toolkit/paramview/zelverticalcontainerwidget.h"

#include "toolkit/core/kvfilterbox.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace velden::config_toolkit;

namespace {

/// A member of fixed height (or its header height 10 while folded) that counts its calls.
class FakeMember : public QWidget, public IZelVerticalContainerMemberWidget, public ZelResizeRequestedObservable
{
public:
    // restoreDisplayState casts back to State with static_cast, so only states made by FakeMember
    // may be passed in.
    struct State : DisplayState
    {
        bool folded;
        explicit State(bool f) : folded(f) {}
    };

    FakeMember(const QString &title, int height) : title(title), fullHeight(height) {}

    void setControlledWidth(int w) override { controlledWidth = w; }
    // Folded members are 10 high at any width.
    QSize sizeForWidth(int w) const override { return QSize(w, folded ? 10 : fullHeight); }
    // The hint depends on the width the container last set, which is 0 until then.
    QSize sizeHint() const override { return sizeForWidth(controlledWidth); }
    // The filter matches any part of the title, ignoring case.
    bool matchesFilterText(const QString &text) const override
    {
        return title.contains(text, Qt::CaseInsensitive);
    }
    void onFoldRequested() override { setFolded(true); }
    void onExpandRequested() override { setFolded(false); }
    void setZoomFactor(double) override {}
    std::shared_ptr<DisplayState> displayState() const override { return std::make_shared<State>(folded); }
    void restoreDisplayState(std::shared_ptr<DisplayState> state) override
    {
        setFolded(static_cast<State *>(state.get())->folded);
    }
    void setAvailableHeight(int h) override { availableHeight = h; }

    // Every change goes through requestResize. The tests call this after the member has left its
    // container to show that nothing breaks then.
    void setFolded(bool value)
    {
        folded = value;
        requestResize();
    }

    QString title;
    int fullHeight;
    bool folded = false;
    int controlledWidth = 0;
    // -1 means the container has not set it yet.
    int availableHeight = -1;
};

// Copies the pointers into a vector of the interface type the container takes.
std::vector<IZelVerticalContainerMemberWidget *> asMembers(const std::vector<FakeMember *> &members)
{
    return std::vector<IZelVerticalContainerMemberWidget *>(members.begin(), members.end());
}

void setFilter(ZelVerticalContainerWidget &container, const QString &text)
{
    // Sets the text through the filter box's line edit, as typing would, so the container filters
    // the same way it does for input.
    container.filterBox()->lineEdit()->setText(text);
}

} // namespace

TEST(ZelVerticalContainerWidget, FilterShowsMatchingMembersAndKeepsTheOthersParked)
{
    auto *alpha = new FakeMember(QStringLiteral("Alpha Pins"), 40);
    auto *beta = new FakeMember(QStringLiteral("Beta"), 40);
    auto *gamma = new FakeMember(QStringLiteral("Gamma pins"), 40);
    ZelVerticalContainerWidget container(asMembers({alpha, beta, gamma}));
    // The toolbar holds three actions, two of which are collapse all and expand all.
    EXPECT_EQ(container.toolBar()->actions().size(), 3);
    EXPECT_EQ(container.collapseAllAction()->text(), QStringLiteral("&Collapse All"));
    EXPECT_EQ(container.expandAllAction()->statusTip(), QStringLiteral("Expand all nodes."));

    // "PINS" matches "Alpha Pins" and "Gamma pins" despite the case. Clearing the filter at the
    // end brings back all three in their original order.
    const struct { const char *filter; std::vector<IZelVerticalContainerMemberWidget *> shown; } cases[] = {
        {"", asMembers({alpha, beta, gamma})},
        {"PINS", asMembers({alpha, gamma})},
        {"nothing", {}},
        {"beta", asMembers({beta})},
        {"", asMembers({alpha, beta, gamma})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        setFilter(container, QString::fromUtf8(c.filter));
        EXPECT_EQ(container.filteredMembers(), c.shown);
        // The layout holds only the members that are shown, so hidden ones are taken out of it.
        EXPECT_EQ(container.innerWidget()->layout()->count(), int(c.shown.size()));
        for (FakeMember *member : {alpha, beta, gamma}) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), member) != c.shown.end();
            EXPECT_EQ(member->parentWidget() == container.innerWidget(), shown);
            // Hidden members stay owned: never without a parent.
            EXPECT_NE(member->parentWidget(), nullptr);
        }
    }
}

TEST(ZelVerticalContainerWidget, CollapseAllReachesShownMembersOnly)
{
    auto *alpha = new FakeMember(QStringLiteral("Alpha"), 40);
    auto *beta = new FakeMember(QStringLiteral("Beta"), 40);
    ZelVerticalContainerWidget container(asMembers({alpha, beta}));
    setFilter(container, QStringLiteral("alpha"));
    // With the filter set to "alpha", collapse all reaches alpha only, and clearing the filter
    // keeps alpha folded.
    container.collapseAllAction()->trigger();
    EXPECT_TRUE(alpha->folded);
    EXPECT_FALSE(beta->folded);
    setFilter(container, QString());
    EXPECT_TRUE(alpha->folded);
    // Expand all with no filter reaches both members.
    container.expandAllAction()->trigger();
    EXPECT_FALSE(alpha->folded);
    EXPECT_FALSE(beta->folded);

    // A state given for a hidden member still reaches it.
    setFilter(container, QStringLiteral("alpha"));
    // A null state leaves alpha as it is. A state given for beta is restored even though the
    // filter hides beta.
    container.setMembers({{alpha, nullptr}, {beta, std::make_shared<FakeMember::State>(true)}});
    EXPECT_TRUE(beta->folded);
    EXPECT_FALSE(alpha->folded);
}

TEST(ZelVerticalContainerWidget, ScrollBarAllowanceStartsWhereTheMembersReachTheHeight)
{
    // The members take 100 + 5 + 200 = 305 pixels with the 5-pixel spacing. A height of 305 still
    // needs the scroll bar and 306 does not.
    const struct { int containerHeight; bool needsScrollBar; } cases[] = {{305, true}, {306, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.containerHeight);
        auto *first = new FakeMember(QStringLiteral("first"), 100);
        auto *second = new FakeMember(QStringLiteral("second"), 200);
        ZelVerticalContainerWidget container(asMembers({first, second}));
        container.resize(400, c.containerHeight);
        // Called directly because the container is never shown.
        container.updateMemberSizes();
        EXPECT_EQ(container.needsVerticalScrollBar(), c.needsScrollBar);
        // The members lose the scroll bar's width only when the bar is needed.
        const int expectedWidth =
            400 - (c.needsScrollBar ? container.scrollArea()->verticalScrollBar()->width() : 0);
        EXPECT_EQ(first->controlledWidth, expectedWidth);
        EXPECT_EQ(second->controlledWidth, expectedWidth);
        EXPECT_EQ(first->availableHeight, container.scrollArea()->viewport()->height());
        // The inner widget is always 305 high, the members' full height, whichever width it gets.
        EXPECT_EQ(container.innerWidget()->size(), QSize(expectedWidth, 305));
    }
    // With no members there is nothing to scroll.
    ZelVerticalContainerWidget empty({});
    EXPECT_FALSE(empty.needsVerticalScrollBar());
}

TEST(ZelVerticalContainerWidget, EnsureMemberVisibleUnfoldsFirst)
{
    std::vector<FakeMember *> members;
    for (int i = 0; i < 8; ++i)
        members.push_back(new FakeMember(QStringLiteral("member %1").arg(i), 150));
    ZelVerticalContainerWidget container(asMembers(members));
    container.resize(300, 300);
    // Shown and given the event loop, so the layout and scroll bar get real geometry before
    // scrolling is measured.
    container.show();
    QApplication::processEvents();
    QScrollBar *bar = container.scrollArea()->verticalScrollBar();

    FakeMember *last = members.back();
    last->setFolded(true);
    container.ensureMemberVisible(last);
    EXPECT_FALSE(last->folded);
    // 8 * 150 + 7 * 5 = 1235 means the last member was unfolded before the view scrolled to it.
    EXPECT_EQ(container.innerWidget()->height(), 8 * 150 + 7 * 5);
    EXPECT_GT(bar->value(), 0);
    // The view has scrolled so that the bottom edge of the last member lies within the viewport.
    EXPECT_GE(bar->value() + container.scrollArea()->viewport()->height(), last->geometry().bottom());

    // A member that the filter hides is unfolded, and the view stays where it is.
    bar->setValue(0);
    // "member 0" matches only the first member, so members[5] is hidden. Making it visible unfolds
    // it without moving the scroll bar.
    setFilter(container, QStringLiteral("member 0"));
    members[5]->setFolded(true);
    container.ensureMemberVisible(members[5]);
    EXPECT_FALSE(members[5]->folded);
    EXPECT_EQ(bar->value(), 0);
}

TEST(ZelVerticalContainerWidget, ContainerGoesWhileMembersAreFilteredOut)
{
    auto *shown = new FakeMember(QStringLiteral("shown"), 40);
    auto *hidden = new FakeMember(QStringLiteral("hidden"), 40);
    // Kept in a unique_ptr, so the creator, not the container, owns this member after setMembers
    // drops it.
    auto dropped = std::make_unique<FakeMember>(QStringLiteral("dropped"), 40);
    QPointer<FakeMember> shownGuard(shown);
    QPointer<FakeMember> hiddenGuard(hidden);
    {
        ZelVerticalContainerWidget container(asMembers({shown, hidden, dropped.get()}));
        container.setMembers({{shown, nullptr}, {hidden, nullptr}});
        EXPECT_EQ(dropped->parentWidget(), nullptr);
        // Dropping a member clears its parent and its resize callback.
        EXPECT_FALSE(dropped->resizeRequestedCallback);
        setFilter(container, QStringLiteral("shown"));
        // A member hidden by the filter keeps its callback.
        EXPECT_TRUE(hidden->resizeRequestedCallback);
    }
    // Members that lived in the container went with it; the one its creator kept folds safely.
    EXPECT_TRUE(shownGuard.isNull());
    EXPECT_TRUE(hiddenGuard.isNull());
    // The dropped member has no callback, so folding it after the container is gone reaches
    // nothing.
    dropped->setFolded(true);
    dropped->setFolded(false);
}

TEST(ZelVerticalContainerWidget, CallbacksAreClearedForMembersTakenBackBeforeTheContainerGoes)
{
    // Stack objects declared before the container, so they outlive it. They must be taken back
    // before the container is destroyed, or it would delete them.
    FakeMember kept(QStringLiteral("kept"), 40);
    FakeMember parkedAway(QStringLiteral("parked"), 40);
    {
        ZelVerticalContainerWidget container(asMembers({&kept, &parkedAway}));
        setFilter(container, QStringLiteral("kept"));
        // The creator takes its members back before the container goes.
        kept.setParent(nullptr);
        parkedAway.setParent(nullptr);
    }
    // Taking a member back, whether it was shown or hidden by the filter, clears its callback when
    // the container goes.
    EXPECT_FALSE(kept.resizeRequestedCallback);
    EXPECT_FALSE(parkedAway.resizeRequestedCallback);
    kept.setFolded(true);
    parkedAway.setFolded(true);
}

namespace {

/// The member around an embedded area: it takes the wheel while Control is held (as the
/// picture panels zoom with it) and leaves every other step to its parent.
class ZoomingMember : public QWidget
{
public:
    // Counts the Control+wheel steps the member took.
    int zooms = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // Ignoring the event lets Qt pass it on to the parent, which is the outer scroll area.
        if (!(event->modifiers() & Qt::ControlModifier)) {
            event->ignore();
            return;
        }
        ++zooms;
        event->accept();
    }
};

/// A wheel step as the window system delivers it: spontaneous, to the window, at a point
/// over the widget; the window hands it to the widget under the point (the picture), and
/// what that widget leaves goes up to its parents.
void turnWheel(QWidget *over, int delta)
{
    QWidget *window = over->window();
    // A point 10 pixels into the widget, in window coordinates, so the window's routing finds this
    // widget under it.
    const QPointF at = over->mapTo(window, QPointF(10, 10));
    // The modifiers are read from the application, which the tests set with key clicks before
    // turning the wheel.
    QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      QApplication::keyboardModifiers(), Qt::NoScrollPhase, false);
    // sendEvent would clear the spontaneous mark; the window system's road keeps it.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Sent to the QWindow rather than the widget, so Qt chooses the receiver and propagates it as
    // for real input.
    QCoreApplication::instance()->notify(window->windowHandle(), &wheel);
}

} // namespace

TEST(ZelEmbeddedScrollArea, HandsWheelStepsOnAtItsEnds)
{
    // A page that scrolls, holding a member with an embedded area over a tall picture.
    QScrollArea outer;
    auto *outerContent = new QWidget;
    auto *outerLayout = new QVBoxLayout(outerContent);
    // 400 pixels above and 500 below the member make the page taller than the 200-pixel view. The
    // 1000-pixel picture in the 100-pixel area makes the area scroll too.
    outerLayout->addSpacing(400);
    auto *member = new ZoomingMember;
    auto *memberLayout = new QVBoxLayout(member);
    auto *inner = new ZelEmbeddedScrollArea;
    auto *picture = new QLabel(QStringLiteral("tall"));
    picture->setFixedSize(100, 1000);
    inner->setWidget(picture);
    inner->setFixedSize(150, 100);
    memberLayout->addWidget(inner);
    outerLayout->addWidget(member);
    outerLayout->addSpacing(500);
    outer.setWidget(outerContent);
    outer.resize(200, 200);
    outer.show();
    QApplication::processEvents();
    QScrollBar *bar = inner->verticalScrollBar();
    QScrollBar *page = outer.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(page->maximum(), 0);
    // The page stands so that the member is in view, with room to scroll both ways.
    const int pageValue = inner->mapTo(outerContent, QPoint(0, 0)).y() - 50;
    ASSERT_GT(pageValue, 0);
    ASSERT_LT(pageValue, page->maximum());

    const struct
    {
        const char *name;
        int value; // of the embedded area; -1: its maximum
        int delta;
        bool control;
        bool scrolled; // the embedded area moved
        bool handedOn; // the page moved
        int zooms;
    } cases[] = {
        {"top, a step down scrolls the area", 0, -120, false, true, false, 0},
        {"top, a step up goes to the page", 0, 120, false, false, true, 0},
        {"middle, both ways scroll the area", 300, -120, false, true, false, 0},
        {"middle, up", 300, 120, false, true, false, 0},
        {"bottom, a step down goes to the page", -1, -120, false, false, true, 0},
        {"bottom, a step up scrolls the area", -1, 120, false, true, false, 0},
        {"top with control: left to the member", 0, 120, true, false, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        page->setValue(pageValue);
        // -1 in a row stands for the area's maximum.
        bar->setValue(c.value < 0 ? bar->maximum() : c.value);
        const int areaBefore = bar->value();
        member->zooms = 0;
        const Qt::KeyboardModifiers modifiers = c.control ? Qt::ControlModifier : Qt::NoModifier;
        // The area asks the application for the keyboard state, which key events set.
        QTest::keyClick(inner, Qt::Key_A, modifiers);
        ASSERT_EQ(QApplication::keyboardModifiers(), modifiers);
        turnWheel(inner->viewport(), c.delta);
        QTest::keyClick(inner, Qt::Key_A, Qt::NoModifier);
        EXPECT_EQ(bar->value() != areaBefore, c.scrolled);
        EXPECT_EQ(page->value() != pageValue, c.handedOn);
        EXPECT_EQ(member->zooms, c.zooms);
    }

    // Nothing to scroll: every step goes straight on, both ways.
    picture->setFixedSize(100, 50);
    QApplication::processEvents();
    ASSERT_FALSE(bar->isVisible());
    for (const int delta : {120, -120}) {
        page->setValue(pageValue);
        turnWheel(inner->viewport(), delta);
        // An upward step lowers the page's value and a downward step raises it.
        EXPECT_EQ(page->value() < pageValue, delta > 0) << delta;
        EXPECT_EQ(page->value() > pageValue, delta < 0) << delta;
    }
}
