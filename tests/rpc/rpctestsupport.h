/*
 * Shared helpers for the RPC tests. Memory-buffer and binary-protocol plumbing encodes and decodes
 * records, a Bytes builder writes hand-made wire input, hex formats bytes for failure messages,
 * and fill/filled produce generated records with every field set. filled<Record>()
 * default-constructs a record and calls the matching fill overload. Fills of composite records
 * call filled for their parts, so filled<Personality>() recursively builds Params, LocationInfo
 * and the rest. Everything is inline or a template, so several test files can include the header.
 */
#pragma once

#include "rpc/gen/ConfiguratorServerThrift.h"

#include <thrift/TConfiguration.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace rpctest {

namespace rpc = velden::config_hw::rpcapi;
using apache::thrift::TConfiguration;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TType;
using apache::thrift::transport::TMemoryBuffer;

// Each buffer gets its own TConfiguration with the default message and frame sizes and a
// caller-chosen recursion limit, which the binary protocol checks as records nest.
inline std::shared_ptr<TMemoryBuffer> memoryBuffer(const std::string &bytes = {},
                                                   int recursionLimit = TConfiguration::DEFAULT_RECURSION_DEPTH)
{
    const int maxMessageSize = TConfiguration::DEFAULT_MAX_MESSAGE_SIZE;
    const int maxFrameSize = TConfiguration::DEFAULT_MAX_FRAME_SIZE;
    auto config = std::make_shared<TConfiguration>(maxMessageSize, maxFrameSize, recursionLimit);
    auto buffer = std::make_shared<TMemoryBuffer>(config);
    // Preloaded bytes are written into the buffer, so a protocol reading it starts at the first of
    // them; with no bytes the buffer is left empty for output.
    if (!bytes.empty())
        buffer->write(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return buffer;
}

inline std::string contents(TMemoryBuffer &buffer)
{
    return buffer.getBufferAsString();
}

/// The binary-protocol bytes of a record (or call/reply record).
template<typename Record>
std::string encode(const Record &record, int recursionLimit = TConfiguration::DEFAULT_RECURSION_DEPTH)
{
    // The recursion limit goes into the buffer's configuration, so a record can be written deeper
    // than the default depth, or a low limit can be exercised.
    auto buffer = memoryBuffer({}, recursionLimit);
    TBinaryProtocol protocol(buffer);
    record.write(&protocol);
    return contents(*buffer);
}

/// Reads the bytes into the record as it is; returns the count read() reported.
template<typename Record>
uint32_t decodeInto(Record &record, const std::string &bytes)
{
    // Uses the default recursion limit; a test that needs a different limit has to build its own
    // buffer.
    auto buffer = memoryBuffer(bytes);
    TBinaryProtocol protocol(buffer);
    return record.read(&protocol);
}

/// Builds hand-made inputs: writes raw protocol elements to a memory buffer.
class Bytes
{
public:
    // The limit of 100000 keeps records written through record() from being cut off by the default
    // depth check. m_buffer is declared before m_protocol, so it is already built when the
    // protocol is constructed from it.
    Bytes() : m_buffer(memoryBuffer({}, 100000)), m_protocol(m_buffer) {}

    // The name is empty because the binary protocol writes only the type byte and the i16 id.
    Bytes &field(TType type, int16_t id) { m_protocol.writeFieldBegin("", type, id); return *this; }
    Bytes &stop() { m_protocol.writeFieldStop(); return *this; }
    Bytes &i32(int32_t v) { m_protocol.writeI32(v); return *this; }
    Bytes &i64(int64_t v) { m_protocol.writeI64(v); return *this; }
    Bytes &dbl(double v) { m_protocol.writeDouble(v); return *this; }
    Bytes &boolean(bool v) { m_protocol.writeBool(v); return *this; }
    Bytes &str(const std::string &v) { m_protocol.writeString(v); return *this; }
    // Writes the element-type byte and the i32 count directly, in the binary protocol's list
    // layout, so the count need not match the elements that follow; e.g. listHeader(T_STRING, 2)
    // gives 0b 00 00 00 02.
    Bytes &listHeader(TType elem, int32_t count)
    {
        m_protocol.writeByte(static_cast<int8_t>(elem));
        m_protocol.writeI32(count);
        return *this;
    }
    // Key-type byte, value-type byte, then the i32 count, again unchecked against what follows.
    Bytes &mapHeader(TType key, TType value, int32_t count)
    {
        m_protocol.writeByte(static_cast<int8_t>(key));
        m_protocol.writeByte(static_cast<int8_t>(value));
        m_protocol.writeI32(count);
        return *this;
    }
    // A string list whose count always matches the values given.
    Bytes &strings(std::initializer_list<const char *> values)
    {
        listHeader(apache::thrift::protocol::T_STRING, static_cast<int32_t>(values.size()));
        for (const char *v : values)
            str(v);
        return *this;
    }
    // With the protocol's default strict writing, this emits the version word carrying the type,
    // then the name and the seqid; a T_CALL therefore starts 80 01 00 01.
    Bytes &message(const std::string &name, apache::thrift::protocol::TMessageType type, int32_t seqid)
    {
        m_protocol.writeMessageBegin(name, type, seqid);
        return *this;
    }
    // Appends bytes straight to the buffer, bypassing the protocol, for input no protocol call
    // would produce.
    Bytes &raw(const std::string &bytes)
    {
        m_buffer->write(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        return *this;
    }
    // Appends a record's own serialisation, such as a generated result struct or a
    // TApplicationException.
    template<typename Record>
    Bytes &record(const Record &r)
    {
        r.write(&m_protocol);
        return *this;
    }

    // Unlike str(const std::string &), which writes, this overload returns everything written so
    // far; the conversion lets a Bytes chain stand wherever a std::string is expected.
    std::string str() const { return m_buffer->getBufferAsString(); }
    operator std::string() const { return str(); }

private:
    std::shared_ptr<TMemoryBuffer> m_buffer;
    TBinaryProtocol m_protocol;
};

/// Hex text of bytes, "80 01 00 01 ...", for readable failure messages.
inline std::string hex(const std::string &bytes)
{
    // Each byte becomes two lowercase digits, high nibble first, separated by single spaces, so
    // 0x80 0x01 gives "80 01"; empty input gives "".
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Iterating as unsigned char keeps bytes of 0x80 and above from sign-extending, which would
    // index outside digits.
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

/// A ChangeData chain nested `depth` records deep (depth 1 = a single record).
inline rpc::ChangeData nestedChange(int depth)
{
    // The innermost record is the only one with newLocationLocked flagged; a depth of 1 or less
    // returns it alone.
    rpc::ChangeData innermost;
    innermost.__set_newLocationLocked(true);
    // Each pass wraps the chain as the single subPersonality of a new outer record, so depth 3
    // gives outer, middle and innermost; moving avoids copying the growing chain.
    for (int level = 1; level < depth; ++level) {
        rpc::ChangeData outer;
        outer.subPersonalities.push_back(std::move(innermost));
        innermost = std::move(outer);
    }
    return innermost;
}

// Declared ahead of the fill overloads so that composite fills can call it. It is defined after
// every overload, so ordinary lookup at its definition sees all of them; argument-dependent lookup
// would not find them, because they are not in the records' namespace.
template<typename Record>
Record filled();

// Every record with every field set (optional fields through their setters).
inline void fill(rpc::Response &r)
{
    r.__set_type(rpc::ResponseType::WARNING);
    r.__set_message("check the clock tree");
}

inline void fill(rpc::LocationInfo &r)
{
    r.__set_deviceId("dev0");
    r.__set_id("gpio.port0.pin3");
    r.__set_displayName("P0.3");
    r.__set_categoryName("Pins");
    r.__set_displayPath("Port 0/Pin 3");
    r.__set_displayMode(rpc::LocationDisplayMode::DYNAMIC);
    r.__set_idx(3);
    // A negative value, so signed encoding of the field is exercised.
    r.__set_maxIdx(-7);
    r.__set_type("pin");
}

inline void fill(rpc::PersonalityTemplate &r)
{
    r.__set_id("mxs40gpio-1.0");
    r.__set_displayName("GPIO");
    r.__set_file("gpio.xml");
}

inline void fill(rpc::RouteResources &r)
{
    // The duplicate "sw1" shows that the list keeps repeats.
    r.__set_switches({"sw1", "sw2", "sw1"});
    // An empty string and one with escaped non-ASCII bytes.
    r.__set_wires({"", "w\xc3\xa4"});
}

inline void fill(rpc::DynamicSwitchInfo &r)
{
    r.__set_switchAlias("alias");
    r.__set_id("dsw0");
}

inline void fill(rpc::DynamicSwitchGroupInfo &r)
{
    r.__set_groupAlias("group");
    // A fully set element next to a default one, so lists carry both flagged and unflagged nested
    // records; several fills below use the same pairing.
    r.__set_switches({filled<rpc::DynamicSwitchInfo>(), rpc::DynamicSwitchInfo()});
}

inline void fill(rpc::GotoLocation &r)
{
    r.__set_locationId("clk.hf0");
    r.__set_paramId("frequency");
}

inline void fill(rpc::ParamChoiceEntry &r)
{
    r.__set_id("choice1");
    r.__set_displayName("Choice 1");
    r.__set_guidance(rpc::ChoiceGuidance::CONSTRAINED);
    r.__set_location(filled<rpc::LocationInfo>());
}

inline void fill(rpc::ParamChoiceInfo &r)
{
    r.__set_choices({filled<rpc::ParamChoiceEntry>(), rpc::ParamChoiceEntry()});
    r.__set_multiSelect(true);
    r.__set_emptyAllowed(true);
    r.__set_role("clock");
    r.__set_parentParam("source");
}

inline void fill(rpc::ParamCustomInfo &r)
{
    r.__set_path("tools/editor");
    // Arguments with an embedded space and an empty one, both kept as separate list entries.
    r.__set_cmdArgs({"--design", "a b", ""});
}

inline void fill(rpc::ParamDocInfo &r)
{
    r.__set_linkText("Datasheet");
}

inline void fill(rpc::ParamImageInfo &r)
{
    r.__set_position(rpc::ImagePosition::OUTSET);
    r.__set_substitutions({{"b", "2"}, {"a", "1"}});
    r.__set_outsetLinkText("Open");
    r.__set_hideOutsetLink(true);
}

inline void fill(rpc::ParamRangeInfo &r)
{
    r.__set_minimum(-1.5);
    // 1e20 is far beyond the integer range, and TextForms shows it printed as 1e+20.
    r.__set_maximum(1e20);
    r.__set_increment(0.1);
    r.__set_numDecimalPlaces(2);
    r.__set_minimumDisplay("-1.5");
    r.__set_maximumDisplay("huge");
    r.__set_incrementDisplay("0.1");
}

inline void fill(rpc::Param &r)
{
    r.__set_id("frequency");
    r.__set_displayName("Frequency");
    r.__set_groups({"General", "Clock"});
    r.__set_desc("The output frequency.");
    r.__set_value("48000000");
    r.__set_visible(true);
    r.__set_editable(true);
    r.__set_type(rpc::ParamType::PERSONALITY);
    r.__set_rangeInfo(filled<rpc::ParamRangeInfo>());
    r.__set_choiceInfo(filled<rpc::ParamChoiceInfo>());
    r.__set_customToolInfo(filled<rpc::ParamCustomInfo>());
    r.__set_docInfo(filled<rpc::ParamDocInfo>());
    r.__set_gotoLocationId("clk.hf0");
    r.__set_gotoParamId("divider");
    r.__set_imageInfo(filled<rpc::ParamImageInfo>());
    r.__set_baseId("freq");
    r.__set_referenced(true);
    r.__set_gotoLocations({filled<rpc::GotoLocation>()});
}

inline void fill(rpc::Personality &r)
{
    r.__set_id("p1");
    r.__set_locationId(filled<rpc::LocationInfo>());
    r.__set_personalityTemplate(filled<rpc::PersonalityTemplate>());
    r.__set_parameters({filled<rpc::Param>(), rpc::Param()});
    r.__set_defaultName("GPIO_0");
    r.__set_identifierName("gpio_0");
    r.__set_lockReason("locked by route");
    r.__set_disableCodeGenReason("none");
    r.__set_manuallyPlaced(true);
    r.__set_parentId("parent");
    r.__set_allParameters({filled<rpc::Param>()});
    r.__set_instanceId("inst0");
    r.__set_exposedMembers({{"x", "1"}});
}

inline void fill(rpc::PersonalityResponse &r)
{
    r.__set_response(filled<rpc::Response>());
    r.__set_personality(filled<rpc::Personality>());
}

inline void fill(rpc::PersonalityTemplateData &r)
{
    r.__set_location(filled<rpc::LocationInfo>());
    r.__set_personalityTemplate(filled<rpc::PersonalityTemplate>());
    r.__set_parameters({{"k", "v"}, {"", ""}});
    r.__set_instanceId("inst1");
}

inline void fill(rpc::LocationAndTemplate &r)
{
    r.__set_location(filled<rpc::LocationInfo>());
    r.__set_personalityTemplate(filled<rpc::PersonalityTemplate>());
}

inline void fill(rpc::ChangeData &r)
{
    r.__set_personalityTemplate(filled<rpc::PersonalityTemplate>());
    r.__set_oldLocationId(filled<rpc::LocationInfo>());
    r.__set_newLocationId(rpc::LocationInfo());
    r.__set_parameters({{"mode", "fast"}});
    // A three-deep chain, so decoding walks nested records.
    r.__set_subPersonalities({nestedChange(3)});
    // Set to false through the setter, so the field is flagged even though it holds the default
    // value.
    r.__set_newLocationLocked(false);
}

inline void fill(rpc::ChangeDataResponse &r)
{
    r.__set_response(filled<rpc::Response>());
    r.__set_changes({filled<rpc::ChangeData>()});
}

inline void fill(rpc::DeviceDesc &r)
{
    r.__set_id("dev0");
    r.__set_mpn("XK-2000-QFN48");
    r.__set_category("MCU");
}

inline void fill(rpc::DiagramShapesAndText &r)
{
    r.__set_shapeMap({{"s1", "rect"}});
    r.__set_textMap({{"t1", "label"}});
    r.__set_tooltipMap({{"t1", "tip"}});
    r.__set_hiddenShapes({"s2"});
    r.__set_parameterMap({{"p", "q"}});
    r.__set_jsonShapes("{\"shapes\":[]}");
    r.__set_jsonMotifs("[]");
}

inline void fill(rpc::FilePropertyMessages &r)
{
    r.__set_infoForLastSaveWithMsg("saved");
    r.__set_warningFormatChangeOnSaveMsg("format changes");
}

inline void fill(rpc::Fixit &r)
{
    r.__set_action(rpc::FixitAction::SET_ALIAS);
    r.__set_description("Set the alias");
    r.__set_location(filled<rpc::LocationInfo>());
    r.__set_locationDisplay("P0.3");
    r.__set_personalityTemplate(filled<rpc::PersonalityTemplate>());
    r.__set_paramId("alias");
    r.__set_paramDisplay("Alias");
    r.__set_paramValue("LED");
    r.__set_devices({"dev0", "dev1"});
    r.__set_aliases({"LED", "LAMP"});
    r.__set_armId("arm2");
}

inline void fill(rpc::FixitBatch &r)
{
    r.__set_description("Fix all");
    r.__set_fixits({filled<rpc::Fixit>(), rpc::Fixit()});
}

inline void fill(rpc::Notice &r)
{
    r.__set_ownerPath({"dev0", "gpio"});
    r.__set_ownerPathDisplay("dev0/gpio");
    // 7 is cast in as it stands; TextForms shows such a value printing as a plain number.
    r.__set_severity(static_cast<rpc::NoticeSeverity::type>(7));
    r.__set_message("Something is wrong");
    r.__set_fixits({filled<rpc::Fixit>()});
    r.__set_isRootCause(true);
    r.__set_fixitBatches({filled<rpc::FixitBatch>()});
}

inline void fill(rpc::MemoryRegion &r)
{
    r.__set_guid("6d1f");
    r.__set_name("flash");
    r.__set_memoryId("mem0");
    r.__set_address(-4096);
    // INT64_C keeps the literal 64-bit; together with the negative address it covers both ends of
    // the i64 range.
    r.__set_size(INT64_C(0x7fffffffffffffff));
    r.__set_cores({"cm4", "cm0p"});
    // Raw casts of numbers that TextForms and the move test read back as the same numbers.
    r.__set_editableFields(static_cast<rpc::MemoryEditableField::type>(126));
    r.__set_requiredCapabilities(static_cast<rpc::MemoryCapability::type>(6));
    r.__set_description("Main flash");
    r.__set_protection("rw");
    r.__set_locationId("mem.flash");
}

inline void fill(rpc::MigrationItem &r)
{
    r.__set_displayName("GPIO");
    r.__set_message("updated");
    r.__set_status(rpc::MigrationStatus::PARTIAL);
}

inline void fill(rpc::UpdatePersonalitiesResponse &r)
{
    r.__set_response(filled<rpc::Response>());
    r.__set_migrationResults({filled<rpc::MigrationItem>()});
}

inline void fill(rpc::Route &r)
{
    r.__set_id("route1");
    r.__set_displayName("Route 1");
    r.__set_terminals({"a", "b"});
    r.__set_locked(filled<rpc::RouteResources>());
    r.__set_unlocked(rpc::RouteResources());
    r.__set_reserved(true);
    r.__set_reservedReason("in use");
    r.__set_lockedDynamicSwitches({filled<rpc::DynamicSwitchGroupInfo>()});
}

inline void fill(rpc::RouteResult &r)
{
    r.__set_response(filled<rpc::Response>());
    r.__set_routes({filled<rpc::Route>()});
}

inline void fill(rpc::RouteUpdate &r)
{
    r.__set_id("route1");
    r.__set_locked(filled<rpc::RouteResources>());
}

inline void fill(rpc::ServerMessage &r)
{
    r.__set_type(rpc::ServerMessageType::DEVICES_CHANGED);
    r.__set_dirtyState(true);
    r.__set_changedLocations({filled<rpc::LocationInfo>()});
    r.__set_deviceMapping({{"old", "new"}});
}

template<typename Record>
Record filled()
{
    Record r;
    fill(r);
    return r;
}

} // namespace rpctest
