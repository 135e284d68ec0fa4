#include "rpc/kvlimitedbinaryprotocol.h"

#include "rpc/kvguardedtransport.h"

#include <thrift/transport/TTransportException.h>

namespace velden::config_hw::rpcapi {

using apache::thrift::protocol::TList;
using apache::thrift::protocol::TMap;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TSet;
using apache::thrift::protocol::TType;
using apache::thrift::transport::TTransportException;
using Base = apache::thrift::protocol::TBinaryProtocolT<apache::thrift::transport::TTransport>;

KvLimitedBinaryProtocol::KvLimitedBinaryProtocol(std::shared_ptr<KvGuardedTransport> transport)
    : Base(transport,
           transport ? transport->limits().maxStringSize : 0,
           transport ? transport->limits().maxContainerSize : 0,
           false,
           true)
    , m_guard(std::move(transport))
{
}

bool KvLimitedBinaryProtocol::isUsable() const
{
    return !m_guard->isBroken() && !m_guard->isMidMessage();
}

bool KvLimitedBinaryProtocol::dropIfMidMessage()
{
    if (m_guard->isMidMessage())
        m_guard->markBroken("a message was left half done");
    return isUsable();
}

void KvLimitedBinaryProtocol::markBroken(const std::string &reason)
{
    m_guard->markBroken(reason);
}

void KvLimitedBinaryProtocol::refuseMidMessage()
{
    if (m_guard->isMidMessage()) {
        m_guard->markBroken("a message was left half done");
        throw TTransportException(TTransportException::NOT_OPEN,
                                  "connection dropped: the previous message was left half done");
    }
}

uint32_t KvLimitedBinaryProtocol::readMessageBegin_virt(std::string &name,
                                                        TMessageType &messageType,
                                                        int32_t &seqid)
{
    refuseMidMessage();
    return guarded("unreadable message header", [&] { return Base::readMessageBegin(name, messageType, seqid); });
}

template<typename Read>
uint32_t KvLimitedBinaryProtocol::guarded(const char *what, Read &&read)
{
    try {
        return read();
    } catch (...) {
        m_guard->markBroken(what);
        throw;
    }
}

uint32_t KvLimitedBinaryProtocol::readListBegin_virt(TType &elemType, uint32_t &size)
{
    return guarded("bad list header", [&] { return Base::readListBegin(elemType, size); });
}

uint32_t KvLimitedBinaryProtocol::readSetBegin_virt(TType &elemType, uint32_t &size)
{
    return guarded("bad set header", [&] { return Base::readSetBegin(elemType, size); });
}

uint32_t KvLimitedBinaryProtocol::readMapBegin_virt(TType &keyType, TType &valType, uint32_t &size)
{
    return guarded("bad map header", [&] { return Base::readMapBegin(keyType, valType, size); });
}

uint32_t KvLimitedBinaryProtocol::readString_virt(std::string &str)
{
    return guarded("bad string", [&] { return Base::readString(str); });
}

uint32_t KvLimitedBinaryProtocol::readBinary_virt(std::string &str)
{
    return guarded("bad string", [&] { return Base::readBinary(str); });
}

uint32_t KvLimitedBinaryProtocol::skip_virt(TType type)
{
    return guarded("unreadable field", [&] { return Base::skip(type); });
}

uint32_t KvLimitedBinaryProtocol::writeMessageBegin_virt(const std::string &name,
                                                         const TMessageType messageType,
                                                         const int32_t seqid)
{
    refuseMidMessage();
    return Base::writeMessageBegin(name, messageType, seqid);
}

int KvLimitedBinaryProtocol::getMinSerializedSize(TType type)
{
    // A record holds at least its stop byte.
    const int size = Base::getMinSerializedSize(type);
    return size > 0 ? size : 1;
}

void KvLimitedBinaryProtocol::checkContainer(uint32_t count, long minBytes)
{
    m_guard->chargeElements(count);
    try {
        m_guard->checkReadBytesAvailable(static_cast<long>(count) * minBytes);
    } catch (...) {
        m_guard->markBroken("container larger than the rest of the message");
        throw;
    }
}

void KvLimitedBinaryProtocol::checkReadBytesAvailable(TSet &set)
{
    checkContainer(set.size_, getMinSerializedSize(set.elemType_));
}

void KvLimitedBinaryProtocol::checkReadBytesAvailable(TList &list)
{
    checkContainer(list.size_, getMinSerializedSize(list.elemType_));
}

void KvLimitedBinaryProtocol::checkReadBytesAvailable(TMap &map)
{
    checkContainer(map.size_, getMinSerializedSize(map.keyType_) + getMinSerializedSize(map.valueType_));
}

} // namespace velden::config_hw::rpcapi
