/*
 * Wraps a Thrift transport so that each read, write and message step runs the inner call inside a
 * try block; any exception is annotated, marks the wrapper broken, closes the inner transport and
 * is rethrown unchanged. From then on, ensureUsable makes every later call throw NOT_OPEN. Read
 * bytes count against the library's per-message budget until readEnd. Written bytes count until
 * flush. Container elements charged by the protocol count until readEnd or close.
 */
#include "rpc/kvguardedtransport.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

namespace velden::config_hw::rpcapi {

using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransport;
using apache::thrift::transport::TTransportException;

KvGuardedTransport::KvGuardedTransport(std::shared_ptr<TTransport> inner,
                                       const KvProtocolLimits &limits)
    : TVirtualTransport(makeThriftConfiguration(limits))
    , m_inner(std::move(inner))
    , m_limits(limits)
{
    // A null inner transport is refused here, so every method can dereference m_inner without a
    // check.
    if (!m_inner)
        throw TTransportException(TTransportException::BAD_ARGS, "no transport to guard");
}

KvGuardedTransport::~KvGuardedTransport() = default;

bool KvGuardedTransport::isOpen() const
{
    // A broken wrapper reports closed whatever the inner transport says.
    return !m_broken && m_inner->isOpen();
}

bool KvGuardedTransport::peek()
{
    // Once broken, peek answers false instead of throwing.
    if (m_broken)
        return false;
    try {
        return m_inner->peek();
    } catch (...) {
        fail(std::current_exception(), "peek failed");
    }
}

void KvGuardedTransport::open()
{
    ensureUsable();
    try {
        m_inner->open();
    } catch (...) {
        fail(std::current_exception(), "open failed");
    }
}

void KvGuardedTransport::close()
{
    // The counters are cleared, so isMidMessage turns false, but m_broken is left as it is: a
    // dropped connection stays refused.
    m_bytesRead = 0;
    m_bytesWritten = 0;
    m_elements = 0;
    m_inner->close();
}

void KvGuardedTransport::countRead(uint32_t len)
{
    m_bytesRead += len;
    // Also feeds the inherited message-size budget, which throws once a message has consumed more
    // bytes than it may hold.
    countConsumedMessageBytes(static_cast<long>(len));
}

uint32_t KvGuardedTransport::read(uint8_t *buf, uint32_t len)
{
    ensureUsable();
    try {
        // Checked before reading, so a request beyond the remaining budget fails without touching
        // the inner transport; only the bytes actually received are counted.
        checkReadBytesAvailable(static_cast<long>(len));
        const uint32_t got = m_inner->read(buf, len);
        countRead(got);
        return got;
    } catch (...) {
        fail(std::current_exception(), "read failed");
    }
}

uint32_t KvGuardedTransport::readAll(uint8_t *buf, uint32_t len)
{
    ensureUsable();
    try {
        checkReadBytesAvailable(static_cast<long>(len));
        const uint32_t got = m_inner->readAll(buf, len);
        countRead(got);
        return got;
    } catch (...) {
        fail(std::current_exception(), "read failed");
    }
}

const uint8_t *KvGuardedTransport::borrow(uint8_t *buf, uint32_t *len)
{
    ensureUsable();
    try {
        // Nothing is counted here; the bytes are charged when consume is called with their length.
        return m_inner->borrow(buf, len);
    } catch (...) {
        fail(std::current_exception(), "read failed");
    }
}

void KvGuardedTransport::consume(uint32_t len)
{
    ensureUsable();
    try {
        checkReadBytesAvailable(static_cast<long>(len));
        m_inner->consume(len);
        countRead(len);
    } catch (...) {
        fail(std::current_exception(), "read failed");
    }
}

uint32_t KvGuardedTransport::readEnd()
{
    ensureUsable();
    uint32_t result = 0;
    try {
        result = m_inner->readEnd();
    } catch (...) {
        fail(std::current_exception(), "read failed");
    }
    // Reached only when the inner readEnd succeeded; the counters and the budget then start fresh
    // for the next message.
    m_bytesRead = 0;
    m_elements = 0;
    resetConsumedMessageSize();
    return result;
}

void KvGuardedTransport::write(const uint8_t *buf, uint32_t len)
{
    ensureUsable();
    try {
        m_inner->write(buf, len);
        m_bytesWritten += len;
    } catch (...) {
        fail(std::current_exception(), "write failed");
    }
}

uint32_t KvGuardedTransport::writeEnd()
{
    ensureUsable();
    try {
        return m_inner->writeEnd();
    } catch (...) {
        fail(std::current_exception(), "write failed");
    }
}

void KvGuardedTransport::flush()
{
    ensureUsable();
    try {
        m_inner->flush();
    } catch (...) {
        fail(std::current_exception(), "write failed");
    }
    // As in readEnd, the reset follows only a successful flush.
    m_bytesWritten = 0;
}

void KvGuardedTransport::chargeElements(uint32_t count)
{
    ensureUsable();
    m_elements += count;
    if (m_elements > m_limits.maxElementsPerMessage) {
        try {
            // Thrown and caught at once so fail receives an exception_ptr, taking the same path as
            // inner errors. Example: with a budget of 1000, two lists of 600 elements reach 1200
            // on the second charge.
            throw TProtocolException(TProtocolException::SIZE_LIMIT,
                                     "too many container elements in one message");
        } catch (...) {
            fail(std::current_exception(), "too many container elements in one message");
        }
    }
}

void KvGuardedTransport::markBroken(const std::string &reason)
{
    // Only the first reason is kept; later calls, such as those from the protocol's catch blocks,
    // do nothing.
    if (m_broken)
        return;
    m_broken = true;
    m_brokenReason = reason;
    try {
        m_inner->close();
    } catch (...) {
        // Already unusable; nothing more to release.
    }
}

void KvGuardedTransport::ensureUsable() const
{
    if (m_broken)
        throw TTransportException(TTransportException::NOT_OPEN,
                                  "connection dropped after an earlier error: " + m_brokenReason);
}

void KvGuardedTransport::fail(const std::exception_ptr &error, const std::string &reason)
{
    std::string detail = reason;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Only std::exception types add their text, giving "read failed: <what>"; other types keep
        // the bare reason.
        detail += std::string(": ") + e.what();
    } catch (...) {
    }
    markBroken(detail);
    // The original exception is rethrown, so callers still see its own type rather than a wrapper.
    std::rethrow_exception(error);
}

} // namespace velden::config_hw::rpcapi
