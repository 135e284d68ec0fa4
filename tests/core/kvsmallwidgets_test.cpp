/*
 * Drives four small widgets through synthetic events and checks the visible result: a line edit
 * that can select all its text on focus-in, a text edit that signals when focus leaves, a table
 * view that opens an editor on a single left press, and a spin box that upper-cases hexadecimal
 * digits. Each test builds its widget on the stack, so a QApplication must already exist when the
 * tests run.
 */
#include "toolkit/core/kvfocusouttextedit.h"
#include "toolkit/core/kvtableview.h"
#include "toolkit/core/zellineedit.h"
#include "toolkit/core/zelspinboxupper.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

TEST(ZelLineEdit, SelectsAllOnFocusOnlyWhenAsked)
{
    for (bool selectAll : {false, true}) {
        ZelLineEdit edit;
        edit.selectAllOnFocus = selectAll;
        edit.setText(QStringLiteral("0x1000"));
        edit.setCursorPosition(2);
        QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(&edit, &focusIn);
        // processEvents lets any selection queued by the focus-in handler take effect before the
        // check; with selectAllOnFocus false the text must stay unselected even though the cursor
        // sits at 2.
        QCoreApplication::processEvents();
        EXPECT_EQ(edit.hasSelectedText(), selectAll) << selectAll;
        if (selectAll)
            EXPECT_EQ(edit.selectedText(), QStringLiteral("0x1000"));
    }
}

TEST(KvFocusOutTextEdit, SignalsWhenTheFocusLeaves)
{
    KvFocusOutTextEdit edit;
    QSignalSpy spy(&edit, &KvFocusOutTextEdit::focusLost);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &focusOut);
    EXPECT_EQ(spy.count(), 1);
}

TEST(KvTableView, OneLeftClickEditsAnEditableCellOnly)
{
    QStandardItemModel model(1, 2);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("fixed")));
    model.item(0, 0)->setEditable(false);
    model.setItem(0, 1, new QStandardItem(QStringLiteral("open")));
    KvTableView view;
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const auto centre = [&](int column) { return view.visualRect(model.index(0, column)).center(); };
    // The read-only cell and the right press come first, so the current index checked after the
    // loop can only come from the last case, the left press on column 1.
    const struct { int column; Qt::MouseButton button; bool edits; } cases[] = {
        {0, Qt::LeftButton, false},
        {1, Qt::RightButton, false},
        {1, Qt::LeftButton, true},
    };
    for (const auto &c : cases) {
        QTest::mousePress(view.viewport(), c.button, Qt::NoModifier, centre(c.column));
        // The editor must already exist after the press, before any release or double click, which
        // makes this a one-click edit.
        EXPECT_EQ(view.indexWidget(model.index(0, c.column)) != nullptr, c.edits) << c.column << " " << c.button;
        QTest::mouseRelease(view.viewport(), c.button, Qt::NoModifier, centre(c.column));
    }
    EXPECT_EQ(view.currentIndex(), model.index(0, 1));
}

TEST(ZelSpinBoxUpper, UpperCaseHexadecimal)
{
    ZelSpinBoxUpper spin;
    spin.setRange(0, 0xFFFF);
    spin.setDisplayIntegerBase(16);
    spin.setValue(0xab);
    EXPECT_EQ(spin.text(), QStringLiteral("AB"));

    // With prefix "0x", hex digits typed after it come back upper-cased; with an empty or "$"
    // prefix the same input is left as typed.
    const struct { const char *prefix; const char *typed; const char *after; } cases[] = {
        {"0x", "0xbeef", "0xBEEF"},
        {"", "beef", "beef"},
        {"$", "$beef", "$beef"},
    };
    for (const auto &c : cases) {
        spin.setPrefix(QString::fromLatin1(c.prefix));
        QString input = QString::fromLatin1(c.typed);
        int pos = int(input.size());
        spin.validate(input, pos);
        EXPECT_EQ(input, QString::fromLatin1(c.after)) << c.prefix << " " << c.typed;
    }
    // Only the prefix as written opens the upper-casing.
    spin.setPrefix(QStringLiteral("0x"));
    QString capitalX = QStringLiteral("0Xbeef");
    int pos = int(capitalX.size());
    spin.validate(capitalX, pos);
    EXPECT_TRUE(capitalX.contains(QStringLiteral("beef"))) << capitalX.toStdString();

    // Typing over a full selection keeps the prefix, so "1f" shows as 0x1F and the value becomes
    // 0x1f, which is 31.
    spin.setValue(0);
    spin.selectAll();
    QTest::keyClicks(&spin, QStringLiteral("1f"));
    EXPECT_EQ(spin.text(), QStringLiteral("0x1F"));
    EXPECT_EQ(spin.value(), 0x1f);
}
