/*
 * Checks that KvSpinBox steps its value on a mouse wheel event only while it holds keyboard focus
 * and its wheelDisabled flag is clear. It also checks that by default the box takes strong focus
 * and leaves the wheel enabled.
 */
#include "paramviewtestsupport.h"

#include "toolkit/paramview/kvspinbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

TEST(KvSpinBox, WheelStepsOnlyWithFocusAndNeverWhenDisabled)
{
    // Only the focused row with the wheel enabled moves from 10 to 11, because a vertical angle
    // delta of 120 is one standard upward wheel notch. Every other row must leave the value at 10.
    const struct { bool focused; bool wheelDisabled; int value; } cases[] = {
        {false, false, 10},
        {true, false, 11},
        {false, true, 10},
        {true, true, 10},
    };
    for (const auto &c : cases) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *other = new QLineEdit;
        auto *spin = new KvSpinBox;
        layout->addWidget(other);
        layout->addWidget(spin);
        spin->setRange(0, 100);
        spin->setValue(10);
        spin->wheelDisabled = c.wheelDisabled;
        window.show();
        // The window has to be active before setFocus can give focus to a child, so the test waits
        // for activation before checking focus.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        (c.focused ? static_cast<QWidget *>(spin) : other)->setFocus();
        ASSERT_EQ(spin->hasFocus(), c.focused);

        const QPointF centre = spin->rect().center();
        QWheelEvent wheel(centre, spin->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(spin, &wheel);
        EXPECT_EQ(spin->value(), c.value) << c.focused << c.wheelDisabled;
        // The wheel event must not move focus in either direction.
        EXPECT_EQ(spin->hasFocus(), c.focused);
    }
}

TEST(KvSpinBox, TakesFocusByTabOrClickOnly)
{
    KvSpinBox spin;
    EXPECT_EQ(spin.focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(spin.wheelDisabled);
}
