/*
 * Checks that the concurrent client routes replies that arrive in a different order to the right
 * waiting threads over a real socket pair. A back-end thread reads three calls sent from three
 * client threads and answers them in reverse order of arrival, with an exception for takeSnapshot.
 * A second exchange then confirms that the connection still works. readCalls consumes whole call
 * messages without knowing their argument types, so the back end copes with whatever order the
 * client threads happen to send in.
 */
#include "rpctestsupport.h"

#include <thrift/TApplicationException.h>
#include <thrift/async/TConcurrentClientSyncInfo.h>
#include <thrift/transport/TSocket.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace rpctest;
using apache::thrift::TApplicationException;
using apache::thrift::transport::TSocket;
namespace proto = apache::thrift::protocol;

namespace {

// Only the parts of a call the back end needs to address its reply: the method name and the
// sequence id.
struct Call
{
    std::string name;
    int32_t seqid = 0;
};

// Reads `count` whole call messages from the peer's end of the connection.
std::vector<Call> readCalls(TBinaryProtocol &peer, int count)
{
    std::vector<Call> calls;
    for (int i = 0; i < count; ++i) {
        Call call;
        proto::TMessageType type;
        peer.readMessageBegin(call.name, type, call.seqid);
        // The argument record is skipped as a generic struct, so the arguments of any method are
        // consumed without being decoded.
        peer.skip(proto::T_STRUCT);
        peer.readMessageEnd();
        // Ends the read on the transport before the next message is started.
        peer.getTransport()->readEnd();
        calls.push_back(call);
    }
    return calls;
}

} // namespace

TEST(RpcConcurrentClient, RepliesInAnotherOrderReachTheirOwnCalls)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    auto clientSocket = std::make_shared<TSocket>(fds[0]);
    auto peerSocket = std::make_shared<TSocket>(fds[1]);
    // One protocol serves both directions on the client's socket, so calls and replies share one
    // connection.
    rpc::ConfiguratorServerThriftConcurrentClient client(
        std::make_shared<TBinaryProtocol>(clientSocket),
        std::make_shared<apache::thrift::async::TConcurrentClientSyncInfo>());

    std::thread backEnd([peerSocket] {
        TBinaryProtocol peer(peerSocket);
        // Blocks until three calls have arrived, so all three are pending before the first answer
        // is written.
        std::vector<Call> calls = readCalls(peer, 3);
        // Answer in reverse order of arrival; the exception goes to the takeSnapshot call.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->name == "takeSnapshot") {
                peer.writeMessageBegin(it->name, proto::T_EXCEPTION, it->seqid);
                TApplicationException(TApplicationException::INTERNAL_ERROR, "no snapshot").write(&peer);
            } else {
                peer.writeMessageBegin(it->name, proto::T_REPLY, it->seqid);
                peer.writeStructBegin("result");
                peer.writeFieldBegin("success", proto::T_STRING, 0);
                // The text names the method, so each check below proves which call received which
                // reply.
                peer.writeString("answer to " + it->name);
                peer.writeFieldEnd();
                peer.writeFieldStop();
                peer.writeStructEnd();
            }
            peer.writeMessageEnd();
            // Each reply is flushed on its own, so it reaches the client as soon as it is written.
            peer.getTransport()->flush();
        }
    });

    std::string logFile;
    std::string preview;
    std::string snapshotError;
    std::thread first([&] { client.logFileName(logFile); });
    std::thread second([&] { client.getCodePreview(preview, rpc::LocationInfo()); });
    std::thread third([&] {
        std::string snapshot;
        try {
            client.takeSnapshot(snapshot);
        } catch (const TApplicationException &e) {
            snapshotError = e.what();
        }
    });
    first.join();
    second.join();
    third.join();
    // The back end is joined last; it returns only after writing all three replies.
    backEnd.join();

    EXPECT_EQ(logFile, "answer to logFileName");
    EXPECT_EQ(preview, "answer to getCodePreview");
    EXPECT_EQ(snapshotError, "no snapshot");

    // The exception reply was committed: the connection still works.
    std::thread again([peerSocket] {
        TBinaryProtocol peer(peerSocket);
        const Call call = readCalls(peer, 1).front();
        peer.writeMessageBegin(call.name, proto::T_REPLY, call.seqid);
        peer.writeStructBegin("result");
        peer.writeFieldBegin("success", proto::T_BOOL, 0);
        peer.writeBool(true);
        peer.writeFieldEnd();
        peer.writeFieldStop();
        peer.writeStructEnd();
        peer.writeMessageEnd();
        peer.getTransport()->flush();
    });
    // isFileModified runs on this thread while the back end answers it, and it would throw if the
    // earlier exception reply had left the client unusable.
    EXPECT_TRUE(client.isFileModified());
    again.join();
}
