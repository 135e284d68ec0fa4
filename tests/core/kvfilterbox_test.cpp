/*
 * Tests the line edit with a button and the filter box built on it. KvLineEditWithButton places a
 * frameless edit and an auto-raised button inside a styled frame, and the frame fills with the
 * edit's background role. KvFilterBox names its parts for tests and sets its prompt and tip texts.
 * It re-emits each text change as filterTextChanged and clears the text when its button is
 * clicked. All filter boxes share one clear icon.
 */
#include "toolkit/core/kvfilterbox.h"
#include "toolkit/core/kvlineeditwithbutton.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using velden::config_toolkit::KvFilterBox;
using velden::config_toolkit::KvLineEditWithButton;

TEST(KvLineEditWithButton, FramedFramelessEditWithRaisedButton)
{
    KvLineEditWithButton box;
    EXPECT_EQ(box.frameStyle(), int(QFrame::StyledPanel));
    EXPECT_FALSE(box.lineEdit()->hasFrame());
    EXPECT_TRUE(box.button()->autoRaise());
    EXPECT_TRUE(box.autoFillBackground());
    // The frame fills with the edit's own background role, so the frameless edit blends into it.
    EXPECT_EQ(box.backgroundRole(), box.lineEdit()->backgroundRole());
    box.setText(QStringLiteral("find me"));
    EXPECT_EQ(box.lineEdit()->text(), QStringLiteral("find me"));
}

TEST(KvFilterBox, ReportsEveryTextChangeIncludingTheClear)
{
    KvFilterBox box;
    EXPECT_EQ(box.lineEdit()->objectName(), QStringLiteral("TEST_FILTER"));
    EXPECT_EQ(box.button()->objectName(), QStringLiteral("TEST_CLEAR_BUTTON"));
    EXPECT_EQ(box.lineEdit()->placeholderText(), QStringLiteral("Enter filter text..."));
    EXPECT_EQ(box.button()->toolTip(), QStringLiteral("Clear filter"));
    EXPECT_EQ(box.button()->statusTip(), QStringLiteral("Clear filter text."));

    QSignalSpy spy(&box, &KvFilterBox::filterTextChanged);
    // keyClicks types one key at a time, so each character produces its own signal.
    QTest::keyClicks(box.lineEdit(), QStringLiteral("ab"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("ab"));

    // The clear button empties the text, which emits once more with an empty string.
    QTest::mouseClick(box.button(), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toString(), QString());
    EXPECT_TRUE(box.lineEdit()->text().isEmpty());

    // Clearing an empty filter changes nothing and says nothing.
    box.clearFilter();
    EXPECT_EQ(spy.count(), 3);
}

TEST(KvFilterBox, AllBoxesShareOneClearIcon)
{
    KvFilterBox first;
    KvFilterBox second;
    EXPECT_FALSE(first.button()->icon().isNull());
    // Equal cache keys show that the icons share one set of data and are not merely equal-looking
    // copies.
    EXPECT_EQ(first.button()->icon().cacheKey(), second.button()->icon().cacheKey());
    EXPECT_EQ(first.button()->icon().cacheKey(), KvFilterBox::clearIcon().cacheKey());
}
