// Decodes arbitrary bytes as the reply of each back-end method (first byte picks the
// method) or as one of the records (first byte with the top bit set), through the
// connection's limited protocol. Any exception is an accepted outcome; crashes, leaks,
// undefined behaviour and oversized allocations are not.

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "rpc/kvlimitedbinaryprotocol.h"
#include "rpc/kvprotocolfactory.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rpc = velden::config_hw::rpcapi;
using apache::thrift::TException;
using apache::thrift::protocol::TProtocol;
using apache::thrift::transport::TMemoryBuffer;

namespace {

using Receive = void (*)(rpc::ConfiguratorServerThriftClient &);

// Each entry reads the reply of one back-end method from the client's input protocol into a local
// of the reply type and drops it; for methods with a plain return, that value is discarded. The
// lambdas capture nothing, so each converts to the Receive function pointer. The selector byte
// indexes this table modulo its length, so adding an entry only shifts which selector reaches
// which method; selector 3, for example, reaches recv_isFileModified.
const Receive kReceives[] = {
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_initialize(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::string r; c.recv_logFileName(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::string r; c.recv_filename(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { (void)c.recv_isFileModified(); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::FilePropertyMessages r; c.recv_getFilePropertyMessages(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::vector<rpc::ServerMessage> r; c.recv_getServerMessages(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_acquireEditPermission(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_saveFile(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_discardEdits(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::vector<rpc::MemoryRegion> r; c.recv_getMemoryRegions(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_setMemoryRegions(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_setMemoryRegions2(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_updateMemoryRegions(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::LocationInfo r; c.recv_getMemoryLocation(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_generateCode(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::vector<rpc::Notice> r; c.recv_getNotices(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_applyFixit(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_applyFixits(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::string r; c.recv_takeSnapshot(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_restoreSnapshot(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::vector<rpc::LocationInfo> r; c.recv_getLocations(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::vector<rpc::PersonalityTemplate> r; c.recv_getPersonalityTemplateChoices(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::ChangeDataResponse r; c.recv_calculatePlacements(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_applyChanges(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_setLocationsEnabled(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_setLocationsDisabled(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_performResetParameters(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::PersonalityResponse r; c.recv_getInstantiatedPersonality(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_setParameters(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::string r; c.recv_getParameterChoiceDisplayName(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::vector<std::string> r; c.recv_getAliases(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_setAliases(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_setPersonalityTemplate(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_setPersonalityTemplate_v2(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::UpdatePersonalitiesResponse r; c.recv_updateAllPersonalities(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { (void)c.recv_isLocationEnabled(); },
    [](rpc::ConfiguratorServerThriftClient &c) { (void)c.recv_canEnableLocation(); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::string r; c.recv_getCodePreview(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::RouteResult r; c.recv_getRouteData(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_performRouteUpdate(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::vector<rpc::Param> r; c.recv_getParamDocs(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::string r; c.recv_getDefaultName(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::map<int32_t, std::vector<std::string>> r; c.recv_getLockReasons(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_autoAssignRequiredSignals(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::vector<rpc::DeviceDesc> r; c.recv_getDevices(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_setDevices(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::DiagramShapesAndText r; c.recv_getDiagramShapesAndText(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::set<std::string> r; c.recv_getEnabledLocations(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::set<std::string> r; c.recv_getEnabledLocationsWithBehavior(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { rpc::Response r; c.recv_setMpnsToVerify(r); },
    [](rpc::ConfiguratorServerThriftClient &c) { std::vector<std::string> r; c.recv_getDeviceLibraryPaths(r); },
};

// Reads one record of type Record from the protocol and throws it away, so only the decoding
// itself is exercised.
template<typename Record>
void readRecord(TProtocol &protocol)
{
    // A fresh default record for each input, so nothing from an earlier run feeds the decode.
    Record record;
    // The generated read pulls its fields straight from the protocol built with fuzzLimits, so
    // every size it reads goes through that protocol.
    record.read(&protocol);
}

using ReadRecord = void (*)(TProtocol &);

// One readRecord instantiation per record type, reached by selectors with the top bit set.
// Selector 0x85 masks to 5, which is smaller than the table, so it picks
// readRecord<rpc::DynamicSwitchInfo>. As with kReceives, the modulo keeps every selector in range.
const ReadRecord kRecords[] = {
    readRecord<rpc::ChangeData>, readRecord<rpc::ChangeDataResponse>, readRecord<rpc::DeviceDesc>,
    readRecord<rpc::DiagramShapesAndText>, readRecord<rpc::DynamicSwitchGroupInfo>,
    readRecord<rpc::DynamicSwitchInfo>, readRecord<rpc::FilePropertyMessages>, readRecord<rpc::Fixit>,
    readRecord<rpc::FixitBatch>, readRecord<rpc::GotoLocation>, readRecord<rpc::LocationAndTemplate>,
    readRecord<rpc::LocationInfo>, readRecord<rpc::MemoryRegion>, readRecord<rpc::MigrationItem>,
    readRecord<rpc::Notice>, readRecord<rpc::Param>, readRecord<rpc::ParamChoiceEntry>,
    readRecord<rpc::ParamChoiceInfo>, readRecord<rpc::ParamCustomInfo>, readRecord<rpc::ParamDocInfo>,
    readRecord<rpc::ParamImageInfo>, readRecord<rpc::ParamRangeInfo>, readRecord<rpc::Personality>,
    readRecord<rpc::PersonalityResponse>, readRecord<rpc::PersonalityTemplate>,
    readRecord<rpc::PersonalityTemplateData>, readRecord<rpc::Response>, readRecord<rpc::Route>,
    readRecord<rpc::RouteResources>, readRecord<rpc::RouteResult>, readRecord<rpc::RouteUpdate>,
    readRecord<rpc::ServerMessage>, readRecord<rpc::UpdatePersonalitiesResponse>,
};

// Limits handed to the protocol for every input: 1 << 20 is 1048576 for a message and 1 << 16 is
// 65536 for a string, with 10000 per container and 20000 elements per message.
rpc::KvProtocolLimits fuzzLimits()
{
    rpc::KvProtocolLimits limits;
    limits.maxMessageSize = 1 << 20;
    limits.maxStringSize = 1 << 16;
    limits.maxContainerSize = 10000;
    limits.maxElementsPerMessage = 20000;
    return limits;
}

} // namespace

// Splits the input into a selector byte and a body, and reads the body as Thrift binary data
// through the protocol built with fuzzLimits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no selector byte, so it is skipped.
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    // The body starts after the selector byte. The const_cast only satisfies the constructor's
    // non-const parameter; nothing here writes to the buffer.
    auto input = std::make_shared<TMemoryBuffer>(const_cast<uint8_t *>(data + 1), static_cast<uint32_t>(size - 1));
    // Both the record readers and the client use this one protocol, so both roads are held to the
    // same limits.
    auto protocol = rpc::KvProtocolFactory::makeProtocol(input, fuzzLimits());

    // Only TException is caught here; any other exception leaves this function and ends the run as
    // a failure.
    try {
        // With the top bit set, a bare record is decoded with no message header; with it clear, a
        // full method reply is decoded.
        if (selector & 0x80) {
            // Unlike the reply road, this road never checks how far the record was read.
            kRecords[(selector & 0x7f) % (sizeof kRecords / sizeof kRecords[0])](*protocol);
        } else {
            // The client needs an output protocol, but only recv_ calls are made, so nothing is
            // written to this empty buffer. It is a plain binary protocol without limits.
            auto output = std::make_shared<apache::thrift::protocol::TBinaryProtocol>(std::make_shared<TMemoryBuffer>());
            // The limited protocol is the client's input, so every recv_ call reads from the fuzz
            // body.
            rpc::ConfiguratorServerThriftClient client(protocol, output);
            // Selector 0 reads an initialize reply, and higher selectors wrap modulo the table
            // length.
            kReceives[selector % (sizeof kReceives / sizeof kReceives[0])](client);
            // A reply that was accepted was read to its end.
            if (!protocol->isUsable())
                __builtin_trap();
        }
    } catch (const TException &) {
    }
    // Returning 0 tells the fuzzer the input was processed, whatever the outcome.
    return 0;
}
