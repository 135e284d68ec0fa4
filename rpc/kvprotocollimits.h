#pragma once

#include <cstdint>
#include <memory>

namespace apache::thrift {
class TConfiguration;
}

namespace velden::config_hw::rpcapi {

// Bounds on what one message of the back-end protocol may make this process read
// and allocate. The defaults keep the library's message size and nesting limits
// and add bounds on strings and containers, so a broken or hostile peer cannot make
// a reply allocate more than a few hundred megabytes.
struct KvProtocolLimits
{
    // Bytes of one message, header included.
    int32_t maxMessageSize = 100 * 1024 * 1024;
    // Nesting levels of records while reading or writing.
    int32_t recursionLimit = 64;
    // Bytes of one string.
    int32_t maxStringSize = 16 * 1024 * 1024;
    // Elements (or entries) announced by one list, set or map header.
    int32_t maxContainerSize = 1000 * 1000;
    // Elements announced by all container headers of one message together; a
    // container of records is sized before its elements arrive, so this bounds
    // the memory a message can claim ahead of its bytes.
    int64_t maxElementsPerMessage = 1000 * 1000;
};

// The library configuration for the limits (message size, recursion limit).
std::shared_ptr<apache::thrift::TConfiguration> makeThriftConfiguration(const KvProtocolLimits &limits);

} // namespace velden::config_hw::rpcapi
