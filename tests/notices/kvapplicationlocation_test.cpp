/*
 * Checks that the application location shows the application name with an empty path and that its
 * clone keeps the class and compares equal. A generic location with the same text and path is not
 * equal, so equality also compares the class.
 */
#include "toolkit/notices/kvapplicationlocation.h"
#include "toolkit/notices/kvgenericlocation.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

TEST(ApplicationLocation, NamesTheApplicationWithAnEmptyPath)
{
    const KvApplicationLocation location;
    EXPECT_EQ(location.displayName(), QCoreApplication::applicationName());
    EXPECT_TRUE(location.path().isEmpty());
    const auto copy = location.clone();
    ASSERT_NE(dynamic_cast<KvApplicationLocation *>(copy.get()), nullptr);
    EXPECT_TRUE(*copy == location);
    // Same text and path, other type: not equal.
    EXPECT_FALSE(KvGenericLocation(QCoreApplication::applicationName(), {}) == location);
}
