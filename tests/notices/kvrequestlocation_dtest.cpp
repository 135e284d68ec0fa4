/*
 * Checks two conversions between toolkit types and the generated Thrift types. A device turns a
 * location id into an RPC location that sets only the device id and the location id; this is
 * checked through the generated isset flags and by comparing the exact bytes the binary protocol
 * writes with bytes built by hand. A dynamic switch group read from its RPC form keeps its alias
 * and its switches in the back end's order, including empty aliases, empty ids and non-ASCII text.
 */
#include "rpc/gen/configurator_types.h"
#include "toolkit/design/kvdeviceinfo.h"
#include "toolkit/design/kvdynamicswitchgroup.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace velden::config_toolkit;
namespace rpc = velden::config_hw::rpcapi;

namespace {

// Serializes the struct into an in-memory buffer so the exact wire bytes can be compared.
std::string binary(const rpc::LocationInfo &location)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    location.write(&protocol);
    return buffer->getBufferAsString();
}

// A string field of the binary protocol: type 11, the id, the length and the bytes.
std::string stringField(int id, const std::string &value)
{
    // The field id goes out as two big-endian bytes with the high byte zero, so only ids that fit
    // in one byte can be written this way.
    std::string out{char(11), char(0), char(id)};
    const auto n = uint32_t(value.size());
    // The length follows as four big-endian bytes: stringField(2, "uart[0]") gives 0B 00 02 00 00
    // 00 07 followed by the seven characters.
    out += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return out + value;
}

} // namespace

TEST(RequestLocation, NamesTheDeviceAndLocationOnly)
{
    // The device name contains a multi-byte UTF-8 character, to show that it reaches deviceId as
    // the same UTF-8 bytes.
    const KvDeviceInfo device("VM0S32-QFN32", QString::fromUtf8("d\xC3\xA9v"), "VM0S32-QFN32", "mcu");
    struct Case
    {
        QString locationId;
        std::string utf8;
    };
    // Covers ASCII, multi-byte UTF-8, and an empty id, which is still written as a field of length
    // zero.
    const Case cases[] = {{"uart[0]", "uart[0]"},
                          {QString::fromUtf8("p\xC3\xBCn[\xE2\x82\xAC]"), "p\xC3\xBCn[\xE2\x82\xAC]"},
                          {QString(), ""}};
    for (const Case &c : cases) {
        const rpc::LocationInfo location = device.makeRpcLocationInfo(c.locationId);
        EXPECT_EQ(location.deviceId, "d\xC3\xA9v");
        EXPECT_EQ(location.id, c.utf8);
        // None of the optional display, index or type fields may be marked as set, because any set
        // field would also be serialized.
        EXPECT_FALSE(location.__isset.displayName || location.__isset.categoryName || location.__isset.displayPath
                     || location.__isset.displayMode || location.__isset.idx || location.__isset.maxIdx
                     || location.__isset.type);
        // Field 1 holds the device id and field 2 the location id, and the single zero byte is the
        // binary protocol's stop marker; any other set field would add bytes in between.
        EXPECT_EQ(binary(location), stringField(1, "d\xC3\xA9v") + stringField(2, c.utf8) + std::string(1, '\0'));
    }
}

TEST(DynamicSwitchGroup, KeepsTheBackEndsOrder)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> switches;
    };
    // One case has no switches at all; the other mixes an empty alias, an empty id and a non-ASCII
    // alias, to show that none of them is dropped or reordered.
    const Case cases[] = {{{}}, {{{"sw_a", "id1"}, {"", "id2"}, {"sw_\xC3\xA7", ""}}}};
    for (const Case &c : cases) {
        rpc::DynamicSwitchGroupInfo info;
        info.__set_groupAlias("amux \xC3\xA0");
        std::vector<rpc::DynamicSwitchInfo> switches;
        for (const auto &[alias, id] : c.switches) {
            rpc::DynamicSwitchInfo entry;
            entry.__set_switchAlias(alias);
            entry.__set_id(id);
            switches.push_back(entry);
        }
        info.__set_switches(switches);
        const KvDynamicSwitchGroup group = dynamicSwitchGroupFromRpc(info);
        EXPECT_EQ(group.groupAlias, QString::fromUtf8("amux \xC3\xA0"));
        // The sizes must match before the loop indexes by position.
        ASSERT_EQ(group.switches.size(), qsizetype(c.switches.size()));
        for (std::size_t i = 0; i < c.switches.size(); ++i) {
            EXPECT_EQ(group.switches.at(qsizetype(i)).switchAlias, QString::fromStdString(c.switches[i].first));
            EXPECT_EQ(group.switches.at(qsizetype(i)).id, QString::fromStdString(c.switches[i].second));
        }
    }
    // A group can also be built directly: the alias, then the switches as pairs of alias and id.
    const KvDynamicSwitchGroup ready{"g", {{"a", "1"}}};
    EXPECT_EQ(ready.switches.at(0).id, "1");
}
