/*
 * Drives the generated synchronous and concurrent RPC clients against in-memory buffers, checking
 * the exact bytes each call writes and how each receive path reacts to good, mistyped or
 * mismatched replies. ClientBench and ConcurrentBench connect a client's output protocol to one
 * buffer and its input protocol to another. A test queues reply bytes built with Bytes, makes the
 * call, and then inspects what was sent. Replies must be queued before a full call, because such a
 * call sends and then reads from the reply buffer at once. Several checks also require a failed
 * receive to leave the reply buffer at a message boundary, so that the next queued reply still
 * decodes.
 */
#include "rpctestsupport.h"

#include <thrift/TApplicationException.h>
#include <thrift/TToString.h>
#include <thrift/async/TConcurrentClientSyncInfo.h>
#include <thrift/protocol/TProtocolException.h>

#include <gtest/gtest.h>

#include <functional>

using namespace rpctest;
using apache::thrift::TApplicationException;
using apache::thrift::TException;
using apache::thrift::to_string;
using apache::thrift::protocol::TProtocolException;
namespace proto = apache::thrift::protocol;

namespace {

// A synchronous client whose calls go to one memory buffer and whose replies come from another.
struct ClientBench
{
    std::shared_ptr<TMemoryBuffer> sent = memoryBuffer();
    std::shared_ptr<TMemoryBuffer> replies = memoryBuffer();
    // The client constructor takes the input protocol first, so this client reads from replies and
    // writes to sent; with the two swapped, a call would try to read back its own request.
    rpc::ConfiguratorServerThriftClient client{std::make_shared<TBinaryProtocol>(replies),
                                               std::make_shared<TBinaryProtocol>(sent)};

    void queueReply(const std::string &bytes)
    {
        // Appends to the end of the buffer, so several queued replies are read back in the order
        // they were queued.
        replies->write(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    }
    std::string takeSent()
    {
        // Returns everything written since the previous call and then empties the buffer, so each
        // check sees the bytes of one call only.
        std::string bytes = sent->getBufferAsString();
        sent->resetBuffer();
        return bytes;
    }
};

// The single notice that every noticesReply carries, used on both sides of the comparisons.
std::vector<rpc::Notice> oneNotice()
{
    rpc::Notice notice;
    notice.message = "from the server";
    return {notice};
}

// Builds a getNotices result message whose name, sequence id and message type can be varied to
// trigger each receive check; the defaults give a well-formed reply with sequence id 0.
std::string noticesReply(const std::string &name = "getNotices", int32_t seqid = 0,
                         proto::TMessageType type = proto::T_REPLY)
{
    rpc::ConfiguratorServerThrift_getNotices_result result;
    result.success = oneNotice();
    // Without this flag the result record would be written without field 0, and the reply would
    // decode as lacking a result.
    result.__isset.success = true;
    return Bytes().message(name, type, seqid).record(result);
}

// Builds an exception message with sequence id 0 that carries a TApplicationException of the given
// type and text.
std::string exceptionReply(const std::string &name, TApplicationException::TApplicationExceptionType type,
                           const std::string &message)
{
    return Bytes().message(name, proto::T_EXCEPTION, 0).record(TApplicationException(type, message));
}

} // namespace

TEST(RpcClient, CallMessagesGoldenBytes)
{
    ClientBench bench;
    // saveFile also reads a result, so one must be queued first; a result whose success flag is
    // set is enough for the call to return.
    bench.queueReply(Bytes().message("saveFile", proto::T_REPLY, 0)
                         .record([] {
                             rpc::ConfiguratorServerThrift_saveFile_result r;
                             r.__isset.success = true;
                             return r;
                         }()));
    rpc::Response response;
    bench.client.saveFile(response, true);
    // The expected bytes are written out literally, which checks the Bytes builder as well; the
    // explicit length of 25 is needed because the literal contains zero bytes that would otherwise
    // end the string.
    EXPECT_EQ(hex(bench.takeSent()), hex(std::string("\x80\x01\x00\x01"
                                                     "\x00\x00\x00\x08"
                                                     "saveFile"
                                                     "\x00\x00\x00\x00"
                                                     "\x02\x00\x01\x01\x00",
                                                     25)));

    // A one-way call reads nothing back, so no reply is queued for it.
    bench.client.discardEditsAsync();
    EXPECT_EQ(hex(bench.takeSent()), hex(Bytes().message("discardEditsAsync", proto::T_ONEWAY, 0).stop()));

    // send_ writes the call without reading a reply, so none is needed here either.
    bench.client.send_acquireEditPermission();
    EXPECT_EQ(hex(bench.takeSent()), hex(Bytes().message("acquireEditPermission", proto::T_CALL, 0).stop()));

    // The three region setters differ only in their names.
    const std::vector<rpc::MemoryRegion> regions{filled<rpc::MemoryRegion>()};
    bench.client.send_setMemoryRegions("dev0", regions);
    const std::string first = bench.takeSent();
    bench.client.send_updateMemoryRegions("dev0", regions);
    const std::string second = bench.takeSent();
    // Each message starts with 4 bytes of version and type, then a 4-byte name length and the
    // name, which is 16 bytes for setMemoryRegions and 19 for updateMemoryRegions. Once those
    // prefixes are dropped, the sequence ids and arguments that remain must be identical.
    EXPECT_EQ(first.substr(4 + 4 + 16), second.substr(4 + 4 + 19));

    // _args and _pargs encode the same bytes.
    rpc::ConfiguratorServerThrift_setMemoryRegions_args args;
    args.device = "dev0";
    args.regions = regions;
    // The extra 4 skips the sequence id, leaving only the argument record that send_ wrote through
    // the _pargs form.
    EXPECT_EQ(hex(encode(args)), hex(first.substr(4 + 4 + 16 + 4)));
}

TEST(RpcClient, ReceiveOutcomes)
{
    // Each case pairs one unusual or malformed reply with a check that receives the caught
    // exception, or null when getNotices returned normally.
    struct Case
    {
        const char *name;
        std::string reply;
        std::function<void(const std::exception *)> check;
    };
    // The first case shows that this client accepts a reply whose sequence id, 77, differs from
    // the 0 it sent.
    const Case cases[] = {
        {"a reply with any sequence id", noticesReply("getNotices", 77),
         [](const std::exception *e) { EXPECT_EQ(e, nullptr); }},
        {"an empty reply", Bytes().message("getNotices", proto::T_REPLY, 0).stop(),
         [](const std::exception *e) {
             auto *app = dynamic_cast<const TApplicationException *>(e);
             ASSERT_NE(app, nullptr);
             EXPECT_EQ(app->getType(), TApplicationException::MISSING_RESULT);
             EXPECT_STREQ(app->what(), "getNotices failed: unknown result");
         }},
        {"field 0 of another type", Bytes().message("getNotices", proto::T_REPLY, 0).field(proto::T_STRING, 0)
                                        .str("x").stop(),
         [](const std::exception *e) {
             // A field 0 of the wrong type is skipped rather than read, so the result still counts
             // as absent.
             auto *app = dynamic_cast<const TApplicationException *>(e);
             ASSERT_NE(app, nullptr);
             EXPECT_EQ(app->getType(), TApplicationException::MISSING_RESULT);
         }},
        {"an exception reply", exceptionReply("getNotices", TApplicationException::INTERNAL_ERROR, "it broke"),
         [](const std::exception *e) {
             auto *app = dynamic_cast<const TApplicationException *>(e);
             ASSERT_NE(app, nullptr);
             EXPECT_EQ(app->getType(), TApplicationException::INTERNAL_ERROR);
             EXPECT_STREQ(app->what(), "it broke");
         }},
        {"a reply to another method", noticesReply("getServerMessages"),
         [](const std::exception *e) {
             // A reply naming another method surfaces as a protocol error of type INVALID_DATA,
             // not as an application exception.
             auto *protocol = dynamic_cast<const TProtocolException *>(e);
             ASSERT_NE(protocol, nullptr);
             EXPECT_EQ(protocol->getType(), TProtocolException::INVALID_DATA);
         }},
        {"a name differing only in case", noticesReply("getnotices"),
         [](const std::exception *e) {
             // Method names are compared case-sensitively, so getnotices is rejected like any
             // other wrong name.
             auto *protocol = dynamic_cast<const TProtocolException *>(e);
             ASSERT_NE(protocol, nullptr);
             EXPECT_EQ(protocol->getType(), TProtocolException::INVALID_DATA);
         }},
        {"a call message instead of a reply", noticesReply("getNotices", 0, proto::T_CALL),
         [](const std::exception *e) {
             // Any message type other than reply or exception is refused as INVALID_MESSAGE_TYPE,
             // as this case and the one-way case below show.
             auto *app = dynamic_cast<const TApplicationException *>(e);
             ASSERT_NE(app, nullptr);
             EXPECT_EQ(app->getType(), TApplicationException::INVALID_MESSAGE_TYPE);
         }},
        {"a one-way message instead of a reply", noticesReply("getNotices", 0, proto::T_ONEWAY),
         [](const std::exception *e) {
             auto *app = dynamic_cast<const TApplicationException *>(e);
             ASSERT_NE(app, nullptr);
             EXPECT_EQ(app->getType(), TApplicationException::INVALID_MESSAGE_TYPE);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bench for each case keeps leftover bytes from one case out of the next.
        ClientBench bench;
        bench.queueReply(c.reply);
        // The next reply follows directly: each outcome leaves the stream at a message boundary.
        bench.queueReply(noticesReply());

        std::vector<rpc::Notice> notices;
        try {
            bench.client.getNotices(notices);
            // Reached only when getNotices returned; a case that expects a failure then fails its
            // check on the null pointer.
            c.check(nullptr);
            EXPECT_EQ(to_string(notices), to_string(oneNotice()));
        } catch (const std::exception &e) {
            c.check(&e);
            // A failed receive leaves the caller's vector untouched, so it is still empty here.
            EXPECT_TRUE(notices.empty());
        }
        // Exactly one queued reply must remain. Fewer bytes would mean the case read into the next
        // message; more would mean it left part of its own message unread.
        EXPECT_EQ(bench.replies->available_read(), noticesReply().size());

        std::vector<rpc::Notice> next;
        EXPECT_NO_THROW(bench.client.getNotices(next));
        EXPECT_EQ(to_string(next), to_string(oneNotice()));
        // Once the follow-up reply has been read, the buffer must be fully drained.
        EXPECT_EQ(bench.replies->available_read(), 0u);
    }
}

TEST(RpcClient, BoolResultsNeverDefaultToFalse)
{
    ClientBench bench;
    bench.queueReply(Bytes().message("isFileModified", proto::T_REPLY, 0).field(proto::T_BOOL, 0).boolean(true).stop());
    // This reply has no field 0, so canEnableLocation must throw rather than return a default
    // false.
    bench.queueReply(Bytes().message("canEnableLocation", proto::T_REPLY, 0).stop());
    EXPECT_TRUE(bench.client.isFileModified());
    EXPECT_THROW(bench.client.canEnableLocation(rpc::LocationInfo()), TApplicationException);
}

TEST(RpcClient, ContainerResultsDecodeIntoTheCallersObject)
{
    ClientBench bench;
    // The set is sent with the list-header builder, since set and list headers share one layout in
    // the binary protocol. The duplicate "b" collapses, leaving two elements.
    bench.queueReply(Bytes().message("getEnabledLocations", proto::T_REPLY, 0).field(proto::T_SET, 0)
                         .listHeader(proto::T_STRING, 3).str("b").str("a").str("b").stop());
    // Key 2 appears twice, so the later list, new and newer, is the one kept.
    bench.queueReply(Bytes().message("getLockReasons", proto::T_REPLY, 0).field(proto::T_MAP, 0)
                         .mapHeader(proto::T_I32, proto::T_LIST, 2).i32(2).strings({"old"}).i32(2)
                         .strings({"new", "newer"}).stop());

    // The stale entry must be gone afterwards, which shows that the client clears the caller's set
    // before filling it.
    std::set<std::string> enabled{"stale"};
    bench.client.getEnabledLocations(enabled, "dev0");
    EXPECT_EQ(enabled, (std::set<std::string>{"a", "b"}));

    std::map<int32_t, std::vector<std::string>> reasons;
    bench.client.getLockReasons(reasons, rpc::LocationInfo());
    EXPECT_EQ(reasons, (std::map<int32_t, std::vector<std::string>>{{2, {"new", "newer"}}}));
}

namespace {

// Like ClientBench but for the concurrent client, which also takes a sync-info object that
// coordinates callers sharing the protocols.
struct ConcurrentBench
{
    std::shared_ptr<TMemoryBuffer> sent = memoryBuffer();
    std::shared_ptr<TMemoryBuffer> replies = memoryBuffer();
    rpc::ConfiguratorServerThriftConcurrentClient client{
        std::make_shared<TBinaryProtocol>(replies), std::make_shared<TBinaryProtocol>(sent),
        std::make_shared<apache::thrift::async::TConcurrentClientSyncInfo>()};

    void queueReply(const std::string &bytes)
    {
        replies->write(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    }
};

} // namespace

TEST(RpcConcurrentClient, ExceptionRepliesKeepTheConnectionOtherFailuresEndIt)
{
    struct Case
    {
        const char *name;
        // Receives the sequence id the client drew for the call, so the reply can match it and
        // only the failure under test is exercised.
        std::function<std::string(int32_t seqid)> reply;
        // Whether the client must still accept new calls after this reply.
        bool usableAfterwards;
    };
    const Case cases[] = {
        {"exception reply", [](int32_t seqid) {
             return std::string(Bytes().message("getNotices", proto::T_EXCEPTION, seqid)
                                    .record(TApplicationException(TApplicationException::UNKNOWN, "x")));
         }, true},
        {"reply to another method", [](int32_t seqid) { return noticesReply("filename", seqid); }, false},
        {"call message instead of a reply",
         [](int32_t seqid) { return noticesReply("getNotices", seqid, proto::T_CALL); }, false},
        {"reply without result",
         [](int32_t seqid) { return std::string(Bytes().message("getNotices", proto::T_REPLY, seqid).stop()); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConcurrentBench bench;
        // The concurrent client draws a sequence id for each send, and recv_getNotices waits for a
        // reply carrying that id.
        const int32_t seqid = bench.client.send_getNotices();
        bench.queueReply(c.reply(seqid));
        std::vector<rpc::Notice> notices;
        // Every case must throw some TException, whether it is an application error or a protocol
        // error.
        EXPECT_THROW(bench.client.recv_getNotices(notices, seqid), TException);

        if (c.usableAfterwards) {
            const int32_t next = bench.client.send_getNotices();
            bench.queueReply(noticesReply("getNotices", next));
            EXPECT_NO_THROW(bench.client.recv_getNotices(notices, next));
            EXPECT_EQ(notices.size(), 1u);
        } else {
            // After any failure other than an exception reply, the client treats the connection as
            // broken, so even sending a new call throws.
            EXPECT_ANY_THROW(bench.client.send_getNotices());
        }
    }
}

TEST(RpcConcurrentClient, OneWayCallDrawsNoSequenceId)
{
    ConcurrentBench bench;
    // The expected one-way message carries sequence id 0.
    bench.client.discardEditsAsync();
    EXPECT_EQ(hex(bench.sent->getBufferAsString()),
              hex(Bytes().message("discardEditsAsync", proto::T_ONEWAY, 0).stop()));
}
