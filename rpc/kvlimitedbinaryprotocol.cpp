/*
 * Reads and writes the Thrift binary format over a KvGuardedTransport and adds checks the base
 * protocol lacks. Type and message-type codes are range-checked. Container sizes are checked
 * against a count limit, the guard's element budget and the bytes left in the message. A new
 * message cannot start while the previous one is half done. Each read override runs inside
 * guarded, so any exception drops the connection before it propagates to the caller.
 */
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

// The base takes its string and container limits from the guard; strict reading is off, so headers
// without a version word are accepted, while writing always emits the strict header.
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

// Returns whether the connection can still be reused once any half-done message has been dropped.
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
    // Covers both directions: a reply left half-read also blocks writing the next request.
    if (m_guard->isMidMessage()) {
        m_guard->markBroken("a message was left half done");
        throw TTransportException(TTransportException::NOT_OPEN,
                                  "connection dropped: the previous message was left half done");
    }
}

namespace {

// Highest value the library's type and message-type enumerations can hold.
constexpr int kMaxTypeCode = 31;
constexpr int kMaxMessageTypeCode = 7;

} // namespace

template<typename Read>
uint32_t KvLimitedBinaryProtocol::guarded(const char *what, Read &&read)
{
    try {
        // Any exception drops the connection and is rethrown as is; if the transport already broke
        // in fail, its more detailed first reason is the one kept.
        return read();
    } catch (...) {
        m_guard->markBroken(what);
        throw;
    }
}

uint32_t KvLimitedBinaryProtocol::readTypeCode(TType &type)
{
    int8_t code = 0;
    const uint32_t result = readByte(code);
    // Checked before the cast, so a byte outside the enumeration never becomes a TType.
    if (code < 0 || code > kMaxTypeCode)
        throw TProtocolException(TProtocolException::INVALID_DATA, "invalid TType");
    type = static_cast<TType>(code);
    return result;
}

uint32_t KvLimitedBinaryProtocol::readContainerSize(uint32_t &size)
{
    int32_t count = 0;
    const uint32_t result = readI32(count);
    if (count < 0)
        throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
    // A limit of 0 means no limit; with a limit of 1000, a count of 1001 fails with SIZE_LIMIT.
    if (container_limit_ && count > container_limit_)
        throw TProtocolException(TProtocolException::SIZE_LIMIT);
    size = static_cast<uint32_t>(count);
    return result;
}

uint32_t KvLimitedBinaryProtocol::readMessageBegin_virt(std::string &name,
                                                        TMessageType &messageType,
                                                        int32_t &seqid)
{
    refuseMidMessage();
    return guarded("unreadable message header", [&] {
        uint32_t result = 0;
        int32_t first = 0;
        result += readI32(first);
        int type = 0;
        // A negative first word is the strict header: version bits in the high part, the message
        // type in the low byte, then the name as a length-prefixed string.
        if (first < 0) {
            if ((first & VERSION_MASK) != VERSION_1)
                throw TProtocolException(TProtocolException::BAD_VERSION, "Bad version identifier");
            type = first & 0xff;
            result += readString(name);
        } else {
            // Header without version word: the name's length comes first.
            int8_t code = 0;
            // In the other form the first word is already the name's length, so only the body is
            // read, followed by a one-byte type.
            result += readStringBody(name, first);
            result += readByte(code);
            type = code;
        }
        if (type < 0 || type > kMaxMessageTypeCode)
            throw TProtocolException(TProtocolException::INVALID_DATA, "invalid message type");
        messageType = static_cast<TMessageType>(type);
        result += readI32(seqid);
        return result;
    });
}

uint32_t KvLimitedBinaryProtocol::readFieldBegin_virt(std::string &name, TType &fieldType, int16_t &fieldId)
{
    return guarded("bad field header", [&] {
        // The binary format carries no field names.
        name.clear();
        uint32_t result = readTypeCode(fieldType);
        // A stop byte has no id after it; reading one would consume bytes of whatever follows.
        if (fieldType == apache::thrift::protocol::T_STOP) {
            fieldId = 0;
            return result;
        }
        return result + readI16(fieldId);
    });
}

uint32_t KvLimitedBinaryProtocol::readListBegin_virt(TType &elemType, uint32_t &size)
{
    return guarded("bad list header", [&] {
        uint32_t result = readTypeCode(elemType);
        result += readContainerSize(size);
        TList list(elemType, size);
        // The element budget and the bytes-left check run before any element is read, so a huge
        // announced size fails at the header.
        checkReadBytesAvailable(list);
        return result;
    });
}

uint32_t KvLimitedBinaryProtocol::readSetBegin_virt(TType &elemType, uint32_t &size)
{
    return guarded("bad set header", [&] {
        uint32_t result = readTypeCode(elemType);
        result += readContainerSize(size);
        TSet set(elemType, size);
        checkReadBytesAvailable(set);
        return result;
    });
}

uint32_t KvLimitedBinaryProtocol::readMapBegin_virt(TType &keyType, TType &valType, uint32_t &size)
{
    return guarded("bad map header", [&] {
        uint32_t result = readTypeCode(keyType);
        result += readTypeCode(valType);
        result += readContainerSize(size);
        TMap map(keyType, valType, size);
        checkReadBytesAvailable(map);
        return result;
    });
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
    // Through the virtual readers above, so skipped data gets the same checks.
    return guarded("unreadable field", [&] {
        return apache::thrift::protocol::skip(static_cast<apache::thrift::protocol::TProtocol &>(*this), type);
    });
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
    // Example: for 10,000 elements of a type whose base minimum is 0, the byte check would need 0
    // bytes; with 1 it needs 10,000 bytes left in the message.
    return size > 0 ? size : 1;
}

void KvLimitedBinaryProtocol::checkContainer(uint32_t count, long minBytes)
{
    // The element budget is charged first; past it, the guard itself drops the connection and
    // throws SIZE_LIMIT.
    m_guard->chargeElements(count);
    try {
        // count times minBytes is the least the elements can occupy; more than what remains of the
        // message budget means the header lies.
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
    // Each map entry costs at least a key minimum plus a value minimum.
    checkContainer(map.size_, getMinSerializedSize(map.keyType_) + getMinSerializedSize(map.valueType_));
}

} // namespace velden::config_hw::rpcapi
