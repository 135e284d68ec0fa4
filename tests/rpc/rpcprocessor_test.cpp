/*
 * Tests the generated ConfiguratorServerThrift processor by feeding it hand-built binary-protocol
 * messages and checking three things: the bytes it writes back, the order in which event-handler
 * hooks fire, and how often the handler is reached. runProcessor builds a fresh FakeHandler,
 * processor and RecordingEventHandler for every run, so no state carries from one case to the
 * next. FakeHandler's throwText decides whether its methods fail. Tests that make Thrift log
 * diagnostics redirect GlobalOutput and put back the default errorTimeWrapper at the end.
 */
#include "rpctestsupport.h"

#include <thrift/TApplicationException.h>
#include <thrift/TProcessor.h>
#include <thrift/protocol/TProtocolException.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace rpctest;
using apache::thrift::GlobalOutput;
using apache::thrift::TApplicationException;
using apache::thrift::TProcessorEventHandler;
namespace proto = apache::thrift::protocol;

namespace {

// Every override increments calls, so the tests can count how many times the processor dispatched
// to the handler; 0 means the message was refused before dispatch.
class FakeHandler : public rpc::ConfiguratorServerThriftNull
{
public:
    void getNotices(std::vector<rpc::Notice> &result) override
    {
        ++calls;
        // A set throwText turns this into a plain std::runtime_error, which the tests expect to
        // surface as a handlerError hook and as an UNKNOWN-type exception reply carrying the same
        // text.
        if (throwText)
            throw std::runtime_error(throwText);
        // One notice with message "n" gives the same bytes as the `notices` result record the
        // Replies test builds as its expected reply.
        result.resize(1);
        result[0].message = "n";
    }
    bool isFileModified() override
    {
        ++calls;
        return true;
    }
    void discardEditsAsync() override
    {
        ++calls;
        // This method is reached as a one-way call; the EventOrder test expects a throw here to
        // give handlerError and then freeContext, with nothing written back.
        if (throwText)
            throw apache::thrift::protocol::TProtocolException(
                apache::thrift::protocol::TProtocolException::INVALID_DATA, throwText);
    }
    void logFileName(std::string &) override
    {
        ++calls;
        // Always throws a PROTOCOL_ERROR; the Replies test expects the reply to carry type UNKNOWN
        // with the text "not today", so the thrown exception's own type is not echoed.
        throw TApplicationException(TApplicationException::PROTOCOL_ERROR, "not today");
    }

    int calls = 0;
    // Null means every method succeeds.
    const char *throwText = nullptr;
};

// Logs each hook as a string. getContext hands back this, so every later hook can check that it
// got the same context pointer; any other pointer is recorded with a "(foreign context)" suffix,
// which makes the expected lists fail to match.
class RecordingEventHandler : public TProcessorEventHandler
{
public:
    void *getContext(const char *name, void *) override
    {
        // Only getContext records the full function name, e.g. "getContext
        // ConfiguratorServerThrift.getNotices"; the other hooks record the bare event name.
        events.push_back(std::string("getContext ") + name);
        return this;
    }
    void freeContext(void *ctx, const char *) override { record("freeContext", ctx); }
    void preRead(void *ctx, const char *) override { record("preRead", ctx); }
    void postRead(void *ctx, const char *, uint32_t bytes) override
    {
        record("postRead", ctx);
        bytesIn = bytes;
    }
    void preWrite(void *ctx, const char *) override { record("preWrite", ctx); }
    void postWrite(void *ctx, const char *, uint32_t bytes) override
    {
        record("postWrite", ctx);
        bytesOut = bytes;
    }
    void asyncComplete(void *ctx, const char *) override { record("asyncComplete", ctx); }
    void handlerError(void *ctx, const char *) override { record("handlerError", ctx); }

    std::vector<std::string> events;
    uint32_t bytesIn = 0;
    uint32_t bytesOut = 0;

private:
    void record(const char *event, void *ctx)
    {
        events.emplace_back(ctx == this ? event : std::string(event) + " (foreign context)");
    }
};

// Snapshot of one process() call, taken after it returns so the handler and buffers can go out of
// scope.
struct ProcessorRun
{
    bool processed = false;
    std::string written;
    std::vector<std::string> events;
    int handlerCalls = 0;
};

// With withEvents false the recorder is still built but never attached, so run.events comes back
// empty; the Replies test uses this to show that the reply bytes do not depend on an event
// handler.
ProcessorRun runProcessor(const std::string &message, const char *throwText = nullptr, bool withEvents = true)
{
    auto handler = std::make_shared<FakeHandler>();
    handler->throwText = throwText;
    rpc::ConfiguratorServerThriftProcessor processor(handler);
    auto events = std::make_shared<RecordingEventHandler>();
    if (withEvents)
        processor.setEventHandler(events);

    // The input buffer is preloaded with the message and read from the start; the output buffer
    // starts empty.
    auto in = memoryBuffer(message);
    auto out = memoryBuffer();
    ProcessorRun run;
    // The third argument is the connection context Thrift hands to getContext; the recorder
    // ignores it.
    run.processed = processor.process(std::make_shared<TBinaryProtocol>(in), std::make_shared<TBinaryProtocol>(out),
                                      nullptr);
    // Everything the processor wrote, which is empty for one-way calls and for refused messages.
    run.written = out->getBufferAsString();
    run.events = events->events;
    run.handlerCalls = handler->calls;
    return run;
}

// A message header followed straight by a field stop, i.e. an argument struct with no fields. The
// default seqid of 42 is the one the expected replies echo.
std::string call(const std::string &name, proto::TMessageType type = proto::T_CALL, int32_t seqid = 42)
{
    return Bytes().message(name, type, seqid).stop();
}

// Expected bytes of an exception reply: a T_EXCEPTION header with the caller's name and seqid,
// followed by the TApplicationException written as a record.
std::string exceptionMessage(const std::string &name, int32_t seqid, TApplicationException::TApplicationExceptionType type,
                             const std::string &text)
{
    return Bytes().message(name, proto::T_EXCEPTION, seqid).record(TApplicationException(type, text));
}

} // namespace

TEST(RpcProcessor, EventOrder)
{
    using Events = std::vector<std::string>;
    struct Case
    {
        const char *name;
        std::string message;
        const char *throwText;
        Events expected;
    };
    // The last two cases expect no hooks at all: "getNotice" (one letter short) and a T_REPLY
    // header are turned away before getContext is called.
    const Case cases[] = {
        {"two-way call", call("getNotices"), nullptr,
         {"getContext ConfiguratorServerThrift.getNotices", "preRead", "postRead", "preWrite", "postWrite",
          "freeContext"}},
        {"two-way call whose handler throws", call("getNotices"), "handler failed",
         {"getContext ConfiguratorServerThrift.getNotices", "preRead", "postRead", "handlerError", "freeContext"}},
        {"one-way call", call("discardEditsAsync", proto::T_ONEWAY), nullptr,
         {"getContext ConfiguratorServerThrift.discardEditsAsync", "preRead", "postRead", "asyncComplete",
          "freeContext"}},
        {"one-way call whose handler throws", call("discardEditsAsync", proto::T_ONEWAY), "bad",
         {"getContext ConfiguratorServerThrift.discardEditsAsync", "preRead", "postRead", "handlerError",
          "freeContext"}},
        {"unknown method", call("getNotice"), nullptr, {}},
        {"refused message type", call("getNotices", proto::T_REPLY), nullptr, {}},
    };
    // Thrift reports the refused message through GlobalOutput; a no-op sink keeps it off stderr.
    // The loop uses only EXPECT, so the restore at the end still runs when a case fails.
    GlobalOutput.setOutputFunction([](const char *) {});
    for (const Case &c : cases) {
        // The case name shows up in any failure from the loop body.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runProcessor(c.message, c.throwText).events, c.expected);
    }
    GlobalOutput.setOutputFunction(apache::thrift::TOutput::errorTimeWrapper);
}

// Every case runs both with and without an event handler, and must write the same bytes and reach
// the handler the same number of times either way.
TEST(RpcProcessor, Replies)
{
    // Expected results are built as the generated result records with success flagged, so record()
    // writes exactly the bytes the processor should send.
    rpc::ConfiguratorServerThrift_getNotices_result notices;
    notices.success.resize(1);
    notices.success[0].message = "n";
    notices.__isset.success = true;
    rpc::ConfiguratorServerThrift_isFileModified_result modified;
    modified.success = true;
    modified.__isset.success = true;

    struct Case
    {
        const char *name;
        std::string message;
        const char *throwText;
        std::string expectedReply;
        int expectedCalls;
    };
    // Notable expectations: seqid -5 is echoed unchanged; a T_ONEWAY header naming a two-way
    // method still gets a full reply; a T_CALL naming the one-way method calls the handler but
    // writes nothing; name lookup is case-sensitive; an unknown extra field id 9 is skipped.
    const Case cases[] = {
        {"two-way call", call("getNotices"), nullptr,
         Bytes().message("getNotices", proto::T_REPLY, 42).record(notices), 1},
        {"bool result", call("isFileModified", proto::T_CALL, -5), nullptr,
         Bytes().message("isFileModified", proto::T_REPLY, -5).record(modified), 1},
        {"one-way message naming a two-way method", call("getNotices", proto::T_ONEWAY), nullptr,
         Bytes().message("getNotices", proto::T_REPLY, 42).record(notices), 1},
        {"call message naming the one-way method", call("discardEditsAsync"), nullptr, "", 1},
        {"handler throws", call("getNotices"), "handler failed",
         exceptionMessage("getNotices", 42, TApplicationException::UNKNOWN, "handler failed"), 1},
        {"handler throws a Thrift exception of another kind", call("logFileName"), nullptr,
         exceptionMessage("logFileName", 42, TApplicationException::UNKNOWN, "not today"), 1},
        {"name differing in case", call("GetNotices"), nullptr,
         exceptionMessage("GetNotices", 42, TApplicationException::UNKNOWN_METHOD,
                          "Invalid method name: 'GetNotices'"), 0},
        {"empty name", call(""), nullptr,
         exceptionMessage("", 42, TApplicationException::UNKNOWN_METHOD, "Invalid method name: ''"), 0},
        {"unknown one-way", call("flush", proto::T_ONEWAY, 3), nullptr,
         exceptionMessage("flush", 3, TApplicationException::UNKNOWN_METHOD, "Invalid method name: 'flush'"), 0},
        {"extra and missing argument fields",
         Bytes().message("getNotices", proto::T_CALL, 42).field(proto::T_STRING, 9).str("extra").stop(), nullptr,
         Bytes().message("getNotices", proto::T_REPLY, 42).record(notices), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool withEvents : {true, false}) {
            const ProcessorRun run = runProcessor(c.message, c.throwText, withEvents);
            // process() returns true even for unknown names, because those still get an
            // UNKNOWN_METHOD reply.
            EXPECT_TRUE(run.processed);
            // Comparing hex text makes a failure print readable bytes rather than raw binary.
            EXPECT_EQ(hex(run.written), hex(c.expectedReply));
            EXPECT_EQ(run.handlerCalls, c.expectedCalls);
        }
    }
}

// Incoming T_REPLY and T_EXCEPTION messages are refused: process() returns false, nothing is
// written, the handler is not called, and the log names the numeric type, e.g. "received invalid
// message type 2 from client" for T_REPLY.
TEST(RpcProcessor, RefusesRepliesAndExceptionsAsIncomingMessages)
{
    // setOutputFunction takes a plain function pointer, so the lambda cannot capture; a static
    // string is reachable without a capture.
    static std::string printed;
    GlobalOutput.setOutputFunction([](const char *text) { printed += text; });
    for (const auto type : {proto::T_REPLY, proto::T_EXCEPTION}) {
        // Cleared on each pass so the search only sees text logged for the current type.
        printed.clear();
        const ProcessorRun run = runProcessor(call("getNotices", type));
        EXPECT_FALSE(run.processed);
        EXPECT_TRUE(run.written.empty());
        EXPECT_EQ(run.handlerCalls, 0);
        EXPECT_NE(printed.find("received invalid message type " + std::to_string(type) + " from client"),
                  std::string::npos)
            << printed;
    }
    GlobalOutput.setOutputFunction(apache::thrift::TOutput::errorTimeWrapper);
}

// The processor factory asks the handler factory for a handler for each processor, and the test
// expects releaseHandler exactly once, when that processor is destroyed.
TEST(RpcProcessor, FactoryGivesTheHandlerBackOnce)
{
    class Factory : public rpc::ConfiguratorServerThriftIfFactory
    {
    public:
        rpc::ConfiguratorServerThriftIf *getHandler(const apache::thrift::TConnectionInfo &) override
        {
            // A raw owning pointer; releaseHandler is where it is deleted.
            return new FakeHandler;
        }
        void releaseHandler(rpc::ConfiguratorServerThriftIf *handler) override
        {
            ++released;
            delete handler;
        }
        int released = 0;
    };
    auto factory = std::make_shared<Factory>();
    rpc::ConfiguratorServerThriftProcessorFactory processorFactory(factory);
    {
        // A default TConnectionInfo is enough, because getHandler ignores it.
        auto processor = processorFactory.getProcessor(apache::thrift::TConnectionInfo{});
        ASSERT_NE(processor, nullptr);
        EXPECT_EQ(factory->released, 0);
    }
    // The processor's shared pointer went out of scope with the block, which is what triggers the
    // release.
    EXPECT_EQ(factory->released, 1);
}
