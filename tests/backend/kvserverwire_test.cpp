// What a misbehaving local client can do to the server over its socket: oversized
// and hostile requests drop their own connection only, and silent connections are
// dropped after the receive timeout while polling ones are kept.

#include "tests/backend/kvserverprocess.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using kvtest::KvFixtureSuite;
using kvtest::KvServerProcess;
using kvtest::KvServiceClient;
namespace rpc = velden::config_hw::rpcapi;

namespace {

// Thrift binary protocol pieces, written by hand so a test can send what no
// generated client would.
void putI32(std::string &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
}

void putI16(std::string &out, uint16_t value)
{
    out += char(value >> 8);
    out += char(value & 0xff);
}

std::string callHeader(const std::string &method)
{
    std::string out;
    putI32(out, 0x80010001u); // strict version 1, CALL
    putI32(out, uint32_t(method.size()));
    out += method;
    putI32(out, 1); // sequence id
    return out;
}

// A field of type list with its element type and count.
void putListField(std::string &out, int16_t id, char elementType, uint32_t count)
{
    out += char(15); // T_LIST
    putI16(out, uint16_t(id));
    out += elementType;
    putI32(out, count);
}

constexpr char kString = 11;
constexpr char kStruct = 12;

// A raw connection to the server's socket.
class RawConnection
{
public:
    explicit RawConnection(const std::string &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        // A server that neither reads nor closes fails the test instead of hanging it.
        const timeval timeout{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    }
    ~RawConnection() { ::close(m_fd); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool isConnected() const { return m_connected; }

    /// Sends until done or the server stops taking bytes; the bytes it took.
    std::size_t send(const std::string &bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        return done;
    }

    enum class End { Closed, Answered, StillOpen };

    /// How the connection stands after waiting up to the time for the server.
    End waitForEnd(std::chrono::milliseconds limit)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(limit.count())) <= 0)
            return End::StillOpen;
        char byte = 0;
        const ssize_t n = ::recv(m_fd, &byte, 1, MSG_DONTWAIT);
        return n > 0 ? End::Answered : End::Closed;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// The peak resident memory of a process in kB, from /proc.
long peakResidentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

class KvServerWireTest : public ::testing::Test
{
protected:
    void start(const std::map<QString, QString> &variables = {})
    {
        ASSERT_TRUE(suite.isValid()) << suite.errorString().toStdString();
        server = std::make_unique<KvServerProcess>(suite, KvServerProcess::open(suite), variables);
        ASSERT_TRUE(server->waitForLock(suite.designPath()));
        client = std::make_unique<KvServiceClient>(server->socketPath(), 10000);
        ASSERT_EQ(client->initialize("first", 1111).type, rpc::ResponseType::OK);
    }

    /// The well-behaved client is still served.
    void expectServed()
    {
        std::vector<rpc::DeviceDesc> devices;
        EXPECT_NO_THROW((*client)->getDevices(devices));
        EXPECT_EQ(devices.size(), 1u);
    }

    KvFixtureSuite suite{KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE};
    std::unique_ptr<KvServerProcess> server;
    std::unique_ptr<KvServiceClient> client;
};

} // namespace

TEST_F(KvServerWireTest, HostileRequestsDropTheirOwnConnectionOnly)
{
    start();

    // 12 strings of 3.5 MB each: every string within its limit, the message
    // (42 MB) far past the 16 MB of one request.
    std::string oversized = callHeader("setMpnsToVerify");
    putListField(oversized, 1, kString, 12);
    const std::string piece(3500 * 1024, 'm');
    for (int i = 0; i < 12; ++i) {
        putI32(oversized, uint32_t(piece.size()));
        oversized += piece;
    }
    oversized += char(0);
    oversized += char(0);

    // Lists of change records nested 40 deep, each announcing 100,000 elements:
    // 600 bytes that would make the server allocate gigabytes ahead of the data.
    std::string nested = callHeader("applyChanges");
    putListField(nested, 1, kStruct, 100000);
    for (int depth = 0; depth < 40; ++depth)
        putListField(nested, 5, kStruct, 100000);

    // One string announced at 1 GB, and a list of 2^31 strings.
    std::string hugeString = callHeader("setMpnsToVerify");
    putListField(hugeString, 1, kString, 1);
    putI32(hugeString, 1u << 30);
    std::string hugeList = callHeader("setMpnsToVerify");
    putListField(hugeList, 1, kString, 1u << 31);

    struct Case
    {
        const char *name;
        const std::string &bytes;
    } cases[] = {
        {"oversized message", oversized},
        {"nested list headers", nested},
        {"huge string header", hugeString},
        {"huge list header", hugeList},
    };
    for (const Case &c : cases) {
        RawConnection attacker(server->socketPath());
        ASSERT_TRUE(attacker.isConnected()) << c.name;
        const std::size_t sent = attacker.send(c.bytes);
        EXPECT_LE(sent, c.bytes.size()) << c.name;
        // Dropped at once (the receive timeout is a minute): no answer, no wait for more.
        EXPECT_EQ(attacker.waitForEnd(std::chrono::seconds(10)), RawConnection::End::Closed) << c.name;
        expectServed();
    }
    EXPECT_EQ(server->process().state(), QProcess::Running);
    const long peakKb = peakResidentKb(server->process().processId());
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 512 * 1024) << "peak resident memory " << peakKb << " kB";
}

TEST_F(KvServerWireTest, SilentConnectionsAreDroppedPollingOnesKept)
{
    start({{QStringLiteral("TARNHOLD_STANDIN_RECEIVE_TIMEOUT_MS"), QStringLiteral("1000")}});

    RawConnection silent(server->socketPath());
    ASSERT_TRUE(silent.isConnected());
    // A request begun but never finished counts as silence too.
    RawConnection halfway(server->socketPath());
    ASSERT_TRUE(halfway.isConnected());
    halfway.send(callHeader("getDevices").substr(0, 7));

    // The configurator polls well within the timeout, for several timeouts.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    RawConnection::End silentEnd = RawConnection::End::StillOpen;
    RawConnection::End halfwayEnd = RawConnection::End::StillOpen;
    while (std::chrono::steady_clock::now() < until) {
        std::vector<rpc::ServerMessage> messages;
        ASSERT_NO_THROW((*client)->getServerMessages(messages));
        if (silentEnd == RawConnection::End::StillOpen)
            silentEnd = silent.waitForEnd(std::chrono::milliseconds(300));
        if (halfwayEnd == RawConnection::End::StillOpen)
            halfwayEnd = halfway.waitForEnd(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(silentEnd, RawConnection::End::Closed);
    EXPECT_EQ(halfwayEnd, RawConnection::End::Closed);
    expectServed();
}

TEST_F(KvServerWireTest, IdleConnectionsDoNotKeepANewClientWaiting)
{
    // Silent connections stay for the default receive timeout of a minute.
    start();
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server->socketPath()));
        ASSERT_TRUE(idle.back()->isConnected()) << i;
    }
    // Each answer must come long before the idle ones time out; ten seconds leave room for a
    // loaded machine.
    KvServiceClient newcomer(server->socketPath(), 10000);
    rpc::Response response;
    ASSERT_NO_THROW(response = newcomer.initialize("newcomer", 2222));
    EXPECT_EQ(response.type, rpc::ResponseType::OK);
    std::vector<rpc::DeviceDesc> devices;
    EXPECT_NO_THROW(newcomer->getDevices(devices));
    EXPECT_EQ(devices.size(), 1u);
    expectServed();
    for (const auto &connection : idle)
        EXPECT_EQ(connection->waitForEnd(std::chrono::milliseconds(0)), RawConnection::End::StillOpen);
}
