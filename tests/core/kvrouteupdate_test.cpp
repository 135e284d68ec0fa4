/*
 * Checks the conversion of KvRouteUpdate and route resources into the Thrift-generated rpc
 * records. Ids and the locked switch and wire lists become UTF-8 std::string values, keeping
 * order, duplicates and empty entries. After conversion, only the top-level locked flag among the
 * tested __isset flags is set. A round trip through Thrift's binary protocol then shows that a
 * receiver sees both fields set.
 */
#include "toolkit/core/kvrouteupdate.h"

#include "rpc/gen/configurator_types.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;

namespace {

std::vector<std::string> utf8(std::initializer_list<const char *> texts)
{
    return {texts.begin(), texts.end()};
}

// Writes the record into an in-memory buffer and reads it back through the same protocol, giving
// what a receiver would decode.
rpc::RouteUpdate decode(const rpc::RouteUpdate &update)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    update.write(&protocol);
    rpc::RouteUpdate decoded;
    decoded.read(&protocol);
    return decoded;
}

} // namespace

TEST(KvRouteUpdate, ConvertsToTheBackEndRecord)
{
    struct Case
    {
        const char *name;
        QString id;
        KvRouteResources locked;
        std::string expectedId;
        std::vector<std::string> expectedSwitches;
        std::vector<std::string> expectedWires;
    };
    const Case cases[] = {
        {"empty lists", QStringLiteral("route1"), {}, "route1", {}, {}},
        {"order, duplicates and empty texts kept", QStringLiteral("r"),
         {{QStringLiteral("sw2"), QStringLiteral("sw1"), QStringLiteral("sw2")}, {QString(), QStringLiteral("w")}},
         "r", utf8({"sw2", "sw1", "sw2"}), utf8({"", "w"})},
        {"non-ASCII as UTF-8", QString::fromUtf8("r\xc3\xa9"), {{QString::fromUtf8("\xe2\x86\x92sw")}, {}},
         "r\xc3\xa9", utf8({"\xe2\x86\x92sw"}), {}},
        {"empty id", QString(), {{}, {QStringLiteral("w1")}}, "", {}, utf8({"w1"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KvRouteUpdate update(c.id, c.locked);
        EXPECT_EQ(update.routeElementId(), c.id);
        EXPECT_EQ(update.locked().switches, c.locked.switches);

        const rpc::RouteUpdate converted = toThriftRouteUpdate(update);
        EXPECT_EQ(converted.id, c.expectedId);
        EXPECT_FALSE(converted.__isset.id);
        EXPECT_TRUE(converted.__isset.locked);
        EXPECT_EQ(converted.locked.switches, c.expectedSwitches);
        EXPECT_EQ(converted.locked.wires, c.expectedWires);
        // The nested lists keep their flags false even though the outer locked flag is set.
        EXPECT_FALSE(converted.locked.__isset.switches);

        // The encoding always carries both fields, even for empty lists.
        const rpc::RouteUpdate received = decode(converted);
        EXPECT_TRUE(received.__isset.id);
        EXPECT_TRUE(received.__isset.locked);
        EXPECT_EQ(received.locked.switches, c.expectedSwitches);
    }
}

TEST(KvRouteUpdate, RouteResourcesConversionSetsNoFlags)
{
    const rpc::RouteResources resources =
        routeResourcesToRpc({{QStringLiteral("a")}, {QStringLiteral("b"), QStringLiteral("b")}});
    EXPECT_EQ(resources.switches, utf8({"a"}));
    EXPECT_EQ(resources.wires, utf8({"b", "b"}));
    // The standalone conversion keeps order and duplicates and leaves both flags false.
    EXPECT_FALSE(resources.__isset.switches || resources.__isset.wires);
}
