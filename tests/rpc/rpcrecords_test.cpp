/*
 * Checks the value behaviour of the generated Thrift record types: default field values and
 * __isset flags, which setters raise flags, copy, move and swap, and the text form from
 * apache::thrift::to_string and operator<<. Populated records come from filled<>() in
 * rpctestsupport.h, which sets every field through its setter. Each test builds its own records
 * and shares nothing.
 */
#include "rpctestsupport.h"

#include <thrift/TToString.h>

#include <gtest/gtest.h>

#include <locale>
#include <sstream>

using namespace rpctest;
using apache::thrift::to_string;

// Default-constructed records hold zero, empty or the enum's default value, and every __isset flag
// is clear.
TEST(RpcRecords, DefaultStateIsZeroEmptyAndUnflagged)
{
    const rpc::Response response;
    EXPECT_EQ(response.type, rpc::ResponseType::OK);
    EXPECT_TRUE(response.message.empty());
    EXPECT_FALSE(response.__isset.type);
    EXPECT_FALSE(response.__isset.message);

    const rpc::ParamImageInfo image;
    // The enum is cast to int so that a mismatch prints as a number.
    EXPECT_EQ(static_cast<int>(image.position), 0);
    EXPECT_TRUE(image.substitutions.empty());
    EXPECT_FALSE(image.hideOutsetLink);
    EXPECT_FALSE(image.__isset.position || image.__isset.substitutions || image.__isset.outsetLinkText
                 || image.__isset.hideOutsetLink);

    const rpc::MemoryRegion region;
    EXPECT_EQ(region.address, 0);
    EXPECT_EQ(region.editableFields, rpc::MemoryEditableField::NONE);
    EXPECT_EQ(region.requiredCapabilities, rpc::MemoryCapability::NONE);
    EXPECT_EQ(rpc::ParamRangeInfo().minimum, 0.0);
    EXPECT_EQ(rpc::Notice().severity, rpc::NoticeSeverity::ERROR);
    EXPECT_FALSE(rpc::RouteUpdate().__isset.locked);
}

// The test expects __set_displayName to raise its flag but __set_id to leave its flag clear, so
// only optional fields carry a live flag.
TEST(RpcRecords, SettersFlagOnlyOptionalFields)
{
    rpc::LocationInfo location;
    location.__set_displayName("P0.3");
    location.__set_id("gpio.0");
    EXPECT_EQ(location.displayName, "P0.3");
    EXPECT_TRUE(location.__isset.displayName);
    EXPECT_EQ(location.id, "gpio.0");
    EXPECT_FALSE(location.__isset.id);

    rpc::Fixit fixit;
    fixit.location = filled<rpc::LocationInfo>();
    // Assigning the field directly does not raise the flag, and a copy keeps that clear flag; only
    // the setter flags it.
    EXPECT_FALSE(fixit.__isset.location);
    EXPECT_FALSE(rpc::Fixit(fixit).__isset.location);
    fixit.__set_location(filled<rpc::LocationInfo>());
    EXPECT_TRUE(fixit.__isset.location);
    EXPECT_TRUE(rpc::Fixit(fixit).__isset.location);
}

TEST(RpcRecords, CopyCarriesValuesAndTheWholeFlagSet)
{
    const rpc::Personality source = filled<rpc::Personality>();
    rpc::Personality copy(source);
    // to_string prints every field, nested records included, so equal text means the copy matched
    // all values.
    EXPECT_EQ(to_string(copy), to_string(source));
    EXPECT_TRUE(copy.__isset.parentId);
    EXPECT_TRUE(copy.parameters[0].__isset.rangeInfo);
    EXPECT_TRUE(copy.parameters[0].choiceInfo.choices[0].__isset.location);

    // Copying a default record over a flagged one clears the flags.
    copy = rpc::Personality();
    EXPECT_FALSE(copy.__isset.parentId);
    EXPECT_TRUE(copy.parameters.empty());

    // Assigning a record to itself through a reference must leave it unchanged.
    rpc::Personality self = source;
    const rpc::Personality &alias = self;
    self = alias;
    EXPECT_EQ(to_string(self), to_string(source));
}

// After a move, the source's strings and lists are empty, but scalar fields (address -4096,
// editableFields 126 from fill) and __isset flags keep their values.
TEST(RpcRecords, MoveEmptiesContainersButKeepsNumbersAndFlags)
{
    rpc::MemoryRegion source = filled<rpc::MemoryRegion>();
    const rpc::MemoryRegion target(std::move(source));
    EXPECT_EQ(target.name, "flash");
    EXPECT_EQ(target.cores.size(), 2u);
    EXPECT_TRUE(target.__isset.description);

    // NOLINTBEGIN(bugprone-use-after-move): the moved-from state is the behaviour under test.
    EXPECT_TRUE(source.name.empty());
    EXPECT_TRUE(source.cores.empty());
    EXPECT_EQ(source.address, -4096);
    EXPECT_EQ(static_cast<int>(source.editableFields), 126);
    EXPECT_TRUE(source.__isset.description);
    // NOLINTEND(bugprone-use-after-move)

    rpc::ServerMessage assigned;
    rpc::ServerMessage from = filled<rpc::ServerMessage>();
    // Move assignment is expected to behave like move construction: the list is emptied, while the
    // bool and the flag stay.
    assigned = std::move(from);
    EXPECT_TRUE(assigned.dirtyState);
    EXPECT_EQ(assigned.changedLocations.size(), 1u);
    EXPECT_TRUE(from.changedLocations.empty());
    EXPECT_TRUE(from.dirtyState);
    EXPECT_TRUE(from.__isset.changedLocations);
}

// swap exchanges the flags along with the values, so a's message flag ends up on b.
TEST(RpcRecords, SwapExchangesValuesAndFlags)
{
    rpc::Response a;
    a.__set_message("a");
    rpc::Response b;
    b.type = rpc::ResponseType::INFO;
    swap(a, b);
    EXPECT_EQ(a.type, rpc::ResponseType::INFO);
    EXPECT_FALSE(a.__isset.message);
    EXPECT_EQ(b.message, "a");
    EXPECT_TRUE(b.__isset.message);

    // Swapping a record with itself must not clear its value or flag.
    swap(b, b);
    EXPECT_EQ(b.message, "a");
    EXPECT_TRUE(b.__isset.message);
}

// The expected strings pin several rules. Unset optional fields print <null>, while other fields
// print their value even when empty ("id="). Known enum values print as names, and unknown ones as
// numbers (severity=7, editableFields=3). 0.1 prints at full round-trip precision as
// 0.10000000000000001. Bools print as 0 or 1. Map entries come out in key order, a before b, even
// though b was inserted first. Strings are not quoted or escaped ("x, y)").
TEST(RpcRecords, TextForms)
{
    rpc::Response error;
    error.__set_type(rpc::ResponseType::ERROR);
    error.__set_message("T");

    rpc::RouteResources route;
    route.switches = {"s1", "s2"};

    rpc::ParamRangeInfo range;
    range.maximum = 1.5;
    range.increment = 0.1;
    range.numDecimalPlaces = 2;
    range.minimumDisplay = "a";
    range.maximumDisplay = "b";
    range.incrementDisplay = "c";

    rpc::ParamRangeInfo numbers;
    numbers.minimum = 2.5;
    numbers.maximum = 100;
    numbers.increment = 1e20;
    numbers.numDecimalPlaces = -3;

    rpc::FixitBatch batch;
    batch.description = "d";
    rpc::Fixit fixit;
    fixit.description = "e";
    fixit.paramId = "hidden";
    batch.fixits.push_back(fixit);

    rpc::MemoryRegion all;
    all.editableFields = rpc::MemoryEditableField::ALL;
    rpc::MemoryRegion nameAndSize;
    // 3 is not a named enumerator here, so it prints as a bare number.
    nameAndSize.editableFields = static_cast<rpc::MemoryEditableField::type>(3);

    rpc::ParamImageInfo image;
    image.__set_substitutions({{"b", "2"}, {"a", "1"}});

    rpc::Notice unnamedSeverity;
    unnamedSeverity.severity = static_cast<rpc::NoticeSeverity::type>(7);
    unnamedSeverity.message = "x, y)";

    struct Case { std::string actual; const char *expected; };
    const Case cases[] = {
        {to_string(rpc::PersonalityTemplate()), "PersonalityTemplate(id=, displayName=<null>, file=<null>)"},
        {to_string(error), "Response(type=ERROR, message=T)"},
        {to_string(route), "RouteResources(switches=[s1, s2], wires=[])"},
        {to_string(range), "ParamRangeInfo(minimum=0, maximum=1.5, increment=0.10000000000000001, "
                           "numDecimalPlaces=2, minimumDisplay=a, maximumDisplay=b, incrementDisplay=c)"},
        {to_string(numbers), "ParamRangeInfo(minimum=2.5, maximum=100, increment=1e+20, numDecimalPlaces=-3, "
                             "minimumDisplay=, maximumDisplay=, incrementDisplay=)"},
        {to_string(batch), "FixitBatch(description=d, fixits=[Fixit(action=ENABLE_BLOCK, description=e, "
                           "location=<null>, locationDisplay=<null>, personalityTemplate=<null>, paramId=<null>, "
                           "paramDisplay=<null>, paramValue=<null>, devices=<null>, aliases=<null>, armId=<null>)])"},
        {to_string(image), "ParamImageInfo(position=0, substitutions={a: 1, b: 2}, outsetLinkText=<null>, "
                           "hideOutsetLink=<null>)"},
        {to_string(unnamedSeverity), "Notice(ownerPath=[], ownerPathDisplay=, severity=7, message=x, y), fixits=[], "
                                     "isRootCause=0, fixitBatches=<null>)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected);

    // Only the enum fragments are checked, so the test does not depend on the rest of the region's
    // text.
    EXPECT_NE(to_string(all).find(", editableFields=ALL, requiredCapabilities=NONE,"), std::string::npos);
    EXPECT_NE(to_string(nameAndSize).find(", editableFields=3, "), std::string::npos);
}

namespace {

// A numpunct facet that uses '.' for thousands, ',' for the decimal point and groups of three;
// output that honoured the stream's locale would show 1234567.5 as 1.234.567,5.
struct DottedThousands : std::numpunct<char>
{
    char do_thousands_sep() const override { return '.'; }
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

// The stream is given that locale, plus hex, fixed and precision 2, yet the record must print
// plain decimal: 1234567.5 and 1000000 unchanged.
TEST(RpcRecords, TextFormIgnoresTheCallersStreamFormat)
{
    rpc::ParamRangeInfo range;
    range.minimum = 1234567.5;
    range.numDecimalPlaces = 1000000;

    std::ostringstream out;
    // A facet created with new and the default refs of 0 is owned by the locale, which deletes it.
    out.imbue(std::locale(std::locale::classic(), new DottedThousands));
    out << std::hex << std::fixed;
    out.precision(2);
    out << range;
    EXPECT_EQ(out.str(), "ParamRangeInfo(minimum=1234567.5, maximum=0, increment=0, numDecimalPlaces=1000000, "
                         "minimumDisplay=, maximumDisplay=, incrementDisplay=)");
}
