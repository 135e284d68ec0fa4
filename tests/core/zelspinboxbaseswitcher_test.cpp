/*
 * Drives a QSpinBox with Insert key presses and checks that the attached switcher flips the
 * display base between hexadecimal and decimal. The prefix, shown text and status tip must follow
 * each flip while the value stays the same. Three cases: a hex box toggled there and back, a
 * decimal box the switcher leaves alone, and a switcher made without the status-tip flag that
 * stops reacting once deleted.
 */
#include "toolkit/core/zelspinboxbaseswitcher.h"

#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

TEST(ZelSpinBoxBaseSwitcher, InsertTogglesHexAndDecimal)
{
    QSpinBox box;
    box.setRange(0, 255);
    box.setDisplayIntegerBase(16);
    box.setPrefix(QStringLiteral("0x"));
    box.setValue(200);
    // The switcher is attached after the box is already in base 16, so step 0 checks the tip it
    // sets before any key is pressed.
    new ZelSpinBoxBaseSwitcher(&box, true);

    struct Step { int base; const char *prefix; const char *text; const char *tip; };
    const Step steps[] = {
        {16, "0x", "0xc8",
         "Enter value between 0x00 and 0xFF. To change display base to decimal press Insert"},
        {10, "", "200", "Enter value between 0 and 255. To change display base to hexadecimal press Insert"},
        {16, "0x", "0xc8",
         "Enter value between 0x00 and 0xFF. To change display base to decimal press Insert"},
    };
    // Step 0 is checked with no key press and each later step follows one Insert, so the steps
    // check a full round trip 16 → 10 → 16.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        if (i > 0)
            QTest::keyClick(&box, Qt::Key_Insert);
        EXPECT_EQ(box.displayIntegerBase(), steps[i].base);
        EXPECT_EQ(box.prefix().toStdString(), steps[i].prefix);
        EXPECT_EQ(box.text().toStdString(), steps[i].text);
        EXPECT_EQ(box.statusTip().toStdString(), steps[i].tip);
        // The value 200 shows as c8 in base 16 and as 200 in base 10, and the stored value must
        // not move when the base changes.
        EXPECT_EQ(box.value(), 200);
    }
}

TEST(ZelSpinBoxBaseSwitcher, DecimalBoxIsLeftAlone)
{
    QSpinBox box;
    box.setRange(0, 255);
    // The box keeps the default base 10, so the switcher should neither toggle it nor set a tip.
    new ZelSpinBoxBaseSwitcher(&box, true);
    QTest::keyClick(&box, Qt::Key_Insert);
    EXPECT_EQ(box.displayIntegerBase(), 10);
    EXPECT_TRUE(box.statusTip().isEmpty());
}

TEST(ZelSpinBoxBaseSwitcher, WithoutStatusTipLeavesTipAlone)
{
    QSpinBox box;
    box.setRange(0, 4095);
    box.setDisplayIntegerBase(16);
    // false here means the status tip is never written, although Insert still switches the base.
    auto *switcher = new ZelSpinBoxBaseSwitcher(&box, false);
    QTest::keyClick(&box, Qt::Key_Insert);
    EXPECT_EQ(box.displayIntegerBase(), 10);
    EXPECT_TRUE(box.statusTip().isEmpty());
    delete switcher;
    // With the switcher deleted, a further Insert leaves the box in base 10.
    QTest::keyClick(&box, Qt::Key_Insert);
    EXPECT_EQ(box.displayIntegerBase(), 10);
}
