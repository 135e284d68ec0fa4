// Cost of the back-end protocol layer, as ratios against baselines measured in the same run:
//  - one call round trip of the generated client (plain and with the connection's limited
//    protocol stack) against a bare Thrift message echo on the same local socket;
//  - encoding and decoding a reply of 10,000 parameters against copying its bytes.

#include "bench/kvbenchtiming.h"
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "rpc/kvlimitedbinaryprotocol.h"
#include "rpc/kvprotocolfactory.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/server/TThreadedServer.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TServerSocket.h>
#include <thrift/transport/TSocket.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace rpc = velden::config_hw::rpcapi;
using namespace apache::thrift;
using namespace apache::thrift::protocol;
using namespace apache::thrift::transport;

namespace {

using kvbench::Stopwatch;

void reportBaseline(benchmark::State &state, const std::string &name, const Stopwatch &watch)
{
    kvbench::timings()[name] = watch.nanosPer(state.iterations());
}

void reportRatio(benchmark::State &state, const std::string &baseline, const Stopwatch &watch)
{
    const auto it = kvbench::timings().find(baseline);
    if (it != kvbench::timings().end() && it->second > 0)
        state.counters["ratio_to_" + baseline] = watch.nanosPer(state.iterations()) / it->second;
}

// ---------------------------------------------------------------------------
// One local server answering both the generated calls and a bare "echo" message.

class Handler : public rpc::ConfiguratorServerThriftNull
{
public:
    void logFileName(std::string &result) override { result = "/tmp/back-end.log"; }
};

class EchoOrServiceProcessor : public rpc::ConfiguratorServerThriftProcessor
{
public:
    using ConfiguratorServerThriftProcessor::ConfiguratorServerThriftProcessor;

protected:
    bool dispatchCall(TProtocol *in, TProtocol *out, const std::string &name, int32_t seqid,
                      void *context) override
    {
        if (name != "echo")
            return ConfiguratorServerThriftProcessor::dispatchCall(in, out, name, seqid, context);
        in->skip(T_STRUCT);
        in->readMessageEnd();
        in->getTransport()->readEnd();
        out->writeMessageBegin(name, T_REPLY, seqid);
        out->writeStructBegin("echo");
        out->writeFieldStop();
        out->writeStructEnd();
        out->writeMessageEnd();
        out->getTransport()->writeEnd();
        out->getTransport()->flush();
        return true;
    }
};

class LocalServer
{
public:
    LocalServer()
    {
        char folder[] = "/tmp/rpc-bench-XXXXXX";
        if (::mkdtemp(folder))
            m_folder = folder;
        m_path = m_folder + "/socket";
        auto processor = std::make_shared<EchoOrServiceProcessor>(std::make_shared<Handler>());
        m_server = std::make_shared<server::TThreadedServer>(processor, std::make_shared<TServerSocket>(m_path),
                                                             std::make_shared<TBufferedTransportFactory>(),
                                                             std::make_shared<TBinaryProtocolFactory>());
        m_thread = std::thread([this] { m_server->serve(); });
        for (int i = 0; i < 500 && ::access(m_path.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~LocalServer()
    {
        m_server->stop();
        m_thread.join();
        ::unlink(m_path.c_str());
        ::rmdir(m_folder.c_str());
    }
    const std::string &path() const { return m_path; }

private:
    std::string m_folder = "/tmp";
    std::string m_path;
    std::shared_ptr<server::TThreadedServer> m_server;
    std::thread m_thread;
};

LocalServer &server()
{
    static LocalServer instance;
    return instance;
}

std::shared_ptr<TProtocol> plainClientProtocol()
{
    auto socket = std::make_shared<TSocket>(server().path());
    auto transport = std::make_shared<TBufferedTransport>(socket);
    transport->open();
    return std::make_shared<TBinaryProtocol>(transport);
}

void BM_BareEchoRoundTrip(benchmark::State &state)
{
    auto protocol = plainClientProtocol();
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        protocol->writeMessageBegin("echo", T_CALL, 0);
        protocol->writeStructBegin("echo");
        protocol->writeFieldStop();
        protocol->writeStructEnd();
        protocol->writeMessageEnd();
        protocol->getTransport()->writeEnd();
        protocol->getTransport()->flush();

        std::string name;
        TMessageType type;
        int32_t seqid = 0;
        protocol->readMessageBegin(name, type, seqid);
        protocol->skip(T_STRUCT);
        protocol->readMessageEnd();
        protocol->getTransport()->readEnd();
    }
    watch.stop();
    reportBaseline(state, "echo", watch);
    protocol->getTransport()->close();
}

void BM_GeneratedClientCall(benchmark::State &state)
{
    auto protocol = plainClientProtocol();
    rpc::ConfiguratorServerThriftClient client(protocol);
    std::string result;
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        client.logFileName(result);
        benchmark::DoNotOptimize(result);
    }
    watch.stop();
    reportRatio(state, "echo", watch);
    protocol->getTransport()->close();
}

void BM_GeneratedClientCallLimitedStack(benchmark::State &state)
{
    auto protocol = rpc::KvProtocolFactory::makeClientProtocol(std::make_shared<TSocket>(server().path()));
    protocol->getTransport()->open();
    rpc::ConfiguratorServerThriftClient client(protocol);
    std::string result;
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        client.logFileName(result);
        benchmark::DoNotOptimize(result);
    }
    watch.stop();
    reportRatio(state, "echo", watch);
    protocol->getTransport()->close();
}

// ---------------------------------------------------------------------------
// A reply of 10,000 parameters.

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

const std::string &paramsReplyBytes()
{
    static const std::string bytes = [] {
        rpc::ConfiguratorServerThrift_getParamDocs_result result;
        for (int i = 0; i < 10000; ++i)
            result.success.push_back(parameter(i));
        result.__isset.success = true;
        auto buffer = std::make_shared<TMemoryBuffer>();
        TBinaryProtocol protocol(buffer);
        protocol.writeMessageBegin("getParamDocs", T_REPLY, 0);
        result.write(&protocol);
        protocol.writeMessageEnd();
        return buffer->getBufferAsString();
    }();
    return bytes;
}

void BM_CopyParamsReplyBytes(benchmark::State &state)
{
    const std::string &bytes = paramsReplyBytes();
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        std::string copy = bytes;
        benchmark::DoNotOptimize(copy.data());
    }
    watch.stop();
    reportBaseline(state, "copy", watch);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_EncodeParamsReply(benchmark::State &state)
{
    rpc::ConfiguratorServerThrift_getParamDocs_result result;
    for (int i = 0; i < 10000; ++i)
        result.success.push_back(parameter(i));
    result.__isset.success = true;
    auto buffer = std::make_shared<TMemoryBuffer>(uint32_t(paramsReplyBytes().size()));
    TBinaryProtocol protocol(buffer);
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        buffer->resetBuffer();
        protocol.writeMessageBegin("getParamDocs", T_REPLY, 0);
        result.write(&protocol);
        protocol.writeMessageEnd();
    }
    watch.stop();
    reportRatio(state, "copy", watch);
}

void BM_DecodeParamsReply(benchmark::State &state)
{
    const std::string &bytes = paramsReplyBytes();
    auto buffer = std::make_shared<TMemoryBuffer>();
    auto protocol = rpc::KvProtocolFactory::makeProtocol(buffer);
    auto output = std::make_shared<TBinaryProtocol>(std::make_shared<TMemoryBuffer>());
    rpc::ConfiguratorServerThriftClient client(protocol, output);
    std::vector<rpc::Param> params;
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        buffer->resetBuffer(reinterpret_cast<uint8_t *>(const_cast<char *>(bytes.data())), uint32_t(bytes.size()));
        client.recv_getParamDocs(params);
        benchmark::DoNotOptimize(params.data());
    }
    watch.stop();
    if (params.size() != 10000)
        state.SkipWithError("the reply did not decode");
    reportRatio(state, "copy", watch);
}

} // namespace

// Baselines first: the ratio counters read them.
BENCHMARK(BM_BareEchoRoundTrip);
BENCHMARK(BM_GeneratedClientCall);
BENCHMARK(BM_GeneratedClientCallLimitedStack);
BENCHMARK(BM_CopyParamsReplyBytes);
BENCHMARK(BM_EncodeParamsReply);
BENCHMARK(BM_DecodeParamsReply);

BENCHMARK_MAIN();
