/*
 * Assembles the guarded protocol stacks. Every path ends in makeProtocol, which wraps a transport
 * in a KvGuardedTransport and a KvLimitedBinaryProtocol built from one KvProtocolLimits.
 * makeClientProtocol first puts a TBufferedTransport, configured from the same limits, under it.
 * mustDropConnection sorts caught exceptions into those that end at a message boundary and all
 * others.
 */
#include "rpc/kvprotocolfactory.h"

#include "rpc/kvguardedtransport.h"
#include "rpc/kvlimitedbinaryprotocol.h"

#include <thrift/TApplicationException.h>
#include <thrift/transport/TBufferTransports.h>

namespace velden::config_hw::rpcapi {

using apache::thrift::TApplicationException;
using apache::thrift::protocol::TProtocol;
using apache::thrift::transport::TBufferedTransport;
using apache::thrift::transport::TTransport;

KvProtocolFactory::KvProtocolFactory(const KvProtocolLimits &limits)
    : m_limits(limits)
{
}

// Adds no buffering; each server connection gets its own guard and protocol, built with the limits
// stored at construction.
std::shared_ptr<TProtocol> KvProtocolFactory::getProtocol(std::shared_ptr<TTransport> transport)
{
    return makeProtocol(std::move(transport), m_limits);
}

std::shared_ptr<KvLimitedBinaryProtocol>
KvProtocolFactory::makeClientProtocol(std::shared_ptr<TTransport> endpoint,
                                      const KvProtocolLimits &limits)
{
    auto buffered = std::make_shared<TBufferedTransport>(std::move(endpoint), makeThriftConfiguration(limits));
    return makeProtocol(std::move(buffered), limits);
}

std::shared_ptr<KvLimitedBinaryProtocol>
KvProtocolFactory::makeProtocol(std::shared_ptr<TTransport> transport, const KvProtocolLimits &limits)
{
    auto guard = std::make_shared<KvGuardedTransport>(std::move(transport), limits);
    return std::make_shared<KvLimitedBinaryProtocol>(std::move(guard));
}

bool KvProtocolFactory::mustDropConnection(const std::exception &error)
{
    // The dynamic_cast also succeeds for classes derived from TApplicationException, so those keep
    // the connection too.
    return dynamic_cast<const TApplicationException *>(&error) == nullptr;
}

} // namespace velden::config_hw::rpcapi
