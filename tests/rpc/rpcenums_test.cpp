/*
 * Pins the generated enumeration tables and their text conversions to fixed protocol numbers. The
 * first test compares each value-to-name map with an expected list in ascending value order, so
 * any added, removed or renumbered value fails it. The other tests check that to_string and stream
 * output give the name for a listed value and a number for any other. Only stream output lets the
 * stream's format flags shape that number.
 */
#include "rpc/gen/configurator_types.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace rpc = velden::config_hw::rpcapi;

namespace {

using NameTable = std::vector<std::pair<int, std::string>>;

// Copies the map into a vector in ascending key order, the order in which std::map iterates, so it
// can be compared with a literal list.
NameTable tableOf(const std::map<int, const char *> &table)
{
    NameTable result;
    for (const auto &[value, name] : table)
        result.emplace_back(value, name);
    return result;
}

struct EnumCase
{
    const char *enumeration;
    // Refers to the generated map instead of copying it.
    const std::map<int, const char *> &table;
    // Written in ascending value order to match the output of tableOf.
    NameTable expected;
};

} // namespace

TEST(RpcEnums, NameTablesHoldExactlyTheProtocolNumbers)
{
    // ImagePosition has no 0 and LocationBehavior skips 3, so those gaps are checked too; ALL in
    // MemoryEditableField is 127, the sum of its seven flags from 1 to 64.
    const EnumCase cases[] = {
        {"ChoiceGuidance", rpc::_ChoiceGuidance_VALUES_TO_NAMES,
         {{0, "PREFERRED"}, {1, "VALID"}, {2, "CONSTRAINED"}}},
        {"PlacementHandling", rpc::_PlacementHandling_VALUES_TO_NAMES,
         {{0, "RETAIN_ALL"}, {1, "MOVE_AUTO_PLACED"}, {2, "MOVE_ALL"}}},
        {"FixitAction", rpc::_FixitAction_VALUES_TO_NAMES,
         {{0, "ENABLE_BLOCK"}, {1, "DISABLE_BLOCK"}, {2, "PARAMETER_VALUE"}, {3, "SET_DEVICES"}, {4, "SET_ALIAS"}}},
        {"ImagePosition", rpc::_ImagePosition_VALUES_TO_NAMES,
         {{1, "INLINE_INDENTED"}, {2, "INLINE_FULL_WIDTH"}, {3, "OUTSET"}}},
        {"LocationDisplayMode", rpc::_LocationDisplayMode_VALUES_TO_NAMES, {{0, "STATIC"}, {1, "DYNAMIC"}}},
        {"LocationBehavior", rpc::_LocationBehavior_VALUES_TO_NAMES,
         {{0, "UNKNOWN"}, {1, "ENABLED"}, {2, "DISABLED"}, {4, "CONTENTS"}}},
        {"MemoryCapability", rpc::_MemoryCapability_VALUES_TO_NAMES,
         {{0, "NONE"}, {1, "EXECUTABLE"}, {2, "WRITABLE"}, {4, "READABLE"}, {8, "PROGRAMMABLE"},
          {16, "NONVOLATILE"}, {32, "SECURE"}, {64, "ICACHE"}}},
        {"MemoryEditableField", rpc::_MemoryEditableField_VALUES_TO_NAMES,
         {{0, "NONE"}, {1, "NAME"}, {2, "SIZE"}, {4, "ADDRESS"}, {8, "CORES"}, {16, "MEMORY_ID"},
          {32, "DESCRIPTION"}, {64, "PROTECTION"}, {127, "ALL"}}},
        {"MigrationStatus", rpc::_MigrationStatus_VALUES_TO_NAMES,
         {{0, "PREVIEW"}, {1, "NOT_SUPPORTED"}, {2, "NO_CHANGE_REQUIRED"}, {3, "FAILED"}, {4, "PARTIAL"},
          {5, "COMPLETE"}}},
        {"NoticeSeverity", rpc::_NoticeSeverity_VALUES_TO_NAMES, {{0, "ERROR"}, {1, "WARNING"}, {2, "INFO"}}},
        {"ParamType", rpc::_ParamType_VALUES_TO_NAMES,
         {{0, "BOOLEAN"}, {1, "RANGE"}, {2, "CHOICE"}, {3, "SIGNAL"}, {4, "MUX"}, {5, "MUX_ARM"},
          {6, "CUSTOM_TOOL"}, {7, "STRING"}, {8, "DOC"}, {9, "BLOCK"}, {10, "IMAGE"}, {11, "PLACEMENT"},
          {12, "PERSONALITY"}}},
        {"ServerMessageType", rpc::_ServerMessageType_VALUES_TO_NAMES,
         {{0, "STATE_CHANGED"}, {1, "SNAPSHOTS_INVALID"}, {2, "COMPLETE_REFRESH_REQUIRED"}, {3, "DEVICES_CHANGED"}}},
        {"ResponseType", rpc::_ResponseType_VALUES_TO_NAMES, {{0, "OK"}, {1, "ERROR"}, {2, "WARNING"}, {3, "INFO"}}},
    };
    for (const EnumCase &c : cases) {
        SCOPED_TRACE(c.enumeration);
        EXPECT_EQ(tableOf(c.table), c.expected);
    }
}

TEST(RpcEnums, ToStringGivesTheNameOrTheDecimalNumber)
{
    struct Case { std::string actual; const char *expected; };
    // Names belong to each enumeration: 1 of ResponseType and 0 of NoticeSeverity both read ERROR.
    // A flag combination such as 3 of MemoryCapability has no entry and prints as a number, as do
    // 126 and 128 beside ALL at 127.
    const Case cases[] = {
        {to_string(rpc::FixitAction::PARAMETER_VALUE), "PARAMETER_VALUE"},
        {to_string(static_cast<rpc::ParamType::type>(12)), "PERSONALITY"},
        {to_string(static_cast<rpc::ResponseType::type>(1)), "ERROR"},
        {to_string(static_cast<rpc::NoticeSeverity::type>(0)), "ERROR"},
        {to_string(static_cast<rpc::ImagePosition::type>(0)), "0"},
        {to_string(static_cast<rpc::LocationBehavior::type>(3)), "3"},
        {to_string(static_cast<rpc::LocationBehavior::type>(4)), "CONTENTS"},
        {to_string(static_cast<rpc::MemoryCapability::type>(0)), "NONE"},
        {to_string(static_cast<rpc::MemoryCapability::type>(3)), "3"},
        {to_string(static_cast<rpc::MemoryCapability::type>(64)), "ICACHE"},
        {to_string(static_cast<rpc::MemoryEditableField::type>(127)), "ALL"},
        {to_string(static_cast<rpc::MemoryEditableField::type>(126)), "126"},
        {to_string(static_cast<rpc::MemoryEditableField::type>(128)), "128"},
        {to_string(static_cast<rpc::ParamType::type>(-1)), "-1"},
        {to_string(static_cast<rpc::ServerMessageType::type>(INT_MAX)), "2147483647"},
        {to_string(static_cast<rpc::ChoiceGuidance::type>(INT_MIN)), "-2147483648"},
    };
    // The INT_MAX and INT_MIN cases show that the full int range, sign included, is printed in
    // decimal.
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(RpcEnums, StreamOutputUsesTheStreamsNumberFormatForUnnamedValues)
{
    std::ostringstream hexOut;
    // 255 has no name, so it follows std::hex and prints as ff; SECURE has a name and prints it
    // whatever the flag.
    hexOut << std::hex << static_cast<rpc::MemoryCapability::type>(255) << ' ' << rpc::MemoryCapability::SECURE;
    EXPECT_EQ(hexOut.str(), "ff SECURE");
    // to_string does not depend on any stream's state and gives decimal 255.
    EXPECT_EQ(to_string(static_cast<rpc::MemoryCapability::type>(255)), "255");

    std::ostringstream plain;
    // A named value written to a default stream prints its name.
    plain << rpc::ResponseType::INFO;
    EXPECT_EQ(plain.str(), "INFO");
}
