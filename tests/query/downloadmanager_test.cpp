/*
 * Tests DownloadManager. startDownload returns a new id counting from 1 for each manager, or -1
 * with an error text. A download that started later ends in one downloadComplete or downloadError
 * signal, delivered in start order, unless the manager is destroyed first. Recorder gathers those
 * signals along with the retry, redirect and step signals. The scripted HttpServer covers
 * statuses, redirects, retries and timeouts, while BodyServer and ThreadedServer send bodies of
 * any size, the latter from a thread of its own. Further tests cover local files, TLS and scheme
 * changes, cancellation, and destroying the manager while downloads are open.
 */
#include "query/core/manifests/downloadmanager.h"

#include "query/api/zelcanceltoken.h"
#include "query/core/logger.h"
#include "tests/common/kvhostilefiles.h"
#include "tests/common/kvhttpserver.h"
#include "tests/common/testutils.h"
#include "tests/query/testcertificate.h"
#include "tests/shared/gzip_testutils.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tessaly::zel::zelqueryapi;
using kvtest::HttpReply;
using kvtest::HttpServer;
using querytest::kTestCertificate;
using querytest::kTestKey;

namespace {

/// What the manager said about its downloads, in order.
struct Outcome
{
    int id = 0;
    // True when the outcome came from downloadComplete, false from downloadError.
    bool complete = false;
    QUrl orig;
    QUrl final;
    // The body on success; empty for an error.
    QByteArray data;
    // Empty on success.
    QString error;
    // Only downloadComplete carries the client data; it stays null for an error.
    QVariant clientData;
};

// Collects the manager's signals into lists, which the tests inspect after running the event loop.
class Recorder
{
public:
    explicit Recorder(DownloadManager &manager)
    {
        // Every connection uses context as its receiver, so Qt drops it when the Recorder is
        // destroyed, and the lambdas never run with a dangling this.
        QObject::connect(&manager, &DownloadManager::downloadComplete, &context,
                         [this](int id, const QUrl &orig, const QUrl &final, const QByteArray &data,
                                const QVariant &clientData) {
                             // Values follow Outcome's field order; the error is empty for a
                             // success.
                             outcomes.append({id, true, orig, final, data, QString(), clientData});
                         });
        QObject::connect(&manager, &DownloadManager::downloadError, &context,
                         [this](int id, const QUrl &orig, const QUrl &final, const QString &error) {
                             outcomes.append({id, false, orig, final, QByteArray(), error, QVariant()});
                         });
        // Only the number of retries is kept.
        QObject::connect(&manager, &DownloadManager::downloadRetried, &context,
                         [this](int, const QUrl &, const QUrl &, const QString &) { ++retries; });
        // The two int arguments are ignored; each redirect is kept as the pair of the URL left and
        // the URL followed.
        QObject::connect(&manager, &DownloadManager::redirect, &context,
                         [this](int, int, const QUrl &, const QUrl &previous, const QUrl &next) {
                             redirects.append({previous, next});
                         });
        // Start and finish texts share one list in arrival order, which the local-file test
        // compares as a whole.
        QObject::connect(&manager, &DownloadManager::startStep, &context,
                         [this](int, const QString &text) { steps.append(text); });
        QObject::connect(&manager, &DownloadManager::finishStep, &context,
                         [this](int, const QString &text, bool) { steps.append(text); });
    }

    /// Runs the event loop until count outcomes arrived or the time is up.
    bool waitFor(int count, int milliseconds = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        // Stops as soon as count outcomes exist, so any extra outcome is checked afterwards with
        // settle().
        while (outcomes.size() < count && timer.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // False when time ran out; the callers turn that into a fatal assertion.
        return outcomes.size() >= count;
    }

    QObject context;
    QList<Outcome> outcomes;
    QList<std::pair<QUrl, QUrl>> redirects;
    QStringList steps;
    int retries = 0;
};

/// Runs the event loop for the time, to show that nothing more arrives.
void settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // Unlike waitFor, it always runs for the whole time.
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

/// A port on 127.0.0.1 on which nobody listens.
quint16 closedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port; after close() nothing listens there, so connecting
    // to it is refused.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

/// A server on 127.0.0.1 for bodies of any size: each request gets status 200, the
/// Content-Length given (none when negative), then that many bytes of body (endless when
/// negative, yet never past kSendCap), and the connection is closed. It counts what it sent.
class BodyServer : public QObject
{
public:
    // Caps an endless body at 128 MiB, eight times the 16 MiB bound named in the manager's
    // messages.
    static constexpr qint64 kSendCap = 128 * 1024 * 1024;

    BodyServer(qint64 announced, qint64 bodyBytes) : m_announced(announced), m_bodyBytes(bodyBytes)
    {
        // Takes every pending connection, since more than one can arrive before the signal is
        // handled.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/doc.xml").arg(m_server.serverPort())); }
    qint64 sent() const { return m_sent; }

private:
    void serve(QTcpSocket *socket)
    {
        // The socket deletes itself once the client disconnects.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A buffer per connection, shared by the lambda's copies, that holds the request until the
        // blank line ends its head.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            // Once the head has been seen, later data is ignored so that the reply is written only
            // once.
            if (request->contains("\r\n\r\n"))
                return;
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nConnection: close\r\n";
            // A negative announced size sends no Content-Length, so only the closed connection
            // marks the end of the body.
            if (m_announced >= 0)
                head += "Content-Length: " + QByteArray::number(m_announced) + "\r\n";
            socket->write(head + "\r\n");
            // Bytes still to send, shared between pump calls: -1 gives kSendCap, and bound + 1
            // gives exactly that count.
            auto left = std::make_shared<qint64>(m_bodyBytes < 0 ? kSendCap : qMin(m_bodyBytes, kSendCap));
            const auto pump = [this, socket, left] {
                static const QByteArray chunk(64 * 1024, 'x');
                // Writes 64 KiB chunks only while less than 1 MiB waits in the socket, which keeps
                // the server's memory bounded; bytesWritten calls pump again as the buffer drains,
                // and a closed client stops it.
                while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState
                       && socket->bytesToWrite() < 1024 * 1024) {
                    const qint64 count = qMin<qint64>(*left, chunk.size());
                    socket->write(chunk.constData(), count);
                    *left -= count;
                    m_sent += count;
                }
                // Disconnects only once every byte has left the buffer, so a body at the bound
                // arrives whole.
                if (*left == 0 && socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            // The first call starts the body; later calls come from bytesWritten.
            pump();
        });
    }

    QTcpServer m_server;
    qint64 m_announced;
    qint64 m_bodyBytes;
    // Counts body bytes handed to sockets, without the head.
    qint64 m_sent = 0;
};

/// A server on 127.0.0.1 on a thread of its own, so that it goes on sending while the test's
/// thread is busy: it answers one request with the head and then the piece of body, again and
/// again when endless (never past kSendCap), and counts the body bytes the connection took until
/// it was closed.
class ThreadedServer
{
public:
    // Caps an endless body at 1 GiB, far past the bound the manager may accept.
    static constexpr qint64 kSendCap = 1024LL * 1024 * 1024;

    ThreadedServer(QByteArray head, QByteArray piece, bool endless)
        : m_head(std::move(head)), m_piece(std::move(piece)), m_endless(endless)
    {
        // Plain POSIX sockets on a separate thread keep sending even when the test thread does not
        // run its event loop.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // sin_port stays 0 from the zero initialisation, so the system chooses the port.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Any failure returns early with m_port still 0, so isListening() reports false and no
        // thread starts.
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        // getsockname filled in the port that the system chose.
        m_port = ntohs(address.sin_port);
        // Started last, once the port is known.
        m_thread = std::thread([this] { serve(); });
    }
    ~ThreadedServer()
    {
        // The stop flag ends an endless send loop after its current piece.
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        // Shutting down the open connection makes a send blocked on a full buffer fail, so the
        // thread can finish; it is joined before the listener is closed.
        if (const int connection = m_connection.load(); connection >= 0)
            ::shutdown(connection, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    ThreadedServer(const ThreadedServer &) = delete;
    ThreadedServer &operator=(const ThreadedServer &) = delete;

    /// An endless chunked body of 64 KiB chunks, without a Content-Length.
    static std::unique_ptr<ThreadedServer> endlessChunked()
    {
        // 64 KiB is 0x10000, so each piece is "10000\r\n", the payload and "\r\n"; no zero-size
        // chunk ever ends the body.
        const QByteArray payload(64 * 1024, 'x');
        return std::make_unique<ThreadedServer>(
            "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nTransfer-Encoding: chunked\r\n\r\n",
            QByteArray::number(payload.size(), 16) + "\r\n" + payload + "\r\n", true);
    }
    /// The body once, sent with the Content-Encoding.
    static std::unique_ptr<ThreadedServer> encoded(const QByteArray &encoding, const QByteArray &body)
    {
        // The Content-Length is the size of the encoded bytes as sent, not of what they unpack to.
        return std::make_unique<ThreadedServer>("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Encoding: "
                                                    + encoding + "\r\nContent-Length: "
                                                    + QByteArray::number(body.size())
                                                    + "\r\nConnection: close\r\n\r\n",
                                                body, false);
    }

    bool isListening() const { return m_port != 0; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/doc.xml").arg(m_port)); }
    /// Whether the connection ended: closed by the client, or the body all sent.
    bool isDone() const { return m_done; }
    qint64 sent() const { return m_sent; }

private:
    void serve()
    {
        // Serves one connection only; if accept fails, e.g. after the destructor's shutdown, the
        // server counts as done.
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            m_done = true;
            return;
        }
        // Published so that the destructor can shut the connection down from the test thread.
        m_connection = connection;
        QByteArray request;
        char buffer[4096];
        // Reads until the blank line that ends the request head, or until the client closes or an
        // error occurs.
        while (!request.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, int(got));
        }
        if (sendAll(connection, m_head)) {
            // m_sent grows by whole pieces, chunk framing included, and only after a piece was
            // fully sent.
            do {
                if (!sendAll(connection, m_piece))
                    break;
                m_sent += m_piece.size();
            } while (m_endless && !m_stop && m_sent < kSendCap);
        }
        ::shutdown(connection, SHUT_WR);
        m_done = true;
    }

    // Loops because send may write only part of the bytes; MSG_NOSIGNAL makes writing to a closed
    // peer return an error instead of raising SIGPIPE.
    static bool sendAll(int connection, const QByteArray &bytes)
    {
        for (qint64 done = 0; done < bytes.size();) {
            const ssize_t written =
                ::send(connection, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (written <= 0)
                return false;
            done += written;
        }
        return true;
    }

    QByteArray m_head;
    QByteArray m_piece;
    bool m_endless;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    // Atomics, because the server thread writes these while the test thread reads them.
    std::atomic<int> m_connection{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<qint64> m_sent{0};
};

class DownloadManagerTest : public ::testing::Test
{
protected:
    // Each test gets a running scripted server; a failure to listen stops the test.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    Logger logger;
    HttpServer server;
};

} // namespace

// Empty text gives the 30000 ms default; decimal digits give their value; any other character
// gives 0, as "0" does.
TEST(DownloadTransferTimeout, ReadsTheVariableAsDecimalMilliseconds)
{
    const struct
    {
        QByteArray text;
        qint64 timeout;
    } cases[] = {{"", 30000}, {"5000", 5000}, {"abc", 0}, {"12x", 0}, {"0", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(DownloadManager::transferTimeoutFromText(c.text), c.timeout);
    }
}

// A refused connection and an unavailable service are retried, while missing content and
// cancellation are not; statuses 408, 500, 502, 503 and 504 are retried, but 200, 404 and 501 are
// not.
TEST(DownloadRetryRules, RetryableErrorsAndStatuses)
{
    EXPECT_TRUE(isRetryableNetworkError(QNetworkReply::ConnectionRefusedError));
    EXPECT_TRUE(isRetryableNetworkError(QNetworkReply::ServiceUnavailableError));
    EXPECT_FALSE(isRetryableNetworkError(QNetworkReply::ContentNotFoundError));
    EXPECT_FALSE(isRetryableNetworkError(QNetworkReply::OperationCanceledError));
    for (int status : {408, 500, 502, 503, 504})
        EXPECT_TRUE(isRetryableHttpStatus(status)) << status;
    for (int status : {200, 404, 501})
        EXPECT_FALSE(isRetryableHttpStatus(status)) << status;
}

TEST_F(DownloadManagerTest, OutcomesOfServerAnswers)
{
    const HttpReply unavailable{503, "busy"};
    server.script("/ok", {{200, "body"}});
    server.script("/empty", {{204}});
    // Per the row names, the trailing flags mark a reply that breaks off mid-body and one that
    // stalls; for /reset only the first request is cut and the second gets the whole body.
    server.script("/reset", {{200, "0123456789abcdef", {}, 0, true}, {200, "0123456789abcdef"}});
    server.script("/cut", {{200, "0123456789abcdef", {}, 0, true}});
    server.script("/stall", {{200, "0123456789abcdef", {}, 0, false, true}});
    server.script("/busy3", {unavailable, unavailable, unavailable, {200, "at last"}});
    server.script("/busy4", {unavailable});
    // /chain0 to /chain11 each redirect to the next path; chain0 to chain10 makes ten redirects,
    // after which the 302 from /chain10 is reported as a failed status instead of being followed.
    for (int i = 0; i <= 11; ++i)
        server.script("/chain" + QString::number(i), {{302, QByteArray(), "/chain" + QByteArray::number(i + 1)}});
    server.script("/seeother", {{303, QByteArray(), "/ok"}});
    server.script("/badlocation", {{301, QByteArray(), "http://[::1"}});
    server.script("/sub/relative", {{307, "dropped", "../ok"}});
    // Every connection to this URL is refused.
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()));

    // Worked rows: a refused connection is tried four times, three of them retries, before it
    // fails; a body cut off every time fails with "Connection closed" after three retries and is
    // never delivered as a success; a stall hits the 300 ms limit without retries; 204 and 303 are
    // failures; "../ok" from /sub/relative resolves to /ok, and the 307's own body is dropped.
    const struct
    {
        const char *name;
        QUrl url;
        qint64 timeout;
        bool complete;
        QByteArray data;
        QString error; // exact, or the part that must be contained when containsError is set
        bool containsError;
        int retries;
        int redirects;
        QUrl final;
    } cases[] = {
        {"200", server.url("/ok"), 5000, true, "body", {}, false, 0, 0, server.url("/ok")},
        {"204", server.url("/empty"), 5000, false, {}, "Request failed with status code 204", false, 0, 0, {}},
        {"connection refused", refused, 5000, false, {}, "refused", true, 3, 0, {}},
        {"reset mid-body, then whole", server.url("/reset"), 5000, true, "0123456789abcdef", {}, false, 1, 0, {}},
        {"reset mid-body every time: never a cut body as a success", server.url("/cut"), 5000, false, {}, "Connection closed", false, 3,
         0, {}},
        {"stall past the time limit", server.url("/stall"), 300, false, {}, "Timed out after 300 ms", false, 0, 0,
         {}},
        {"503 three times then 200", server.url("/busy3"), 5000, true, "at last", {}, false, 3, 0, {}},
        {"503 four times", server.url("/busy4"), 5000, false, {}, "server replied", true, 3, 0, {}},
        {"a chain of 11 redirects", server.url("/chain0"), 5000, false, {}, "Request failed with status code 302",
         false, 0, 10, {}},
        {"303", server.url("/seeother"), 5000, false, {}, "Request failed with status code 303", false, 0, 0, {}},
        {"a bad Location", server.url("/badlocation"), 5000, false, {}, "Redirect URL is not valid", false, 0, 0, {}},
        {"a relative Location", server.url("/sub/relative"), 5000, true, "body", {}, false, 0, 1, server.url("/ok")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DownloadManager manager(logger);
        Recorder recorder(manager);
        QString error;
        // QVariant(7) must come back unchanged on success; nullptr means no cancel token.
        const int id = manager.startDownload(c.url, error, QVariant(7), c.timeout, nullptr);
        // The first download of a fresh manager gets id 1.
        ASSERT_EQ(id, 1) << error.toStdString();
        ASSERT_TRUE(recorder.waitFor(1));
        const Outcome &outcome = recorder.outcomes.first();
        EXPECT_EQ(outcome.id, 1);
        EXPECT_EQ(outcome.complete, c.complete) << outcome.error.toStdString();
        EXPECT_EQ(outcome.orig, c.url);
        if (c.complete) {
            EXPECT_EQ(outcome.data, c.data);
            EXPECT_EQ(outcome.clientData, QVariant(7));
        } else if (c.containsError) {
            EXPECT_TRUE(outcome.error.contains(c.error, Qt::CaseInsensitive)) << outcome.error.toStdString();
        } else {
            EXPECT_EQ(outcome.error, c.error);
        }
        // final is compared only when the row names one, and then the last redirect must lead from
        // the original URL straight to it.
        if (!c.final.isEmpty())
            EXPECT_EQ(outcome.final, c.final);
        if (!c.final.isEmpty() && c.redirects > 0) {
            ASSERT_FALSE(recorder.redirects.isEmpty());
            EXPECT_EQ(recorder.redirects.last().first, c.url);
            EXPECT_EQ(recorder.redirects.last().second, c.final);
        }
        EXPECT_EQ(recorder.retries, c.retries);
        EXPECT_EQ(recorder.redirects.size(), c.redirects);
        // Runs the loop a little longer, then requires that no second outcome arrived.
        settle(50);
        EXPECT_EQ(recorder.outcomes.size(), 1) << "one outcome per download";
    }
}

TEST_F(DownloadManagerTest, BodiesOverTheBoundStopWhileTheyArrive)
{
    // The bound is 16777216 bytes according to the expected messages; a body exactly at the bound
    // arrives whole, and one byte more fails.
    constexpr qint64 bound = DownloadManager::kMaximumBodySize;
    const QString announces = "The document announces %1 bytes, more than the 16777216 bytes a manifest document "
                              "may have";
    const QString larger =
        "The document is larger than the 16777216 bytes a manifest document may have; the download was stopped";
    // An announced size over the bound fails with that size in the message, even when the body is
    // endless; an unannounced body fails with the other message once it passes the bound.
    const struct
    {
        const char *name;
        qint64 announced; // -1: no Content-Length
        qint64 body;      // -1: endless
        QString error;    // empty: the whole body arrives
    } cases[] = {
        {"endless body", -1, -1, larger},
        {"10 GiB announced", 10LL * 1024 * 1024 * 1024, -1, announces.arg(10LL * 1024 * 1024 * 1024)},
        {"announced one byte over", bound + 1, bound + 1, announces.arg(bound + 1)},
        {"announced at the bound", bound, bound, {}},
        {"unannounced, one byte over", -1, bound + 1, larger},
        {"unannounced, at the bound", -1, bound, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BodyServer body(c.announced, c.body);
        ASSERT_TRUE(body.start());
        DownloadManager manager(logger);
        Recorder recorder(manager);
        QString error;
        ASSERT_EQ(manager.startDownload(body.url(), error, {}, 20000, nullptr), 1) << error.toStdString();
        ASSERT_TRUE(recorder.waitFor(1, 30000));
        const Outcome &outcome = recorder.outcomes.first();
        EXPECT_EQ(outcome.complete, c.error.isEmpty()) << outcome.error.toStdString();
        if (c.error.isEmpty()) {
            EXPECT_EQ(outcome.data.size(), c.body);
        } else {
            EXPECT_EQ(outcome.error, c.error);
            // Size failures are not retried, and the last step text reports the failure with the
            // URL.
            EXPECT_EQ(recorder.retries, 0);
            EXPECT_TRUE(recorder.steps.last().startsWith("Download failed: '" + body.url().toString() + "': "));
        }
        settle(100);
        EXPECT_EQ(recorder.outcomes.size(), 1);
        // For an endless body the server must have sent under 64 MiB, half its 128 MiB cap, which
        // shows the manager stopped reading.
        if (c.body < 0)
            EXPECT_LT(body.sent(), BodyServer::kSendCap / 2) << "the download stopped the endless body";
    }
}

TEST_F(DownloadManagerTest, AnEndlessChunkedBodyStopsAtTheBoundWhileTheThreadIsBusy)
{
    // The test's thread gives the event loop a turn only now and then, as a thread busy with
    // parsing does; the network stack must not take in the stream meanwhile.
    const auto endless = ThreadedServer::endlessChunked();
    ASSERT_TRUE(endless->isListening());
    DownloadManager manager(logger);
    Recorder recorder(manager);
    QString error;
    ASSERT_EQ(manager.startDownload(endless->url(), error, {}, 20000, nullptr), 1) << error.toStdString();
    QElapsedTimer timer;
    timer.start();
    // Sleeps 20 ms between event-loop turns, as a busy thread would.
    while (recorder.outcomes.isEmpty() && timer.elapsed() < 30000) {
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(recorder.outcomes.size(), 1);
    const Outcome &outcome = recorder.outcomes.first();
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(outcome.error, "The document is larger than the 16777216 bytes a manifest document may have; the "
                             "download was stopped");
    EXPECT_EQ(recorder.retries, 0);
    // Waits until the server thread ends, which happens once its sends fail because the manager
    // closed the connection.
    while (!endless->isDone() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(endless->isDone()) << "the download closed the connection";
    // The body up to the bound, the reply's small buffer and what the two sockets hold.
    EXPECT_LT(endless->sent(), DownloadManager::kMaximumBodySize + 24 * 1024 * 1024) << endless->sent();
}

TEST_F(DownloadManagerTest, CompressedBodiesThatCannotBeUnpackedSayWhy)
{
    const struct
    {
        const char *name;
        QByteArray encoding;
        QByteArray body;
    } cases[] = {
        {"a small gzip body unpacking to 64 MiB", "gzip", kvtest::gzipMember(QByteArray(64 * 1024 * 1024, '\0'))},
        {"not gzip at all", "gzip", "this is not gzip"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto server = ThreadedServer::encoded(c.encoding, c.body);
        ASSERT_TRUE(server->isListening());
        DownloadManager manager(logger);
        Recorder recorder(manager);
        QString error;
        ASSERT_EQ(manager.startDownload(server->url(), error, {}, 20000, nullptr), 1) << error.toStdString();
        ASSERT_TRUE(recorder.waitFor(1, 30000));
        const Outcome &outcome = recorder.outcomes.first();
        EXPECT_FALSE(outcome.complete);
        EXPECT_EQ(outcome.error,
                  QString("Decompression failed: the compressed body is damaged or unpacks to far more than it holds"));
        EXPECT_EQ(recorder.retries, 0);
    }
}

TEST_F(DownloadManagerTest, LocalFilesAreReadThroughTheBoundedReader)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr qint64 bound = DownloadManager::kMaximumBodySize;
    kvtest::writeFile(dir.filePath("ok.xml"), "<super-manifest/>");
    // One file exactly at the bound, which must still be read whole.
    kvtest::writeFile(dir.filePath("full.xml"), QByteArray(bound, 'x'));
    kvtest::writeFile(dir.filePath("empty.xml"), QByteArray());

    // Regular files up to the bound arrive from the event loop, in start order.
    {
        DownloadManager manager(logger);
        Recorder recorder(manager);
        QString error;
        const QUrl ok = QUrl::fromLocalFile(dir.filePath("ok.xml"));
        const QUrl full = QUrl::fromLocalFile(dir.filePath("full.xml"));
        // full gets id 1 and client data 3, and ok gets id 2 and client data 4.
        ASSERT_EQ(manager.startDownload(full, error, QVariant(3), 5000, nullptr), 1) << error.toStdString();
        ASSERT_EQ(manager.startDownload(ok, error, QVariant(4), 5000, nullptr), 2) << error.toStdString();
        // Results come only from the event loop, never from inside startDownload.
        EXPECT_TRUE(recorder.outcomes.isEmpty()) << "nothing is signalled inside startDownload";
        ASSERT_TRUE(recorder.waitFor(2));
        ASSERT_EQ(recorder.outcomes.size(), 2);
        EXPECT_TRUE(recorder.outcomes.at(0).complete);
        EXPECT_EQ(recorder.outcomes.at(0).data.size(), bound);
        EXPECT_EQ(recorder.outcomes.at(0).clientData, QVariant(3));
        EXPECT_EQ(recorder.outcomes.at(1).data, "<super-manifest/>");
        EXPECT_EQ(recorder.outcomes.at(1).orig, ok);
        EXPECT_EQ(recorder.outcomes.at(1).final, ok);
        // Both "Downloading" steps come before both "complete" steps, each pair in start order.
        EXPECT_EQ(recorder.steps, (QStringList{"Downloading URL: '" + full.toString() + "'.",
                                               "Downloading URL: '" + ok.toString() + "'.",
                                               "Download complete: '" + full.toString() + "'.",
                                               "Download complete: '" + ok.toString() + "'."}));
    }

    // An empty file has no status, as with the network access manager's file reply.
    {
        DownloadManager manager(logger);
        Recorder recorder(manager);
        QString error;
        ASSERT_EQ(manager.startDownload(QUrl::fromLocalFile(dir.filePath("empty.xml")), error, {}, 5000, nullptr), 1);
        ASSERT_TRUE(recorder.waitFor(1));
        EXPECT_FALSE(recorder.outcomes.first().complete);
        EXPECT_EQ(recorder.outcomes.first().error, "Request failed with status code 0");
        settle(50);
        // The failure is the only outcome.
        EXPECT_EQ(recorder.outcomes.size(), 1);
    }

    // A FIFO, a device, a folder and a file over the bound are refused at the start, at once.
    for (const kvtest::HostileCase &hostile : kvtest::hostileCases()) {
        SCOPED_TRACE(hostile.name);
        // The file name carries the kind's number, so each kind gets its own path.
        const QString file = dir.filePath(QStringLiteral("hostile/%1.xml").arg(int(hostile.kind)));
        kvtest::makeHostileFile(hostile.kind, file, bound);
        DownloadManager manager(logger);
        Recorder recorder(manager);
        QString error;
        int id = 0;
        // The refusal must come within a second, so opening a FIFO or a device must not block.
        EXPECT_TRUE(kvtest::returnsWithinASecond(dir.filePath("hostile"), [&] {
            id = manager.startDownload(QUrl::fromLocalFile(file), error, {}, 5000, nullptr);
        }));
        // Refused with -1 and an error that names the file, and no signal follows.
        EXPECT_EQ(id, -1);
        EXPECT_TRUE(error.startsWith("Cannot read " + file + ": ")) << error.toStdString();
        settle(50);
        EXPECT_TRUE(recorder.outcomes.isEmpty());
        EXPECT_EQ(manager.startDownload(QUrl::fromLocalFile(dir.filePath("ok.xml")), error, {}, 5000, nullptr), 2)
            << "the refused start used up its id";
    }
}

TEST_F(DownloadManagerTest, TlsFailuresAndSchemeChanges)
{
    HttpServer tls;
    if (!tls.startTls(kTestCertificate, kTestKey))
        GTEST_SKIP() << "no TLS backend";
    tls.script("/ok", {{200, "secure"}});
    tls.script("/down", {{302, QByteArray(), server.url("/ok").toEncoded()}});
    server.script("/ok", {{200, "plain"}});
    server.script("/up", {{302, QByteArray(), tls.url("/ok").toEncoded()}});

    // Nobody vouches for the certificate: the download fails at once, without retries.
    {
        DownloadManager manager(logger);
        Recorder recorder(manager);
        QString error;
        // The test certificate is not trusted yet, so this download must fail.
        ASSERT_NE(manager.startDownload(tls.url("/ok"), error, {}, 5000, nullptr), -1);
        ASSERT_TRUE(recorder.waitFor(1));
        EXPECT_FALSE(recorder.outcomes.first().complete);
        EXPECT_TRUE(recorder.outcomes.first().error.contains("self", Qt::CaseInsensitive))
            << recorder.outcomes.first().error.toStdString();
        EXPECT_EQ(recorder.retries, 0);
        // The handshake fails before any request reaches /ok.
        EXPECT_EQ(tls.requestCount("/ok"), 0);
    }

    // Trusted, https may not lead to http; http may lead to https.
    const querytest::TrustedTestCertificate trusted;
    // A redirect from https to http fails with "Insecure redirect to" and the target, while one
    // from http to https is followed.
    const struct
    {
        const char *name;
        QUrl url;
        bool complete;
        QString text;
    } cases[] = {
        {"https to http", tls.url("/down"), false, "Insecure redirect to '" + server.url("/ok").toString() + "'"},
        {"http to https", server.url("/up"), true, "secure"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DownloadManager manager(logger);
        Recorder recorder(manager);
        QString error;
        ASSERT_NE(manager.startDownload(c.url, error, {}, 5000, nullptr), -1);
        ASSERT_TRUE(recorder.waitFor(1));
        const Outcome &outcome = recorder.outcomes.first();
        EXPECT_EQ(outcome.complete, c.complete) << outcome.error.toStdString();
        EXPECT_EQ(c.complete ? QString::fromUtf8(outcome.data) : outcome.error, c.text);
    }
    EXPECT_EQ(server.requestCount("/ok"), 0) << "the refused redirect is not followed";
}

TEST_F(DownloadManagerTest, DeliversCompletedDownloadsInStartOrder)
{
    // /slow and /slowfail answer after 300 ms and /fast answers at once, yet outcomes arrive in
    // start order, 1 before 2, whether the earlier download succeeds or fails.
    server.script("/slow", {{200, "slow", {}, 300}});
    server.script("/fast", {{200, "fast"}});
    server.script("/slowfail", {{404, "no", {}, 300}});
    const struct
    {
        const char *name;
        QString first;
        QList<int> order;
        QList<bool> complete;
    } cases[] = {
        {"the earlier completes later", "/slow", {1, 2}, {true, true}},
        {"the earlier fails later", "/slowfail", {1, 2}, {false, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DownloadManager manager(logger);
        Recorder recorder(manager);
        QString error;
        ASSERT_EQ(manager.startDownload(server.url(c.first), error, {}, 5000, nullptr), 1);
        ASSERT_EQ(manager.startDownload(server.url("/fast"), error, {}, 5000, nullptr), 2);
        ASSERT_TRUE(recorder.waitFor(2));
        QList<int> order;
        QList<bool> complete;
        for (const Outcome &outcome : recorder.outcomes) {
            order.append(outcome.id);
            complete.append(outcome.complete);
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(complete, c.complete);
    }
}

TEST_F(DownloadManagerTest, RefusedStartsAndIds)
{
    DownloadManager manager(logger);
    QString error;
    // An invalid URL and an already cancelled token are refused without using an id; the missing
    // file's attempt takes id 1, so the next start gets 2.
    EXPECT_EQ(manager.startDownload(QUrl(), error, {}, 1000, nullptr), -1);
    EXPECT_EQ(error, "the URL provided is not valid");
    auto canceled = std::make_shared<ZelCancelToken>();
    canceled->cancel();
    EXPECT_EQ(manager.startDownload(server.url("/ok"), error, {}, 1000, canceled), -1);
    EXPECT_EQ(error, "Download operation canceled");
    // A missing local file fails when the request is made: the id is used up.
    EXPECT_EQ(manager.startDownload(QUrl::fromLocalFile("/nonexistent/file.xml"), error, {}, 1000, nullptr), -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(manager.startDownload(server.url("/ok"), error, {}, 1000, nullptr), 2);
}

TEST_F(DownloadManagerTest, CancelDuringTheRetryPauseFailsTheDownload)
{
    // The first request gets 503, which starts a retry pause; the cancel at 400 ms ends the
    // download after one announced retry.
    server.script("/busy", {{503, "busy"}, {200, "late"}});
    DownloadManager manager(logger);
    Recorder recorder(manager);
    auto token = std::make_shared<ZelCancelToken>();
    QString error;
    ASSERT_EQ(manager.startDownload(server.url("/busy"), error, {}, 5000, token), 1);
    // With the token as the timer's context, the call is dropped if the token is gone first.
    QTimer::singleShot(400, token.get(), [token] { token->cancel(); });
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_FALSE(recorder.outcomes.first().complete);
    EXPECT_TRUE(recorder.outcomes.first().error.contains("cancel", Qt::CaseInsensitive))
        << recorder.outcomes.first().error.toStdString();
    EXPECT_EQ(recorder.retries, 1);
}

TEST_F(DownloadManagerTest, DestroyingTheManagerEndsOpenDownloadsSilently)
{
    server.script("/slow", {{200, "slow", {}, 300}});
    server.script("/busy", {{503, "busy"}});
    const char *paths[] = {"/slow", "/busy"};
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        auto manager = std::make_unique<DownloadManager>(logger);
        Recorder recorder(*manager);
        QString error;
        ASSERT_EQ(manager->startDownload(server.url(path), error, {}, 5000, nullptr), 1);
        settle(150); // "/busy" is now in its retry pause
        // Destroying the manager while a reply or a retry is pending must emit nothing: no outcome
        // and no retry signal.
        manager.reset();
        // Long enough for the slow reply to have arrived if the download had lived on.
        settle(1500);
        EXPECT_TRUE(recorder.outcomes.isEmpty());
        EXPECT_EQ(recorder.retries, 0);
    }
}

TEST_F(DownloadManagerTest, StepTextsShowNoPassword)
{
    server.script("/ok", {{200, "body"}});
    DownloadManager manager(logger);
    Recorder recorder(manager);
    QUrl url = server.url("/ok");
    // The password added to the URL must not appear in the start or finish step text.
    url.setUserInfo("user:secret");
    QString error;
    ASSERT_EQ(manager.startDownload(url, error, {}, 5000, nullptr), 1);
    ASSERT_TRUE(recorder.waitFor(1));
    // One start step and one finish step.
    ASSERT_EQ(recorder.steps.size(), 2);
    for (const QString &step : recorder.steps)
        EXPECT_FALSE(step.contains("secret")) << step.toStdString();
}
