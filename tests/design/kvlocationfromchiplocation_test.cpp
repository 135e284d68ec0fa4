/*
 * Checks that locationFromChipLocation splits a dotted chip path at its last segment. The earlier
 * segments become the location and the last one becomes the parameter, with the device id first
 * and an empty sub-location third in the path. Malformed or empty text still yields a target, with
 * an empty location and parameter. A leading zero in an index is dropped, so "pin[07]" becomes
 * "pin[7]".
 */
#include "toolkit/design/kvlocationfromchiplocation.h"

#include "tests/design/kvconversiontestsupport.h"
#include "toolkit/notices/kvlocationinfolocation.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;

namespace {

TEST(LocationFromChipLocationTest, SplitsTheLastSegmentOffAsParameter)
{
    struct Case
    {
        const char *text;
        const char *location;
        const char *parameter;
    };
    const Case cases[] = {
        {"a[0].b[1].pin[2]", "a[0].b[1]", "pin[2]"},
        {"pin[2]", "", "pin[2]"},
        {"port[0].pin[07]", "port[0]", "pin[7]"},
        {"a[0].pin", "", ""},     // a segment without an index in brackets
        {"a[0].pin[x]", "", ""},  // an index that is no number
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto target = locationFromChipLocation(QStringLiteral("d"), QString::fromUtf8(c.text));
        // Every case returns a target, including the malformed and empty texts.
        ASSERT_TRUE(target);
        EXPECT_EQ(target->path(), (QStringList{QStringLiteral("d"), QString::fromUtf8(c.location), QString(),
                                               QString::fromUtf8(c.parameter)}));
        EXPECT_EQ(target->deviceId(), QStringLiteral("d"));
        EXPECT_EQ(target->paramId(), QString::fromUtf8(c.parameter));
        EXPECT_TRUE(target->subLocationId().isEmpty());
    }
}

} // namespace
