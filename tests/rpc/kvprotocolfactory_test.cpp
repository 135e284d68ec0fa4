/*
 * Tests the client protocol built by KvProtocolFactory against malformed and oversized Thrift
 * replies. Replies are assembled byte by byte with Bytes and fed through either an in-memory
 * duplex transport or one end of a Unix socket pair. A replacement global operator new records the
 * largest allocation made during a call, which shows that a hostile size header is refused before
 * memory is reserved. The tests check three outcomes: a failure inside a message marks the
 * protocol unusable and closes the transport so leftover bytes are never read, a failure at a
 * message boundary keeps the connection working, and well-formed replies pass through.
 */
#include "rpctestsupport.h"

#include "rpc/kvguardedtransport.h"
#include "rpc/kvlimitedbinaryprotocol.h"
#include "rpc/kvprotocolfactory.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

using namespace rpctest;
using apache::thrift::TApplicationException;
using apache::thrift::TException;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TSocket;
using apache::thrift::transport::TTransport;
using apache::thrift::transport::TTransportException;
using velden::config_hw::rpcapi::KvLimitedBinaryProtocol;
using velden::config_hw::rpcapi::KvProtocolFactory;
using velden::config_hw::rpcapi::KvProtocolLimits;
namespace proto = apache::thrift::protocol;

// Largest single allocation while a probe is active, to show that hostile replies are
// refused before anything large is allocated.
namespace {
// Recording happens only while g_probing is set. Both values are atomic because operator new can
// run on any thread, including the back-end thread in the last test.
std::atomic<bool> g_probing{false};
std::atomic<size_t> g_largestAllocation{0};
} // namespace

// Replaces global new for the whole test binary. The compare-exchange loop raises the maximum only
// when size is larger; on failure it reloads seen, so it stops once any thread has stored a value
// at least as large. A zero-byte request is turned into one byte so new still returns a distinct
// non-null pointer.
void *operator new(size_t size)
{
    if (g_probing.load(std::memory_order_relaxed)) {
        size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
        while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both plain and sized delete are replaced so memory from the malloc-based new is released with
// free.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }

namespace {

// Resets the maximum to zero, then starts recording; destruction stops it. Since the state is
// global, only one probe may be active at a time.
struct AllocationProbe
{
    AllocationProbe()
    {
        g_largestAllocation = 0;
        g_probing = true;
    }
    ~AllocationProbe() { g_probing = false; }
    size_t largest() const { return g_largestAllocation; }
};

// Both directions of a connection in memory: replies are read from `in`, calls written to `out`.
class DuplexMemory : public apache::thrift::transport::TVirtualTransport<DuplexMemory>
{
public:
    std::shared_ptr<TMemoryBuffer> in = memoryBuffer();
    std::shared_ptr<TMemoryBuffer> out = memoryBuffer();
    // close() only clears this flag, which the tests read to see whether the protocol shut the
    // transport.
    bool open_ = true;

    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    uint32_t read(uint8_t *buf, uint32_t len) { return in->read(buf, len); }
    void write(const uint8_t *buf, uint32_t len) { out->write(buf, len); }
};

struct Connection
{
    // Fields are initialised in declaration order, so memory (declared first) exists before
    // makeClientProtocol receives it. Declaring memory after protocol would hand the factory a
    // null transport.
    explicit Connection(const KvProtocolLimits &limits = {})
        : protocol(KvProtocolFactory::makeClientProtocol(memory, limits))
        , client(protocol)
    {
    }

    // Each call appends to the reply side, so several queued replies are read back to back.
    void queue(const std::string &bytes)
    {
        memory->in->write(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    }

    std::shared_ptr<DuplexMemory> memory = std::make_shared<DuplexMemory>();
    std::shared_ptr<KvLimitedBinaryProtocol> protocol;
    rpc::ConfiguratorServerThriftClient client;
};

// A getNotices REPLY with sequence id 0 whose success list holds two default notices. Tests count
// two notices to tell that this reply, rather than a bad one, was read.
std::string goodNoticesReply()
{
    rpc::ConfiguratorServerThrift_getNotices_result result;
    result.success.resize(2);
    result.__isset.success = true;
    return Bytes().message("getNotices", proto::T_REPLY, 0).record(result);
}

// Only the message header; callers append the fields.
std::string reply(const std::string &name)
{
    return Bytes().message(name, proto::T_REPLY, 0);
}

} // namespace

TEST(KvProtocolFactory, HostileRepliesAreRefusedAndDropTheConnection)
{
    // Limits for the last two cases. A 5000-character string exceeds 4096 bytes. Two lists of 60
    // strings need 120 elements against a budget of 100, although each list alone fits.
    KvProtocolLimits small;
    small.maxMessageSize = 4096;
    small.maxElementsPerMessage = 100;

    rpc::ChangeDataResponse deep;
    // Changes nested 80 levels deep, so the reader's default nesting limit rejects the reply with
    // DEPTH_LIMIT.
    deep.__set_changes({nestedChange(80)});
    rpc::ConfiguratorServerThrift_calculatePlacements_result deepResult;
    deepResult.success = deep;
    deepResult.__isset.success = true;

    struct Case
    {
        const char *name;
        KvProtocolLimits limits;
        const char *method;
        std::string reply;
        std::function<void(const TException &)> check;
    };
    // Builds a check that the caught exception is a TProtocolException of the given type. A failed
    // ASSERT_NE returns only from the inner lambda.
    const auto protocolError = [](TProtocolException::TProtocolExceptionType type) {
        return [type](const TException &e) {
            auto *p = dynamic_cast<const TProtocolException *>(&e);
            ASSERT_NE(p, nullptr) << e.what();
            EXPECT_EQ(p->getType(), type) << e.what();
        };
    };
    const auto transportError = [](const TException &e) {
        EXPECT_NE(dynamic_cast<const TTransportException *>(&e), nullptr) << e.what();
    };
    // Every case is expected to fail inside a message. The size cases announce counts or lengths
    // far beyond the bytes present; even one-byte bools must be refused at 50 million. The
    // garbage-type cases cover a field, a list element, a field inside a skipped record, and the
    // message header.
    const Case cases[] = {
        {"list of records announcing 2^31-1 elements", {}, "getNotices",
         Bytes().raw(reply("getNotices")).field(proto::T_LIST, 0).listHeader(proto::T_STRUCT, INT_MAX),
         protocolError(TProtocolException::SIZE_LIMIT)},
        {"list claiming a cheaper element type", {}, "getParamDocs",
         Bytes().raw(reply("getParamDocs")).field(proto::T_LIST, 0).listHeader(proto::T_BOOL, 50 * 1000 * 1000),
         protocolError(TProtocolException::SIZE_LIMIT)},
        {"string of 2 GiB", {}, "logFileName",
         Bytes().raw(reply("logFileName")).field(proto::T_STRING, 0).i32(INT_MAX),
         protocolError(TProtocolException::SIZE_LIMIT)},
        {"method name of 2 GiB", {}, "logFileName", Bytes().i32(0x80010002).i32(INT_MAX),
         protocolError(TProtocolException::SIZE_LIMIT)},
        {"map announcing 2^31-1 entries", {}, "getLockReasons",
         Bytes().raw(reply("getLockReasons")).field(proto::T_MAP, 0).mapHeader(proto::T_I32, proto::T_LIST, INT_MAX),
         protocolError(TProtocolException::SIZE_LIMIT)},
        {"set announcing 2^31-1 elements", {}, "getEnabledLocations",
         Bytes().raw(reply("getEnabledLocations")).field(proto::T_SET, 0).listHeader(proto::T_STRING, INT_MAX),
         protocolError(TProtocolException::SIZE_LIMIT)},
        {"negative list size", {}, "getNotices",
         Bytes().raw(reply("getNotices")).field(proto::T_LIST, 0).listHeader(proto::T_STRUCT, -1),
         protocolError(TProtocolException::NEGATIVE_SIZE)},
        {"unknown field type", {}, "getNotices",
         Bytes().raw(reply("getNotices")).field(static_cast<TType>(99), 5),
         protocolError(TProtocolException::INVALID_DATA)},
        {"list header with a garbage element type", {}, "getAliases",
         Bytes().raw(reply("getAliases")).field(proto::T_LIST, 0).listHeader(static_cast<TType>(99), 1).str("a"),
         protocolError(TProtocolException::INVALID_DATA)},
        {"garbage type inside a skipped field", {}, "getNotices",
         Bytes().raw(reply("getNotices")).field(proto::T_STRUCT, 7).field(static_cast<TType>(-3), 1),
         protocolError(TProtocolException::INVALID_DATA)},
        {"garbage message type", {}, "getNotices", Bytes().i32(0x80010009).str("getNotices").i32(0).stop(),
         protocolError(TProtocolException::INVALID_DATA)},
        {"records nested past the depth limit", {}, "calculatePlacements",
         Bytes().message("calculatePlacements", proto::T_REPLY, 0).raw(encode(deepResult, 1000)),
         protocolError(TProtocolException::DEPTH_LIMIT)},
        {"truncated reply", {}, "getNotices", goodNoticesReply().substr(0, 30), transportError},
        {"reply longer than the message limit", small, "logFileName",
         Bytes().raw(reply("logFileName")).field(proto::T_STRING, 0).str(std::string(5000, 'x')).stop(),
         transportError},
        {"containers past the element budget", small, "getAliases",
         Bytes().raw(reply("getAliases")).field(proto::T_LIST, 0).listHeader(proto::T_STRING, 60)
             .raw(std::string(60 * 4, '\0')).field(proto::T_LIST, 0).listHeader(proto::T_STRING, 60),
         protocolError(TProtocolException::SIZE_LIMIT)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Connection connection(c.limits);
        connection.queue(c.reply);
        // A well-formed reply waits behind the bad one, except where the input must end.
        if (c.reply.size() < 1000 && std::string(c.name) != "truncated reply")
            connection.queue(goodNoticesReply());

        // The probe starts after queueing, so only allocations made while decoding the reply are
        // measured.
        AllocationProbe probe;
        try {
            std::string text;
            std::vector<rpc::Notice> notices;
            std::vector<rpc::Param> params;
            std::vector<std::string> strings;
            std::set<std::string> set;
            std::map<int32_t, std::vector<std::string>> map;
            rpc::ChangeDataResponse placements;
            // Calls the client method whose result type matches the reply built for the case.
            // Anything not named earlier goes to calculatePlacements.
            const std::string method = c.method;
            if (method == "getNotices")
                connection.client.getNotices(notices);
            else if (method == "getParamDocs")
                connection.client.getParamDocs(params, rpc::LocationInfo());
            else if (method == "logFileName")
                connection.client.logFileName(text);
            else if (method == "getLockReasons")
                connection.client.getLockReasons(map, rpc::LocationInfo());
            else if (method == "getEnabledLocations")
                connection.client.getEnabledLocations(set, "dev");
            else if (method == "getAliases")
                connection.client.getAliases(strings, rpc::LocationInfo());
            else
                connection.client.calculatePlacements(placements, {}, 1, rpc::PlacementHandling::RETAIN_ALL, "dev");
            ADD_FAILURE() << "the reply was accepted";
        } catch (const TException &e) {
            c.check(e);
        }
        // The limit is 64 << 20 = 67,108,864 bytes. Honouring an INT_MAX count or length would
        // need far more than that.
        EXPECT_LT(probe.largest(), size_t(64) << 20);

        // The connection is unusable from here on; the next call reads nothing that is left.
        EXPECT_FALSE(connection.protocol->isUsable());
        // Once the connection is unusable, dropIfMidMessage is expected to return false.
        EXPECT_FALSE(connection.protocol->dropIfMidMessage());
        EXPECT_FALSE(connection.memory->isOpen());
        // The unread byte count is recorded and the outgoing buffer emptied, so the checks below
        // can show the next call neither reads nor writes anything.
        const uint32_t before = connection.memory->in->available_read();
        connection.memory->out->resetBuffer();
        std::vector<rpc::Notice> next;
        try {
            connection.client.getNotices(next);
            ADD_FAILURE() << "a call went through a dropped connection";
        } catch (const TTransportException &e) {
            // The call is refused as NOT_OPEN before any request bytes are sent.
            EXPECT_EQ(e.getType(), TTransportException::NOT_OPEN);
        }
        EXPECT_EQ(connection.memory->in->available_read(), before);
        EXPECT_EQ(connection.memory->out->available_read(), 0u);
    }
}

TEST(KvProtocolFactory, FailuresAtAMessageBoundaryKeepTheConnection)
{
    // Each reply raises an error yet ends exactly at a message boundary: an application exception,
    // a reply carrying no result, a reply naming a different method, and a reply with a differing
    // header word. The good reply behind it must still decode to two notices.
    const std::string replies[] = {
        Bytes().message("getNotices", proto::T_EXCEPTION, 0)
            .record(TApplicationException(TApplicationException::INTERNAL_ERROR, "no")),
        Bytes().message("getNotices", proto::T_REPLY, 0).stop(),
        Bytes().message("getDevices", proto::T_REPLY, 0).stop(),
        Bytes().i32(0x80010005).str("getNotices").i32(0).stop(),
    };
    for (const std::string &first : replies) {
        Connection connection;
        connection.queue(first);
        connection.queue(goodNoticesReply());
        std::vector<rpc::Notice> notices;
        EXPECT_THROW(connection.client.getNotices(notices), TException);
        EXPECT_TRUE(connection.protocol->isUsable());
        EXPECT_NO_THROW(connection.client.getNotices(notices));
        EXPECT_EQ(notices.size(), 2u);
    }
}

TEST(KvProtocolFactory, ClassifiesExceptionsForTheConnectionCode)
{
    // Only application exceptions keep the connection. Transport, protocol and any other
    // std::exception require dropping it.
    struct Case { const char *name; std::function<void()> raise; bool drop; };
    const Case cases[] = {
        {"application", [] { throw TApplicationException(TApplicationException::MISSING_RESULT, "x"); }, false},
        {"transport", [] { throw TTransportException(TTransportException::END_OF_FILE); }, true},
        {"protocol", [] { throw TProtocolException(TProtocolException::DEPTH_LIMIT); }, true},
        {"other", [] { throw std::runtime_error("x"); }, true},
    };
    for (const Case &c : cases) {
        try {
            c.raise();
        } catch (const std::exception &e) {
            EXPECT_EQ(KvProtocolFactory::mustDropConnection(e), c.drop) << c.name;
        }
    }
}

namespace {

// A client on one end of a socket pair; the test plays the back end on the other.
struct SocketPeer
{
    SocketPeer()
    {
        int fds[2];
        // fds[0] is handed to the TSocket, while peer keeps fds[1] and the destructor closes it.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        clientSocket = std::make_shared<TSocket>(fds[0]);
        peer = fds[1];
        protocol = KvProtocolFactory::makeClientProtocol(clientSocket);
        client = std::make_unique<rpc::ConfiguratorServerThriftClient>(protocol);
    }
    ~SocketPeer()
    {
        if (peer >= 0)
            ::close(peer);
    }
    void send(const std::string &bytes) const
    {
        // ASSERT_EQ returns only from send, not from the calling test.
        ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads what the client sent until it closes its end; returns false if it stays open.
    bool clientClosed() const
    {
        // Request bytes the client wrote are read and discarded. A read of zero means end of file,
        // and a read error gives false.
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(peer, buf, sizeof buf);
            if (n == 0)
                return true;
            if (n < 0)
                return false;
        }
    }

    std::shared_ptr<TSocket> clientSocket;
    int peer = -1;
    std::shared_ptr<KvLimitedBinaryProtocol> protocol;
    std::unique_ptr<rpc::ConfiguratorServerThriftClient> client;
};

} // namespace

TEST(KvProtocolFactory, OverASocketABrokenReplyClosesTheConnection)
{
    struct Case { const char *name; std::string reply; bool peerHangsUp; };
    // In the first case the peer sends 25 bytes and stops writing, so the client reaches end of
    // file mid-reply. In the second the peer stays open, and the client must refuse the header
    // without waiting for list data that never comes.
    const Case cases[] = {
        {"peer dies mid-reply", goodNoticesReply().substr(0, 25), true},
        {"huge list header", Bytes().raw(reply("getNotices")).field(proto::T_LIST, 0)
                                 .listHeader(proto::T_STRUCT, INT_MAX).raw(std::string(64, '\0')), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SocketPeer socket;
        socket.send(c.reply);
        // Only the write side is shut, so clientClosed can still read from the peer end
        // afterwards.
        if (c.peerHangsUp)
            ::shutdown(socket.peer, SHUT_WR);

        std::vector<rpc::Notice> notices;
        EXPECT_THROW(socket.client->getNotices(notices), TException);
        // Afterwards the protocol is unusable, the socket is closed, the peer sees end of file,
        // and any further call fails at the transport.
        EXPECT_FALSE(socket.protocol->isUsable());
        EXPECT_FALSE(socket.clientSocket->isOpen());
        EXPECT_TRUE(socket.clientClosed());
        EXPECT_THROW(socket.client->getNotices(notices), TTransportException);
    }
}

TEST(KvProtocolFactory, WellFormedRepliesPassThrough)
{
    SocketPeer socket;
    // Both replies arrive in one write, so the client must stop each call at its own message
    // boundary. The second call's result replaces the first, still two notices.
    std::thread backEnd([&socket] { socket.send(goodNoticesReply() + goodNoticesReply()); });
    std::vector<rpc::Notice> notices;
    EXPECT_NO_THROW(socket.client->getNotices(notices));
    EXPECT_NO_THROW(socket.client->getNotices(notices));
    backEnd.join();
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_TRUE(socket.protocol->isUsable());
}
