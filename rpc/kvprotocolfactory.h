#pragma once

#include "rpc/kvprotocollimits.h"

#include <thrift/protocol/TProtocol.h>

#include <exception>
#include <memory>

namespace apache::thrift::transport {
class TTransport;
}

namespace velden::config_hw::rpcapi {

class KvLimitedBinaryProtocol;

// Builds the protocol stacks of the back-end connection with KvProtocolLimits.
//
// Client side: makeClientProtocol() takes the endpoint (the local socket, open or
// not) and stacks a buffered transport, a KvGuardedTransport and a
// KvLimitedBinaryProtocol on it; hand the result to ConfiguratorServerThriftClient.
// Server side: a KvProtocolFactory given to a Thrift server wraps each connection's
// transport the same way (the server's transport factory provides the buffering).
//
// Dropping the connection: a call that fails in the middle of a message leaves the
// protocol unusable and the next call throws NOT_OPEN (see KvLimitedBinaryProtocol).
// The connection code catches the call's exception and, when
// mustDropConnection(exception) is true or protocol->isUsable() is false, discards
// the client and its protocol; after a TApplicationException the reply has been
// read to its end and the connection stays usable.
class KvProtocolFactory : public apache::thrift::protocol::TProtocolFactory
{
public:
    explicit KvProtocolFactory(const KvProtocolLimits &limits = {});

    std::shared_ptr<apache::thrift::protocol::TProtocol>
    getProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport) override;

    static std::shared_ptr<KvLimitedBinaryProtocol>
    makeClientProtocol(std::shared_ptr<apache::thrift::transport::TTransport> endpoint,
                       const KvProtocolLimits &limits = {});

    // Unbuffered stack, for transports that buffer themselves (e.g. TMemoryBuffer).
    static std::shared_ptr<KvLimitedBinaryProtocol>
    makeProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport,
                 const KvProtocolLimits &limits = {});

    // True for the failures after which the stream position is unknown: transport
    // and protocol exceptions, and anything that is no Thrift application exception.
    static bool mustDropConnection(const std::exception &error);

private:
    KvProtocolLimits m_limits;
};

} // namespace velden::config_hw::rpcapi
