/*
 * Tests ZelFoldUnfoldHeaderBar as a fold switch. Each left or right press on its glyph toggles the
 * folded state and emits toggleFold with the new state. Fold and expand requests emit only when
 * they change the state, and a press on the title changes nothing. The second test checks that the
 * bar keeps its fixed 30-pixel height inside a layout.
 */
#include "toolkit/paramview/zelfoldunfoldheaderbar.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using velden::config_toolkit::ZelFoldUnfoldHeaderBar;

TEST(ZelFoldUnfoldHeaderBar, ArrowPressesAndRequestsToggleTheState)
{
    ZelFoldUnfoldHeaderBar bar(QStringLiteral("Pinout"), 30, nullptr);
    QSignalSpy spy(&bar, &ZelFoldUnfoldHeaderBar::toggleFold);
    EXPECT_FALSE(bar.isFolded());
    EXPECT_TRUE(bar.glyph()->isExpanded());

    // step, expected signal (none when empty), folded afterwards
    enum Step { PressArrow, RightPressArrow, PressTitle, Fold, Expand };
    // Starting expanded: the first arrow press folds and emits true, and the second unfolds and
    // emits false. Expanding while expanded emits nothing. Folding emits true once, a second fold
    // stays silent, and the title press is ignored. The right press then unfolds and emits false.
    const struct { Step step; std::optional<bool> emitted; bool folded; } steps[] = {
        {PressArrow, true, true},    {PressArrow, false, false}, {Expand, std::nullopt, false},
        {Fold, true, true},          {Fold, std::nullopt, true}, {PressTitle, std::nullopt, true},
        {RightPressArrow, false, false},
    };
    int index = 0;
    for (const auto &s : steps) {
        // The trace tags a failure with the index of its step.
        SCOPED_TRACE(index++);
        spy.clear();
        switch (s.step) {
        case PressArrow: QTest::mousePress(bar.glyph(), Qt::LeftButton); break;
        case RightPressArrow: QTest::mousePress(bar.glyph(), Qt::RightButton); break;
        case PressTitle: QTest::mousePress(bar.titleLabel(), Qt::LeftButton); break;
        case Fold: bar.onFoldRequested(); break;
        case Expand: bar.onExpandRequested(); break;
        }
        if (s.emitted) {
            ASSERT_EQ(spy.count(), 1);
            EXPECT_EQ(spy.at(0).at(0).toBool(), *s.emitted);
        } else {
            EXPECT_EQ(spy.count(), 0);
        }
        EXPECT_EQ(bar.isFolded(), s.folded);
        // The glyph's expanded flag always mirrors the inverse of the folded state.
        EXPECT_EQ(bar.glyph()->isExpanded(), !s.folded);
    }
}

TEST(ZelFoldUnfoldHeaderBar, KeepsItsHeightInALayout)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *bar = new ZelFoldUnfoldHeaderBar(QStringLiteral("A title"), 30, &host);
    layout->addWidget(bar);
    EXPECT_EQ(bar->barHeight(), 30);
    EXPECT_EQ(bar->sizeHint().height(), 30);
    EXPECT_EQ(bar->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // The glyph asks for 16 by 16 regardless of the bar height.
    EXPECT_EQ(bar->glyph()->sizeHint(), QSize(16, 16));
    EXPECT_EQ(bar->titleLabel()->textFormat(), Qt::PlainText);
    host.resize(300, 400);
    host.show();
    layout->activate();
    EXPECT_EQ(bar->height(), 30);
    bar->glyph()->repaint(); // draws the branch mark in both states without trouble
    // Toggling lets the repaint that follows draw the other state of the mark.
    bar->toggle();
    bar->glyph()->repaint();
}
