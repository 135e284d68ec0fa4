#pragma once

// Reading one back-end record from fuzzer bytes in the binary protocol, within size
// limits, for the targets that feed decoded records to the conversions.

#include <thrift/TConfiguration.h>
#include <thrift/Thrift.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace kvfuzz {

constexpr int32_t kStringLimit = 64 * 1024;
constexpr int32_t kContainerLimit = 256;
constexpr int kRecursionLimit = 32;

/// Ends the run with a crash the fuzzer reports when the condition does not hold.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

/// Reads the record from the bytes; false when they are no such record. The message may
/// not announce more bytes than the input holds.
template<typename Record>
bool readRecord(const uint8_t *data, size_t size, Record &record)
{
    using apache::thrift::TConfiguration;
    using apache::thrift::transport::TMemoryBuffer;
    const int limit = int(std::max<size_t>(size, 1));
    auto config = std::make_shared<TConfiguration>(limit, limit, kRecursionLimit);
    auto buffer = std::make_shared<TMemoryBuffer>(const_cast<uint8_t *>(data), uint32_t(size),
                                                  TMemoryBuffer::OBSERVE, config);
    apache::thrift::protocol::TBinaryProtocol protocol(buffer, kStringLimit, kContainerLimit, false, true);
    try {
        record.read(&protocol);
    } catch (const apache::thrift::TException &) {
        return false;
    }
    return true;
}

} // namespace kvfuzz
