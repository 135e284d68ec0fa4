/*
 * Drives FilterBox and its key-switchable variants with real key and mouse events from QTest,
 * finding child widgets by their TEST_ object names. The tests check that each text change is
 * reported and that clearing an already empty filter reports nothing. They also check that all
 * boxes share one clear icon, and that Down in the filter box or Up at the top of the tree emits a
 * signal instead of the usual editing or moving.
 */
#include "shared/widgets/filterbox.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace tessaly::zel::shared_toolkit;

TEST(FilterBox, ReportsEveryTextChangeAndClears)
{
    FilterBox box;
    QLineEdit *edit = box.findChild<QLineEdit *>(QStringLiteral("TEST_FILTER"));
    QToolButton *clear = box.findChild<QToolButton *>(QStringLiteral("TEST_CLEAR_BUTTON"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Enter filter text..."));
    EXPECT_EQ(clear->toolTip(), QStringLiteral("Clear filter"));
    EXPECT_EQ(clear->statusTip(), QStringLiteral("Clear filter text."));
    EXPECT_FALSE(edit->hasFrame());
    EXPECT_TRUE(clear->autoRaise());

    QSignalSpy changes(&box, &FilterBox::filterTextChanged);
    // keyClicks sends one key at a time, so each character produces its own signal carrying the
    // whole text typed so far.
    QTest::keyClicks(edit, QStringLiteral("ab"));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).first().toString(), QStringLiteral("a"));
    EXPECT_EQ(changes.at(1).first().toString(), QStringLiteral("ab"));
    clear->click();
    ASSERT_EQ(changes.size(), 3);
    EXPECT_TRUE(changes.at(2).first().toString().isEmpty());
    // A second click on the already empty edit emits nothing, so only real changes are reported,
    // while setFilterText afterwards does emit.
    clear->click();
    EXPECT_EQ(changes.size(), 3);
    box.setFilterText(QStringLiteral("set"));
    EXPECT_EQ(changes.size(), 4);
}

TEST(FilterBox, EveryBoxShowsTheSameClearIcon)
{
    FilterBox one;
    KeySwitchableFilterBox two;
    EXPECT_FALSE(FilterBox::clearIcon().isNull());
    // Equal addresses show that clearIcon returns a reference to one shared object, and equal
    // cacheKey values show that both box types display it.
    EXPECT_EQ(&FilterBox::clearIcon(), &FilterBox::clearIcon());
    EXPECT_EQ(one.button()->icon().cacheKey(), two.button()->icon().cacheKey());
}

TEST(FilterBox, DownLeavesTheFilterAndOtherKeysEditAsUsual)
{
    KeySwitchableFilterBox box;
    QSignalSpy down(&box, &KeySwitchableFilterBox::downArrowKeyPressed);
    box.setFilterText(QStringLiteral("abc"));
    box.lineEdit()->setCursorPosition(1);
    // The box consumes Down: it emits downArrowKeyPressed and leaves the cursor at 1, while Right
    // and Left still move the cursor and Up emits nothing.
    QTest::keyClick(box.lineEdit(), Qt::Key_Down);
    EXPECT_EQ(down.size(), 1);
    EXPECT_EQ(box.lineEdit()->cursorPosition(), 1);
    QTest::keyClick(box.lineEdit(), Qt::Key_Right);
    EXPECT_EQ(box.lineEdit()->cursorPosition(), 2);
    QTest::keyClick(box.lineEdit(), Qt::Key_Left);
    QTest::keyClick(box.lineEdit(), Qt::Key_Up);
    EXPECT_EQ(down.size(), 1);
}

TEST(FilterBox, UpLeavesTheTreeFromItsFirstVisibleTopRow)
{
    struct Case
    {
        const char *current;
        bool leaves;
        const char *after; // the current row afterwards
    };
    // With A hidden, B is the first visible top-level row, so only Up from B emits
    // upArrowKeyPressed. Because the tree is expanded, Up from C moves to the child of B, and Up
    // from the child moves to its parent.
    const Case cases[] = {
        {"B", true, "B"},       // A above it is hidden
        {"C", false, "B/child"}, // moves up to the row above
        {"B/child", false, "B"}, // a child row moves within the tree
        {"", false, ""},        // no current row
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.current);
        KeySwitchableTreeWidget tree;
        auto *a = new QTreeWidgetItem(&tree, {QStringLiteral("A")});
        auto *b = new QTreeWidgetItem(&tree, {QStringLiteral("B")});
        auto *child = new QTreeWidgetItem(b, {QStringLiteral("B/child")});
        auto *cItem = new QTreeWidgetItem(&tree, {QStringLiteral("C")});
        tree.expandAll();
        a->setHidden(true);
        const QString current = QString::fromUtf8(c.current);
        if (current == QLatin1String("B"))
            tree.setCurrentItem(b);
        else if (current == QLatin1String("C"))
            tree.setCurrentItem(cItem);
        else if (current == QLatin1String("B/child"))
            tree.setCurrentItem(child);
        else
            tree.setCurrentItem(nullptr);
        QSignalSpy up(&tree, &KeySwitchableTreeWidget::upArrowKeyPressed);
        QTest::keyClick(tree.viewport(), Qt::Key_Up);
        EXPECT_EQ(up.size(), c.leaves ? 1 : 0);
        // An empty after string skips the check; this is the case with no current row.
        if (*c.after)
            EXPECT_EQ(tree.currentItem() ? tree.currentItem()->text(0) : QString(), QString::fromUtf8(c.after));
    }
}
