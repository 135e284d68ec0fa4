/*
 * Maps KvProtocolLimits onto Thrift's TConfiguration: message size and recursion limit pass
 * through, the frame size stays the library default, and the string and container bounds are not
 * carried.
 */
#include "rpc/kvprotocollimits.h"

#include <thrift/TConfiguration.h>

namespace velden::config_hw::rpcapi {

std::shared_ptr<apache::thrift::TConfiguration> makeThriftConfiguration(const KvProtocolLimits &limits)
{
    using apache::thrift::TConfiguration;
    const int maxFrameSize = TConfiguration::DEFAULT_MAX_FRAME_SIZE;
    return std::make_shared<TConfiguration>(limits.maxMessageSize, maxFrameSize, limits.recursionLimit);
}

} // namespace velden::config_hw::rpcapi
