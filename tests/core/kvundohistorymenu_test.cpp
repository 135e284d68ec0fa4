/*
 * Tests the hover emphasis of an undo history menu. A fixture fills the holder's KvUndoMenu with
 * step actions and connects each action's hovered signal to emphasizeMenuActionsUpTo with that
 * action's index. The tests then read each step's font weight to check three things: hovering
 * entry i bolds entries 0..i, and both opening the menu and a Leave event return every entry to
 * normal. They also check that the menu emits onLeave once per leave. Direct calls to
 * emphasizeMenuActionsUpTo cover out-of-range bounds, kept font attributes and null entries, and a
 * last test checks that a click still triggers an action and closes the menu.
 */
#include "toolkit/core/kvundohistorybutton.h"
#include "toolkit/core/kvundomenu.h"

#include <QAction>
#include <QEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace velden::config_toolkit;

namespace {

/// A holder whose menu has the entries, each hover wired as the undo stack wires it.
class HistoryMenuTest : public ::testing::Test
{
protected:
    // Each action goes both into the menu and into stepActions, so stepActions indexes match hover
    // bounds. The lambda captures i by value, so hovering the third of four entries (i = 2) bolds
    // the first three.
    void fill(int entries)
    {
        for (int i = 0; i < entries; ++i) {
            QAction *action = holder.menu.addAction(QStringLiteral("Step %1").arg(i + 1));
            holder.stepActions.append(action);
            QObject::connect(action, &QAction::hovered, &holder.menu, [this, i] { emphasizeMenuActionsUpTo(holder, i); });
        }
    }

    // Walks stepActions rather than menu.actions(), so the vector lines up with the indexes given
    // to emphasizeMenuActionsUpTo.
    std::vector<int> weights() const
    {
        std::vector<int> result;
        for (const QAction *action : holder.stepActions)
            result.push_back(action->font().weight());
        return result;
    }

    void leave()
    {
        // A synthetic Leave event is sent straight to the menu, so no window has to be shown and
        // no pointer has to move.
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&holder.menu, &event);
    }

    // The holder owns the menu by value, and the menu has no parent until something sets one, as
    // NewHolderIsEmpty checks.
    KvUndoHistoryButton holder;
};

// Short names keep the expected weight tables aligned column by column.
constexpr int N = QFont::Normal;
constexpr int B = QFont::Bold;

} // namespace

TEST_F(HistoryMenuTest, NewHolderIsEmpty)
{
    EXPECT_EQ(holder.stack, nullptr);
    EXPECT_EQ(holder.toolButton, nullptr);
    EXPECT_EQ(holder.action, nullptr);
    EXPECT_TRUE(holder.stepActions.isEmpty());
    EXPECT_EQ(holder.menu.parent(), nullptr);
}

TEST_F(HistoryMenuTest, HoverEmphasizesTheEntriesUpToTheHoveredOne)
{
    fill(4);
    // The hovers run out of order (2, 0, 3, 1), so each hover must also clear emphasis left by the
    // one before, not only add to it.
    const struct { int hovered; std::vector<int> weights; } cases[] = {
        {2, {B, B, B, N}},
        {0, {B, N, N, N}},
        {3, {B, B, B, B}},
        {1, {B, B, N, N}},
    };
    for (const auto &c : cases) {
        holder.stepActions.at(c.hovered)->hover();
        EXPECT_EQ(weights(), c.weights) << c.hovered;
    }
}

TEST_F(HistoryMenuTest, EmphasisWeightsFollowTheBound)
{
    fill(3);
    // Bounds -1 and -5 bold nothing and 7 bolds all three entries, so the bound is clamped to the
    // entries rather than used as an index.
    const struct { int n; std::vector<int> weights; } cases[] = {
        {-1, {N, N, N}}, {0, {B, N, N}}, {1, {B, B, N}}, {2, {B, B, B}}, {7, {B, B, B}}, {-5, {N, N, N}},
    };
    for (const auto &c : cases) {
        emphasizeMenuActionsUpTo(holder, c.n);
        EXPECT_EQ(weights(), c.weights) << c.n;
    }
}

TEST_F(HistoryMenuTest, EmphasisKeepsStyleAndSize)
{
    fill(2);
    // Italic and point size are set first so the test can tell that emphasis changes only the
    // weight of the existing font.
    QFont font = holder.stepActions.at(0)->font();
    font.setItalic(true);
    font.setPointSize(17);
    holder.stepActions.at(0)->setFont(font);
    emphasizeMenuActionsUpTo(holder, 0);
    const QFont bold = holder.stepActions.at(0)->font();
    EXPECT_EQ(bold.weight(), B);
    EXPECT_TRUE(bold.italic());
    EXPECT_EQ(bold.pointSize(), 17);
}

TEST_F(HistoryMenuTest, OpeningAfterAHoverShowsEveryEntryNormal)
{
    fill(3);
    holder.stepActions.at(2)->hover();
    ASSERT_EQ(weights(), (std::vector<int>{B, B, B}));
    // The menu opens while the entries are still bold from the hover, and the all-normal weights
    // expected next show that opening resets the emphasis.
    holder.menu.popup(QPoint(10, 10));
    EXPECT_EQ(weights(), (std::vector<int>{N, N, N}));
    holder.menu.close();
}

TEST_F(HistoryMenuTest, EachLeaveSignalsOnceAndClearsTheEmphasis)
{
    fill(3);
    QSignalSpy spy(&holder.menu, &KvUndoMenu::onLeave);
    // Two rounds show that the signal count grows by exactly one per Leave and that emphasis can
    // be applied again after being cleared.
    for (int round = 1; round <= 2; ++round) {
        holder.stepActions.at(1)->hover();
        ASSERT_EQ(weights(), (std::vector<int>{B, B, N}));
        leave();
        EXPECT_EQ(spy.count(), round);
        EXPECT_EQ(weights(), (std::vector<int>{N, N, N}));
    }
}

TEST_F(HistoryMenuTest, MenuWithoutEntriesOpensAndClosesUnchanged)
{
    // Even with no entries, a Leave still emits onLeave once, and the menu stays empty.
    QSignalSpy leaves(&holder.menu, &KvUndoMenu::onLeave);
    holder.menu.popup(QPoint(10, 10));
    leave();
    holder.menu.close();
    EXPECT_EQ(leaves.count(), 1);
    EXPECT_TRUE(holder.stepActions.isEmpty());
    EXPECT_TRUE(holder.menu.actions().isEmpty());
    EXPECT_FALSE(holder.menu.isVisible());
}

TEST_F(HistoryMenuTest, ForgottenEntriesAreSkipped)
{
    fill(2);
    // The null pointer inserted at index 1 shifts the second action to index 2, so bound 2 must
    // reach past the null slot.
    holder.stepActions.insert(1, nullptr);
    emphasizeMenuActionsUpTo(holder, 2);
    EXPECT_EQ(holder.stepActions.at(0)->font().weight(), B);
    EXPECT_EQ(holder.stepActions.at(2)->font().weight(), B);
}

TEST(KvUndoMenu, PressIsTheOrdinaryMenuHandling)
{
    KvUndoMenu menu;
    bool triggered = false;
    QAction *action = menu.addAction(QStringLiteral("Step"));
    QObject::connect(action, &QAction::triggered, [&] { triggered = true; });
    menu.popup(QPoint(10, 10));
    // mouseClick needs real geometry, so the test waits until the menu window is exposed before
    // taking the action's centre.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QPoint centre = menu.actionGeometry(action).center();
    QTest::mouseClick(&menu, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(triggered);
    EXPECT_FALSE(menu.isVisible());
}
