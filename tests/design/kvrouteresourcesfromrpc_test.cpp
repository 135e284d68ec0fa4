/*
 * Tests conversion of rpc::RouteResources to KvRouteResources and back. Switch and wire names must
 * keep their count, order, repeats, blank or space-padded entries and non-ASCII UTF-8 text. The
 * record written back must give the same kvconversiontest::wireBytes as the record that was sent.
 */
#include "toolkit/design/kvrouteresourcesfromrpc.h"

#include "rpc/gen/configurator_types.h"
#include "tests/design/kvconversiontestsupport.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;

TEST(RouteResources, BothDirectionsKeepOrderDuplicatesAndText)
{
    const struct {
        const char *name;
        std::vector<std::string> switches;
        std::vector<std::string> wires;
    } cases[] = {
        {"empty", {}, {}},
        {"order and repeats", {"sw_b", "sw_a", "sw_b"}, {"w2", "w1"}},
        {"blank names", {"", " sw "}, {""}},
        {"non-ASCII", {"sw_\xC3\xA4"}, {"\xE2\x86\x92wire", "\xF0\x9F\x94\x8C"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rpc::RouteResources record;
        record.__set_switches(c.switches);
        record.__set_wires(c.wires);

        // Each name is expected as QString::fromUtf8 of the record's bytes, at the same index.
        const KvRouteResources resources = routeResourcesFromRpc(record);
        ASSERT_EQ(resources.switches.size(), qsizetype(c.switches.size()));
        ASSERT_EQ(resources.wires.size(), qsizetype(c.wires.size()));
        for (size_t i = 0; i < c.switches.size(); ++i)
            EXPECT_EQ(resources.switches.at(qsizetype(i)), QString::fromUtf8(c.switches[i].c_str()));
        for (size_t i = 0; i < c.wires.size(); ++i)
            EXPECT_EQ(resources.wires.at(qsizetype(i)), QString::fromUtf8(c.wires[i].c_str()));

        // Written back, the record is the one the back end sent.
        const rpc::RouteResources back = routeResourcesToRpc(resources);
        EXPECT_EQ(back.switches, c.switches);
        EXPECT_EQ(back.wires, c.wires);
        EXPECT_EQ(kvconversiontest::wireBytes(back), kvconversiontest::wireBytes(record));
    }
}

// A default record, with both lists unset, converts to two empty lists.
TEST(RouteResources, UnsetListsReadAsEmpty)
{
    const KvRouteResources resources = routeResourcesFromRpc(rpc::RouteResources());
    EXPECT_TRUE(resources.switches.isEmpty());
    EXPECT_TRUE(resources.wires.isEmpty());
}
