/*
 * Checks that the toolkit's own success error info has code zero, no error and the core success
 * message, yet is a separate object.
 */
#include "shared/sharedtoolkit.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::shared_toolkit;

TEST(SharedToolkit, OwnSuccessValueEqualsCoreSuccessInContent)
{
    const auto &ok = successErrorInfo();
    EXPECT_EQ(ok.code(), 0);
    EXPECT_FALSE(ok.isError());
    EXPECT_EQ(ok.message(), velden::config_toolkit::KvErrorInfo::success().message());
    EXPECT_NE(&ok, &velden::config_toolkit::KvErrorInfo::success());
}
