/*
 * Checks that toDynamicSwitch turns the UTF-8 alias and id of an RPC DynamicSwitchInfo into
 * QString fields. A table covers plain, empty and non-ASCII inputs. Each case sets the fields
 * through the generated __set_ setters and compares the result with UTF-16 literals.
 */
#include "toolkit/core/kvdynamicswitch.h"

#include "rpc/gen/configurator_types.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using velden::config_hw::rpcapi::DynamicSwitchInfo;

TEST(KvDynamicSwitch, ConvertsBothTextsFromUtf8)
{
    struct Case { std::string alias; std::string id; const char16_t *expectedAlias; const char16_t *expectedId; };
    // The third case holds multi-byte UTF-8 sequences, so any reading other than UTF-8 would
    // produce different characters.
    const Case cases[] = {
        {"sw_a", "ctb0.sw[3]", u"sw_a", u"ctb0.sw[3]"},
        {"", "", u"", u""},
        {"\xc3\xa9tage \xce\xbc", "id", u"\u00e9tage \u03bc", u"id"},
    };
    for (const Case &c : cases) {
        DynamicSwitchInfo info;
        info.__set_switchAlias(c.alias);
        info.__set_id(c.id);
        const KvDynamicSwitch result = toDynamicSwitch(info);
        EXPECT_EQ(result.switchAlias, QString::fromUtf16(c.expectedAlias));
        EXPECT_EQ(result.id, QString::fromUtf16(c.expectedId));
    }
}
