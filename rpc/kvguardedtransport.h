#pragma once

#include "rpc/kvprotocollimits.h"

#include <thrift/transport/TVirtualTransport.h>

#include <memory>
#include <string>

namespace velden::config_hw::rpcapi {

// A transport in front of the connection's transport that enforces the per-message
// limits of KvProtocolLimits and drops the connection after an error.
//
// It counts the bytes read since the last readEnd() (the message size limit) and
// the bytes written since the last flush(). Any exception from the inner transport
// marks the connection broken: the inner transport is closed and every later
// operation throws TTransportException NOT_OPEN without touching it, so no later
// call can read the rest of a reply that was abandoned half-way.
class KvGuardedTransport
    : public apache::thrift::transport::TVirtualTransport<KvGuardedTransport>
{
public:
    KvGuardedTransport(std::shared_ptr<apache::thrift::transport::TTransport> inner,
                       const KvProtocolLimits &limits = {});
    ~KvGuardedTransport() override;

    bool isOpen() const override;
    bool peek() override;
    void open() override;
    void close() override;

    uint32_t read(uint8_t *buf, uint32_t len);
    uint32_t readAll(uint8_t *buf, uint32_t len);
    const uint8_t *borrow(uint8_t *buf, uint32_t *len);
    void consume(uint32_t len);
    uint32_t readEnd() override;

    void write(const uint8_t *buf, uint32_t len);
    uint32_t writeEnd() override;
    void flush() override;

    // Drops the connection: closes the inner transport and refuses every later use.
    void markBroken(const std::string &reason);
    bool isBroken() const { return m_broken; }
    const std::string &brokenReason() const { return m_brokenReason; }

    // True while a message has been read in part (no readEnd yet) or written in part
    // (no flush yet): an exception at that point leaves the stream mid-message.
    bool isMidMessage() const { return m_bytesRead > 0 || m_bytesWritten > 0; }
    uint64_t bytesReadInMessage() const { return m_bytesRead; }

    // Adds container elements announced by the message being read; throws
    // TProtocolException SIZE_LIMIT (and drops the connection) past the budget.
    void chargeElements(uint32_t count);

    const KvProtocolLimits &limits() const { return m_limits; }
    std::shared_ptr<apache::thrift::transport::TTransport> innerTransport() const { return m_inner; }

private:
    void ensureUsable() const;
    void countRead(uint32_t len);
    [[noreturn]] void fail(const std::exception_ptr &error, const std::string &reason);

    std::shared_ptr<apache::thrift::transport::TTransport> m_inner;
    KvProtocolLimits m_limits;
    uint64_t m_bytesRead = 0;
    uint64_t m_bytesWritten = 0;
    int64_t m_elements = 0;
    bool m_broken = false;
    std::string m_brokenReason;
};

} // namespace velden::config_hw::rpcapi
