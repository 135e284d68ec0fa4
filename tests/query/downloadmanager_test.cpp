#include "query/core/manifests/downloadmanager.h"

#include "query/api/zelcanceltoken.h"
#include "query/core/logger.h"
#include "tests/common/kvhttpserver.h"
#include "tests/query/testcertificate.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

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
    bool complete = false;
    QUrl orig;
    QUrl final;
    QByteArray data;
    QString error;
    QVariant clientData;
};

class Recorder
{
public:
    explicit Recorder(DownloadManager &manager)
    {
        QObject::connect(&manager, &DownloadManager::downloadComplete, &context,
                         [this](int id, const QUrl &orig, const QUrl &final, const QByteArray &data,
                                const QVariant &clientData) {
                             outcomes.append({id, true, orig, final, data, QString(), clientData});
                         });
        QObject::connect(&manager, &DownloadManager::downloadError, &context,
                         [this](int id, const QUrl &orig, const QUrl &final, const QString &error) {
                             outcomes.append({id, false, orig, final, QByteArray(), error, QVariant()});
                         });
        QObject::connect(&manager, &DownloadManager::downloadRetried, &context,
                         [this](int, const QUrl &, const QUrl &, const QString &) { ++retries; });
        QObject::connect(&manager, &DownloadManager::redirect, &context,
                         [this](int, int, const QUrl &, const QUrl &previous, const QUrl &next) {
                             redirects.append({previous, next});
                         });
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
        while (outcomes.size() < count && timer.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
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
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

/// A port on 127.0.0.1 on which nobody listens.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

class DownloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    Logger logger;
    HttpServer server;
};

} // namespace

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
    server.script("/reset", {{200, "0123456789abcdef", {}, 0, true}, {200, "0123456789abcdef"}});
    server.script("/cut", {{200, "0123456789abcdef", {}, 0, true}});
    server.script("/stall", {{200, "0123456789abcdef", {}, 0, false, true}});
    server.script("/busy3", {unavailable, unavailable, unavailable, {200, "at last"}});
    server.script("/busy4", {unavailable});
    for (int i = 0; i <= 11; ++i)
        server.script("/chain" + QString::number(i), {{302, QByteArray(), "/chain" + QByteArray::number(i + 1)}});
    server.script("/seeother", {{303, QByteArray(), "/ok"}});
    server.script("/badlocation", {{301, QByteArray(), "http://[::1"}});
    server.script("/sub/relative", {{307, "dropped", "../ok"}});
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()));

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
        {"reset mid-body every time: never a cut body as a success", server.url("/cut"), 5000, false, {}, "", true, 3,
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
        const int id = manager.startDownload(c.url, error, QVariant(7), c.timeout, nullptr);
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
        if (!c.final.isEmpty())
            EXPECT_EQ(outcome.final, c.final);
        if (!c.final.isEmpty() && c.redirects > 0) {
            ASSERT_FALSE(recorder.redirects.isEmpty());
            EXPECT_EQ(recorder.redirects.last().first, c.url);
            EXPECT_EQ(recorder.redirects.last().second, c.final);
        }
        EXPECT_EQ(recorder.retries, c.retries);
        EXPECT_EQ(recorder.redirects.size(), c.redirects);
        settle(50);
        EXPECT_EQ(recorder.outcomes.size(), 1) << "one outcome per download";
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
        ASSERT_NE(manager.startDownload(tls.url("/ok"), error, {}, 5000, nullptr), -1);
        ASSERT_TRUE(recorder.waitFor(1));
        EXPECT_FALSE(recorder.outcomes.first().complete);
        EXPECT_TRUE(recorder.outcomes.first().error.contains("self", Qt::CaseInsensitive))
            << recorder.outcomes.first().error.toStdString();
        EXPECT_EQ(recorder.retries, 0);
        EXPECT_EQ(tls.requestCount("/ok"), 0);
    }

    // Trusted, https may not lead to http; http may lead to https.
    const querytest::TrustedTestCertificate trusted;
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
    server.script("/busy", {{503, "busy"}, {200, "late"}});
    DownloadManager manager(logger);
    Recorder recorder(manager);
    auto token = std::make_shared<ZelCancelToken>();
    QString error;
    ASSERT_EQ(manager.startDownload(server.url("/busy"), error, {}, 5000, token), 1);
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
        manager.reset();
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
    url.setUserInfo("user:secret");
    QString error;
    ASSERT_EQ(manager.startDownload(url, error, {}, 5000, nullptr), 1);
    ASSERT_TRUE(recorder.waitFor(1));
    ASSERT_EQ(recorder.steps.size(), 2);
    for (const QString &step : recorder.steps)
        EXPECT_FALSE(step.contains("secret")) << step.toStdString();
}
