/*
 * Tests KvResultOrError, which holds either a value or a KvErrorInfo. A result built from a value
 * reports success with code 0 and message "Success!". A result built from an error info holds no
 * value, and its value() throws a std::runtime_error; thrownText captures that exception's text.
 * The cases check that isSuccess and isError follow the error code rather than whether a value is
 * held, that the message reaches the exception as UTF-8, and that copying or assigning a failure
 * leaves no value behind.
 */
#include "toolkit/core/kverrorinfo.h"
#include "toolkit/devicedb/zeldevicememorydata.h"

#include "tests/devicedb/devicedbtestfiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velden::config_toolkit;

namespace {

// Returns what() of the std::runtime_error that value() throws, or "<no exception>" when value()
// returns normally, so a missing throw shows up as a string mismatch rather than a crash;
// exceptions of other types propagate.
std::string thrownText(const KvResultOrError<std::vector<int>> &result)
{
    try {
        (void)result.value();
    } catch (const std::runtime_error &e) {
        return e.what();
    }
    return "<no exception>";
}

TEST(KvResultOrError, ValueFormHoldsValueWithSharedSuccess)
{
    // Even when built from a value, the result exposes error(), and that error is the success
    // info.
    const KvResultOrError<std::vector<int>> result(std::vector<int>{1, 2});
    EXPECT_TRUE(result.isSuccess());
    EXPECT_FALSE(result.isError());
    EXPECT_EQ(result.error().code(), 0);
    EXPECT_EQ(result.error().message(), QStringLiteral("Success!"));
    EXPECT_EQ(result.value(), (std::vector<int>{1, 2}));

    // A null shared_ptr still counts as a held value, because hasValue depends on the constructor
    // used and not on the contents.
    const KvResultOrError<std::shared_ptr<int>> nullValue(std::shared_ptr<int>{});
    EXPECT_TRUE(nullValue.hasValue());
    EXPECT_EQ(nullValue.value(), nullptr);

    const KvResultOrError<devicedb::viewlodra::memory::ZelDeviceMemoryData> memory{devicedb::viewlodra::memory::ZelDeviceMemoryData()};
    EXPECT_TRUE(memory.isSuccess());
    EXPECT_NO_THROW((void)memory.value());
}

// Error forms: the exception text is the message in UTF-8, whatever the code says.
TEST(KvResultOrError, ErrorFormsThrowTheirMessage)
{
    struct Case
    {
        const char *name;
        KvErrorInfo error;
        bool success;
        std::string text;
    };
    // Includes characters outside Latin-1 and one outside the Basic Multilingual Plane, which
    // QString stores as a surrogate pair, so any lossy conversion would change the thrown text.
    const QString nonLatin = QStringLiteral("Datei \u00fcberm \u0416\u0443\u043a \u6a5f\u5668 \U0001F600");
    // In "code 0 without value", the success info alone makes isSuccess true, yet value() still
    // throws, and its text is "Success!".
    const std::vector<Case> cases = {
        {"failure", makeErrorInfo(QStringLiteral("Missing lodra support for %1.").arg(QStringLiteral("VM0S32"))), false,
         "Missing lodra support for VM0S32."},
        {"code 0 without value", KvErrorInfo::success(), true, "Success!"},
        {"non-Latin-1", makeErrorInfo(nonLatin), false, nonLatin.toUtf8().toStdString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KvResultOrError<std::vector<int>> result(c.error);
        EXPECT_FALSE(result.hasValue());
        EXPECT_EQ(result.isSuccess(), c.success);
        EXPECT_EQ(result.isError(), !c.success);
        // Each error built with makeErrorInfo here carries code -1, while the success info carries
        // 0.
        EXPECT_EQ(result.error().code(), c.success ? 0 : -1);
        EXPECT_EQ(thrownText(result), c.text);
    }
}

TEST(KvResultOrError, CopyOfFailureAndAssignmentOverCachedValue)
{
    const KvResultOrError<std::vector<int>> failure(makeErrorInfo(QStringLiteral("broken")));
    const KvResultOrError<std::vector<int>> copy(failure);
    EXPECT_FALSE(copy.hasValue());
    EXPECT_EQ(copy.error().code(), -1);
    EXPECT_EQ(copy.error().message(), QStringLiteral("broken"));

    std::optional<KvResultOrError<std::vector<int>>> cache;
    // A value is stored first so that the later assignment has to replace it.
    cache = KvResultOrError<std::vector<int>>(std::vector<int>{3});
    ASSERT_TRUE(cache->hasValue());
    // Copy-assigning the failure must drop the cached vector; if the old value survived, hasValue
    // would stay true.
    cache = failure;
    EXPECT_FALSE(cache->hasValue());
    EXPECT_EQ(thrownText(*cache), "broken");
}

} // namespace
