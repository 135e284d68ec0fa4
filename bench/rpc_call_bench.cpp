// Cost of the back-end protocol layer, as ratios against the bare form of the same
// work measured in the same run:
//  - one call to the stand-in back end (another process, on its local socket) through
//    the project's client stack, against a bare generated client (TBinaryProtocol over
//    TBufferedTransport, no limits) calling the same method of the same server;
//  - encoding and decoding a reply of 10,000 parameters against copying its bytes, and
//    (with --large) decoding one of 1,000,000, which the protocol limits refuse.

#include "bench/kvbenchsuite.h"
#include "bench/kvbenchtiming.h"
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "rpc/kvlimitedbinaryprotocol.h"
#include "rpc/kvprotocolfactory.h"
#include "toolkit/design/kvserverconnection.h"
#include "toolkit/design/kvserverlockfile.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace client = velden::config_hw::client;
namespace rpc = velden::config_hw::rpcapi;
using namespace apache::thrift;
using namespace apache::thrift::protocol;
using namespace apache::thrift::transport;

namespace {

constexpr int kParams = 10000;
constexpr int kManyParams = 1000000;

// Why the decode of a size was refused, by size.
std::map<int, std::string> g_refusals;

// ---------------------------------------------------------------------------
// The stand-in serving a copy of the sample design, opened through the client stack.

struct StandIn
{
    kvbench::BenchSuite suite;
    std::filesystem::path design;
    client::ServerConnection connection;
    std::string socketPath;
    std::string error;

    StandIn()
    {
        if (!suite.isValid()) {
            error = "the stand-in back end is not built";
            return;
        }
        const QString library = suite.copySampleLibrary();
        kvbench::BenchSuite::useLibrary(library);
        design = suite.copyOfDesign(QStringLiteral(KV_FIXTURES_DIR "/designs/demo.velden"));
        auto opened = client::openServerConnection("bench", kvbench::BenchSuite::serverPath().toStdString(), 4,
                                                   design, {library.toStdString()}, false, {}, nullptr);
        const auto lock = client::ServerLockFile::read(client::ServerLockFile::pathFor(design), 0);
        if (!opened || !lock) {
            error = opened ? "the stand-in wrote no lock file" : client::errorText(opened.error());
            return;
        }
        connection = opened.value();
        socketPath = suite.path(QStringLiteral("run/tarnhold/")).toStdString() + lock.value().pipe;
    }

    ~StandIn()
    {
        connection.reset();
        if (!design.empty())
            kvbench::BenchSuite::stopServer(design);
    }
};

StandIn &standIn()
{
    static StandIn instance;
    return instance;
}

// The baseline: a bare generated client on its own connection to the same server.
void BM_BareClientCall(benchmark::State &state)
{
    if (!standIn().error.empty()) {
        state.SkipWithError(standIn().error.c_str());
        return;
    }
    auto transport = std::make_shared<TBufferedTransport>(std::make_shared<TSocket>(standIn().socketPath));
    rpc::ConfiguratorServerThriftClient bare(std::make_shared<TBinaryProtocol>(transport));
    transport->open();
    rpc::Response response;
    bare.initialize(response, 4, "bench", static_cast<int32_t>(::getpid()));
    std::vector<rpc::DeviceDesc> devices;
    for (auto _ : state) {
        bare.getDevices(devices);
        benchmark::DoNotOptimize(devices.data());
    }
    transport->close();
}

// The same call through the connection the client stack opened.
void BM_ClientStackCall(benchmark::State &state)
{
    if (!standIn().error.empty()) {
        state.SkipWithError(standIn().error.c_str());
        return;
    }
    rpc::ConfiguratorServerThriftIf &server = *standIn().connection;
    std::vector<rpc::DeviceDesc> devices;
    for (auto _ : state) {
        server.getDevices(devices);
        benchmark::DoNotOptimize(devices.data());
    }
}

// ---------------------------------------------------------------------------
// A reply of many parameters.

rpc::Param parameter(int i)
{
    rpc::Param p;
    p.__set_id("param" + std::to_string(i));
    p.__set_displayName("Parameter " + std::to_string(i));
    p.__set_groups({"General", "Group " + std::to_string(i % 7)});
    p.__set_desc("Describes what parameter " + std::to_string(i) + " does to the block.");
    p.__set_value(std::to_string(i * 3));
    p.__set_visible(true);
    p.__set_editable(i % 3 != 0);
    if (i % 2 == 0) {
        p.__set_type(rpc::ParamType::RANGE);
        rpc::ParamRangeInfo range;
        range.minimum = 0;
        range.maximum = 1e6;
        range.increment = 0.5;
        range.numDecimalPlaces = 1;
        p.__set_rangeInfo(range);
    } else {
        p.__set_type(rpc::ParamType::CHOICE);
        rpc::ParamChoiceInfo choices;
        for (int c = 0; c < 4; ++c) {
            rpc::ParamChoiceEntry entry;
            entry.id = "c" + std::to_string(c);
            entry.displayName = "Choice " + std::to_string(c);
            choices.choices.push_back(entry);
        }
        p.__set_choiceInfo(choices);
    }
    return p;
}

rpc::ConfiguratorServerThrift_getParamDocs_result paramsReply(int count)
{
    rpc::ConfiguratorServerThrift_getParamDocs_result result;
    for (int i = 0; i < count; ++i)
        result.success.push_back(parameter(i));
    result.__isset.success = true;
    return result;
}

// The reply message's bytes, written one parameter at a time so that a large reply
// never exists as records.
std::string paramsReplyBytes(int count)
{
    auto buffer = std::make_shared<TMemoryBuffer>();
    TBinaryProtocol protocol(buffer);
    std::string bytes;
    auto take = [&] {
        bytes += buffer->getBufferAsString();
        buffer->resetBuffer();
    };
    protocol.writeMessageBegin("getParamDocs", T_REPLY, 0);
    protocol.writeStructBegin("ConfiguratorServerThrift_getParamDocs_result");
    protocol.writeFieldBegin("success", T_LIST, 0);
    protocol.writeListBegin(T_STRUCT, static_cast<uint32_t>(count));
    take();
    for (int i = 0; i < count; ++i) {
        parameter(i).write(&protocol);
        if (buffer->available_read() > 64 * 1024)
            take();
    }
    protocol.writeListEnd();
    protocol.writeFieldEnd();
    protocol.writeFieldStop();
    protocol.writeStructEnd();
    protocol.writeMessageEnd();
    take();
    return bytes;
}

const std::string &replyBytes(int count)
{
    static std::map<int, std::string> replies;
    auto it = replies.find(count);
    if (it == replies.end())
        it = replies.emplace(count, paramsReplyBytes(count)).first;
    return it->second;
}

void BM_CopyParamsReplyBytes(benchmark::State &state)
{
    const std::string &bytes = replyBytes(int(state.range(0)));
    for (auto _ : state) {
        std::string copy = bytes;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_EncodeParamsReply(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto result = paramsReply(count);
    auto buffer = std::make_shared<TMemoryBuffer>(uint32_t(replyBytes(count).size()));
    TBinaryProtocol protocol(buffer);
    for (auto _ : state) {
        buffer->resetBuffer();
        protocol.writeMessageBegin("getParamDocs", T_REPLY, 0);
        result.write(&protocol);
        protocol.writeMessageEnd();
    }
    if (buffer->getBufferAsString() != replyBytes(count))
        state.SkipWithError("the reply did not encode as expected");
}

// Decodes through the client's limited protocol; a reply beyond its limits is
// refused, and the refusal (with the time it took) is the result at that size.
void BM_DecodeParamsReply(benchmark::State &state)
{
    const int count = int(state.range(0));
    const std::string &bytes = replyBytes(count);
    auto buffer = std::make_shared<TMemoryBuffer>();
    const std::shared_ptr<TProtocol> output = std::make_shared<TBinaryProtocol>(std::make_shared<TMemoryBuffer>());
    auto makeReader = [&] {
        return std::make_unique<rpc::ConfiguratorServerThriftClient>(rpc::KvProtocolFactory::makeProtocol(buffer),
                                                                     output);
    };
    auto reader = makeReader();
    std::vector<rpc::Param> params;
    std::string refusal;
    for (auto _ : state) {
        buffer->resetBuffer(reinterpret_cast<uint8_t *>(const_cast<char *>(bytes.data())), uint32_t(bytes.size()));
        try {
            reader->recv_getParamDocs(params);
        } catch (const std::exception &e) {
            refusal = e.what();
            // A refused reply leaves the protocol unusable: the next one starts afresh.
            reader = makeReader();
        }
        benchmark::DoNotOptimize(params.data());
    }
    if (!refusal.empty()) {
        state.SetLabel("refused: " + refusal);
        g_refusals[count] = refusal;
    } else if (params.size() != std::size_t(count)) {
        state.SkipWithError("the reply did not decode");
    }
}

} // namespace

int main(int argc, char **argv)
{
    bool large = false;
    if (!kvbench::initialize(argc, argv, large))
        return 1;

    // Baselines first, so a cold server or heap never counts against the measured side only.
    benchmark::RegisterBenchmark("BM_BareClientCall", BM_BareClientCall)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ClientStackCall", BM_ClientStackCall)->UseRealTime();
    std::vector<int> sizes{kParams};
    if (large)
        sizes.push_back(kManyParams);
    for (const int size : sizes) {
        benchmark::RegisterBenchmark("BM_CopyParamsReplyBytes", BM_CopyParamsReplyBytes)->Arg(size);
        if (size == kParams)
            benchmark::RegisterBenchmark("BM_EncodeParamsReply", BM_EncodeParamsReply)->Arg(size);
        benchmark::RegisterBenchmark("BM_DecodeParamsReply", BM_DecodeParamsReply)->Arg(size);
    }

    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    reporter.printRatio("BM_ClientStackCall", "BM_BareClientCall",
                        "One call through the client stack / bare generated client, stand-in in another process");
    for (const int size : sizes) {
        const std::string suffix = "/" + std::to_string(size);
        const std::string copy = "BM_CopyParamsReplyBytes" + suffix;
        const std::string what = ", " + std::to_string(size) + " parameters / copying its bytes";
        reporter.printRatio("BM_EncodeParamsReply" + suffix, copy, "Encode a reply" + what);
        if (const auto refused = g_refusals.find(size); refused != g_refusals.end())
            std::printf("Decode a reply, %d parameters: refused by the protocol limits (%s)\n", size,
                        refused->second.c_str());
        else
            reporter.printRatio("BM_DecodeParamsReply" + suffix, copy, "Decode a reply" + what);
    }
    return reporter.errors ? 1 : 0;
}
