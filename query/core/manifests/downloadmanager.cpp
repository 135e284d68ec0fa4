/*
 * Fetches documents by URL, each download known by an integer id that startDownload returns.
 * Network URLs go through a QNetworkAccessManager with manual redirects, retries on transient
 * failures, a transfer timeout and a body bound shared with the parser; local files are read
 * directly. Each DownloadRequest holds its current reply, the body read so far and its remaining
 * redirects and retries. Reply signals reach handlers bound to that reply, which find the record
 * through the id stored in the network request. A finished download leaves the map and is
 * announced by downloadError at once, or by downloadComplete once every download ahead of it in
 * the map is done.
 */
#include "query/core/manifests/downloadmanager.h"

#include "query/api/zelcanceltoken.h"
#include "query/core/logger.h"
#include "query/core/manifests/manifestparserbase.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvinputfile.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslError>
#include <QStringList>
#include <QTimer>

#include <limits>

namespace tessaly::zel::zelqueryapi {

// Keeps the download bound equal to the parser's, so a document that downloads is never too large
// to parse.
static_assert(DownloadManager::kMaximumBodySize == ManifestParserBase::kMaximumDocumentSize,
              "a download holds no more than a parser reads");

namespace {

// Zero is the transfer timeout Qt reads as no timer at all.
constexpr int kNoTimeout = 0;

/// What the network stack holds of a reply before the manager has read it; well below the bound,
/// so that the body, the buffer and the sockets together stay near the bound.
constexpr qint64 kReadBufferSize = 1024 * 1024;

int timeoutMilliseconds(qint64 timeout)
{
    // Zero or less, such as an unparsable environment value, means no timeout. Larger values are
    // clamped, because the request takes int milliseconds.
    if (timeout <= 0)
        return kNoTimeout;
    return int(std::min<qint64>(timeout, std::numeric_limits<int>::max()));
}

} // namespace

// The original and final URLs both start as the first reply's request URL. The record owns the
// reply from here on.
DownloadRequest::DownloadRequest(int downloadId, QNetworkReply *firstReply, QVariant data, qint64 timeout)
    : clientData(std::move(data)),
      origUrl(firstReply->request().url()),
      finalUrl(origUrl),
      id(downloadId),
      reply(firstReply),
      transferTimeout(timeout)
{
}

// Used for local files, which have no reply, only the URL.
DownloadRequest::DownloadRequest(int downloadId, const QUrl &url, QVariant data, qint64 timeout)
    : clientData(std::move(data)), origUrl(url), finalUrl(url), id(downloadId), transferTimeout(timeout)
{
}

DownloadRequest::~DownloadRequest()
{
    // deleteLater rather than delete, because the record can be dropped from inside one of the
    // reply's own signals.
    if (reply)
        reply->deleteLater();
}

void DownloadRequest::setReply(QNetworkReply *next)
{
    // The old reply is scheduled for deletion only when a different one replaces it, so setting
    // the same reply again keeps it.
    if (reply && reply != next)
        reply->deleteLater();
    reply = next;
}

// Transient connection, proxy and server errors. OperationCanceledError is absent, so aborts from
// a cancel token or the transfer timeout are never retried.
bool isRetryableNetworkError(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::ServiceUnavailableError:
        return true;
    default:
        return false;
    }
}

bool isRetryableHttpStatus(int status)
{
    // Request timeout and server or gateway statuses; any other status fails without a retry.
    return status == 408 || status == 500 || status == 502 || status == 503 || status == 504;
}

// The user name and password are left out, so credentials in a URL never reach the log or the step
// text.
QString loggedUrl(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo);
}

DownloadManager::DownloadManager(Logger &logger, QObject *parent)
    : QObject(parent), m_logger(logger), m_network(new QNetworkAccessManager(this))
{
    // Manual, so that onReplyFinished follows redirects itself: it counts them, checks the scheme
    // change and keeps the download id.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

DownloadManager::~DownloadManager()
{
    // Open downloads end silently: their replies lose the handlers before they go.
    for (const auto &[id, request] : m_requests) {
        if (request->reply)
            disconnectReply(request->reply);
    }
    // Clearing drops the records, whose destructors schedule their replies for deletion.
    m_requests.clear();
}

qint64 DownloadManager::transferTimeoutFromText(const QByteArray &text)
{
    // Unset gives 30000 ms. Text that is not an integer, like "abc", gives 0, which means no
    // timeout.
    if (text.isEmpty())
        return 30000;
    return qint64(QString::fromLocal8Bit(text).toInt(nullptr, 10));
}

qint64 DownloadManager::downloadTransferTimeout()
{
    // Read once per process, so later changes to ZEL_DOWNLOAD_TIMEOUT are not seen.
    static const qint64 timeout = transferTimeoutFromText(qgetenv("ZEL_DOWNLOAD_TIMEOUT"));
    return timeout;
}

QNetworkReply *DownloadManager::get(const QUrl &url, qint64 timeout, int id)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMilliseconds(timeout));
    // The id travels inside the request, so the request a reply carries, and any retry made from
    // it, lead back to the record in requestForReply.
    request.setAttribute(QNetworkRequest::User, id);
    return send(request);
}

QNetworkReply *DownloadManager::send(const QNetworkRequest &request)
{
    QNetworkReply *reply = m_network->get(request);
    // The network thread stops taking in the stream once this much waits unread: while the event
    // loop is busy a body grows no further, and what arrives is read into the body and checked
    // against the bound.
    if (reply)
        reply->setReadBufferSize(kReadBufferSize);
    return reply;
}

int DownloadManager::startDownload(const QUrl &url, QString &error, const QVariant &clientData,
                                   qint64 transferTimeout, std::shared_ptr<ZelCancelToken> cancelToken)
{
    // Every failure before an id is handed out returns -1 with the reason in error and emits no
    // signal.
    if (!url.isValid()) {
        error = tr("the URL provided is not valid");
        return -1;
    }
    if (cancelToken && cancelToken->isCanceled()) {
        error = tr("Download operation canceled");
        return -1;
    }
    // The id is taken before the local and network split, so a start that then fails still uses up
    // an id.
    const int id = m_nextId++;
    if (url.isLocalFile())
        return startLocalDownload(id, url, error, clientData, transferTimeout, std::move(cancelToken));
    QNetworkReply *reply = get(url, transferTimeout, id);
    if (!reply) {
        error = tr("QNetworkAccessManager returned a null reply - internal error, not expected to happen");
        return -1;
    }
    // A reply already in error is dropped here and never enters the map.
    if (reply->error() != QNetworkReply::NoError) {
        error = reply->errorString();
        reply->deleteLater();
        return -1;
    }
    reportStartStep(tr("Downloading URL: '%1'.").arg(loggedUrl(url)));
    auto request = std::make_shared<DownloadRequest>(id, reply, clientData, transferTimeout);
    request->cancelToken = std::move(cancelToken);
    // Registered before connectReply, which looks the record up to wire the cancel token.
    m_requests[id] = request;
    connectReply(reply);
    return id;
}

int DownloadManager::startLocalDownload(int id, const QUrl &url, QString &error, const QVariant &clientData,
                                        qint64 transferTimeout, std::shared_ptr<ZelCancelToken> cancelToken)
{
    // Not through the network access manager: its file reply opens a FIFO blocking and holds
    // any size.
    velden::config_toolkit::KvInputFile file(url.toLocalFile(), kMaximumBodySize);
    velden::config_toolkit::KvResultOrError<QByteArray> body = file.readAll();
    // A read failure returns -1 with the file reader's message, and no step is reported.
    if (!body) {
        error = body.error().message();
        return -1;
    }
    reportStartStep(tr("Downloading URL: '%1'.").arg(loggedUrl(url)));
    auto request = std::make_shared<DownloadRequest>(id, url, clientData, transferTimeout);
    request->cancelToken = std::move(cancelToken);
    request->data = std::move(body).value();
    // As with the network access manager's file reply, which gives no status for an empty
    // file: an empty document fails.
    request->complete = !request->data.isEmpty();
    m_requests[id] = request;
    // Ends from the event loop, as a reply would, and is delivered after the downloads before it.
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            // If the record is gone or replaced by the time the queued call runs, nothing is
            // reported for it.
            if (requestById(request->id) != request)
                return;
            if (!request->complete) {
                const QPointer<DownloadManager> self(this);
                // A receiver of fail's signals may delete the manager; the QPointer then stops the
                // delivery below.
                fail(request, tr("Download failed: '%1'.").arg(loggedUrl(request->origUrl)),
                     tr("Request failed with status code %1").arg(0));
                if (!self)
                    return;
            }
            // Also sends any later completed downloads that were waiting behind this one.
            deliverCompleted();
        },
        Qt::QueuedConnection);
    return id;
}

void DownloadManager::connectReply(QNetworkReply *reply)
{
    // The handlers get their reply bound: QObject::sender() walks every connection to the
    // manager, which costs a lot with hundreds of downloads open.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReplyReadyRead(reply); });
    connect(reply, &QNetworkReply::sslErrors, this,
            [this, reply](const QList<QSslError> &errors) { onReplySslErrors(reply, errors); });
    connect(reply, &QNetworkReply::errorOccurred, this,
            [this, reply](QNetworkReply::NetworkError code) { onReplyErrorOccurred(reply, code); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onReplyMetaDataChanged(reply); });
    const RequestPtr request = requestForReply(reply);
    if (request && request->cancelToken) {
        // Canceling aborts the reply, which shows up as OperationCanceledError in
        // onReplyErrorOccurred.
        connect(request->cancelToken.get(), &ZelCancelToken::canceled, reply, &QNetworkReply::abort);
        // A token canceled after startDownload's own check aborts the reply at once.
        if (request->cancelToken->isCanceled())
            reply->abort();
    }
}

void DownloadManager::disconnectReply(QNetworkReply *reply)
{
    // The handlers are the only connections from a reply to the manager.
    disconnect(reply, nullptr, this, nullptr);
}

DownloadManager::RequestPtr DownloadManager::requestById(int id) const
{
    const auto found = m_requests.find(id);
    // An id that is not in the map gives null.
    return found == m_requests.end() ? nullptr : found->second;
}

DownloadManager::RequestPtr DownloadManager::requestForReply(QNetworkReply *reply) const
{
    RequestPtr request = requestById(reply->request().attribute(QNetworkRequest::User).toInt());
    // A reply the download has already replaced is no longer heard.
    return request && request->reply == reply ? request : nullptr;
}

void DownloadManager::removeRequest(int id)
{
    // Erasing drops only the map's hold; the record lives on while a caller still holds a pointer
    // to it.
    m_requests.erase(id);
}

void DownloadManager::onReplyReadyRead(QNetworkReply *reply)
{
    const RequestPtr request = requestForReply(reply);
    if (!request)
        return;
    // Reading on every readyRead drains the network buffer, and the bound is checked as the body
    // grows.
    readBody(request);
    stopIfTooLarge(request);
}

void DownloadManager::onReplyMetaDataChanged(QNetworkReply *reply)
{
    // The head can announce an oversize length before any body arrives, which stops the download
    // early.
    if (const RequestPtr request = requestForReply(reply))
        stopIfTooLarge(request);
}

void DownloadManager::readBody(const RequestPtr &request)
{
    // What is there, not the room: read(n) makes a buffer of n bytes first.
    const qint64 count = qMin(kMaximumBodySize + 1 - request->data.size(), request->reply->bytesAvailable());
    // Reading up to one byte past the bound lets stopIfTooLarge see the excess. With a bound of
    // 100 and 100 bytes held, one more byte is read, and the size 101 fails.
    if (count > 0)
        request->data += request->reply->read(count);
}

void DownloadManager::fail(const RequestPtr &request, const QString &stepText, const QString &reason)
{
    // Forgotten before anyone hears of it, so a receiver that starts or cancels downloads
    // finds the map already settled.
    if (request->reply)
        disconnectReply(request->reply);
    removeRequest(request->id);
    const QPointer<DownloadManager> self(this);
    // A receiver of finishStep may delete the manager; downloadError is then not emitted.
    reportFinishStep(stepText, false);
    if (self)
        emit downloadError(request->id, request->origUrl, request->finalUrl, reason);
}

void DownloadManager::onReplyErrorOccurred(QNetworkReply *sender, QNetworkReply::NetworkError code)
{
    const RequestPtr request = requestForReply(sender);
    if (!request)
        return;
    // Left to onReplyFinished, which sees the same error once finished arrives and schedules the
    // retry.
    if (isRetryableNetworkError(code) && request->retriesLeft > 0)
        return; // onReplyFinished retries
    QString reason = request->reply->errorString();
    // Qt refuses a compressed body it cannot unpack, or one that unpacks far beyond its size,
    // with "Decompression failed: " and no reason.
    if (code == QNetworkReply::UnknownContentError && reason.trimmed().endsWith(QLatin1Char(':')))
        reason = reason.trimmed() + QLatin1Char(' ')
                 + tr("the compressed body is damaged or unpacks to far more than it holds");
    // An abort that did not come from the cancel token is reported as the transfer timeout. A
    // canceled token keeps Qt's own text.
    if (code == QNetworkReply::OperationCanceledError
        && (!request->cancelToken || !request->cancelToken->isCanceled()))
        reason = tr("Timed out after %1 ms").arg(request->transferTimeout);
    const QPointer<DownloadManager> self(this);
    fail(request, tr("Download failed: '%1': %2").arg(loggedUrl(request->origUrl), reason), reason);
    // After a failure, completed downloads that were waiting only behind this one can go out.
    if (self)
        deliverCompleted();
}

namespace {

/// The body length the reply's head announced; -1 when it gave none or the body was
/// decompressed on the way (the header then counts the compressed bytes).
qint64 announcedLength(const QNetworkReply &reply)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    // For example, "gzip" gives -1, because the reply hands out the unpacked bytes.
    if (!encoding.isEmpty() && encoding != "identity")
        return -1;
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    // Without the header the result is -1, and only the received size is checked.
    return length.isValid() ? length.toLongLong() : -1;
}

} // namespace

bool DownloadManager::stopIfTooLarge(const RequestPtr &request)
{
    QNetworkReply *reply = request->reply;
    const qint64 announced = reply ? announcedLength(*reply) : -1;
    QString reason;
    // The announced length is checked first, so an oversize head fails before its body is read.
    if (announced > kMaximumBodySize)
        reason = tr("The document announces %1 bytes, more than the %2 bytes a manifest document may have")
                     .arg(QString::number(announced), QString::number(kMaximumBodySize));
    else if (request->data.size() > kMaximumBodySize)
        reason = tr("The document is larger than the %1 bytes a manifest document may have; the download was "
                    "stopped")
                     .arg(QString::number(kMaximumBodySize));
    if (reason.isEmpty())
        return false;
    // Local downloads have no reply. The handlers are detached before the abort, so the abort's
    // own signals reach nothing.
    if (reply) {
        disconnectReply(reply);
        reply->abort();
    }
    const QPointer<DownloadManager> self(this);
    fail(request, tr("Download failed: '%1': %2").arg(loggedUrl(request->origUrl), reason), reason);
    if (self)
        deliverCompleted();
    // True tells the caller that the record is already gone and nothing more may be done with it.
    return true;
}

void DownloadManager::onReplyFinished(QNetworkReply *sender)
{
    const RequestPtr request = requestForReply(sender);
    if (!request)
        return;
    QNetworkReply *reply = request->reply;
    // Takes the last bytes before the size check and the status are read.
    readBody(request);
    if (stopIfTooLarge(request))
        return;
    // Gives 0 for a reply with no HTTP status.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QPointer<DownloadManager> self(this);

    // Redirects are followed only while some remain. Once they run out, a redirect status falls
    // through to the failure for a status other than 200.
    if ((status == 301 || status == 302 || status == 307 || status == 308) && request->redirectsLeft > 0) {
        --request->redirectsLeft;
        const QByteArray location = reply->rawHeader("Location");
        const QUrl target = QUrl::fromEncoded(location, QUrl::StrictMode);
        // In strict mode, a Location that is not a well-formed encoded URL gives an invalid target
        // and fails.
        if (!target.isValid() || target.toString().isEmpty()) {
            fail(request,
                 tr("Download failed: '%1' (redirect '%2' is not valid)')")
                     .arg(loggedUrl(request->origUrl), QString::fromUtf8(location)),
                 tr("Redirect URL is not valid"));
            if (self)
                deliverCompleted();
            return;
        }
        // Example: a move from https to http is refused, while http to https and a same-scheme
        // move pass.
        if (!isRedirectAllowed(reply->url(), target)) {
            const QString text = QCoreApplication::translate("", "Insecure redirect to '%1'").arg(loggedUrl(target));
            fail(request, tr("Download failed: '%1' (%2)')").arg(loggedUrl(request->origUrl), text), text);
            if (self)
                deliverCompleted();
            return;
        }
        // A relative Location is resolved against the URL just fetched, not the original one.
        const QUrl next = reply->url().resolved(target);
        // The redirect response's own body is discarded, so the next reply starts from empty.
        request->data.clear();
        const QUrl previous = request->finalUrl;
        request->finalUrl = next;
        disconnectReply(reply);
        // The same id and timeout carry over to the new request. The old reply, already detached,
        // is scheduled for deletion, and the retry count is not reset.
        request->setReply(get(next, request->transferTimeout, request->id));
        connectReply(request->reply);
        // No finishStep here: the download stays in the map and goes on with the new reply.
        emit redirect(request->id, status, request->origUrl, previous, next);
        return;
    }

    QNetworkReply::NetworkError code = reply->error();
    // A body shorter than the length its head announced is a connection that ended early, even
    // when the reply reports no error.
    const qint64 announced = announcedLength(*reply);
    // Example: a head announcing 1000 bytes with 600 received and no error counts as a closed
    // connection.
    const bool cutShort = code == QNetworkReply::NoError && announced >= 0 && request->data.size() < announced;
    const QString cutReason =
        cutShort ? tr("The transfer ended after %1 of %2 bytes").arg(request->data.size()).arg(announced) : QString();
    if (cutShort)
        code = QNetworkReply::RemoteHostClosedError;
    // Example: HTTP 503 with retries left waits retryDelay and then sends the request again. A
    // body cut short is retried like a closed connection.
    if ((isRetryableNetworkError(code) || isRetryableHttpStatus(status)) && request->retriesLeft > 0) {
        const QString reason = cutShort                              ? cutReason
                               : code != QNetworkReply::NoError ? reply->errorString()
                                                                : tr("HTTP %1").arg(status);
        --request->retriesLeft;
        // Cleared now so the resent request builds a fresh body.
        request->data.clear();
        // The resent request is a copy of the failed reply's request, so it keeps the id attribute
        // and the timeout. After a redirect, it targets the redirected URL.
        const QNetworkRequest again = reply->request();
        const QUrl failedUrl = reply->url();
        QTimer::singleShot(request->retryDelay, this, [this, request, again, failedUrl, reason] {
            // The download may have failed or been replaced during the delay; the timer then does
            // nothing.
            if (requestById(request->id) != request)
                return;
            const QPointer<DownloadManager> alive(this);
            emit downloadRetried(request->id, request->origUrl, failedUrl, reason);
            // A receiver of downloadRetried may delete the manager or end this download.
            if (!alive || requestById(request->id) != request)
                return;
            if (request->reply)
                disconnectReply(request->reply);
            request->setReply(send(again));
            connectReply(request->reply);
        });
        return;
    }

    if (cutShort) {
        fail(request, tr("Download failed: '%1': %2").arg(loggedUrl(request->origUrl), cutReason), cutReason);
        if (self)
            deliverCompleted();
        return;
    }
    // Only status 200 succeeds; 204 or 206, for example, fail with their status code.
    if (status == 200) {
        readBody(request);
        if (stopIfTooLarge(request))
            return;
        // Marked complete but left in the map; deliverCompleted sends it once every download ahead
        // of it is done.
        request->complete = true;
        deliverCompleted();
        return;
    }
    // Any other status ends here with that status, including a retryable one whose retries are
    // used up.
    fail(request, tr("Download failed: '%1'.").arg(loggedUrl(request->origUrl)),
         tr("Request failed with status code %1").arg(status));
    if (self)
        deliverCompleted();
}

void DownloadManager::onReplySslErrors(QNetworkReply *sender, const QList<QSslError> &errors)
{
    const RequestPtr request = requestForReply(sender);
    if (!request)
        return;
    QStringList reasons;
    for (const QSslError &error : errors)
        reasons.append(error.errorString());
    const QPointer<DownloadManager> self(this);
    fail(request, tr("Download failed: '%1'.").arg(loggedUrl(request->origUrl)), reasons.join(QLatin1Char('\n')));
    if (self)
        deliverCompleted();
}

void DownloadManager::deliverCompleted()
{
    // Each delivered record leaves the map before its signal, so a receiver that starts,
    // cancels or fails downloads never sees it delivered twice.
    const QPointer<DownloadManager> self(this);
    // Stops at the first record that is not complete, so a finished download waits behind an open
    // one ahead of it in the map until that one completes or fails.
    while (self && !m_requests.empty() && m_requests.begin()->second->complete) {
        const RequestPtr request = m_requests.begin()->second;
        m_requests.erase(m_requests.begin());
        reportFinishStep(tr("Download complete: '%1'.").arg(loggedUrl(request->origUrl)), true);
        // Checked again, because receivers of finishStep run first and may delete the manager.
        if (self)
            emit downloadComplete(request->id, request->origUrl, request->finalUrl, request->data,
                                  request->clientData);
    }
}

bool DownloadManager::isRedirectAllowed(const QUrl &from, const QUrl &target)
{
    // The target is resolved first, so a relative Location is judged by the scheme it ends up
    // with, which is always the source's own.
    const QUrl to = from.resolved(target);
    return from.scheme() == to.scheme()
           || (from.scheme() == QLatin1String("http") && to.scheme() == QLatin1String("https"));
}

void DownloadManager::reportStartStep(const QString &text)
{
    // Each step goes to the logger at DEBUG level and out as a signal at the same step level.
    m_logger.logMessage(shared_toolkit::DEBUG, m_stepLevel, text);
    emit startStep(m_stepLevel, text);
}

void DownloadManager::reportFinishStep(const QString &text, bool success)
{
    m_logger.logMessage(shared_toolkit::DEBUG, m_stepLevel, text);
    emit finishStep(m_stepLevel, text, success);
}

} // namespace tessaly::zel::zelqueryapi
