/*
 * Tests the error value type and KvResultOrError. The success value is a single shared instance
 * with code 0. makeErrorInfo gives code -1 with the message passed in. The result wrapper converts
 * to false on error and throws std::runtime_error carrying the error message when its value is
 * read.
 */
#include "toolkit/core/kverrorinfo.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

TEST(KvErrorInfo, SharedSuccessValue)
{
    const KvErrorInfo &ok = KvErrorInfo::success();
    EXPECT_EQ(ok.code(), 0);
    EXPECT_EQ(ok.message(), QStringLiteral("Success!"));
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_FALSE(ok.isError());
    // The same address comes back on every call, so success() hands out one shared object.
    EXPECT_EQ(&ok, &KvErrorInfo::success());
}

TEST(KvErrorInfo, MakeErrorInfoIsFailureWithMessage)
{
    const KvErrorInfo failure = makeErrorInfo(QStringLiteral("broken"));
    EXPECT_EQ(failure.code(), -1);
    EXPECT_TRUE(failure.isError());
    EXPECT_EQ(failure.message(), QStringLiteral("broken"));
}

TEST(KvResultOrError, ValueOrThrow)
{
    KvResultOrError<int> good(42);
    EXPECT_TRUE(good);
    EXPECT_EQ(good.value(), 42);
    // A result that holds a value still reports an error object, and that object carries the
    // success code.
    EXPECT_EQ(good.error().code(), 0);

    KvResultOrError<int> bad(makeErrorInfo(QStringLiteral("no value")));
    EXPECT_FALSE(bad);
    EXPECT_FALSE(bad.hasValue());
    try {
        (void)bad.value();
        FAIL() << "value() of a failure must throw";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "no value");
    }
}
