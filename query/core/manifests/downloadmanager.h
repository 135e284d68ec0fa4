#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <map>
#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QNetworkRequest;
class QSslError;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {

class Logger;
class ZelCancelToken;

/// One download of the manager: the reply in flight (owned), the body so far and the
/// redirects and retries it may still make.
struct DownloadRequest
{
    DownloadRequest(int downloadId, QNetworkReply *firstReply, QVariant data, qint64 timeout);
    /// A download without a reply: a local file, read at its start.
    DownloadRequest(int downloadId, const QUrl &url, QVariant data, qint64 timeout);
    ~DownloadRequest();
    DownloadRequest(const DownloadRequest &) = delete;
    DownloadRequest &operator=(const DownloadRequest &) = delete;

    /// Takes the reply; a different old one is deleted later.
    void setReply(QNetworkReply *next);

    QVariant clientData;
    QUrl origUrl;
    QUrl finalUrl;
    int id = 0;
    QPointer<QNetworkReply> reply;
    QByteArray data;
    bool complete = false;
    qint64 transferTimeout = 0;
    std::shared_ptr<ZelCancelToken> cancelToken;
    int redirectsLeft = 10;
    int retriesLeft = 3;
    qint64 retryDelay = 1000;
};

/// The query layer's downloader of manifests over HTTP(S) (and local files). Follows
/// redirects itself (same scheme, or http to https), retries transient failures, applies a
/// transfer time-out and delivers successful downloads in the order they were started. A body
/// is never held beyond kMaximumBodySize: a larger one fails while it arrives (the reply's read
/// buffer is limited, so the network stack takes in no more while the event loop is busy), and a
/// local file is read through the bounded reader.
class DownloadManager : public QObject
{
    Q_OBJECT
public:
    /// The largest body of a download. Every document the manager fetches is a manifest
    /// document, and the manifest parsers read none larger.
    static constexpr qint64 kMaximumBodySize = 16 * 1024 * 1024;

    explicit DownloadManager(Logger &logger, QObject *parent = nullptr);
    ~DownloadManager() override;
    DownloadManager(const DownloadManager &) = delete;
    DownloadManager &operator=(const DownloadManager &) = delete;

    /// The id of the started download (1 or more), or -1 with the reason in error; then no
    /// signal follows.
    int startDownload(const QUrl &url, QString &error, const QVariant &clientData, qint64 transferTimeout,
                      std::shared_ptr<ZelCancelToken> cancelToken);

    /// ZEL_DOWNLOAD_TIMEOUT in ms, read once per process: 30000 when unset or empty, 0 (no
    /// limit) when not a number.
    static qint64 downloadTransferTimeout();
    /// The time-out a value of ZEL_DOWNLOAD_TIMEOUT gives.
    static qint64 transferTimeoutFromText(const QByteArray &text);

    int stepLevel() const { return m_stepLevel; }
    void setStepLevel(int level) { m_stepLevel = level; }

    Logger &logger() const { return m_logger; }

signals:
    void downloadComplete(int id, QUrl orig, QUrl final, QByteArray data, QVariant clientData);
    void downloadError(int id, QUrl orig, QUrl final, QString err);
    void redirect(int id, int code, QUrl orig, QUrl prev, QUrl final);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step) const;
    void downloadRetried(int id, QUrl orig, QUrl final, QString err);

private:
    using RequestPtr = std::shared_ptr<DownloadRequest>;

    void onReplyReadyRead(QNetworkReply *sender);
    void onReplyMetaDataChanged(QNetworkReply *sender);
    void onReplyFinished(QNetworkReply *sender);
    void onReplyErrorOccurred(QNetworkReply *sender, QNetworkReply::NetworkError code);
    void onReplySslErrors(QNetworkReply *sender, const QList<QSslError> &errors);

    void connectReply(QNetworkReply *reply);
    void disconnectReply(QNetworkReply *reply);
    QNetworkReply *get(const QUrl &url, qint64 timeout, int id);
    /// Sends the request with the reply's read buffer limited (well below the bound).
    QNetworkReply *send(const QNetworkRequest &request);
    /// startDownload of a file:// URL: the file is read now, through the bounded reader.
    int startLocalDownload(int id, const QUrl &url, QString &error, const QVariant &clientData,
                           qint64 transferTimeout, std::shared_ptr<ZelCancelToken> cancelToken);
    /// Moves what the reply holds into the body, at most one byte past the bound.
    void readBody(const RequestPtr &request);
    /// Fails the download and aborts its reply when the length its head announced or the body
    /// received so far is over the bound; whether it did.
    bool stopIfTooLarge(const RequestPtr &request);
    RequestPtr requestById(int id) const;
    RequestPtr requestForReply(QNetworkReply *reply) const;
    void removeRequest(int id);
    /// Reports the failure, emits downloadError and forgets the download.
    void fail(const RequestPtr &request, const QString &stepText, const QString &reason);
    void deliverCompleted();
    static bool isRedirectAllowed(const QUrl &from, const QUrl &target);
    void reportStartStep(const QString &text);
    void reportFinishStep(const QString &text, bool success);

    Logger &m_logger;
    std::map<int, RequestPtr> m_requests;
    QNetworkAccessManager *m_network = nullptr;
    int m_stepLevel = 0;
    int m_nextId = 1;
};

bool isRetryableNetworkError(QNetworkReply::NetworkError code);
bool isRetryableHttpStatus(int status);

/// The URL as logs and step texts show it: without user name and password.
QString loggedUrl(const QUrl &url);

} // namespace tessaly::zel::zelqueryapi
