/*
 * Checks that a live KvExcludeUserInputsEventFilter swallows mouse-button, key, shortcut and close
 * events, lets moves, wheel, paint, timer, drag and resize events through, and shows a wait
 * cursor. The first test calls eventFilter directly with bare events. The second drives a real
 * line edit and window. The third checks which filter owns the override cursor. Every filter made
 * here is released before it is destroyed.
 */
#include "toolkit/environment/kvexcludeuserinputseventfilter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using velden::config_toolkit::KvExcludeUserInputsEventFilter;

TEST(KvExcludeUserInputsEventFilter, SwallowsInputTypesOnly)
{
    // eventFilter is called with a null watched object, so each answer depends only on the event
    // type.
    KvExcludeUserInputsEventFilter filter;
    const QEvent::Type swallowed[] = {
        QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::KeyPress,
        QEvent::KeyRelease, QEvent::Close, QEvent::ShortcutOverride, QEvent::Shortcut,
        QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease, QEvent::GraphicsSceneMouseDoubleClick,
        QEvent::NonClientAreaMouseButtonPress, QEvent::NonClientAreaMouseButtonRelease,
        QEvent::NonClientAreaMouseButtonDblClick};
    const QEvent::Type passed[] = {QEvent::MouseMove, QEvent::Wheel, QEvent::HoverEnter, QEvent::FocusIn,
                                   QEvent::Paint, QEvent::Timer, QEvent::DragEnter, QEvent::Drop,
                                   QEvent::Resize, QEvent::UpdateRequest};
    for (QEvent::Type type : swallowed) {
        QEvent event(type);
        // Streaming int(type) puts the failing event type into the assertion message.
        EXPECT_TRUE(filter.eventFilter(nullptr, &event)) << int(type);
    }
    for (QEvent::Type type : passed) {
        QEvent event(type);
        EXPECT_FALSE(filter.eventFilter(nullptr, &event)) << int(type);
    }
    filter.release();
}

TEST(KvExcludeUserInputsEventFilter, BlocksInputWhileRepaintAndTimersGoOn)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();

    // Only constructing the filter is needed for keys to be blocked and the wait cursor to appear;
    // no installEventFilter call is made here.
    auto filter = std::make_unique<KvExcludeUserInputsEventFilter>();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QTest::keyClicks(edit, "abc");
    EXPECT_TRUE(edit->text().isEmpty());
    QCloseEvent close;
    // The close event is swallowed, so the window stays visible.
    QCoreApplication::sendEvent(&window, &close);
    EXPECT_TRUE(window.isVisible());

    bool fired = false;
    // A zero-delay single shot shows that timer events still arrive while input is blocked;
    // qWaitFor spins the event loop until it fires.
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }));
    window.repaint(); // paint events pass

    // After release and destruction the cursor is gone and the same key clicks reach the edit
    // again.
    filter->release();
    filter.reset();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QTest::keyClicks(edit, "abc");
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
}

TEST(KvExcludeUserInputsEventFilter, CursorBelongsToTheFirstFilter)
{
    auto first = std::make_unique<KvExcludeUserInputsEventFilter>();
    auto second = std::make_unique<KvExcludeUserInputsEventFilter>();
    // The second filter found the cursor already set, so releasing it leaves the cursor in place;
    // only releasing the first removes it.
    second->release();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr); // the second did not set it
    first->release();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // An override cursor set before stays after the release.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    // A filter made while another override cursor is active does not replace its shape, and its
    // release does not pop it.
    auto third = std::make_unique<KvExcludeUserInputsEventFilter>();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    third->release();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // The test pops its own cursor so that later tests start with no override cursor.
    QGuiApplication::restoreOverrideCursor();
}
