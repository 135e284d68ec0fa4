/*
 * Tests how generated records are written and read with the binary protocol. It covers round trips
 * of every record type, fixed expected bytes for chosen cases, tolerance of unknown, mistyped,
 * repeated or absent fields, and the nesting-depth limit on both writing and reading. Values come
 * from filled and nestedChange, are turned into bytes with encode, and are read back with
 * decodeInto, which returns the number of bytes it consumed. Expected bytes are built field by
 * field with Bytes, so each case reads as a list of fields in wire order.
 */
#include "rpctestsupport.h"

#include <thrift/TToString.h>
#include <thrift/protocol/TProtocolException.h>

#include <gtest/gtest.h>

#include <functional>

using namespace rpctest;
using apache::thrift::to_string;
using apache::thrift::protocol::TProtocolException;
namespace proto = apache::thrift::protocol;

// ---------------------------------------------------------------------------
// Round trips of every record

template<typename Record>
class RpcRecordRoundTrip : public ::testing::Test
{
};

using AllRecords = ::testing::Types<
    rpc::ChangeData, rpc::ChangeDataResponse, rpc::DeviceDesc, rpc::DiagramShapesAndText,
    rpc::DynamicSwitchGroupInfo, rpc::DynamicSwitchInfo, rpc::FilePropertyMessages, rpc::Fixit,
    rpc::FixitBatch, rpc::GotoLocation, rpc::LocationAndTemplate, rpc::LocationInfo, rpc::MemoryRegion,
    rpc::MigrationItem, rpc::Notice, rpc::Param, rpc::ParamChoiceEntry, rpc::ParamChoiceInfo,
    rpc::ParamCustomInfo, rpc::ParamDocInfo, rpc::ParamImageInfo, rpc::ParamRangeInfo, rpc::Personality,
    rpc::PersonalityResponse, rpc::PersonalityTemplate, rpc::PersonalityTemplateData, rpc::Response,
    rpc::Route, rpc::RouteResources, rpc::RouteResult, rpc::RouteUpdate, rpc::ServerMessage,
    rpc::UpdatePersonalitiesResponse>;
// Runs every typed test below once for each record type in AllRecords.
TYPED_TEST_SUITE(RpcRecordRoundTrip, AllRecords);

TYPED_TEST(RpcRecordRoundTrip, EveryFieldSurvivesWriteAndRead)
{
    const TypeParam original = filled<TypeParam>();
    const std::string bytes = encode(original);

    TypeParam decoded;
    // Decoding must consume exactly the encoded bytes, neither stopping early nor reading past
    // them.
    EXPECT_EQ(decodeInto(decoded, bytes), bytes.size());
    EXPECT_EQ(to_string(decoded), to_string(original));
    // Re-encoding the decoded record must reproduce the same bytes, which also catches a field
    // that was decoded without its set flag, since such a field would then not be written.
    EXPECT_EQ(hex(encode(decoded)), hex(bytes));
}

TYPED_TEST(RpcRecordRoundTrip, DefaultRecordWritesEveryDefaultFieldAndNoOptionalOne)
{
    // Decoding into a fresh record and comparing it with the default catches any field that
    // encoding writes with a non-default value.
    const TypeParam empty;
    TypeParam decoded;
    decodeInto(decoded, encode(empty));
    EXPECT_EQ(to_string(decoded), to_string(empty));
}

TEST(RpcEncoding, ReadingFlagsEveryFieldItReceives)
{
    rpc::LocationInfo location;
    // Every field of LocationInfo that is written must come back with its set flag on, whatever
    // its value.
    decodeInto(location, encode(filled<rpc::LocationInfo>()));
    const auto &f = location.__isset;
    EXPECT_TRUE(f.deviceId && f.id && f.displayName && f.categoryName && f.displayPath && f.displayMode && f.idx
                && f.maxIdx && f.type);

    rpc::Route route;
    // A default Route is enough here: its id, locked and lockedDynamicSwitches fields are written
    // even when unset, so reading flags them, down to the switches inside locked.
    decodeInto(route, encode(rpc::Route()));
    EXPECT_TRUE(route.__isset.id && route.__isset.locked && route.__isset.lockedDynamicSwitches);
    EXPECT_TRUE(route.locked.__isset.switches);
}

// ---------------------------------------------------------------------------
// Golden bytes

TEST(RpcEncoding, GoldenBytes)
{
    rpc::Response withMessage;
    // __set_message sets both the value and the flag, so the optional message is written.
    withMessage.__set_message("ok");
    rpc::Response unflaggedMessage;
    // Assigning the member directly leaves the flag off, so this message is not written.
    unflaggedMessage.message = "dropped";
    rpc::RouteResources resources;
    // Only switches is given a value; field 2 is still written, as an empty list.
    resources.switches = {"a"};
    rpc::DeviceDesc device;
    // Flagging category writes it even as an empty string; the expected bytes hold three empty
    // string fields.
    device.__set_category("");
    rpc::ParamImageInfo image;
    // The entries are inserted out of order, yet the map writes its keys sorted, a before b.
    image.__set_substitutions({{"b", "2"}, {"a", "1"}});

    struct Case { const char *name; std::string actual; std::string expected; };
    // The last case compares the builder's output for a default Response with literal bytes, so a
    // builder error cannot hide on both sides of the other cases.
    const Case cases[] = {
        {"default Response", encode(rpc::Response()), Bytes().field(proto::T_I32, 1).i32(0).stop()},
        {"Response with message", encode(withMessage),
         Bytes().field(proto::T_I32, 1).i32(0).field(proto::T_STRING, 2).str("ok").stop()},
        {"unflagged optional field", encode(unflaggedMessage), Bytes().field(proto::T_I32, 1).i32(0).stop()},
        {"lists", encode(resources),
         Bytes().field(proto::T_LIST, 1).strings({"a"}).field(proto::T_LIST, 2).strings({}).stop()},
        {"flagged empty optional string", encode(device),
         Bytes().field(proto::T_STRING, 1).str("").field(proto::T_STRING, 2).str("")
             .field(proto::T_STRING, 3).str("").stop()},
        {"map in key order", encode(image),
         Bytes().field(proto::T_I32, 1).i32(0).field(proto::T_MAP, 2)
             .mapHeader(proto::T_STRING, proto::T_STRING, 2).str("a").str("1").str("b").str("2").stop()},
        {"default Response raw", encode(rpc::Response()), std::string("\x08\x00\x01\x00\x00\x00\x00\x00", 8)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hex(c.actual), hex(c.expected)) << c.name;
}

// ---------------------------------------------------------------------------
// Tolerant reading

TEST(RpcEncoding, ReadingSkipsUnknownAndMistypedFields)
{
    struct Case
    {
        const char *name;
        std::function<void()> run;
    };
    // Each case decodes hand-built bytes into a record and checks that anything the record cannot
    // use is skipped without disturbing the rest.
    const Case cases[] = {
        {"string field sent as i32 keeps the old value", [] {
             rpc::Response r;
             r.message = "before";
             // Field 2 arrives as an i32 although message is a string, so it is skipped; field 1
             // with value 2 still sets type to WARNING.
             decodeInto(r, Bytes().field(proto::T_I32, 2).i32(5).field(proto::T_I32, 1).i32(2).stop());
             EXPECT_EQ(r.message, "before");
             EXPECT_FALSE(r.__isset.message);
             EXPECT_EQ(r.type, rpc::ResponseType::WARNING);
             EXPECT_TRUE(r.__isset.type);
         }},
        {"ParamCustomInfo has no field 2", [] {
             rpc::ParamCustomInfo r;
             // ParamCustomInfo has no field 2, so it is skipped, and to_string shows only the two
             // real fields.
             decodeInto(r, Bytes().field(proto::T_STRING, 1).str("tool").field(proto::T_STRING, 2).str("x")
                               .field(proto::T_LIST, 3).strings({"-v"}).stop());
             EXPECT_EQ(to_string(r), "ParamCustomInfo(path=tool, cmdArgs=[-v])");
         }},
        {"Param field 19 of any type", [] {
             // Each extra field is placed both before and after field 1: a nested record, a
             // double, a map of lists, and an i64 under the negative id -4. Each is skipped whole,
             // so field 1 is still found.
             for (const std::string &extra :
                  {std::string(Bytes().field(proto::T_STRUCT, 19).record(filled<rpc::Param>())),
                   std::string(Bytes().field(proto::T_DOUBLE, 19).dbl(1.5)),
                   std::string(Bytes().field(proto::T_MAP, 19).mapHeader(proto::T_I32, proto::T_LIST, 1).i32(1)
                                   .strings({"x"})),
                   std::string(Bytes().field(proto::T_I64, -4).i64(1))}) {
                 rpc::Param r;
                 decodeInto(r, Bytes().raw(extra).field(proto::T_STRING, 1).str("id").raw(extra).stop());
                 EXPECT_EQ(r.id, "id");
                 EXPECT_TRUE(r.__isset.id);
                 EXPECT_FALSE(r.__isset.gotoLocations);
             }
         }},
        {"record field sent as string", [] {
             rpc::Fixit r;
             // Field 3 is the location record, as the repeated-field case below shows; sent as a
             // string it is skipped, and the default record stays unflagged.
             decodeInto(r, Bytes().field(proto::T_STRING, 3).str("not a record").stop());
             EXPECT_FALSE(r.__isset.location);
             EXPECT_TRUE(r.location.id.empty());
         }},
        {"fields missing from the input keep their values and flags", [] {
             rpc::ServerMessage r;
             // Two decodes go into one record. The second carries only field 1, so dirtyState and
             // its flag from the first survive, which shows that decoding does not reset the
             // record.
             decodeInto(r, Bytes().field(proto::T_BOOL, 2).boolean(true).stop());
             decodeInto(r, Bytes().field(proto::T_I32, 1).i32(3).stop());
             EXPECT_TRUE(r.dirtyState);
             EXPECT_TRUE(r.__isset.dirtyState);
             EXPECT_EQ(r.type, rpc::ServerMessageType::DEVICES_CHANGED);
         }},
        {"repeated map key keeps the later value", [] {
             rpc::PersonalityTemplateData r;
             // Two entries share the key k; the map ends up with one entry holding the second
             // value.
             decodeInto(r, Bytes().field(proto::T_MAP, 3).mapHeader(proto::T_STRING, proto::T_STRING, 2)
                               .str("k").str("1").str("k").str("2").stop());
             EXPECT_EQ(r.parameters.size(), 1u);
             EXPECT_EQ(r.parameters.at("k"), "2");
         }},
        {"list header with another element type is read as declared", [] {
             rpc::RouteResources r;
             // The header claims i32 elements, yet the items are read as strings, the element type
             // declared for switches.
             decodeInto(r, Bytes().field(proto::T_LIST, 1).listHeader(proto::T_I32, 2).str("s1").str("s2").stop());
             EXPECT_EQ(r.switches, (std::vector<std::string>{"s1", "s2"}));
         }},
        {"a field sent twice: list replaced, record merged", [] {
             rpc::Fixit r;
             rpc::LocationInfo first;
             first.__set_displayName("first");
             rpc::LocationInfo second;
             second.id = "second";
             // Field 9 is sent twice and the second list replaces the first. Field 3 is also sent
             // twice, and the second record is read into the same location, so displayName comes
             // from the first and id from the second.
             decodeInto(r, Bytes().field(proto::T_LIST, 9).strings({"a", "b"}).field(proto::T_LIST, 9).strings({"c"})
                               .field(proto::T_STRUCT, 3).record(first).field(proto::T_STRUCT, 3).record(second)
                               .stop());
             EXPECT_EQ(r.devices, std::vector<std::string>{"c"});
             EXPECT_EQ(r.location.displayName, "first");
             EXPECT_EQ(r.location.id, "second");
         }},
        {"unnamed enumeration values are kept", [] {
             rpc::Notice r;
             // 7 has no name in NoticeSeverity, yet the value is kept, survives a copy and a round
             // trip, and is printed by to_string as the number.
             decodeInto(r, Bytes().field(proto::T_I32, 3).i32(7).stop());
             EXPECT_EQ(static_cast<int>(r.severity), 7);
             const rpc::Notice copy = r;
             rpc::Notice again;
             decodeInto(again, encode(copy));
             EXPECT_EQ(static_cast<int>(again.severity), 7);
             EXPECT_NE(to_string(again).find("severity=7,"), std::string::npos);

             rpc::Response response;
             // The smallest i32, stored as a ResponseType, also round-trips to the same bytes.
             decodeInto(response, Bytes().field(proto::T_I32, 1).i32(-2147483647 - 1).stop());
             EXPECT_EQ(hex(encode(response)), hex(Bytes().field(proto::T_I32, 1).i32(-2147483647 - 1).stop()));
         }},
        {"a bare stop marker changes nothing", [] {
             rpc::LocationInfo r;
             // A lone stop marker is one byte long, and the record stays default and unflagged.
             EXPECT_EQ(decodeInto(r, Bytes().stop()), 1u);
             EXPECT_EQ(to_string(r), to_string(rpc::LocationInfo()));
             EXPECT_FALSE(r.__isset.deviceId);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

// ---------------------------------------------------------------------------
// Nesting depth: the call record counts as the first of 64 levels, and the innermost
// ChangeData's own template and location records one more, so 62 nested changes fit.

namespace {

// Wraps one change, nested depth levels deep, in the vector that applyChanges takes.
std::vector<rpc::ChangeData> changesNested(int depth)
{
    return {nestedChange(depth)};
}

// Writes the call record of applyChanges; returns the depth-limit failure, if any.
bool writeHitsDepthLimit(TBinaryProtocol &protocol, const std::vector<rpc::ChangeData> &changes)
{
    // pargs holds a pointer to the caller's vector, so changes must stay alive until write
    // returns.
    rpc::ConfiguratorServerThrift_applyChanges_pargs pargs;
    pargs.changes = &changes;
    try {
        // Only DEPTH_LIMIT failures are caught here; any other exception propagates out of the
        // test.
        pargs.write(&protocol);
        return false;
    } catch (const TProtocolException &e) {
        EXPECT_EQ(e.getType(), TProtocolException::DEPTH_LIMIT);
        EXPECT_STREQ(e.what(), "TProtocolException: Exceeded depth limit");
        return true;
    }
}

// Reads applyChanges arguments and reports whether reading stopped at the depth limit.
bool readHitsDepthLimit(TBinaryProtocol &protocol, rpc::ConfiguratorServerThrift_applyChanges_args &args)
{
    try {
        args.read(&protocol);
        return false;
    } catch (const TProtocolException &e) {
        EXPECT_EQ(e.getType(), TProtocolException::DEPTH_LIMIT);
        return true;
    }
}

// Produces the bytes of an applyChanges call of the given depth. encode gets 1000 as its second
// argument here, so a depth that the default writer refuses in the write test can still be built
// for the reader.
std::string deepCall(int depth)
{
    rpc::ConfiguratorServerThrift_applyChanges_args args;
    args.changes = changesNested(depth);
    return encode(args, 1000);
}

} // namespace

TEST(RpcEncoding, NestingDepthLimitOnWrite)
{
    // 62 is the deepest that fits and 63 the first that is refused; 1 and 200 lie well on either
    // side.
    for (const int depth : {1, 62, 63, 200}) {
        SCOPED_TRACE(depth);
        auto out = memoryBuffer();
        TBinaryProtocol writer(out);
        const bool fails = writeHitsDepthLimit(writer, changesNested(depth));
        EXPECT_EQ(fails, depth > 62);
        // Nothing of the record at the refused level is written: the output ends inside its parent.
        if (fails) {
            EXPECT_LT(out->available_read(), encode(nestedChange(depth), 1000).size());
        }
    }
}

TEST(RpcEncoding, NestingDepthLimitOnRead)
{
    for (const int depth : {62, 63}) {
        SCOPED_TRACE(depth);
        // The bytes from deepCall hold the whole deep structure, so the limit is reached by the
        // reader itself.
        auto in = memoryBuffer(deepCall(depth));
        TBinaryProtocol reader(in);
        rpc::ConfiguratorServerThrift_applyChanges_args args;
        const bool fails = readHitsDepthLimit(reader, args);
        EXPECT_EQ(fails, depth > 62);
        // The changes flag is set only when the whole list was read.
        EXPECT_EQ(args.__isset.changes, !fails);
    }
}
