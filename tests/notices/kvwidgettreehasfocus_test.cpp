/*
 * Checks that widgetTreeHasFocus counts focus held by the widget itself or by any widget below it,
 * and never focus elsewhere. The window holds a branch with one line edit plus a sibling line
 * edit. Focus moves to each edit in turn while all four widgets are queried, and a null widget
 * gives false.
 */
#include "toolkit/core/kvwidgettreehasfocus.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using velden::config_toolkit::widgetTreeHasFocus;

TEST(WidgetTreeHasFocus, LooksAtTheWidgetAndEverythingBelow)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *branch = new QWidget(&window);
    auto *leaf = new QLineEdit(branch);
    (new QVBoxLayout(branch))->addWidget(leaf);
    auto *other = new QLineEdit(&window);
    layout->addWidget(branch);
    layout->addWidget(other);
    // Widgets take focus only in an active window, so the test waits for activation before setting
    // any focus.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case
    {
        QWidget *focus;
        bool window;
        bool branch;
        bool leaf;
        bool other;
    };
    const Case cases[] = {{leaf, true, true, true, false}, {other, true, false, false, true}};
    for (const Case &c : cases) {
        c.focus->setFocus();
        ASSERT_TRUE(c.focus->hasFocus());
        EXPECT_EQ(widgetTreeHasFocus(&window), c.window);
        EXPECT_EQ(widgetTreeHasFocus(branch), c.branch);
        EXPECT_EQ(widgetTreeHasFocus(leaf), c.leaf);
        EXPECT_EQ(widgetTreeHasFocus(other), c.other);
    }
    EXPECT_FALSE(widgetTreeHasFocus(nullptr));
}
