#pragma once

#include "rpc/kvprotocollimits.h"

#include <thrift/protocol/TBinaryProtocol.h>

#include <memory>
#include <string>

namespace velden::config_hw::rpcapi {

class KvGuardedTransport;

// The binary protocol of the back-end connection, with the limits of
// KvProtocolLimits and a connection that is dropped after any error that leaves the
// stream in the middle of a message.
//
// Exceptions that end a call at a message boundary (an exception reply, a reply
// without result, a reply to another method: the clients read those to their end)
// leave the connection usable. Any other exception (transport failure, malformed or
// oversized reply, nesting too deep, a write that failed half-way) leaves a message
// half read or half written; the next message begin then finds that state, drops
// the connection and throws TTransportException NOT_OPEN, so no call ever reads the
// leftover bytes of an earlier one. Transport errors and the protocol's own checks
// (sizes, types, headers) close the connection at once; the nesting-depth limit is
// raised by the generated code, so the connection code calls dropIfMidMessage() when
// it catches an exception, to close the connection then rather than at the next call.
//
// Type codes from the wire are range-checked before they become Thrift's enumerations,
// so a garbage code is a protocol error rather than undefined behaviour.
class KvLimitedBinaryProtocol
    : public apache::thrift::protocol::TBinaryProtocolT<apache::thrift::transport::TTransport>
{
public:
    explicit KvLimitedBinaryProtocol(std::shared_ptr<KvGuardedTransport> transport);

    // False once the connection has been dropped or while a message is half done.
    bool isUsable() const;
    // Drops the connection when a message is half done; returns whether it is usable.
    bool dropIfMidMessage();
    void markBroken(const std::string &reason);

    const std::shared_ptr<KvGuardedTransport> &guardedTransport() const { return m_guard; }

    uint32_t readMessageBegin_virt(std::string &name,
                                   apache::thrift::protocol::TMessageType &messageType,
                                   int32_t &seqid) override;
    uint32_t writeMessageBegin_virt(const std::string &name,
                                    const apache::thrift::protocol::TMessageType messageType,
                                    const int32_t seqid) override;

    uint32_t readFieldBegin_virt(std::string &name, apache::thrift::protocol::TType &fieldType,
                                 int16_t &fieldId) override;
    uint32_t readListBegin_virt(apache::thrift::protocol::TType &elemType, uint32_t &size) override;
    uint32_t readSetBegin_virt(apache::thrift::protocol::TType &elemType, uint32_t &size) override;
    uint32_t readMapBegin_virt(apache::thrift::protocol::TType &keyType,
                               apache::thrift::protocol::TType &valType, uint32_t &size) override;
    uint32_t readString_virt(std::string &str) override;
    uint32_t readBinary_virt(std::string &str) override;
    uint32_t skip_virt(apache::thrift::protocol::TType type) override;

    int getMinSerializedSize(apache::thrift::protocol::TType type) override;
    void checkReadBytesAvailable(apache::thrift::protocol::TSet &set) override;
    void checkReadBytesAvailable(apache::thrift::protocol::TList &list) override;
    void checkReadBytesAvailable(apache::thrift::protocol::TMap &map) override;

private:
    void refuseMidMessage();
    template<typename Read>
    uint32_t guarded(const char *what, Read &&read);
    void checkContainer(uint32_t count, long minBytes);
    uint32_t readContainerSize(uint32_t &size);
    uint32_t readTypeCode(apache::thrift::protocol::TType &type);

    std::shared_ptr<KvGuardedTransport> m_guard;
};

} // namespace velden::config_hw::rpcapi
