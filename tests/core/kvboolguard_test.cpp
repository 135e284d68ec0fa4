/*
 * Checks a guard that sets a bool flag for its scope and clears it at the end only if it armed
 * itself, and a wait cursor that sets an application override cursor for its scope. For both,
 * nested uses must leave the state to the outermost one.
 */
#include "toolkit/core/kvboolguard.h"
#include "toolkit/core/kvwaitcursor.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

TEST(KvBoolGuard, OnlyTheArmedGuardClearsTheFlag)
{
    struct Case { bool initial; int arm; bool duringScope; bool afterScope; };
    // arm: -1 = constructor without arm value, 0 / 1 = explicit arm value.
    const Case cases[] = {
        {false, -1, true, false},
        {true, -1, true, true},   // an outer scope owns the flag
        {false, 1, true, false},
        {true, 1, true, false},
        {false, 0, false, false},
        {true, 0, true, true},
    };
    // E.g. {true, -1}: the flag was already set, so the default guard does not arm and the flag
    // stays true; {true, 1} arms explicitly and clears it afterwards.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " " << c.arm);
        bool flag = c.initial;
        {
            KvBoolGuard guard = c.arm < 0 ? KvBoolGuard(flag) : KvBoolGuard(flag, c.arm == 1);
            EXPECT_EQ(flag, c.duringScope);
        }
        EXPECT_EQ(flag, c.afterScope);
    }
}

TEST(KvBoolGuard, NestedGuardsLeaveFlagToOutermost)
{
    bool busy = false;
    {
        KvBoolGuard outer(busy);
        {
            KvBoolGuard inner(busy);
            // The flag is already set by the outer guard, so the inner one stays unarmed and its
            // end leaves the flag alone.
            EXPECT_FALSE(inner.isArmed());
        }
        EXPECT_TRUE(busy);
    }
    EXPECT_FALSE(busy);
}

TEST(KvWaitCursor, SetsAndRestoresOverrideCursor)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        KvWaitCursor outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            KvWaitCursor inner;
        }
        // Ending the inner cursor must not remove the outer one's override; it is gone only after
        // the outer scope ends.
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
