#pragma once

// The bare form of talking to the stand-in back end, for the baselines: its lock file read
// by hand and a plain Thrift client on its socket.

#include "rpc/gen/ConfiguratorServerThrift.h"

#include <benchmark/benchmark.h>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace kvbench {

// Calls initialize (and getDevices) on a plain socket, buffered transport and binary protocol.
inline void bareInitializeAndCall(const std::string &socketPath, bool alsoCall, bool retryUntilOpen)
{
    for (;;) {
        auto socket = std::make_shared<apache::thrift::transport::TSocket>(socketPath);
        auto transport = std::make_shared<apache::thrift::transport::TBufferedTransport>(socket);
        auto protocol = std::make_shared<apache::thrift::protocol::TBinaryProtocol>(transport);
        velden::config_hw::rpcapi::ConfiguratorServerThriftClient client(protocol);
        try {
            transport->open();
        } catch (const apache::thrift::transport::TTransportException &e) {
            if (!retryUntilOpen || e.getType() != apache::thrift::transport::TTransportException::NOT_OPEN)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        velden::config_hw::rpcapi::Response response;
        client.initialize(response, 4, "bench", static_cast<int32_t>(::getpid()));
        if (alsoCall) {
            std::vector<velden::config_hw::rpcapi::DeviceDesc> devices;
            client.getDevices(devices);
            benchmark::DoNotOptimize(devices);
        }
        transport->close();
        return;
    }
}

// The PIPE= value of a complete lock file, or nothing yet.
inline std::optional<std::string> pipeOfLock(const std::filesystem::path &lock)
{
    std::ifstream in(lock);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("USERNAME=") == std::string::npos)
        return std::nullopt;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("PIPE=", 0) == 0)
            return line.substr(5);
    }
    return std::nullopt;
}

} // namespace kvbench
